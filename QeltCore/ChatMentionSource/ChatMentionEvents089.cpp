/*
 * Keeps a chat's mention source in step with socket events. The binding passes each event to
 * reaction(), which decides from its arguments alone, and hands the answer to apply(), which calls
 * the source. An event from another sign-in changes nothing.
 */
#include "ChatMentionEvents089.h"

#include "Values/JSONValue.h"

namespace qelt {

ChatMentionEvents089::Reaction ChatMentionEvents089::reaction(const SocketEvent& event, const QString& chatID,
                                                              const APIRequestSession& session, bool sessionCurrent)
{
    // An event that carries no session is dropped too, as it cannot be matched to this sign-in.
    // The check stands first, so even a disconnect of an older session's socket does not
    // invalidate the source.
    if (!event.originalSession084 || !(*event.originalSession084 == session) || !sessionCurrent)
        return Reaction::none;
    if (event.name == SocketEvent::disconnected)
        return Reaction::invalidate;
    if (event.name == SocketEvent::connected)
        return Reaction::refresh;
    if (!event.name.startsWith(memberPrefix))
        return Reaction::none;
    // Member events of every chat the user is in arrive here; only this chat's count.
    // An event that names no chat is taken as this chat's, as before.
    const JSONValue& named = event.data[u"chatId"];
    if (named.kind() == JSONValue::Kind::String && named.stringValue() != chatID)
        return Reaction::none;
    return event.name == memberRemoved ? Reaction::invalidateThenRefresh : Reaction::refresh;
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
        source.invalidate();
        source.refresh();
        return;
    }
}

ChatMentionSourceBinding089::ChatMentionSourceBinding089(ChatMentionSource089& source, SocketEventSource& events,
                                                         APIRequestSession session, IsCurrent isCurrent,
                                                         QObject* parent)
    : QObject(parent), m_source(&source), m_session(std::move(session)), m_isCurrent(std::move(isCurrent))
{
    events.subscribeEvents(this, [this](const SocketEvent& event) {
        if (!m_source)
            return;
        // Asked anew for each event, since the session can stop being current while the
        // subscription lives. An empty callback counts as not current, so reaction() then answers
        // none.
        const bool current = m_isCurrent && m_isCurrent(m_session);
        ChatMentionEvents089::apply(ChatMentionEvents089::reaction(event, m_source->chatID(), m_session, current),
                                    *m_source);
    });
}

} // namespace qelt
