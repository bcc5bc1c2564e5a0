/*
 * Delivers every item to every chosen chat, strictly one send after another, and remembers which
 * pairs got through. The factories turn messages, a text or a status into the same three
 * callables: a gate for sending at all, a gate per chat, and the send itself; run() drives them
 * without knowing the item type. Both gates are asked again around awaits, because a sign-in can
 * end or cancel() can come while a coroutine is suspended. Targets, finished pairs and client ids
 * outlast a run, so calling run() again resumes the batch instead of repeating it.
 */
#include "ChatRoom/RecipientBatch.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QUuid>

namespace qelt {

namespace {

// Sending is allowed while the batch's sign-in holds and the caller allows it.
RecipientBatch::MaySend whileCurrent(ChatsAPI& api, APIRequestSession session, RecipientBatch::MaySend maySend)
{
    // A plain pointer goes into the predicate, so the ChatsAPI must outlive the batch that holds
    // it. An empty `maySend` adds no condition here, whereas run() refuses when its own gate is
    // empty.
    ChatsAPI* chats = &api;
    return [chats, session, maySend = std::move(maySend)] {
        return chats->frame.api().isCurrent(session) && (!maySend || maySend());
    };
}

// A text or a status may go to any chat; the chat itself refuses what it cannot take.
RecipientBatch::MaySendTo everyChat()
{
    return [](QString) -> QCoro::Task<bool> { co_return true; };
}

} // namespace

RecipientBatch::RecipientBatch(QStringList itemIds, MaySend maySend, MaySendTo maySendTo, SendItem send)
    : m_maySend(std::move(maySend))
    , m_maySendTo(std::move(maySendTo))
    , m_send(std::move(send))
{
    // The set only tests for repeats; the list keeps the order, so "a", "b", "a" becomes "a", "b".
    // Unique ids matter because totalCount() multiplies by their number while m_done holds each
    // pair once.
    QSet<QString> seen;
    for (const QString& id : std::as_const(itemIds)) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        m_ids << id;
    }
}

RecipientBatch::RecipientBatch(std::vector<ChatMessage> messages, MaySend maySend, MaySendTo maySendTo, Send send)
    : m_maySend(std::move(maySend))
    , m_maySendTo(std::move(maySendTo))
{
    // Shared, because std::function needs a copyable callable and its copies should use one table.
    auto byId = std::make_shared<QHash<QString, ChatMessage>>();
    for (ChatMessage& message : messages) {
        if (byId->contains(message.id))
            continue;
        m_ids << message.id;
        // The table takes a copy and m_items then takes the original; the move has to come last,
        // since the id and the copy are read from the message before it.
        byId->insert(message.id, message);
        m_items.push_back(std::move(message));
    }
    m_send = [byId, send = std::move(send)](QString chatId, QString itemId, QString clientId) {
        return send(std::move(chatId), byId->value(itemId), std::move(clientId));
    };
}

