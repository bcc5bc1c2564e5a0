#include "ChatStore/ChatStore.h"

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
            // A long list names thousands of chats and the database holds messages of few
            // of them: one statement tells which, and only those are read one by one.
            JSONArray ids;
            ids.reserve(chatSenders.size());
            for (const auto& pair : chatSenders)
                ids.emplace_back(pair.first);
            QSet<QString> held;
            {
                Statement s = db.statement(QStringLiteral(
                    "SELECT value FROM json_each(?) WHERE EXISTS (SELECT 1 FROM message WHERE chatId = value)"));
                s.bindAll(QString::fromUtf8(JSONValue(std::move(ids)).encoded()));
                while (s.step())
                    held.insert(s.text(0));
            }
            if (held.isEmpty())
                return names;
            // Newest first, decoding only until the sender's name turns up: the list's last
            // sender is nearly always the chat's newest message.
            Statement s = db.statement(
                QStringLiteral("SELECT data FROM message WHERE chatId = ? ORDER BY createdAt DESC LIMIT ?"));
            for (const auto& [chatId, senderId] : chatSenders) {
                if (!held.contains(chatId))
                    continue;
                s.reset();
                s.bindAll(chatId, scan);
                while (s.step()) {
                    // Live messages mostly come without a name, and decoding each costs more
                    // than the read.
                    if (surelyWithoutSenderName(s.blobView(0)))
                        continue;
                    const std::optional<ChatMessage> m = decodedMessageIfValid(s.blob(0));
                    if (m && m->senderId == senderId && !m->senderName.isEmpty()) {
                        names.insert(chatId + u'|' + senderId, m->senderName);
                        break;
                    }
                }
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up sender names failed:" << e.description();
        }
        return names;
    });
}

} // namespace qelt
