#include "ChatStore/ChatStore.h"

#include "ChatStore/SenderNameMemo.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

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

QCoro::Task<std::optional<std::vector<ChatMessage>>> ChatStore::cachedWindowMessages120(QString chatId, int limit)
{
    return m_queue->read([this, chatId = std::move(chatId), limit](Database& db) -> std::optional<std::vector<ChatMessage>> {
        try {
            return messagesWindow(db, chatId, limit);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading a cached window failed:" << e.description();
            return std::nullopt;
        }
    });
}

QCoro::Task<QHash<QString, QString>> ChatStore::senderNames(std::vector<std::pair<QString, QString>> chatSenders,
                                                           int scan)
{
    return m_queue->read([chatSenders = std::move(chatSenders), scan](Database& db) {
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
                        if (std::optional<ChatMessage> m = decodedMessageIfValid(s.blob(1)); m && !m->senderName.isEmpty())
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
