#pragma once
// Moderation of a conference call: muting another participant's microphone or removing
// them, as far as the server allows. The values, the port the engine reaches the server
// through, and its one transport over the realtime socket. Main thread only.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Support/SharedTask.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallSocketPort.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <tuple>

namespace qelt {

enum class CallModerationAction116 { muteMicrophone, removeParticipant };
// "mute" and "kick" on the wire.
QString wireName(CallModerationAction116 action);

struct CallModerationContext116 {
    QString room;
    QString callId;
    QString moderatorID;
    QUuid epoch;
    std::optional<APIRequestSession> authentication;
    friend bool operator==(const CallModerationContext116&, const CallModerationContext116&) = default;
};

struct CallModerationCapabilities116 {
    CallModerationContext116 context;
    bool canModerate = false;
    friend bool operator==(const CallModerationCapabilities116&, const CallModerationCapabilities116&) = default;
};

class CallModerationPort116 {
public:
    virtual ~CallModerationPort116() = default;
    // The capabilities valid for exactly this context, or none.
    virtual std::optional<CallModerationCapabilities116> capabilities(const CallModerationContext116& context) const = 0;
    // True when the server confirmed the action; never throws. A cancelled token ends the
    // wait with false.
    virtual QCoro::Task<bool> perform(CallModerationAction116 action, QString target,
                                      CallModerationCapabilities116 capabilities,
                                      std::optional<CancelToken> cancel = std::nullopt) = 0;
};

class CallSocketModeration116 final : public CallModerationPort116 {
public:
    static constexpr double answerTimeout = 10.0;

    struct Key {
        QString room;
        QString callId;
        QString userId;
        CallModerationAction116 action = CallModerationAction116::muteMicrophone;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // Without `requestSession` the session checks are skipped.
    CallSocketModeration116(CallSocketPort& socket, CallClock& clock,
                            std::function<APIRequestSession()> requestSession = {});
    ~CallSocketModeration116() override;

    std::optional<CallModerationCapabilities116> capabilities(const CallModerationContext116& context) const override;
    QCoro::Task<bool> perform(CallModerationAction116 action, QString target, CallModerationCapabilities116 capabilities,
                              std::optional<CancelToken> cancel = std::nullopt) override;

    // The "moderation" member of the admitting roster.
    void adoptCapabilities(const JSONValue* value, const std::optional<CallModerationContext116>& context);
    // A "call:moderation-result" payload.
    void handleResult(const JSONValue& payload, const std::optional<CallModerationContext116>& context);
    void targetLeft(const QString& userId);
    void resolve(bool ok, const std::optional<QString>& reason, bool ambiguous);
    static QString failureText(const QString& reason);

    std::optional<CallModerationCapabilities116> snapshot;
    std::optional<QString> lastFailure;
    bool isPending() const { return m_pending.has_value(); }
    bool isAmbiguous(const Key& key) const;

private:
    struct Waiter {
        bool result = false;
        SharedTask done;
    };
    struct Pending {
        QUuid token;
        Key key;
        CallModerationContext116 context;
        std::shared_ptr<Waiter> waiter;
    };
    bool sessionMatches(const std::optional<APIRequestSession>& authentication) const;

    CallSocketPort& m_socket;
    CallClock& m_clock;
    const std::function<APIRequestSession()> m_requestSession;
    // Timers and queued cancellations die with it.
    QObject m_context;
    std::optional<Pending> m_pending;
    std::shared_ptr<CallTimer> m_timer;
    QList<Key> m_ambiguous;
};

} // namespace qelt
