/*
 * Reads a chat's stored messages on the database queue. Each row's blob is decoded and passed
 * through the outbox rebasing together with the session's owner, so what callers get can differ
 * from what is stored; nothing is written back here.
 */
#include "ChatStore/ChatStore.h"

#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

std::optional<QString> ChatStore::storedOwner(Database& db)
{
    Statement s = db.statement(QStringLiteral("SELECT owner FROM chatSession"));
    if (!s.step())
        return std::nullopt;
    return s.optionalText(0);
}

// --- reads ---

std::vector<ChatMessage> ChatStore::messagesWindow(Database& db, const QString& chatId, int limit) const
{
    const std::optional<QString> owner = storedOwner(db);
    Statement s = db.statement(MessageSQL::window);
    s.bindAll(chatId, limit);
    std::vector<ChatMessage> out;
    while (s.step()) {
        // A blob that does not decode is skipped, so the result can hold fewer messages than the
        // query gave rows.
        if (auto message = StoredMessageRow::decodedMessageIfValid(s.blob(0)))
            out.push_back(m_outbox.rebasedIfOwnPending(*message, owner));
    }
    return out;
}

QCoro::Task<std::vector<ChatMessage>> ChatStore::loadMessages(QString chatId, int limit)
{
    return m_queue->read([this, chatId = std::move(chatId), limit](Database& db) -> std::vector<ChatMessage> {
        try {
            return messagesWindow(db, chatId, limit);
        } catch (const DatabaseError& e) {
            // The caller gets an empty list, just as for a chat without messages; only this log
            // line tells the two apart.
            qCWarning(lcChatStore) << "loading messages failed:" << e.description();
            return {};
        }
    });
}

} // namespace qelt
