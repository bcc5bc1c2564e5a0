/*
 * Brings the chat table in line with a new list by writing only the differences. The body runs
 * through guardedWrite after an exact owner check, compares each chat's position and encoded bytes
 * with the stored row, replaces those that differ and deletes chats no longer listed. A list with
 * a repeated id goes to the whole rewrite instead.
 */
#include "ChatStore/ChatStore.h"

namespace qelt {

QCoro::Task<bool> ChatStore::saveChangedChats(std::vector<ChatSummary> chats, Expected expected)
{
    auto body = [this, chats = std::move(chats)](Database& db, const Expected& e) {
        // A failed check returns before any write, so the table stays as it was.
        if (!accountChecks(db, e, OwnerCheck::exact))
            return std::make_pair(false, false);
        QSet<QString> ids;
        ids.reserve(qsizetype(chats.size()));
        bool unique = true;
        for (const ChatSummary& chat : chats) {
            if (ids.contains(chat.id)) {
                unique = false;
                break;
            }
            ids.insert(chat.id);
        }
        if (!unique) {
            // The whole rewrite refuses a list that names a chat twice, as before.
            writeChats(db, chats);
        } else {
            QHash<QString, std::pair<qint64, QByteArray>> stored;
            {
                Statement s = db.statement(QStringLiteral("SELECT id, position, data FROM chat"));
                while (s.step())
                    stored.insert(s.text(0), {s.int64(1), s.blob(2)});
            }
            // The index is the stored position, so a reorder rewrites each chat that moved: going
            // from A, B, C to B, A, C writes B and A and skips C if its bytes are equal.
            for (std::size_t i = 0; i < chats.size(); ++i) {
                const QByteArray data = chats[i].stored().encoded();
                const auto old = stored.constFind(chats[i].id);
                if (old != stored.cend() && old->first == qint64(i) && old->second == data)
                    continue;
                db.execute(QStringLiteral("INSERT OR REPLACE INTO chat (id, position, data) VALUES (?, ?, ?)"),
                           chats[i].id, qint64(i), data);
            }
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (!ids.contains(it.key()))
                    db.execute(QStringLiteral("DELETE FROM chat WHERE id = ?"), it.key());
        }
        // The table holds exactly the list now: every chat of it shows its inbox.
        db.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = 0 "
                                  "WHERE hidden IS NOT 0 AND chatId IN (SELECT id FROM chat)"));
        return std::make_pair(true, true);
    };
    auto writing = guardedWrite<bool>(std::move(expected), std::move(body));
    const Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

} // namespace qelt
