/*
 * Marks a chat's cached inbox window as outdated by giving its row a fresh random revision and
 * setting needsWindow. The row is created first if needed, and its anchor is the newest
 * non-pending message time. Hiding, showing or clearing a chat also renews its reply scope and
 * drops its reply sources.
 */
#include "ChatStore/ChatStore.h"

#include "ChatStore/StoredTime.h"

#include <QtCore/QUuid>

namespace qelt {

// The planner serves this MAX through the chat-and-time index even without
// statistics (a test pins that down), unlike plain "chatId = ? AND pending = 0" reads.
const QString ChatStore::newestServerTimeSQL =
    QStringLiteral("SELECT MAX(createdAt) FROM message WHERE chatId = ? AND pending = 0");

QString ChatStore::freshToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::optional<double> ChatStore::newestServerTime(Database& db, const QString& chatId)
{
    // MAX without GROUP BY yields one row even for a chat with no messages; its NULL then comes
    // back as no value.
    Statement s = db.statement(newestServerTimeSQL);
    s.bind(1, chatId);
    s.step();
    return s.optionalReal(0);
}

void ChatStore::ensureInboxRow120(Database& db, const QString& chatId)
{
    const std::optional<double> newest = newestServerTime(db, chatId);
    db.execute(QStringLiteral("INSERT OR IGNORE INTO historyInbox120 (chatId, revision, anchor) VALUES (?, ?, ?)"), chatId,
               freshToken(), newest);
}

void ChatStore::invalidateInboxWindow120(Database& db, const QString& chatId, std::optional<bool> hidden,
                                            std::optional<Date> clearedAt)
{
    if (hidden || clearedAt) {
        db.execute(QStringLiteral("INSERT INTO replyScope122 VALUES (?, ?) ON CONFLICT(chatId) DO UPDATE SET revision = "
                                  "excluded.revision"),
                   chatId, freshToken());
        db.execute(QStringLiteral("DELETE FROM replySource122 WHERE chatId = ?"), chatId);
    }
    ensureInboxRow120(db, chatId);
    const std::optional<double> newest = newestServerTime(db, chatId);
    // SQL reads the old needsWindow here, so only the first invalidation sets the anchor: taken at
    // 100, it stays 100 when a second call finds 120.
    db.execute(QStringLiteral("UPDATE historyInbox120 SET revision = ?, anchor = CASE WHEN needsWindow = 0 THEN ? ELSE "
                              "anchor END, needsWindow = 1, stamp = NULL, verifiedAt = NULL WHERE chatId = ?"),
               freshToken(), newest, chatId);
    if (hidden)
        db.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = ? WHERE chatId = ?"), *hidden, chatId);
    if (clearedAt) {
        // A millisecond past the clear, so that a message of that very instant counts as cleared.
        const double t = StoredTime::seconds1970(*clearedAt) + 0.001;
        // This must follow the update above, which could set the anchor again. The clear time
        // never moves back: with 50.001 stored, a clear at 40 leaves 50.001.
        db.execute(QStringLiteral("UPDATE historyInbox120 SET anchor = NULL, cleared = MAX(COALESCE(cleared, ?), ?) WHERE "
                                  "chatId = ?"),
                   t, t, chatId);
    }
}

} // namespace qelt
