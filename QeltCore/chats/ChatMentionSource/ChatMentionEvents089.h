#pragma once
// How the open chat's realtime events steer its mention source: a lost connection
// drops the roster, a new one reloads it, and a member change reloads it (the event's
// chat is not read: members of any chat). Events of another sign-in leave it alone.

#include "Api/APIRequestSession.h"
#include "ChatMentionSource/ChatMentionSource089.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

namespace qelt {

class SocketEventRouter;

struct ChatMentionEvents089 {
    enum class Reaction { none, invalidate, refresh, invalidateThenRefresh };

    // `session` is the request session taken when the source was made; `sessionCurrent`
    // whether the API client still holds it. The connection family and the chat
    // family's member events steer; nothing else does.
    static Reaction reaction(const RoutedEvent& routed, const APIRequestSession& session, bool sessionCurrent);
    static void apply(Reaction reaction, ChatMentionSource089& source);

    ChatMentionEvents089() = delete;
};

// Feeds one source the events of one sign-in for as long as both live.
class ChatMentionSourceBinding089 : public QObject {
    Q_OBJECT

public:
    using IsCurrent = std::function<bool(const APIRequestSession&)>;

    ChatMentionSourceBinding089(ChatMentionSource089& source, SocketEventRouter& events, APIRequestSession session,
                                IsCurrent isCurrent, QObject* parent = nullptr);

private:
    void react(const RoutedEvent& routed);

    QPointer<ChatMentionSource089> m_source;
    APIRequestSession m_session;
    IsCurrent m_isCurrent;
};

} // namespace qelt
