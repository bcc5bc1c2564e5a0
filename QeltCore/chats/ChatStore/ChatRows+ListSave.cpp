#include "ChatStore/ChatRows.h"
#include "ChatStore/EncodedAhead.h"

#include "Support/SerialQueue.h"

#include <sqlite3.h>

#include <utility>

namespace qelt {

namespace {

// The chat table as the last save on this worker left it, while nothing has written the
// table since (the write serial tells): the next save compares the list with its rows
// instead of reading and encoding every row. A row whose stored fields differ from its
// saved one is written without its bytes being compared with the stored ones: they
// differ. One database per worker thread; the connection's id tells databases apart.
struct SavedChats {
    quint64 connection = 0;
    std::optional<std::pair<quint64, qint64>> serial;
    std::vector<ChatSummary> rows; // by position
    std::vector<qint64> rowids;
    QHash<QString, std::size_t> positions;
    bool releaseAsked = false;
};
thread_local SavedChats savedChats;

// The rows are a whole copy of the list: a worker that idles lets them go, and the next
// save reads the table instead.
void releaseSavedChatsWhenIdle()
{
    if (std::exchange(savedChats.releaseAsked, true))
        return;
    SerialQueue::releaseWhenIdle([] { savedChats = SavedChats(); });
}

const QString chatTable = QStringLiteral("chat");

} // namespace

QCoro::Task<std::optional<std::vector<ChatSummary>>> ChatRows::saveChangedChats(std::vector<ChatSummary> chats,
                                                                                Expected expected)
{
    using Rows = std::vector<ChatSummary>;
    auto body = [this, chats = std::move(chats)](Database& db, const Expected& e) mutable {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::exact))
            return std::make_pair(Rows(), false);
        const bool lastSaveHolds = savedChats.connection == db.id() && savedChats.serial
            && *savedChats.serial == db.writeSerial(chatTable);
        // A list that names the chats of the last save at the same places (the usual
        // refresh) names each once as that one did, and its table of places is that
        // one's: the ids are compared in place instead of being hashed and looked up.
        bool samePlaces = lastSaveHolds && chats.size() == savedChats.rows.size();
        for (std::size_t i = 0; i < chats.size() && samePlaces; ++i)
            samePlaces = chats[i].id == savedChats.rows[i].id;
        QHash<QString, std::size_t> positions;
        bool unique = true;
        if (samePlaces) {
            positions = std::move(savedChats.positions);
            // Until this save ends, what the last one left is not whole.
            savedChats.serial.reset();
        } else {
            positions.reserve(qsizetype(chats.size()));
            for (std::size_t i = 0; i < chats.size() && unique; ++i) {
                unique = !positions.contains(chats[i].id);
                positions.insert(chats[i].id, i);
            }
        }
        if (!unique) {
            // The whole rewrite refuses a list that names a chat twice, as before.
            savedChats.serial.reset();
            writeChats(db, chats);
        } else {
            // Each row is encoded once, and only when it may differ from its stored form;
            // the stored rows are compared with their encodings without copying them, and
            // only the rows that differ are written: an existing row in place, a new one
            // inserted. Rows told apart from the saved ones by their fields are encoded as
            // they are written, one after another into the same buffer.
            std::vector<QByteArray> encoded(chats.size());
            // 0: not stored, 1: stored and different, 2: stored as it is. A stored row is
            // updated through its rowid, which spares the lookup of its id.
            std::vector<char> state(chats.size(), 0);
            std::vector<qint64> rowids(chats.size(), 0);
            QStringList gone;
            if (samePlaces) {
                for (std::size_t i = 0; i < chats.size(); ++i) {
                    rowids[i] = savedChats.rowids[i];
                    state[i] = ChatSummary::sameStored(savedChats.rows[i], chats[i]) ? 2 : 1;
                }
            } else if (lastSaveHolds) {
                // The table is as the last save left it: the list is compared with that.
                for (std::size_t i = 0; i < chats.size(); ++i) {
                    const auto at = savedChats.positions.constFind(chats[i].id);
                    if (at == savedChats.positions.cend())
                        continue;
                    const std::size_t stored = *at;
                    rowids[i] = savedChats.rowids[stored];
                    state[i] = stored == i && ChatSummary::sameStored(savedChats.rows[stored], chats[i]) ? 2 : 1;
                }
                for (const ChatSummary& row : savedChats.rows)
                    if (!positions.contains(row.id))
                        gone.append(row.id);
            } else {
                for (std::size_t i = 0; i < chats.size(); ++i)
                    encoded[i] = chats[i].storedEncoded();
                Statement s = db.statement(QStringLiteral("SELECT rowid, id, position, data FROM chat"));
                while (s.step()) {
                    // Rows mostly keep their places: the chat at the stored position is
                    // looked at before the id is read into a text and looked up.
                    const qint64 stored = s.int64(2);
                    std::size_t i;
                    if (stored >= 0 && std::size_t(stored) < chats.size()
                        && QAnyStringView::equal(QUtf8StringView(s.blobView(1)), chats[std::size_t(stored)].id)) {
                        i = std::size_t(stored);
                    } else {
                        const QString id = s.text(1);
                        const auto at = positions.constFind(id);
                        if (at == positions.cend()) {
                            gone.append(id);
                            continue;
                        }
                        i = *at;
                    }
                    rowids[i] = s.int64(0);
                    state[i] = stored == qint64(i) && s.blobView(3) == QByteArrayView(encoded[i]) ? 2 : 1;
                }
            }
            {
                Statement update = db.statement(QStringLiteral("UPDATE chat SET position = ?, data = ? WHERE rowid = ?"));
                Statement insert = db.statement(QStringLiteral("INSERT INTO chat (id, position, data) VALUES (?, ?, ?)"));
                // Free again once the statement that bound it has been reset.
                QByteArray buffer;
                for (std::size_t i = 0; i < chats.size(); ++i) {
                    if (state[i] == 2)
                        continue;
                    if (encoded[i].isNull())
                        buffer = chats[i].storedEncoded(std::move(buffer));
                    const QByteArray& data = encoded[i].isNull() ? buffer : encoded[i];
                    Statement& write = state[i] == 1 ? update : insert;
                    if (state[i] == 1)
                        write.bindAll(qint64(i), data, rowids[i]);
                    else
                        write.bindAll(chats[i].id, qint64(i), data);
                    write.run();
                    write.reset();
                    if (state[i] == 0)
                        rowids[i] = sqlite3_last_insert_rowid(db.handle());
                }
            }
            for (const QString& id : std::as_const(gone))
                db.execute(QStringLiteral("DELETE FROM chat WHERE id = ?"), id);
            if (samePlaces) {
                // Only the rows written change what the last save left.
                for (std::size_t i = 0; i < chats.size(); ++i)
                    if (state[i] == 1)
                        savedChats.rows[i] = chats[i];
                savedChats.positions = std::move(positions);
                savedChats.serial = db.writeSerial(chatTable);
            } else {
                const bool releaseAsked = savedChats.releaseAsked;
                savedChats = {db.id(), db.writeSerial(chatTable), chats, std::move(rowids), std::move(positions),
                              releaseAsked};
                releaseSavedChatsWhenIdle();
            }
        }
        // The table holds exactly the list now: every chat of it shows its inbox.
        // Only when a row would change: a statement run moves the table's write serial
        // even when it changes nothing, and the live bursts would then read the states of
        // their chats again. The inbox rows are scanned for the flag first (an IN list
        // would make SQLite look up an inbox row for every chat).
        if (db.scalarInt64(QStringLiteral("SELECT EXISTS (SELECT 1 FROM historyInbox120 h WHERE hidden IS NOT 0 "
                                          "AND EXISTS (SELECT 1 FROM chat WHERE id = h.chatId))"))
                .value_or(1)
            != 0)
            db.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = 0 "
                                      "WHERE hidden IS NOT 0 AND chatId IN (SELECT id FROM chat)"));
        return std::make_pair(std::move(chats), true);
    };
    auto writing = m_store.guardedWrite<Rows>(std::move(expected), std::move(body));
    ChatStore::Guarded<Rows> result = co_await std::move(writing);
    if (!result.applied)
        co_return std::nullopt;
    co_return std::move(result.value);
}

