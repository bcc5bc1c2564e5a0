/*
 * Checks a shown message against the store's current record and hands back the stored copy only
 * while the two still agree. For a reply it goes on to the message replied to and returns that one
 * instead. The watch methods report only that something changed, so the answer has to be asked for
 * again.
 */
#include "ChatCompanions/ChatMessageAdmission121.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatReplySourceRows122.h"

namespace qelt {

// An unsent "local_" message passes whatever the clearing time; others must be strictly later, so
// one created at the very moment of clearing is out.
bool ChatMessageAdmission121::isCurrentCopy(const AnimationMessage121& record)
{
    const ChatMessage& stored = record.message;
    if (stored.id.startsWith(u"local_") && stored.status != ChatMessage::Status::sent)
        return true;
    return !record.clearedAt || stored.createdAt > *record.clearedAt;
}

// The parameters are taken by value because the coroutine still uses them after it suspends.
QCoro::Task<std::optional<ChatMessage>> ChatMessageAdmission121::admitted(ChatMessage shown, bool reply, Lookup lookup)
{
    auto reading = lookup(shown.id);
    const std::optional<AnimationMessage121> record = co_await std::move(reading);
    if (!record || record->hidden)
        co_return std::nullopt;
    const ChatMessage& stored = record->message;
    if (stored.senderId != shown.senderId || stored.createdAt != shown.createdAt || !isCurrentCopy(*record))
        co_return std::nullopt;
    if (!reply)
        co_return stored.attachments == shown.attachments ? std::optional<ChatMessage>(stored) : std::nullopt;

    // Both copies must name the same target; the null tests come first because the comparison
    // dereferences both ids.
    if (stored.replyToDeleted || shown.replyToDeleted || !stored.replyToId || !shown.replyToId
        || *stored.replyToId != *shown.replyToId)
        co_return std::nullopt;
    auto readingReplied = lookup(*stored.replyToId);
    const std::optional<AnimationMessage121> replied = co_await std::move(readingReplied);
    if (!replied || replied->hidden || !isCurrentCopy(*replied))
        co_return std::nullopt;
    co_return replied->message;
}

QCoro::Task<std::optional<ChatMessage>> ChatMessageAdmission121::shouldAnimate(bool reply) const
{
    if (!store)
        co_return std::nullopt;
    // The lookup captures these copies rather than this, since a reply's second lookup runs after
    // a suspension.
    ChatStore* database = store;
    const QString chatId = message.chatId;
    const QString who = owner;
    const qint64 stamp = generation;
    Lookup lookup = [database, chatId, who, stamp](QString messageId) {
        return database->replySources().animationMessage121(chatId, std::move(messageId), who, stamp);
    };
    auto admitting = admitted(message, reply, std::move(lookup));
    co_return co_await std::move(admitting);
}

Observation ChatMessageAdmission121::watch(bool reply, std::function<void()> onChange) const
{
    if (!store)
        return {};
    QStringList ids{message.id};
    // Without a reply id only the message itself is watched.
    if (reply && message.replyToId)
        ids << *message.replyToId;
    return store->replySources().observeAnimationMessages121(message.chatId, ids, std::move(onChange));
}

Observation ChatMessageAdmission121::watchWindow(std::function<void()> onChange) const
{
    if (!store)
        return {};
    auto deliver = [onChange = std::move(onChange)](const WindowChange120&) {
        // Calling an empty std::function would throw.
        if (onChange)
            onChange();
    };
    return store->inbox().observeWindowChanges120(message.chatId, std::move(deliver));
}

} // namespace qelt
