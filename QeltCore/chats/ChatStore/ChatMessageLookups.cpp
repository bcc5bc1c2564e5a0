#include "ChatStore/ChatMessageLookups.h"

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/SenderNameMemo.h"
#include "ChatStore/StoredMessageRow.h"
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
        const JSONValue* sender = value.find(u"senderId");
        if (!sender || sender->kind() != JSONValue::Kind::String)
            return std::nullopt;
        return sender->stringValue();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Whether a stored message surely has no sender name, seen without decoding it: its one
// "senderName" member holds "". The stored form is compact and a text escapes its
// quotes, so the key stands only as a member; with a second one (a nested record) the
// row is decoded after all.
bool surelyWithoutSenderName(QByteArrayView data)
{
    constexpr QByteArrayView key = R"("senderName":)";
    const qsizetype at = data.indexOf(key);
    if (at < 0 || !data.sliced(at + key.size()).startsWith(QByteArrayView(R"("")")))
        return false;
    return data.indexOf(key, at + key.size()) < 0;
}

} // namespace

QCoro::Task<std::optional<ChatMessageLookups::LatestIds>> ChatMessageLookups::latestMessageIds(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<LatestIds> {
        try {
            Statement s = db.statement(MessageSQL::latestIds);
            s.bindAll(chatId, ChatStore::keepPerChat);
            LatestIds out;
            while (s.step()) {
                if (!out.newest)
                    out.newest = StoredTime::from1970(s.real(1));
                out.ids.insert(s.text(0));
            }
            return out;
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading the newest message ids failed:" << e.description();
            return std::nullopt;
        }
    });
}

bool ChatMessageLookups::tailCovers(Database& db, const QString& chatId, const ChatReadTail121& tail)
{
    Statement s = db.statement(tail.localBoundary ? MessageSQL::serverIdsFrom : MessageSQL::serverIds);
    s.bind(1, chatId);
    if (tail.localBoundary)
        s.bind(2, StoredTime::seconds1970(*tail.localBoundary));
    while (s.step()) {
        if (!tail.knownIDs.contains(s.text(0)))
            return false;
    }
    return true;
}

QCoro::Task<bool> ChatMessageLookups::readTailCovers121(QString chatId, ChatReadTail121 tail)
{
    return m_store.queue().read([chatId = std::move(chatId), tail = std::move(tail)](Database& db) {
        try {
            return tailCovers(db, chatId, tail);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "checking a read tail failed:" << e.description();
            return false;
        }
    });
}

QCoro::Task<QSet<QString>> ChatMessageLookups::chatsWithSender(QString senderId)
{
    return m_store.queue().read([senderId = std::move(senderId)](Database& db) {
        QSet<QString> found;
        try {
            Statement s = db.statement(QStringLiteral("SELECT chatId, data FROM message"));
            while (s.step()) {
                const QString chatId = s.text(0);
                if (!found.contains(chatId) && probeSender(s.blob(1)) == senderId)
                    found.insert(chatId);
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up a sender's chats failed:" << e.description();
        }
        return found;
    });
}

QCoro::Task<QHash<QString, MyChatActivity>> ChatMessageLookups::myActivity(QString userId, Date since)
{
    return m_store.queue().read([userId = std::move(userId), since](Database& db) {
        QHash<QString, MyChatActivity> out;
        try {
            Statement s = db.statement(QStringLiteral("SELECT chatId, createdAt, data FROM message WHERE createdAt >= ?"));
            s.bind(1, StoredTime::seconds1970(since));
            while (s.step()) {
                if (probeSender(s.blob(2)) != userId)
                    continue;
                const QString chatId = s.text(0);
                auto it = out.find(chatId);
                if (it == out.end())
                    it = out.insert(chatId, MyChatActivity{chatId, 0, std::nullopt});
                ++it->mine;
                const std::optional<Date> at = StoredTime::from1970(s.real(1));
                if (at && (!it->lastMineAt || *at > *it->lastMineAt))
                    it->lastMineAt = at;
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "counting own messages failed:" << e.description();
        }
        return out;
    });
}

QCoro::Task<std::optional<QString>> ChatMessageLookups::senderName(QString senderId, QString chatId, int scan)
{
    const QString key = chatId + u'|' + senderId;
    auto naming = senderNames({{std::move(chatId), std::move(senderId)}}, scan);
    const QHash<QString, QString> names = co_await std::move(naming);
    if (const auto it = names.constFind(key); it != names.cend())
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<QHash<QString, QString>>
ChatMessageLookups::senderNames(std::vector<std::pair<QString, QString>> chatSenders, int scan)
{
    return m_store.queue().read([chatSenders = std::move(chatSenders), scan](Database& db) {
        QHash<QString, QString> names;
        try {
            // What an earlier lookup read of a chat, and the live rows written since, tell
            // the name without reading the rows again. (A scan of no rows, or of all of
            // them, is not remembered.)
            SenderNameMemo* memo = nullptr;
            if (scan > 0) {
                memo = &SenderNameMemo::of(db);
                memo->renew(db);
            }
            std::vector<const std::pair<QString, QString>*> unknown;
            unknown.reserve(chatSenders.size());
            for (const auto& pair : chatSenders) {
                const std::optional<std::optional<QString>> known =
                    memo ? memo->lookup(pair.first, pair.second, scan) : std::nullopt;
                if (!known)
                    unknown.push_back(&pair);
                else if (*known)
                    names.insert(pair.first + u'|' + pair.second, **known);
            }
            if (unknown.empty())
                return names;
            // A long list names thousands of chats and the database holds messages of few
            // of them: one statement tells which, and only those are read one by one.
            JSONArray ids;
            ids.reserve(unknown.size());
            for (const auto* pair : unknown)
                ids.emplace_back(pair->first);
            QSet<QString> held;
            {
                Statement s = db.statement(QStringLiteral(
                    "SELECT value FROM json_each(?) WHERE EXISTS (SELECT 1 FROM message WHERE chatId = value)"));
                s.bindAll(QString::fromUtf8(JSONValue(std::move(ids)).encoded()));
                while (s.step())
                    held.insert(s.text(0));
            }
            // Newest first, decoding only until the sender's name turns up: the list's last
            // sender is nearly always the chat's newest message.
            Statement s = db.statement(
                QStringLiteral("SELECT createdAt, data FROM message WHERE chatId = ? ORDER BY createdAt DESC LIMIT ?"));
            for (const auto* pair : unknown) {
                const auto& [chatId, senderId] = *pair;
                if (!held.contains(chatId)) {
                    if (memo)
                        memo->learn(chatId, {});
                    continue;
                }
                s.reset();
                s.bindAll(chatId, scan);
                SenderNameMemo::Scan read;
                qsizetype rows = 0;
                bool found = false;
                while (s.step()) {
                    ++rows;
                    // Live messages mostly come without a name, and decoding each costs more
                    // than the read.
                    std::optional<std::pair<QString, QString>> named;
                    if (!surelyWithoutSenderName(s.blobView(1))) {
                        if (std::optional<ChatMessage> m = StoredMessageRow::decodedMessageIfValid(s.blob(1));
                            m && !m->senderName.isEmpty())
                            named.emplace(std::move(m->senderId), std::move(m->senderName));
                    }
                    read.row(s.real(0), named);
                    if (named && named->first == senderId) {
                        names.insert(chatId + u'|' + senderId, named->second);
                        found = true;
                        break;
                    }
                }
                if (memo) {
                    if (found || rows >= scan)
                        read.stopped();
                    memo->learn(chatId, std::move(read));
                }
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up sender names failed:" << e.description();
        }
        return names;
    });
}

} // namespace qelt
