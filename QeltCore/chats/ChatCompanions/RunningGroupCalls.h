#pragma once
// The group calls that ring in one account's chats now: a chat's entry comes with its
// "call:ongoing" and goes with its "call:cancelled", so that a chat opened while its call
// runs shows the running-call banner as one that was open when the call rang. The
// account's scope owns it, so nothing outlives the sign-in. Main thread only.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct CallEvent;
class SocketEventRouter;

class RunningGroupCalls final : public QObject {
    Q_OBJECT
public:
    // Follows the router's call events while it lives; none: only apply() feeds it.
    explicit RunningGroupCalls(SocketEventRouter* events = nullptr, QObject* parent = nullptr);

    // "call:ongoing" and "call:cancelled" of a chat; any other event changes nothing.
    void apply(const CallEvent& call);
    // The user starts or joins the chat's call: it no longer invites.
    void forget(const QString& chatId);
    // Whether a call runs in the chat, and if so whether it is a video call.
    std::optional<bool> video(const QString& chatId) const;

Q_SIGNALS:
    void changed(const QString& chatId);

private:
    QHash<QString, bool> m_video;
};

} // namespace qelt
