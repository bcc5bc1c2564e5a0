#include "MessageNotices/MessageNotice.h"

#include "ChatCompanions/ChatSoundGate.h"
#include "Chats/ChatRecordText.h"
#include "MessageInfo/MessageInfoTexts.h"
#include "NotificationPolicy/MessageNotificationTexts.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

bool NoticeLedger::insert(const QString& id)
{
    if (m_set.contains(id))
        return false;
    m_set.insert(id);
    m_order.push_back(id);
    if (m_order.size() > limit) {
        m_set.remove(m_order.front());
        m_order.pop_front();
    }
    return true;
}

void NoticeLedger::clear()
{
    m_order.clear();
    m_set.clear();
}

bool MessageNotice::shouldNotify(const ChatMessage& message, const NoticeContext& context)
{
    if (!context.enabled || context.doNotDisturb)
        return false;
    if (!ChatSoundGate::announcesIncoming(message, context.myId))
        return false;
    if (message.id.startsWith(ChatMessage::localIdPrefix))
        return false;
    if (context.senderBlocked)
        return false;
    if (context.chat && context.chat->muted)
        return false;
    // A message the chat's row already shows as seen is history come again, not news:
    // older than the row's last message, or that message with nothing unread.
    if (context.chat && context.chat->lastAt && message.id != context.chat->lastMessageId
        && message.createdAt < *context.chat->lastAt)
        return false;
    if (context.chat && context.chat->lastMessageId == message.id && !context.chat->hasUnread())
        return false;
    // Only the chat the user is looking at stays quiet; a window in the background,
    // minimised or hidden still notifies.
    if (context.appActive && context.openChatId && *context.openChatId == message.chatId)
        return false;
    return true;
}

QString MessageNotice::cutToGraphemes(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

JSONValue MessageNotice::payload(const ChatMessage& message, const NoticeContext& context)
{
    // Members in key order, which the object keeps without moving any (this runs for
    // every notice).
    std::vector<JSONObject::Member> members;
    members.reserve(13);
    const ChatSummary* chat = context.chat;
    const auto received = [&context, &members](const QString& key) {
        if (const JSONValue* value = context.received.find(key))
            members.emplace_back(key, *value);
    };
    if (chat && chat->avatarURL)
        members.emplace_back(QStringLiteral("chatAvatarUrl"), JSONValue(*chat->avatarURL));
    members.emplace_back(QStringLiteral("chatId"), JSONValue(message.chatId));
    if (chat && !chat->isDirect() && chat->title)
        members.emplace_back(QStringLiteral("chatName"), JSONValue(*chat->title));
    if (chat)
        members.emplace_back(QStringLiteral("chatType"), JSONValue(chat->type));
    // What the server asked of the preview stays as sent; the preference only adds hiding.
    if (!context.showPreview)
        members.emplace_back(QStringLiteral("hidePreview"), JSONValue(true));
    else
        received(QStringLiteral("hidePreview"));
    members.emplace_back(QStringLiteral("messageId"), JSONValue(message.id));
    received(QStringLiteral("previewHidden"));
    received(QStringLiteral("privacy"));
    received(QStringLiteral("privacyHidden"));
    if (message.senderAvatar)
        members.emplace_back(QStringLiteral("senderAvatarUrl"), JSONValue(*message.senderAvatar));
    members.emplace_back(QStringLiteral("senderId"), JSONValue(message.senderId));
    members.emplace_back(QStringLiteral("senderName"), JSONValue(message.senderName));
    members.emplace_back(QStringLiteral("type"), JSONValue(QStringLiteral("message")));
    return JSONValue(JSONObject(std::move(members)));
}

MessageNotice MessageNotice::make(const ChatMessage& message, const NoticeContext& context)
{
    return make(message, context, payload(message, context));
}

MessageNotice MessageNotice::make(const ChatMessage& message, const NoticeContext& context, const JSONValue& data)
{
    const bool hidden = NotificationPreviewPrivacy064::isHidden(data);
    const QString senderName = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(
        MessageNotificationTexts::senderName(message.senderId, message.senderName));
    const QString chatTitle = context.chat && context.chat->title
                                  ? ChatRecordText::trimmedWhiteSpaceAndLineBreaks(*context.chat->title)
                                  : QString();
    const QString text = hidden ? hiddenBody : MessageInfoTexts::preview(message);
    const bool group = context.chat && !context.chat->isDirect();
    MessageNotice notice{message.id, message.chatId, {}, {}};
    if (group) {
        notice.title = chatTitle.isEmpty() ? groupFallbackTitle : chatTitle;
        notice.body = !senderName.isEmpty() && !hidden ? senderName + QStringLiteral(": ") + text : text;
    } else {
        notice.title = !chatTitle.isEmpty() ? chatTitle : !senderName.isEmpty() ? senderName : appTitle;
        notice.body = text;
    }
    // The system account's notices carry its own name. The payload names the message's own
    // sender, so for anyone else the policy would only hand the title back.
    if (message.senderId == MessageNotificationTexts::systemSenderID) {
        const QString composed = notice.title;
        notice.title = NotificationPreviewPrivacy064::title(data, composed, [&composed] { return composed; });
    }
    notice.body = cutToGraphemes(notice.body, bodyLimit);
    return notice;
}

} // namespace qelt
