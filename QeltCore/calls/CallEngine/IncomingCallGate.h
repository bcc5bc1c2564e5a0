#pragma once
// What the user gets to see of an incoming call that may be announced more than once (the
// realtime event, again after a reconnect, a push) and cancelled while announcements are
// still on their way. Values and pure functions; the owner keeps one gate on the main thread.

#include "CallModel/CallServerEvent.h"
#include "CallModel/WaitingCall.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace qelt {

struct IncomingCallInfo {
    QString roomId;
    QString callId;
    QString callerName;
    std::optional<QString> callerId;
    // Only an address the notification avatar policy of the API's origin accepts, absolute.
    std::optional<QString> callerAvatarUrl;
    bool video = false;

    static IncomingCallInfo make(QString roomId, QString callId, QString callerName, bool video,
                                 std::optional<QString> callerId = std::nullopt,
                                 const std::optional<QString>& callerAvatarUrl = std::nullopt);

    // The call id when there is one, else the room.
    QString key() const { return callId.isEmpty() ? roomId : callId; }
    WaitingCall asWaiting() const;

    friend bool operator==(const IncomingCallInfo&, const IncomingCallInfo&) = default;
};

namespace CallOngoingRoute {
inline const QString unnamedCaller = QStringLiteral("Входящий звонок");
// The call an "ongoing" event from someone else announces, when it is to be shown: always
// on the desktop edition; on the phone edition only a waiting call, or any during a call.
std::optional<IncomingCallInfo> route(const CallServerEvent& event, const std::optional<QString>& myId,
                                      bool callActive, bool isIOS);
} // namespace CallOngoingRoute

class IncomingCallGate {
public:
    static constexpr double showDedupWindow = 45;
    static constexpr double acceptDedupWindow = 4;
    static constexpr double cancelledValid = 25;
    static constexpr double cancelledPrune = 30;
    static constexpr double pendingFresh = 45;
    static constexpr double acceptedFresh = 1800;

    struct Drop {
        friend bool operator==(const Drop&, const Drop&) = default;
    };
    struct Show {
        friend bool operator==(const Show&, const Show&) = default;
    };
    using Decision = std::variant<WaitingCall, Drop, Show>;

    static QString callKey(const std::optional<QString>& callId, const std::optional<QString>& roomId);

    Decision decide(const IncomingCallInfo& info, bool callActive, Date now);
    bool wasCancelled(const QString& key, Date now) const;
    // A cancellation under a room also covers the call last shown in that room, which
    // was shown under its call id: a late announcement of it would otherwise ring again.
    void markCancelled(const QString& key, Date now);
    bool shouldOpenAccepted(const QString& roomId, Date now);

    static bool isPendingFresh(Date savedAt, Date now);
    static bool isAcceptedFresh(Date savedAt, Date now);

    const std::optional<QString>& lastShownKey() const { return m_lastShownKey; }
    const QHash<QString, Date>& cancelled() const { return m_cancelled; }

private:
    std::optional<QString> m_lastShownKey;
    std::optional<QString> m_lastShownRoom;
    std::optional<Date> m_lastShownAt;
    std::optional<QString> m_lastAcceptedRoom;
    std::optional<Date> m_lastAcceptedAt;
    QHash<QString, Date> m_cancelled;
};

} // namespace qelt
