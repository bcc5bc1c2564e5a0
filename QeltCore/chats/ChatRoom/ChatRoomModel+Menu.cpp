// Which entries the context menu of a message offers, and in which order.

#include "ChatRoom/ChatRoomModel.h"

#include "Values/Trimming.h"

namespace qelt {

ChatMessageMenu ChatRoomModel::menu(const ChatMessage& message) const
{
    using Kind = ChatMessageAction::Kind;
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const bool own = me && message.senderId == me->id;
    const bool hasText = !trimmed(message.text.value_or(QString())).isEmpty();
    const bool canSend = canSendMessages();
    const bool callRecord = message.type == QLatin1String("call");
    const bool moderated = m_config.isModeratedChat();
    ChatMessageMenu out;
    const auto add = [&](Kind kind) { out.actions.push_back(ChatMessageAction::of(kind)); };

    // Not accepted by the server yet: only what concerns its sending.
    if (message.isLocal()) {
        if (message.status == ChatMessage::Status::failed && canSend)
            add(Kind::retry);
        if (hasText)
            add(Kind::copy);
        add(Kind::dropPending);
        return out;
    }

    const std::optional<ChatMessageAction> pinEntry = pinAction(message);
    // A section's administrator turns members' proposals into posts.
    if (moderated && me && me->isAdmin) {
        const QString key = m_config.systemKey.value_or(QString());
        if (key == QLatin1String("events"))
            add(Kind::placeInCalendar);
        if (key == QLatin1String("announcements"))
            add(Kind::publishAnnouncement);
        if (key == QLatin1String("voting"))
            add(Kind::putToVote);
        if (pinEntry)
            out.actions.push_back(*pinEntry);
        add(Kind::authorProfile);
        return out;
    }

    if (canSend)
        add(Kind::reply);
    if (own && hasText && canSend)
        add(Kind::edit);
    if (!own && !moderated && m_config.type != QLatin1String("direct") && !message.senderName.isEmpty())
        add(Kind::openDirectChat);
    if (hasText)
        add(Kind::copy);
    add(Kind::forward);
    if (pinEntry)
        out.actions.push_back(*pinEntry);
    if (own && !callRecord)
        add(Kind::info);
    add(Kind::selectMany);
    if (!own && !message.senderName.isEmpty())
        out.actions.push_back(ChatMessageAction::profile(message.senderName));
    if (!own && !callRecord)
        add(Kind::report);
    if (canSend && (own || callRecord))
        add(Kind::remove);
    out.reactions = canSend;
    return out;
}

} // namespace qelt
