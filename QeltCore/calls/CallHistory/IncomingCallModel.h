#pragma once
// The incoming-call panel's model: it rings, watches for the call being withdrawn,
// declines by itself after the no-answer time and carries out the user's answer. It ends
// exactly once, through onAccept or onClose, and reaches the outside only through the
// owner's actions. Main thread only.

#include "CallEngine/IncomingCallGate.h"
#include "CallModel/CallEvent.h"
#include "CallPorts/CallClock.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class JSONValue;

struct IncomingCallActions {
    using Subscribe = std::function<QMetaObject::Connection(QObject* context, std::function<void(const CallEvent&)>)>;
    using SubscribeCancels = std::function<QMetaObject::Connection(QObject* context, std::function<void(const QString&)>)>;

    std::function<void(const QString& name, const JSONValue& payload)> emit;
    std::function<void()> startRingtone;
    std::function<void()> stopRingtone;
    // The call events of the socket, read once by the router, on the main thread, while
    // the context lives.
    Subscribe callEvents;
    // Rooms of calls that remote notifications report cancelled; none on the desktop.
    SubscribeCancels pushCancels;
    std::function<bool(const QString& key)> wasCancelled;
    std::function<void(const QString& key)> markCancelled;
    std::function<void()> refreshMissed;
    // The ring time-out's clock.
    std::shared_ptr<CallClock> clock;
};

class IncomingCallModel final : public QObject {
    Q_OBJECT
public:
    IncomingCallModel(IncomingCallInfo info, std::optional<QString> avatarURL, IncomingCallActions actions,
                      std::function<void(const IncomingCallInfo&)> onAccept, std::function<void()> onClose,
                      QObject* parent = nullptr);
    ~IncomingCallModel() override;

    const IncomingCallInfo& info() const { return m_info; }
    const std::optional<QString>& avatarURL() const { return m_avatarURL; }
    void setAvatarURL(std::optional<QString> url);
    bool closed() const { return m_closed; }
    bool ringing() const { return m_ringing; }

    // Rings and watches, or closes at once when the call was answered or declined a moment ago.
    void observe();
    void accept();
    void acceptWithoutVideo();
    void decline();
    void close();
    // Silences the model and ends its watching without closing it.
    void stop();

Q_SIGNALS:
    void avatarURLChanged();

private:
    void finishAccept(const IncomingCallInfo& answered);

    const IncomingCallInfo m_info;
    std::optional<QString> m_avatarURL;
    const IncomingCallActions m_actions;
    const std::function<void(const IncomingCallInfo&)> m_onAccept;
    const std::function<void()> m_onClose;
    bool m_closed = false;
    bool m_ringing = false;
    std::shared_ptr<CallTimer> m_timeout;
    // The subscriptions' context: replacing it ends them.
    std::unique_ptr<QObject> m_bag;
};

} // namespace qelt