QCoro::Task<bool> ChatRows::updateChats(std::vector<ChatSummary> chats, Expected expected)
{
    auto body = [this, chats = std::move(chats)](Database& db, const Expected& e) mutable {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return std::make_pair(false, false);
        // While the table is as the last save left it, a row it holds is written through
        // its rowid, which spares the lookup of its id, and what the save left follows
        // the row; else each row is found by its id.
        const bool lastSaveHolds = savedChats.connection == db.id() && savedChats.serial
            && *savedChats.serial == db.writeSerial(chatTable);
        // Until the writes stand, what the last save left is not whole.
        savedChats.serial.reset();
        Statement byId = db.statement(QStringLiteral("UPDATE chat SET data = ? WHERE id = ?"));
        Statement byRowid = db.statement(QStringLiteral("UPDATE chat SET data = ? WHERE rowid = ?"));
        // The later rows' stored forms are encoded on the helper while the first are written.
        std::optional<EncodedAhead> forms;
        if (chats.size() >= EncodedAhead::worthFrom)
            forms.emplace(m_store.encoder(), chats.size(), [&chats](size_t i) { return chats[i].storedEncoded(); });
        for (size_t i = 0; i < chats.size(); ++i) {
            ChatSummary& chat = chats[i];
            QByteArray encoded = forms ? forms->take(i) : chat.storedEncoded();
            const auto at = lastSaveHolds ? savedChats.positions.constFind(chat.id) : savedChats.positions.cend();
            if (at == savedChats.positions.cend()) {
                byId.reset();
                byId.bindAll(encoded, chat.id).run();
                continue;
            }
            byRowid.reset();
            byRowid.bindAll(encoded, savedChats.rowids[*at]).run();
            // The row is the save's now; the helper encodes only the rows after it.
            savedChats.rows[*at] = std::move(chat);
        }
        if (lastSaveHolds)
            savedChats.serial = db.writeSerial(chatTable);
        return std::make_pair(true, true);
    };
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

} // namespace qelt
