/*
 * Turns reply text into a stored pending message, then tells the outbox, in that order, so the
 * outbox hears only of a message whose write was applied. The account check is repeated around
 * each wait, since the user may sign out meanwhile; a failed check answers none.
 */
#include "ChatOutbox/NotificationReply.h"

#include "ChatOutbox/ChatOutbox.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "Chats/ChatRecordText.h"

#include <QtCore/QRandomGenerator>

namespace qelt {

ChatMessage NotificationReply::pendingMessage(const Sender& sender, const QString& chatId, const QString& text, Date now)
{
    ChatMessage local;
    // The time alone could repeat, so a random number follows it: 1.5 seconds after the epoch
    // gives the prefix, then "1500000_" and the number.
    local.id = ChatMessage::localIdPrefix + QString::number(now.microsecondsSinceEpoch) + QLatin1Char('_')
               + QString::number(QRandomGenerator::global()->generate());
    local.chatId = chatId;
    local.senderId = sender.id;
    local.senderName = sender.name;
    local.senderAvatar = sender.avatarURL;
    local.text = text;
    local.createdAt = now;
    local.status = ChatMessage::Status::sending;
    return ChatMessage::make(std::move(local));
}

QCoro::Task<std::optional<ChatMessage>> NotificationReply::queue(ChatStore& store, ChatOutbox& outbox,
                                                                 std::function<std::optional<Sender>()> signedIn,
                                                                 QString owner, QString chatId, QString text, Date now)
{
    // Asks signedIn afresh on each call. Both captures are the coroutine's own parameters, which
    // live across the waits; store and outbox are references and must outlive the task.
    auto holds = [&signedIn, &owner] {
        const std::optional<Sender> me = signedIn();
        return me && me->id == owner;
    };
    text = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(text);
    if (text.isEmpty() || chatId.isEmpty() || !holds())
        co_return std::nullopt;
    // The dereference relies on holds() having just succeeded, with no wait in between.
    const ChatMessage message = pendingMessage(*signedIn(), chatId, text, now);
    auto reading = store.sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    if (!holds())
        co_return std::nullopt;
    // The database must still be the owner's: a sign-in of another account since the
    // notice came refuses the write.
    auto body = [&store, message](Database& db, const ChatStore::Expected& e) {
        if (!store.accountChecks(db, e, ChatStore::OwnerCheck::exact))
            return std::make_pair(false, false);
        StoredMessageRow::writeMessageRow(db, message, message.chatId);
        return std::make_pair(true, true);
    };
    auto writing = store.guardedWrite<bool>(ChatStore::Expected(generation, owner), std::move(body));
    const ChatStore::Guarded<bool> written = co_await std::move(writing);
    // An account change during the write also ends here, with the outbox not told.
    if (!written.applied || !holds())
        co_return std::nullopt;
    outbox.queuedMessageAvailable(message);
    co_return message;
}

} // namespace qelt
