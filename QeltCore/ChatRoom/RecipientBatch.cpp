/*
 * Sends each item to each chosen chat in turn and remembers the pairs that went through. Both
 * constructors reduce their input to distinct ids and a single send function, so a run deals in
 * ids alone. The finished pairs and the client ids outlive a run: a later one skips what was sent
 * and repeats a failed pair under its old client id. Cancelling does not interrupt a send in
 * progress; the run notices it once that await returns.
 */
#include "ChatRoom/RecipientBatch.h"

#include "Api/APIClient.h"
#include "ChatsApi/ChatsAPI.h"
#include "Values/Date.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

namespace qelt {

RecipientBatch::RecipientBatch(std::vector<ChatMessage> items, MaySend maySend, MaySendTo maySendTo, Send send)
    : m_maySend(std::move(maySend))
    , m_maySendTo(std::move(maySendTo))
{
    QSet<QString> seen;
    for (ChatMessage& item : items) {
        if (seen.contains(item.id))
            continue;
        // The id is noted twice before the item is moved from, as it may be empty afterwards. Ids
        // a, b, a leave a, b.
        seen.insert(item.id);
        m_ids << item.id;
        m_items.push_back(std::move(item));
    }
    // The closure shares ownership of this map instead of pointing at m_items, so a send can find
    // its message without reaching into the batch.
    auto byId = std::make_shared<QHash<QString, ChatMessage>>();
    for (const ChatMessage& item : m_items)
        byId->insert(item.id, item);
    m_send = [byId, send = std::move(send)](QString chatId, QString itemId, QString clientId) {
        return send(std::move(chatId), byId->value(itemId), std::move(clientId));
    };
}

RecipientBatch::RecipientBatch(QStringList itemIds, MaySend maySend, MaySendTo maySendTo, SendItem send)
    : m_maySend(std::move(maySend))
    , m_maySendTo(std::move(maySendTo))
    , m_send(std::move(send))
{
    QSet<QString> seen;
    for (const QString& id : std::as_const(itemIds)) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        m_ids << id;
    }
}

std::unique_ptr<RecipientBatch> RecipientBatch::ofMessages(std::vector<ChatMessage> messages, ChatsAPI& api,
                                                           APIRequestSession session, MaySend maySend,
                                                           MaySendTo maySendTo)
{
    // Both closures keep this pointer, so the API object must outlive the batch.
    ChatsAPI* chats = &api;
    MaySend current = [chats, session, maySend = std::move(maySend)] {
        return chats->frame.api().isCurrent(session) && (!maySend || maySend());
    };
    Send send = [chats, session](QString chatId, ChatMessage item, QString clientId) -> QCoro::Task<void> {
        std::optional<std::vector<Attachment>> attachments;
        if (!item.attachments.empty())
            attachments = item.attachments;
        // A message that was itself forwarded keeps its first author: B's forward of A's text is
        // sent on as A's.
        const QString author = item.forwardedFrom ? *item.forwardedFrom : item.senderName;
        auto sending = chats->messages.send(chatId, item.text, attachments, std::nullopt, author, clientId,
                                            TaskContext(session, CancelToken()));
        co_await std::move(sending);
    };
    return std::make_unique<RecipientBatch>(std::move(messages), std::move(current), std::move(maySendTo),
                                            std::move(send));
}

// Makes the id at the first request for a pair and returns the same one from then on, whether
// asked by a run or by a caller.
QString RecipientBatch::clientId(const QString& chatId, const QString& itemId)
{
    const QString key = chatId + QLatin1Char('|') + itemId;
    if (const auto it = m_clientIds.constFind(key); it != m_clientIds.cend())
        return *it;
    const QString id = QStringLiteral("fwd_") + QString::number(Date::now().microsecondsSinceEpoch) + QLatin1Char('_')
        + QString::number(QRandomGenerator::global()->generate());
    m_clientIds.insert(key, id);
    return id;
}

QCoro::Task<bool> RecipientBatch::run(QStringList targets)
{
    if (m_sending || m_ids.isEmpty())
        co_return false;
    // The run shares the flag with the batch. Nothing sets it back, so a cancelled batch refuses
    // later runs too.
    const std::shared_ptr<bool> cancelled = m_cancelled;
    if (!m_maySend || !m_maySend() || *cancelled) {
        m_error = unavailableText;
        co_return false;
    }
    m_sending = true;
    m_error.reset();
    m_sent = 0;
    // Three chats and two items make 6. A chat that may not be written to still counts here, so
    // sent can end below total.
    m_total = int(targets.size()) * int(m_ids.size());
    bool allSent = true;
    // A refusal just before a send ends the run as a failure, so that a sign-out
    // between two sends never reads as everything delivered.
    bool refused = false;
    for (const QString& target : std::as_const(targets)) {
        auto asking = m_maySendTo(target);
        const bool allowed = co_await std::move(asking);
        if (*cancelled)
            break;
        if (!allowed) {
            allSent = false;
            continue;
        }
        for (const QString& itemId : std::as_const(m_ids)) {
            if (*cancelled)
                break;
            // Asked again for each item, because the right to send may end during any of the
            // awaits before it.
            if (!m_maySend()) {
                refused = true;
                break;
            }
            const QString key = target + QLatin1Char('|') + itemId;
            // Sent by an earlier run: counted as progress but not posted again.
            if (m_done.contains(key)) {
                ++m_sent;
                continue;
            }
            try {
                auto sending = m_send(target, itemId, clientId(target, itemId));
                co_await std::move(sending);
                if (*cancelled)
                    break;
                m_done.insert(key);
                ++m_sent;
            } catch (...) {
                if (*cancelled)
                    break;
                // The pair stays out of m_done, so the next run tries it again, while this run
                // goes on with the remaining items.
                allSent = false;
            }
        }
        // The breaks above leave only the item loop; this one ends the chats as well.
        if (refused || *cancelled)
            break;
    }
    if (refused || *cancelled) {
        m_error = unavailableText;
        m_sending = false;
        co_return false;
    }
    m_sending = false;
    if (!allSent)
        m_error = partlyFailedText;
    co_return allSent;
}

} // namespace qelt
