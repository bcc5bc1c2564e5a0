#include "ChatStore/ChatInboxWindow120.h"

#include "ChatStore/FreshToken.h"
#include "ChatStore/StoredTime.h"

namespace qelt {

// The planner serves this MAX through the chat-and-time index even without
// statistics (a test pins that down), unlike plain "chatId = ? AND pending = 0" reads.
const QString ChatInboxWindow120::newestServerTimeSQL =
    QStringLiteral("SELECT MAX(createdAt) FROM message WHERE chatId = ? AND pending = 0");

std::optional<double> ChatInboxWindow120::newestServerTime(Database& db, const QString& chatId)
{
    Statement s = db.statement(newestServerTimeSQL);
    s.bind(1, chatId);
    s.step();
    return s.optionalReal(0);
}

void ChatInboxWindow120::ensureInboxRow120(Database& db, const QString& chatId)
{
    const std::optional<double> newest = newestServerTime(db, chatId);
    db.execute(QStringLiteral("INSERT OR IGNORE INTO historyInbox120 (chatId, revision, anchor) VALUES (?, ?, ?)"), chatId,
               FreshToken::text(), newest);
}

void ChatInboxWindow120::invalidateInboxWindow120(Database& db, const QString& chatId, std::optional<bool> hidden,
                                                  std::optional<Date> clearedAt)
{
    invalidateInboxWindow120(db, chatId, hidden, clearedAt, newestServerTime(db, chatId));
}

bool ChatInboxWindow120::renewsReplyScope120(std::optional<bool> hidden, bool clearing)
{
    // Any given flag resets what the chat's stored history may hold, a live message's
    // showing of the chat included, so its cached sources go with it.
    return clearing || hidden.has_value();
}

void ChatInboxWindow120::invalidateInboxWindow120(Database& db, const QString& chatId, std::optional<bool> hidden,
                                                  std::optional<Date> clearedAt, std::optional<double> newest)
{
    if (renewsReplyScope120(hidden, clearedAt.has_value())) {
        db.execute(QStringLiteral("INSERT INTO replyScope122 VALUES (?, ?) ON CONFLICT(chatId) DO UPDATE SET revision = "
                                  "excluded.revision"),
                   chatId, FreshToken::text());
        db.execute(QStringLiteral("DELETE FROM replySource122 WHERE chatId = ?"), chatId);
    }
    // One statement for what creating the row when missing, renewing it and setting
    // the flag did one after another: a new row takes the newest time as its anchor
    // either way, and the flag stays as it was when none is given.
    std::optional<qint64> flag;
    if (hidden)
        flag = *hidden ? 1 : 0;
    db.execute(QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, anchor, needsWindow, stamp, verifiedAt, "
                              "hidden) VALUES (?1, ?2, ?3, 1, NULL, NULL, COALESCE(?4, 0)) ON CONFLICT(chatId) DO UPDATE "
                              "SET revision = excluded.revision, anchor = CASE WHEN needsWindow = 0 THEN excluded.anchor "
                              "ELSE anchor END, needsWindow = 1, stamp = NULL, verifiedAt = NULL, hidden = "
                              "COALESCE(?4, hidden)"),
               chatId, FreshToken::text(), newest, flag);
    if (clearedAt) {
        // A millisecond past the clear, so that a message of that very instant counts as cleared.
        const double t = StoredTime::seconds1970(*clearedAt) + 0.001;
        db.execute(QStringLiteral("UPDATE historyInbox120 SET anchor = NULL, cleared = MAX(COALESCE(cleared, ?), ?) WHERE "
                                  "chatId = ?"),
                   t, t, chatId);
    }
}

} // namespace qelt
