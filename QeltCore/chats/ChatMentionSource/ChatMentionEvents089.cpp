/*
 * Keeps a mention source in step with socket events. The binding subscribes to connection and chat
 * events, wraps each in a RoutedEvent and asks reaction() for a decision, which is made without
 * touching the source; apply() then carries it out. Events count only when they come from the
 * binding's own session and that session is still current.
 */
#include "ChatMentionEvents089.h"

#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

ChatMentionEvents089::Reaction ChatMentionEvents089::reaction(const RoutedEvent& routed,
                                                              const APIRequestSession& session, bool sessionCurrent)
{
    const SocketEvent& event = routed.event;
    // An event that names no originating session is dropped as well, since it cannot be matched to
    // this one.
    if (!event.originalSession084 || !(*event.originalSession084 == session) || !sessionCurrent)
        return Reaction::none;
    if (const auto* connection = std::get_if<ConnectionEvent>(&routed.value)) {
        switch (connection->kind) {
        // Losing the connection only invalidates; the reload waits for the next connected event.
        case ConnectionEvent::Kind::disconnected:
            return Reaction::invalidate;
        case ConnectionEvent::Kind::connected:
            return Reaction::refresh;
        case ConnectionEvent::Kind::refused:
            return Reaction::none;
        }
        return Reaction::none;
    }
    const auto* chat = std::get_if<ChatEvent>(&routed.value);
    if (!chat)
        return Reaction::none;
    switch (chat->kind) {
    case ChatEvent::Kind::memberUpdated:
    case ChatEvent::Kind::memberRemoved:
    case ChatEvent::Kind::memberChanged:
        break;
    case ChatEvent::Kind::updated:
    case ChatEvent::Kind::read:
    case ChatEvent::Kind::blockUpdated:
        return Reaction::none;
    }
    // The event's chat is not read: a member change anywhere reloads this chat's roster.
    return chat->kind == ChatEvent::Kind::memberRemoved ? Reaction::invalidateThenRefresh : Reaction::refresh;
}

void ChatMentionEvents089::apply(Reaction reaction, ChatMentionSource089& source)
{
    switch (reaction) {
    case Reaction::none:
        return;
    case Reaction::invalidate:
        source.invalidate();
        return;
    case Reaction::refresh:
        source.refresh();
        return;
    case Reaction::invalidateThenRefresh:
        // Invalidation goes first, so that the refresh is the last call the source receives.
        source.invalidate();
        source.refresh();
        return;
    }
}

ChatMentionSourceBinding089::ChatMentionSourceBinding089(ChatMentionSource089& source, SocketEventRouter& events,
                                                         APIRequestSession session, IsCurrent isCurrent,
                                                         QObject* parent)
    : QObject(parent), m_source(&source), m_session(std::move(session)), m_isCurrent(std::move(isCurrent))
{
    // Both callbacks capture this, so neither may run after the binding is destroyed.
    events.subscribeConnection(this, [this](const SocketEvent& event, const ConnectionEvent& connection) {
        react(RoutedEvent{event, connection});
    });
    events.subscribeChats(this, [this](const SocketEvent& event, const ChatEvent& chat) { react(RoutedEvent{event, chat}); });
}

void ChatMentionSourceBinding089::react(const RoutedEvent& routed)
{
    if (!m_source)
        return;
    // Asked anew for each event, because the session can stop being current while the binding
    // lives. An empty isCurrent function counts as not current, and every event then ends in
    // Reaction::none.
    const bool current = m_isCurrent && m_isCurrent(m_session);
    ChatMentionEvents089::apply(ChatMentionEvents089::reaction(routed, m_session, current), *m_source);
}

} // namespace qelt
