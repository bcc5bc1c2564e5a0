/*
 * Read-only questions about stored messages: the newest ids, whether a read tail knows the stored
 * ones, a sender's name, the chats a sender wrote in and a user's own activity. Each public lookup
 * runs as one read on the queue and catches database errors there, logging them and answering with
 * none, false or what was gathered so far. Scans that need just the sender use probeSender instead
 * of decoding whole messages.
 */
#include "ChatStore/ChatStore.h"

#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// The sender of a stored message, read without building the whole message; none when
// the row does not decode or has no text sender.
std::optional<QString> probeSender(const QByteArray& data)
{
    try {
        const JSONValue value = JSONValue::fromData(data);
        if (!value.object())
            return std::nullopt;
        // A missing sender and one of another JSON type both give none, which equals no user id,
        // so the callers below pass such rows over.
        const JSONValue* sender = value.find(u"senderId");
        if (!sender || sender->kind() != JSONValue::Kind::String)
            return std::nullopt;
        return sender->stringValue();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<ChatStore::LatestIds>> ChatStore::latestMessageIds(QString chatId)
{
    return m_queue->read([chatId = std::move(chatId)](Database& db) -> std::optional<LatestIds> {
        try {
            Statement s = db.statement(MessageSQL::latestIds);
            s.bindAll(chatId, keepPerChat);
            LatestIds out;
            while (s.step()) {
                // The first row whose time converts sets newest, so this relies on the statement
                // returning the newest message first.
                if (!out.newest)
                    out.newest = StoredTime::from1970(s.real(1));
                out.ids.insert(s.text(0));
            }
            // A chat without messages gives an empty result, while none is kept for a failed read.
            return out;
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading the newest message ids failed:" << e.description();
            return std::nullopt;
        }
    });
}

bool ChatStore::tailCovers(Database& db, const QString& chatId, const ChatReadTail121& tail)
{
    // With a boundary only the rows the second statement selects from that time are compared, and
    // only that statement takes a second parameter.
    Statement s = db.statement(tail.localBoundary ? MessageSQL::serverIdsFrom : MessageSQL::serverIds);
    s.bind(1, chatId);
    if (tail.localBoundary)
        s.bind(2, StoredTime::seconds1970(*tail.localBoundary));
    // One unknown id settles the answer as false. No rows at all count as covered.
    while (s.step()) {
        if (!tail.knownIDs.contains(s.text(0)))
            return false;
    }
    return true;
}

QCoro::Task<bool> ChatStore::readTailCovers121(QString chatId, ChatReadTail121 tail)
{
    return m_queue->read([chatId = std::move(chatId), tail = std::move(tail)](Database& db) {
        try {
            return tailCovers(db, chatId, tail);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "checking a read tail failed:" << e.description();
            return false;
        }
    });
}

QCoro::Task<std::optional<QString>> ChatStore::senderName(QString senderId, QString chatId, int scan)
{
    return m_queue->read([this, senderId = std::move(senderId), chatId = std::move(chatId),
                          scan](Database& db) -> std::optional<QString> {
        try {
            const std::vector<ChatMessage> window = messagesWindow(db, chatId, scan);
            // Walks the window from its end, so of several names for one sender the one nearest
            // the end wins; rows with an empty name are passed over.
            for (auto it = window.rbegin(); it != window.rend(); ++it) {
                if (it->senderId == senderId && !it->senderName.isEmpty())
                    return it->senderName;
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up a sender's name failed:" << e.description();
        }
        return std::nullopt;
    });
}

QCoro::Task<QSet<QString>> ChatStore::chatsWithSender(QString senderId)
{
    return m_queue->read([senderId = std::move(senderId)](Database& db) {
        QSet<QString> found;
        try {
            Statement s = db.statement(QStringLiteral("SELECT chatId, data FROM message"));
            while (s.step()) {
                const QString chatId = s.text(0);
                // Once a chat is found its other rows are not parsed, which matters because the
                // statement reads the whole message table.
                if (!found.contains(chatId) && probeSender(s.blob(1)) == senderId)
                    found.insert(chatId);
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up a sender's chats failed:" << e.description();
        }
        return found;
    });
}

QCoro::Task<QHash<QString, MyChatActivity>> ChatStore::myActivity(QString userId, Date since)
{
    return m_queue->read([userId = std::move(userId), since](Database& db) {
        QHash<QString, MyChatActivity> out;
        try {
            Statement s = db.statement(QStringLiteral("SELECT chatId, createdAt, data FROM message WHERE createdAt >= ?"));
            s.bind(1, StoredTime::seconds1970(since));
            while (s.step()) {
                if (probeSender(s.blob(2)) != userId)
                    continue;
                const QString chatId = s.text(0);
                auto it = out.find(chatId);
                // A chat gets an entry only with its first own message, so chats without one are
                // absent from the result rather than present with 0.
                if (it == out.end())
                    it = out.insert(chatId, MyChatActivity{chatId, 0, std::nullopt});
                ++it->mine;
                const std::optional<Date> at = StoredTime::from1970(s.real(1));
                // The statement sets no order, so the latest time is kept by comparison: own
                // messages at 30, 50 and 40 give a count of 3 and a last time of 50. A time that
                // does not convert still counts as a message.
                if (at && (!it->lastMineAt || *at > *it->lastMineAt))
                    it->lastMineAt = at;
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "counting own messages failed:" << e.description();
        }
        return out;
    });
}

} // namespace qelt
