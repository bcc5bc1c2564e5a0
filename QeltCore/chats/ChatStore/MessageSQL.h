#pragma once
// Statements of the message rows that more than one file (and the plan tests) share.
//
// Reads and deletes of one chat's server rows say "+pending": the unary plus keeps that
// term out of the index choice, so the chat-and-time index takes only the chat's rows.
// (Without statistics the planner served "chatId = ? AND pending = 0" by the pending
// index while it held every row, whose two values left it half the table to walk.)

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace qelt::MessageSQL {

// Whether an id is a local one: case-sensitive, as ChatMessage::isLocal ("LIKE
// 'local\_%'" would also take a server id "LOCAL_1" for local).
inline const QString localId = QStringLiteral("substr(id, 1, 6) = 'local_'");
// The stored copy of one message, by its id alone.
inline const QString dataById = QStringLiteral("SELECT data FROM message WHERE id = ?");

inline const QString table = QStringLiteral("message");
inline const QString windowRows = QStringLiteral(
    "SELECT id, data, createdAt FROM (SELECT id, data, createdAt FROM message WHERE chatId = ?\n"
    "ORDER BY createdAt DESC LIMIT ?) ORDER BY createdAt ASC");
inline const QString window = QStringLiteral("SELECT data FROM (SELECT data, createdAt FROM message WHERE chatId = ?\n"
                                             "ORDER BY createdAt DESC LIMIT ?) ORDER BY createdAt ASC");
// The removed ids of a save leave only this chat's server rows: a pending row goes
// through its own drop, which also takes its uploads and outbox files.
inline const QString removed = QStringLiteral("DELETE FROM message WHERE id = ? AND chatId = ? AND +pending = 0");
// A save's removed ids go in whatever chat holds them; pending rows likewise keep to
// their own drop.
inline const QString removedAnywhere = QStringLiteral("DELETE FROM message WHERE id = ? AND +pending = 0");
inline const QString replaced = QStringLiteral("DELETE FROM message WHERE chatId = ? AND +pending = 0");
inline const QString page = QStringLiteral("DELETE FROM message WHERE chatId = ? AND +pending = 0 AND createdAt >= ?");
// The times of the last row a trim keeps and of the first one beyond it.
inline const QString boundary =
    QStringLiteral("SELECT createdAt FROM message WHERE chatId = ? ORDER BY createdAt DESC LIMIT 2 OFFSET ?");
inline const QString olderThan =
    QStringLiteral("DELETE FROM message WHERE chatId = ? AND +pending = 0 AND createdAt < ?");
inline const QString trim = QStringLiteral("DELETE FROM message WHERE chatId = ? AND +pending = 0 AND id NOT IN\n"
                                           "(SELECT id FROM message WHERE chatId = ? ORDER BY createdAt DESC LIMIT ?)");
inline const QString upTo =
    QStringLiteral("DELETE FROM message WHERE chatId = ? AND +pending = 0 AND createdAt <= ?\nAND NOT ") + localId;

inline const QString latestIds =
    QStringLiteral("SELECT id, createdAt FROM message WHERE chatId = ? AND +pending = 0 ORDER BY createdAt DESC LIMIT ?");
inline const QString serverIds = QStringLiteral("SELECT id FROM message WHERE chatId = ? AND +pending = 0");
inline const QString serverIdsFrom =
    QStringLiteral("SELECT id FROM message WHERE chatId = ? AND +pending = 0 AND createdAt >= ?");

// The rows a newest-page capture hashes, and the rows its sweep may remove: never a
// local id, pending or not, by the one case-sensitive rule.
inline const QString captured = QStringLiteral("SELECT id, data FROM message WHERE chatId = ? AND +pending = 0");
inline const QString sweepAll =
    QStringLiteral("SELECT id, data FROM message WHERE chatId = ? AND +pending = 0 AND NOT ") + localId;
inline const QString sweepFrom =
    QStringLiteral("SELECT id, data FROM message WHERE chatId = ? AND +pending = 0 AND createdAt >= ? AND NOT ") + localId;

// One server row of the chat, only while its stored copy is the given one.
inline const QString unchangedServerRow =
    QStringLiteral("DELETE FROM message WHERE chatId = ? AND id = ? AND data = ? AND +pending = 0");

// The chat's newest and oldest stored server message times in one step, read before a
// live message is written; each end is found through the chat-and-time index.
inline const QString serverTimes =
    QStringLiteral("SELECT (SELECT MAX(createdAt) FROM message WHERE chatId = ?1 AND +pending = 0), "
                   "(SELECT MIN(createdAt) FROM message WHERE chatId = ?1 AND +pending = 0)");

// One chat's pending rows, oldest first (ties in the order written), through the pending
// index, which holds only pending rows: by the chat-and-time index (which "+chatId" keeps
// out of the choice) each own message that comes back live walked every stored row of its chat.
inline const QString pendingOfChat =
    QStringLiteral("SELECT data FROM message WHERE +chatId = ? AND pending = 1 ORDER BY createdAt, rowid");

// Every statement above that walks one chat's rows.
inline QStringList chatRows()
{
    return {window,    replaced,  page,     boundary, olderThan, trim,     upTo,
            latestIds, serverIds, serverIdsFrom, captured, sweepAll, sweepFrom, serverTimes};
}

} // namespace qelt::MessageSQL
