/*
 * Routes message pushes to the push sync and runs the prefetch that brings a pushed message into
 * the local store. A push becomes a validated target, which is handed on together with the account
 * it is for. The preload compares a chat's cached window before and after its own prefetch. Since
 * the store can be destroyed or the session replaced during a wait, both are checked again after
 * each wait of the preload.
 */
#include "ChatList/ChatListStore.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatStore.h"

#include <QtCore/QPointer>
#include "ChatList/NextSignal.h"

namespace qelt {

void ChatListStore::messagePushReceived(const QString& chatId, const std::optional<QString>& messageId, bool isOpen)
{
    // With no message id there is no particular message to fetch, so an open chat is asked for its
    // latest messages instead.
    if (!messageId && isOpen) {
        Q_EMIT latestRequested(chatId);
        return;
    }
    const std::optional<QString> owner = myId();
    // With no owner known, the push is dropped.
    if (!owner)
        return;
    if (const std::optional<PushTarget076> target = PushTarget076::validated(chatId, messageId))
        pushSync076().receive(*target, *owner);
}

// The owner comes from the caller here, not from myId(). False also means that the payload gave no
// target.
bool ChatListStore::messagePushReceived(const JSONValue& payload, const QString& owner)
{
    const std::optional<PushTarget076> target = PushTarget076::fieldsFromPayload(payload);
    if (!target)
        return false;
    return pushSync076().receive(*target, owner);
}

bool ChatListStore::enqueueMessage120(const PushTarget076& target, const QString& owner,
                                      const APIRequestSession& expectedSession)
{
    return inbox120().enqueue(target, owner, expectedSession, std::nullopt, true);
}

// True means that the chat's cached window differs afterwards. False covers an unchanged window as
// well as a refused enqueue and a session that ended on the way.
QCoro::Task<bool> ChatListStore::preloadMessage120(PushTarget076 target, QString owner,
                                                   APIRequestSession expectedSession)
{
    QPointer<ChatListStore> self(this);
    auto generationRead = m_store.sessionGeneration();
    const qint64 generation = co_await std::move(generationRead);
    if (!self || !client().isCurrent(expectedSession))
        co_return false;
    // The chat's cached window before and after; absent when it could not be read.
    const auto windowMessages = [this](const QString& chatId) -> QCoro::Task<std::optional<std::vector<ChatMessage>>> {
        auto reading = m_store.inbox().cachedWindow120(chatId, ChatStore::keepPerChat);
        std::optional<CachedWindow120> window = co_await std::move(reading);
        if (!window)
            co_return std::nullopt;
        co_return std::move(window->messages);
    };
    auto beforeRead = windowMessages(target.chatId);
    const std::optional<std::vector<ChatMessage>> before = co_await std::move(beforeRead);
    if (!self || !client().isCurrent(expectedSession))
        co_return false;
    // The first window has to be read before this, or the prefetch could change it and the
    // comparison would miss the new message.
    if (!enqueueMessage120(target, owner, expectedSession))
        co_return false;

    // Wait for the prefetch to be done with the chat: it says so by signal whenever a
    // fetch of a chat ends or a request leaves its queue, and we look again then.
    ChatInboxSync120* inbox = &inbox120();
    // The signal may be about another chat, and this chat may go from queued to running, so one
    // signal is not enough to stop waiting.
    while (inbox->isRunning(target.chatId) || inbox->isQueued(target.chatId)) {
        QPointer<ChatInboxSync120> watched(inbox);
        NextSignal settled(inbox, &ChatInboxSync120::chatSettled);
        co_await std::move(settled);
        // The loop condition uses the raw inbox pointer again, so its guard has to be checked
        // first.
        if (!self || !watched || !client().isCurrent(expectedSession))
            co_return false;
    }

    auto generationAgain = m_store.sessionGeneration();
    const qint64 generationNow = co_await std::move(generationAgain);
    if (!self || !client().isCurrent(expectedSession) || generationNow != generation)
        co_return false;
    auto afterRead = windowMessages(target.chatId);
    const std::optional<std::vector<ChatMessage>> after = co_await std::move(afterRead);
    if (!self || !client().isCurrent(expectedSession))
        co_return false;
    // An unreadable window is a value of its own: unreadable before and an empty list after counts
    // as a change, unreadable both times does not.
    co_return before != after;
}

QCoro::Task<void> ChatListStore::warmInbox120()
{
    auto warming = warmInboxOverList(std::nullopt);
    co_await std::move(warming);
}

} // namespace qelt
