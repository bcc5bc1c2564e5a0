/*
 * Each database helper wraps its SQL in a closure, hands it to the store's queue and blocks in
 * runTask until it has run, so a test can call them one after another like plain functions.
 * Missing values come back as negative markers instead of errors, which makes a wrong expectation
 * show up as an odd number. Filling the tables and then counting their rows is the pair meant for
 * checking a wipe.
 */
#pragma once
// Small helpers of the message database tests: raw SQL through the store's worker,
// one row in every wiped table, and file modes.

#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatStoreSchema.h"
#include "ChatStore/StoredTime.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/stat.h>

namespace qelt::test {

// The caller owns the store; the call returns once the asynchronous open has finished.
inline std::unique_ptr<ChatStore> openStore(const QString& directory)
{
    return runTask(ChatStore::open(directory));
}

// A message of the chat at the time (seconds since 1970), with a text naming it.
inline ChatMessage textMessage(const QString& id, const QString& chatId, double time, const QString& sender,
                               ChatMessage::Status status = ChatMessage::Status::sent)
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = sender;
    m.createdAt = *StoredTime::from1970(time);
    m.status = status;
    m.text = QStringLiteral("text of ") + id;
    return m;
}

// The closure holds its own copy of the SQL, so it does not depend on the caller's string while it
// waits on the queue.
inline void exec(ChatStore& store, const QString& sql)
{
    runTask(store.queue().access([sql](Database& db) { db.execute(sql); }));
}

// Answers -1 when the query yields no value, which a count(*) can never be mistaken for.
inline qint64 scalar(ChatStore& store, const QString& sql)
{
    return runTask(store.queue().access([sql](Database& db) { return db.scalarInt64(sql).value_or(-1); }));
}

// Reads the first row as generation and owner. A missing row gives generation -100 with no owner,
// which keeps it apart from a row whose owner is NULL.
inline std::pair<qint64, std::optional<QString>> accountRow(ChatStore& store)
{
    return runTask(store.queue().access([](Database& db) {
        Statement s = db.statement(QStringLiteral("SELECT generation, owner FROM chatSession"));
        if (!s.step())
            return std::make_pair(qint64(-100), std::optional<QString>());
        return std::make_pair(s.int64(0), s.optionalText(1));
    }));
}

// One row in every table but chatSession.
inline void fillEveryTable(ChatStore& store)
{
    // Most inserts name no columns, so their values must match the table's columns in number and
    // order; a column added to the schema needs a value here too.
    exec(store, QStringLiteral(
                    "INSERT INTO chat VALUES ('c1', 0, x'7b7d');"
                    "INSERT INTO message VALUES ('m1', 'c1', 1.0, 0, x'7b7d');"
                    "INSERT INTO favorite VALUES ('c1');"
                    "INSERT INTO readState VALUES ('c1', 1.0, 2.0);"
                    "INSERT INTO mediaFavorite VALUES ('m1');"
                    "INSERT INTO accepted VALUES ('local_1', 'c1', 'u', x'7b7d');"
                    "INSERT INTO uploads VALUES ('local_1', 'c1', 'u', x'5b5d');"
                    "INSERT INTO historyGap VALUES ('c1', 1.0, 't');"
                    "INSERT INTO historyVisible076 VALUES ('c1', 'a', 1.0, 2.0);"
                    "INSERT INTO historyInbox120 (chatId, revision) VALUES ('c1', 'r');"
                    "INSERT INTO replyScope122 VALUES ('c1', 'r');"
                    "INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) "
                    "VALUES ('c1', 'm1', 'r', 's', 'u', 0);"));
}

// Adds up the rows of the tables the schema lists as wiped: zero means that they are all empty,
// but a non-zero total does not tell which one still has rows.
inline qint64 rowsInWipedTables(ChatStore& store)
{
    qint64 total = 0;
    // A table name cannot be a bound SQL parameter, so it is joined into the text; the names come
    // from the schema, not from test input.
    for (const QString& table : ChatStoreSchema::wipedTables())
        total += scalar(store, QStringLiteral("SELECT count(*) FROM ") + table);
    return total;
}

// Gives the permission bits, or -1 if stat fails, for instance on a missing file. The mask drops
// the file type: a regular file with mode 0100600 gives 0600. A symbolic link is followed to its
// target.
inline int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace qelt::test
