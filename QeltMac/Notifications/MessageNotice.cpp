/*
 * Decides whether an arriving message earns a notice, words that notice, and remembers a bounded
 * run of ids so that a repeat can be told from a first arrival. The decision and the wording work
 * from the message and its context alone; only the ledger keeps state.
 */
#include "Notifications/MessageNotice.h"

#include "ChatCompanions/ChatPins.h"
#include "ChatCompanions/ChatSoundGate.h"
#include "Chats/ChatRecordText.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

// The set answers the lookup and the queue keeps arrival order, so both must hold the same ids.
// Past the limit the oldest id is forgotten and would count as new again; a repeat does not renew
// an id's place.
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
    // Only the chat the user is looking at stays quiet; a window in the background,
    // minimised or hidden still notifies.
    if (context.appActive && context.openChatId && *context.openChatId == message.chatId)
        return false;
    return true;
}

QString MessageNotice::cutToGraphemes(const QString& text, qsizetype limit)
{
    // A grapheme takes at least one UTF-16 unit, so a text this short cannot exceed the limit.
    // With limit 3, "abcde" goes on to the walk, which stops at the third boundary and gives
    // "abc".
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

MessageNotice MessageNotice::make(const ChatMessage& message, const NoticeContext& context)
{
    const QString senderName = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(message.senderName);
    const QString chatTitle = context.chat && context.chat->title
                                  ? ChatRecordText::trimmedWhiteSpaceAndLineBreaks(*context.chat->title)
                                  : QString();
    const QString text = context.showPreview ? ChatPins::preview(message) : hiddenBody;
    // Without a chat record the message is worded as a direct one, titled by its sender.
    const bool group = context.chat && !context.chat->isDirect();
    MessageNotice notice{message.id, message.chatId, {}, {}};
    if (group) {
        notice.title = chatTitle.isEmpty() ? groupFallbackTitle : chatTitle;
        // With previews off the sender's name is withheld too. It is joined before the cut, so it
        // counts towards the limit.
        notice.body = !senderName.isEmpty() && context.showPreview ? senderName + QStringLiteral(": ") + text : text;
    } else {
        notice.title = !chatTitle.isEmpty() ? chatTitle : !senderName.isEmpty() ? senderName : appTitle;
        notice.body = text;
    }
    notice.body = cutToGraphemes(notice.body, bodyLimit);
    return notice;
}

} // namespace qelt