bool RecipientBatch::holdsLocalFile(const ChatMessage& message)
{
    for (const Attachment& attachment : message.attachments) {
        if (attachment.url.startsWith(Attachment::localFilePrefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::unique_ptr<RecipientBatch> RecipientBatch::ofMessages(std::vector<ChatMessage> messages, ChatsAPI& api,
                                                           APIRequestSession session, MaySend maySend,
                                                           MaySendTo maySendTo)
{
    ChatsAPI* chats = &api;
    // A message still in the outbox holds paths on this machine: they would reach the
    // other chats as broken attachments and show the sender's folders.
    bool local = false;
    // Worked out once, before the messages are moved into the batch. A single such message closes
    // the gate for the whole batch, so run() refuses before any chat is asked.
    for (const ChatMessage& message : messages)
        local = local || holdsLocalFile(message);
    MaySend current = [chats, session, local, maySend = std::move(maySend)] {
        return !local && chats->frame.api().isCurrent(session) && (!maySend || maySend());
    };
    // The captures live in the callable and not in the coroutine's frame; the batch owns it
    // through m_send, which is one reason it must outlive a running send.
    Send send = [chats, session](QString chatId, ChatMessage item, QString clientId) -> QCoro::Task<void> {
        std::optional<std::vector<Attachment>> attachments;
        if (!item.attachments.empty())
            attachments = item.attachments;
        // An already forwarded message keeps its earlier author: written by A and passed on by B,
        // it goes out as A's, not B's.
        const QString author = item.forwardedFrom ? *item.forwardedFrom : item.senderName;
        auto sending = chats->messages.send(chatId, item.text, attachments, std::nullopt, author, clientId,
                                            TaskContext(session, CancelToken()));
        co_await std::move(sending);
    };
    return std::make_unique<RecipientBatch>(std::move(messages), std::move(current), std::move(maySendTo),
                                            std::move(send));
}

std::unique_ptr<RecipientBatch> RecipientBatch::ofText(QString text, ChatsAPI& api, APIRequestSession session,
                                                       MaySend maySend)
{
    ChatsAPI* chats = &api;
    MaySend current = whileCurrent(*chats, session, std::move(maySend));
    SendItem send = [chats, session, text](QString chatId, QString, QString clientId) -> QCoro::Task<void> {
        // The throw ends up in run()'s catch; the gate tests the same session, so the run finishes
        // as refused and not with a network error.
        if (!chats->frame.api().isCurrent(session))
            throw CancellationError();
        auto checking = chats->frame.checkChatPolicy(chatId, nullptr, TaskContext(session, CancelToken()));
        co_await std::move(checking);
        std::optional<QString> body;
        if (!text.isEmpty())
            body = text;
        auto sending = chats->messages.send(chatId, body, std::nullopt, std::nullopt, std::nullopt, clientId,
                                            TaskContext(session, CancelToken()));
        co_await std::move(sending);
    };
    // One fixed id stands for the text, so the pairs differ by chat only and totalCount() equals
    // the number of chats.
    return std::make_unique<RecipientBatch>(QStringList{QStringLiteral("text")}, std::move(current),
                                            everyChat(), std::move(send));
}

std::unique_ptr<RecipientBatch> RecipientBatch::ofStatus(StatusItem status, ChatsAPI& api, APIRequestSession session,
                                                         ShareStatus share, MaySend maySend, MaySendTo maySendTo)
{
    // A status whose media are protected never leaves its viewer.
    const bool protectedMedia = status.protectedMedia114;
    MaySend current = whileCurrent(api, session, [protectedMedia, maySend = std::move(maySend)] {
        return !protectedMedia && (!maySend || maySend());
    });
    SendItem send = [share = std::move(share)](QString chatId, QString, QString) -> QCoro::Task<void> {
        if (!share)
            throw CancellationError();
        auto sending = share(std::move(chatId));
        co_await std::move(sending);
    };
    // run() calls the chat gate without testing it for empty, so a missing one is replaced here.
    return std::make_unique<RecipientBatch>(QStringList{status.id}, std::move(current),
                                            maySendTo ? std::move(maySendTo) : everyChat(), std::move(send));
}

QString RecipientBatch::clientId(const QString& chatId, const QString& itemId)
{
    const QString key = chatId + QLatin1Char('|') + itemId;
    // The id is stored before the send's outcome is known, so a retry after a failure finds the
    // same one.
    if (const auto it = m_clientIds.constFind(key); it != m_clientIds.cend())
        return *it;
    const QString id = QStringLiteral("recipient-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_clientIds.insert(key, id);
    return id;
}

bool RecipientBatch::refuse()
{
    // Only the error and the sending state change: targets and finished pairs stay, and a later
    // run can go on from them if the gate opens again.
    m_error = unavailableText;
    m_sending = false;
    Q_EMIT changed();
    return false;
}

void RecipientBatch::start(std::shared_ptr<RecipientBatch> batch, QStringList targets)
{
    if (!batch)
        return;
    // The lambda captures nothing: its parameters are kept in the coroutine's frame, so the batch
    // stays alive after this function returns. A QCoro task starts at once and goes on when the
    // returned object is dropped.
    auto running = [](std::shared_ptr<RecipientBatch> batch, QStringList targets) -> QCoro::Task<void> {
        auto run = batch->run(std::move(targets));
        const bool delivered = co_await std::move(run);
        Q_EMIT batch->ended(delivered);
    };
    running(std::move(batch), std::move(targets));
}

QCoro::Task<bool> RecipientBatch::run(QStringList targets)
{
    if (m_sending || m_ids.isEmpty())
        co_return false;
    // The picker keeps the batch alive while it runs; cancel() makes the next check refuse.
    const std::shared_ptr<bool> cancelled = m_cancelled;
    // Nothing sets the cancelled flag back, so after cancel() every later run is refused too.
    const auto allowed = [&] { return !*cancelled && m_maySend && m_maySend(); };
    if (!allowed())
        co_return refuse();
    // A refusal in this block leaves m_targets empty, so the next run may bring another list. Once
    // it is filled, the `targets` argument is ignored.
    if (m_targets.isEmpty()) {
        // Every chat given is asked, as given; the list kept is without blanks and repeats.
        m_sending = true;
        for (const QString& target : std::as_const(targets)) {
            auto asking = m_maySendTo(target);
            const bool mayReceive = co_await std::move(asking);
            if (!mayReceive || !allowed())
                co_return refuse();
        }
        // Cleared before the empty-list return below, which would otherwise leave the batch marked
        // as sending and block every later run.
        m_sending = false;
        QStringList chosen;
        for (const QString& target : std::as_const(targets)) {
            if (!target.isEmpty() && !chosen.contains(target))
                chosen << target;
        }
        m_targets = chosen;
    }
    if (m_targets.isEmpty())
        co_return false;
    m_sending = true;
    m_error.reset();
    Q_EMIT changed();
    for (const QString& target : std::as_const(m_targets)) {
        for (const QString& itemId : std::as_const(m_ids)) {
            const QString key = target + QLatin1Char('|') + itemId;
            if (m_done.contains(key))
                continue;
            if (!allowed())
                co_return refuse();
            // Asked again right before each send, as the answer from the first pass may be
            // outdated by now.
            auto asking = m_maySendTo(target);
            const bool mayReceive = co_await std::move(asking);
            if (!mayReceive || !allowed())
                co_return refuse();
            std::optional<QString> failure;
            try {
                auto sending = m_send(target, itemId, clientId(target, itemId));
                co_await std::move(sending);
            } catch (const ShareRejected& e) {
                failure = e.text();
            } catch (const APIError& e) {
                failure = e.userMessage();
            } catch (...) {
                failure = networkText;
            }
            // A failure under a sign-in that ended meanwhile is the end of forwarding, not the network.
            if (failure && !allowed())
                co_return refuse();
            if (failure) {
                m_error = failure;
                Q_EMIT changed();
                // Skips this chat's remaining items, so none arrives ahead of the failed one, and
                // goes on with the next chat.
                break;
            }
            // Reached only after a send that did not throw, so a failed pair stays open for the
            // next run.
            m_done.insert(key);
            Q_EMIT changed();
        }
    }
    if (!allowed())
        co_return refuse();
    m_sending = false;
    Q_EMIT changed();
    // With 3 chats and 2 items the total is 6; if the second chat fails on its first item, 4 pairs
    // are done and the result is false. The next run sends just the 2 left.
    co_return completedCount() == totalCount();
}

} // namespace qelt
