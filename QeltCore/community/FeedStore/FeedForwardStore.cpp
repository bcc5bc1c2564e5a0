/*
 * Forwards feed items into a chat one at a time through a send function given at construction, and
 * can instead hand the same items to a batch for several recipients. A forward remembers which
 * chat and item pairs were delivered and the client id each pair was given, so a repeated call
 * resumes after a failure. A reset drops that memory and moves a generation counter, by which a
 * forward still waiting on a send knows it must stop.
 */
#include "FeedStore/FeedForwardStore.h"

#include "ChatRoom/RecipientBatch.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>

namespace qelt {

FeedForwardStore::FeedForwardStore(Send send, MaySend maySend, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_maySend(std::move(maySend))
{
}

std::unique_ptr<FeedForwardStore> FeedForwardStore::overChats(ChatsAPI& chats, APIRequestSession session,
                                                              MaySend maySend)
{
    // Only a pointer is kept, so the API object must outlive this store and also any batch that
    // copied the send function.
    ChatsAPI* api = &chats;
    Send send = [api, session](QString chatId, FeedForwardItem item, QString clientId) -> QCoro::Task<void> {
        std::optional<std::vector<Attachment>> attachments;
        if (!item.attachments.empty())
            attachments = item.attachments;
        // The captures are read before the first suspension: a lambda's coroutine frame refers to
        // its closure and doesn't keep it alive.
        auto sending = api->messages.send(chatId, item.text, attachments, std::nullopt, item.authorName, clientId,
                                          TaskContext(session, CancelToken()));
        co_await std::move(sending);
    };
    return std::make_unique<FeedForwardStore>(std::move(send), std::move(maySend));
}

void FeedForwardStore::setState(bool sending, std::optional<QString> error)
{
    if (m_sending == sending && m_error == error)
        return;
    // Both fields are set before the signal, so a listener never sees a new flag with an old
    // error.
    m_sending = sending;
    m_error = std::move(error);
    Q_EMIT changed();
}

QCoro::Task<bool> FeedForwardStore::forward(std::vector<FeedForwardItem> items, QString chatId)
{
    const bool anyEmpty = std::any_of(items.begin(), items.end(), [](const FeedForwardItem& i) { return i.isEmpty(); });
    // One empty item refuses the whole call before anything is sent. The refusal passes the
    // current busy flag on, so a forward already running stays marked as sending.
    if (m_sending || !m_maySend() || chatId.isEmpty() || items.empty() || anyEmpty) {
        setState(m_sending, unavailableText);
        co_return false;
    }
    const quint64 generation = m_generation;
    setState(true, std::nullopt);
    QPointer<FeedForwardStore> self(this);
    QSet<QString> seen;
    for (const FeedForwardItem& item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        if (m_generation != generation)
            co_return false;
        if (!m_maySend()) {
            setState(false, goneText);
            co_return false;
        }
        const QString key = chatId + u'|' + item.id;
        if (m_completed.contains(key))
            continue;
        QString clientId = m_clientIDs.value(key);
        if (clientId.isEmpty())
            clientId = QStringLiteral("feed-forward-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Stored before the send, so a retry after a failure repeats the same client id. For chat
        // "c1" and item "p7" the key is "c1|p7".
        m_clientIDs.insert(key, clientId);
        std::exception_ptr failure;
        try {
            co_await m_send(chatId, item, clientId);
        } catch (...) {
            failure = std::current_exception();
        }
        // The store may have been destroyed during the wait, so this check must precede any use of
        // a member.
        if (!self)
            co_return false;
        if (failure) {
            if (m_generation == generation)
                setState(false, FeedInteractionFailure::message(failure));
            co_return false;
        }
        // After a reset the item must not be marked completed, or a later forward would skip it.
        if (m_generation != generation)
            co_return false;
        if (!m_maySend()) {
            setState(false, goneText);
            co_return false;
        }
        m_completed.insert(key);
    }
    // Passing the current error on keeps the one an overlapping, refused call may have set
    // meanwhile.
    if (m_generation == generation)
        setState(false, m_error);
    co_return true;
}

std::unique_ptr<RecipientBatch> FeedForwardStore::recipientBatch(std::vector<FeedForwardItem> items,
                                                                 std::function<QCoro::Task<bool>(QString chatId)> maySendTo) const
{
    QStringList ids;
    QHash<QString, FeedForwardItem> byId;
    bool anyEmpty = items.empty();
    for (const FeedForwardItem& item : items) {
        anyEmpty = anyEmpty || item.isEmpty();
        // The first item with a given id wins; later duplicates are dropped.
        if (!byId.contains(item.id)) {
            ids.append(item.id);
            byId.insert(item.id, item);
        }
    }
    // The batch gets copies of the callbacks and items, so it doesn't depend on this store's
    // lifetime, nor does it see its completed pairs.
    MaySend maySend = [maySend = m_maySend, anyEmpty] { return !anyEmpty && maySend(); };
    if (!maySendTo)
        maySendTo = [](QString) -> QCoro::Task<bool> { co_return true; };
    RecipientBatch::SendItem send = [send = m_send, byId](QString chatId, QString itemId,
                                                          QString clientId) -> QCoro::Task<void> {
        auto sending = send(chatId, byId.value(itemId), clientId);
        co_await std::move(sending);
    };
    return std::make_unique<RecipientBatch>(ids, std::move(maySend), std::move(maySendTo), std::move(send));
}

void FeedForwardStore::reset()
{
    ++m_generation;
    m_clientIDs.clear();
    m_completed.clear();
    setState(false, std::nullopt);
}

} // namespace qelt
