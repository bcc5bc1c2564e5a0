#pragma once
// Ordered schema migrations. Each migration runs once, in its own transaction, which
// also records its identifier in the bookkeeping table and the count of applied
// migrations in user_version. A database that records what this version does not
// know (a newer build wrote it) is refused before anything is written to it.

#include "Database/Database.h"
#include "Support/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class SchemaTooNewError final : public Error {
public:
    SchemaTooNewError(QStringList unknownIdentifiers, qint64 userVersion, qint64 knownVersion)
        : m_unknown(std::move(unknownIdentifiers))
        , m_userVersion(userVersion)
        , m_knownVersion(knownVersion)
    {
    }
    const QStringList& unknownIdentifiers() const { return m_unknown; }
    qint64 userVersion() const { return m_userVersion; }
    QString description() const override
    {
        return QStringLiteral("schema is newer than this version: user_version %1 of %2, unknown migrations [%3]")
            .arg(m_userVersion)
            .arg(m_knownVersion)
            .arg(m_unknown.join(QStringLiteral(", ")));
    }

private:
    QStringList m_unknown;
    qint64 m_userVersion;
    qint64 m_knownVersion;
};

class Migrator {
public:
    struct Migration {
        QString identifier;
        std::function<void(Database&)> apply;
    };

    // The bookkeeping table: one row per applied migration.
    static inline const QString bookkeepingTable = QStringLiteral("qelt_migrations");

    explicit Migrator(std::vector<Migration> migrations);

    // Applies, in order, every migration not yet recorded, up to and including
    // `upTo` when given. Answers the identifiers applied now. Throws
    // SchemaTooNewError before any write when the database is newer, and
    // DatabaseError when a migration fails (that migration is rolled back; those
    // before it stay applied).
    QStringList migrate(Database& db, const std::optional<QString>& upTo = std::nullopt) const;

    // The recorded identifiers, in the order they were applied.
    static QStringList applied(Database& db);

    const std::vector<Migration>& migrations() const { return m_migrations; }

private:
    std::vector<Migration> m_migrations;
};

} // namespace qelt
