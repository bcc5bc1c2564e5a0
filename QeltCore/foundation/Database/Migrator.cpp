/*
 * Compares the identifiers stored in a SQLite database with an ordered list held in memory,
 * refuses the database if it records more than the list knows, then runs the missing entries in
 * list order. The recorded rows and the user_version counter both take part in the refusal, and
 * both are written inside the transaction that runs the migration, so they move together.
 */
#include "Database/Migrator.h"

#include <QtCore/QSet>

namespace qelt {

Migrator::Migrator(std::vector<Migration> migrations)
    : m_migrations(std::move(migrations))
{
}

QStringList Migrator::applied(Database& db)
{
    // Selecting from a table that does not exist is an error in SQLite, so a fresh database is
    // detected here and answers an empty list.
    const bool exists = db.scalarInt64(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                       bookkeepingTable)
                            .value_or(0)
        > 0;
    QStringList identifiers;
    if (!exists)
        return identifiers;
    Statement s = db.statement(QStringLiteral("SELECT identifier FROM ") + bookkeepingTable + QStringLiteral(" ORDER BY rowid"));
    while (s.step())
        identifiers.append(s.text(0));
    return identifiers;
}

QStringList Migrator::migrate(Database& db, const std::optional<QString>& upTo) const
{
    // Reading the header first also tells a file that is not a database.
    const qint64 userVersion = db.scalarInt64(QStringLiteral("PRAGMA user_version")).value_or(0);
    const QStringList done = applied(db);

    QSet<QString> known;
    for (const auto& m : m_migrations)
        known.insert(m.identifier);
    QStringList unknown;
    for (const auto& id : done) {
        if (!known.contains(id))
            unknown.append(id);
    }
    // Either sign is enough: with three known migrations, a user_version of 4 is refused even if
    // each recorded identifier is known.
    if (!unknown.isEmpty() || userVersion > qint64(m_migrations.size()))
        throw SchemaTooNewError(unknown, userVersion, qint64(m_migrations.size()));

    const QSet<QString> doneSet(done.begin(), done.end());
    QStringList appliedNow;
    // Counting starts from the recorded rows, not from user_version: with two rows present, the
    // next migration writes 3.
    qint64 count = qint64(doneSet.size());
    for (const auto& m : m_migrations) {
        if (!doneSet.contains(m.identifier)) {
            Transaction transaction(db);
            db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + bookkeepingTable
                       + QStringLiteral(" (identifier TEXT NOT NULL PRIMARY KEY)"));
            m.apply(db);
            db.execute(QStringLiteral("INSERT INTO ") + bookkeepingTable + QStringLiteral(" (identifier) VALUES (?)"),
                       m.identifier);
            ++count;
            // PRAGMA takes no parameters; the value is our own counter.
            db.execute(QStringLiteral("PRAGMA user_version = %1").arg(count));
            transaction.commit();
            appliedNow.append(m.identifier);
        }
        // Tested outside the block above, so an `upTo` that was applied earlier still stops the
        // loop. One that matches no identifier lets the whole list run.
        if (upTo && m.identifier == *upTo)
            break;
    }
    return appliedNow;
}

} // namespace qelt
