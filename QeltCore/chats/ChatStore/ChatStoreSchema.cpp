/*
 * Builds the ordered list of schema steps that turns an empty database into the current one, and
 * names the tables an account wipe empties. Each step pairs an identifier with SQL statements that
 * run only when the migrator applies it to a database. Later steps build on earlier ones, so their
 * order matters as much as their text. The two lists are kept by hand: a table added by a new step
 * must also be entered in the wipe list, or its rows outlive the account that wrote them.
 */
#include "ChatStore/ChatStoreSchema.h"

namespace qelt::ChatStoreSchema {

namespace {

Migrator::Migration literal(const char* identifier, QStringList statements)
{
    // The closure owns the statements, because it runs after this function has returned.
    return {QString::fromLatin1(identifier), [statements = std::move(statements)](Database& db) {
                // Statements run in list order, and an exception from one skips the rest and
                // passes to the migrator.
                for (const QString& sql : statements)
                    db.execute(sql);
            }};
}

} // namespace

// Built once, on the first call, and shared by every later caller. The order carries dependencies:
// historyGapTicket076 alters the historyGap table that delivery055 creates, and pendingRowsIndex
// drops the index made in v1 before reusing its name. delivery055 also inserts the single
// chatSession row, so a new database starts at generation 0 with no owner. After the last step
// message_pending covers only rows with pending = 1, so SQLite can use it only for queries whose
// condition implies that.
const Migrator& migrator()
{
    // No IF NOT EXISTS anywhere: a leftover table of the same name must fail the
    // migration rather than be adopted with an unknown shape.
    static const Migrator instance({
        literal("v1",
                {QStringLiteral("CREATE TABLE \"chat\" (\"id\" TEXT NOT NULL PRIMARY KEY, \"position\" INTEGER NOT NULL, "
                                "\"data\" BLOB NOT NULL)"),
                 QStringLiteral("CREATE TABLE \"message\" (\"id\" TEXT NOT NULL PRIMARY KEY, \"chatId\" TEXT NOT NULL, "
                                "\"createdAt\" DOUBLE NOT NULL, \"pending\" BOOLEAN NOT NULL, \"data\" BLOB NOT NULL)"),
                 QStringLiteral("CREATE INDEX \"message_chat_time\" ON \"message\"(\"chatId\", \"createdAt\")"),
                 QStringLiteral("CREATE INDEX \"message_pending\" ON \"message\"(\"pending\")")}),
        literal("v2-favorites", {QStringLiteral("CREATE TABLE \"favorite\" (\"chatId\" TEXT NOT NULL PRIMARY KEY)")}),
        literal("readState", {QStringLiteral("CREATE TABLE \"readState\" (\"chatId\" TEXT NOT NULL PRIMARY KEY, "
                                             "\"deliveredAt\" DOUBLE, \"readAt\" DOUBLE)")}),
        literal("mediaFavorite",
                {QStringLiteral("CREATE TABLE \"mediaFavorite\" (\"messageId\" TEXT NOT NULL PRIMARY KEY)")}),
        literal("delivery055",
                {QStringLiteral("CREATE TABLE accepted (clientId TEXT, chatId TEXT, senderId TEXT, data BLOB NOT NULL, "
                                "PRIMARY KEY(clientId, chatId, senderId))"),
                 QStringLiteral("CREATE TABLE uploads (clientId TEXT, chatId TEXT, senderId TEXT, data BLOB NOT NULL, "
                                "PRIMARY KEY(clientId, chatId, senderId))"),
                 QStringLiteral("CREATE TABLE historyGap (chatId TEXT PRIMARY KEY, boundary DOUBLE NOT NULL)"),
                 QStringLiteral("CREATE TABLE chatSession (generation INTEGER NOT NULL, owner TEXT)"),
                 QStringLiteral("INSERT INTO chatSession VALUES (0, NULL)")}),
        literal("historyGapTicket076",
                {QStringLiteral("ALTER TABLE historyGap ADD COLUMN ticket TEXT NOT NULL DEFAULT ''")}),
        literal("historyVisibleWindow076",
                {QStringLiteral("CREATE TABLE historyVisible076 (chatId TEXT PRIMARY KEY, admission TEXT NOT NULL, "
                                "floor DOUBLE, ceiling DOUBLE)")}),
        literal("localInbox120",
                {QStringLiteral("CREATE TABLE historyInbox120 (chatId TEXT PRIMARY KEY, revision TEXT NOT NULL, "
                                "needsWindow INTEGER NOT NULL DEFAULT 1, anchor DOUBLE, stamp TEXT, verifiedAt DOUBLE, "
                                "hidden INTEGER NOT NULL DEFAULT 0, cleared DOUBLE)")}),
        literal("replySources122",
                {QStringLiteral("CREATE TABLE replyScope122 (chatId TEXT PRIMARY KEY, revision TEXT NOT NULL)"),
                 QStringLiteral("CREATE TABLE replySource122 (chatId TEXT NOT NULL, id TEXT NOT NULL, revision TEXT NOT "
                                "NULL, scope TEXT NOT NULL, owner TEXT NOT NULL, generation INTEGER NOT NULL, deleted "
                                "INTEGER NOT NULL DEFAULT 0, data BLOB, published TEXT, touched DOUBLE NOT NULL "
                                "DEFAULT 0, PRIMARY KEY(chatId,id))")}),
        // Only pending rows are ever looked up by the flag, and they are few: indexed
        // alone, a server row's write no longer touches a page of this index.
        literal("pendingRowsIndex",
                {QStringLiteral("DROP INDEX \"message_pending\""),
                 QStringLiteral("CREATE INDEX \"message_pending\" ON \"message\"(\"pending\") WHERE \"pending\" = 1")}),
    });
    return instance;
}

// chatSession is left out because its row carries the generation, which must advance across a wipe
// rather than vanish with the data. Emptying the tables keeps the schema, so no migration has to
// run again afterwards.
const QStringList& wipedTables()
{
    // Names must match the CREATE TABLE statements above.
    static const QStringList tables = {
        QStringLiteral("accepted"),         QStringLiteral("uploads"),         QStringLiteral("historyGap"),
        QStringLiteral("historyVisible076"), QStringLiteral("historyInbox120"), QStringLiteral("replySource122"),
        QStringLiteral("replyScope122"),    QStringLiteral("message"),         QStringLiteral("chat"),
        QStringLiteral("readState"),        QStringLiteral("favorite"),        QStringLiteral("mediaFavorite"),
    };
    return tables;
}

} // namespace qelt::ChatStoreSchema
