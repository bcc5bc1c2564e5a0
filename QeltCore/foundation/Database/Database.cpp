#include "Database/Database.h"

#include "Database/CoalescedLog.h"

#include <QtCore/QLoggingCategory>

#include <sqlite3.h>

#include <atomic>

namespace qelt {

Q_LOGGING_CATEGORY(lcDatabase, "ru.soluvan.qelt.database")

// --- Statement ---

Statement::Statement(Database* db, sqlite3_stmt* stmt, bool cached, StatementWrites* writes,
                     std::unique_ptr<StatementWrites> ownWrites)
    : m_db(db)
    , m_stmt(stmt)
    , m_cached(cached)
    , m_writes(writes)
    , m_ownWrites(std::move(ownWrites))
{
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_cached(other.m_cached)
    , m_writes(other.m_writes)
    , m_ownWrites(std::move(other.m_ownWrites))
    , m_counted(other.m_counted)
    , m_texts(std::move(other.m_texts))
{
}

Statement::~Statement()
{
    // Released (its bindings cleared) before the texts bound to it go.
    if (m_stmt)
        m_db->release(m_stmt, m_cached);
}

void Statement::fail(int rc) const
{
    m_db->fail(rc, QString::fromUtf8(sqlite3_sql(m_stmt)));
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    // The converted text stays with the statement until its bindings are cleared, so
    // that SQLite need not copy it again.
    m_texts.push_back(value.toUtf8());
    const QByteArray& utf8 = m_texts.back();
    check(sqlite3_bind_text64(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), sqlite3_uint64(utf8.size()),
                              SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindText(int index, const QByteArray& utf8)
{
    m_texts.push_back(utf8);
    const QByteArray& held = m_texts.back();
    check(sqlite3_bind_text64(m_stmt, index, held.isNull() ? "" : held.constData(), sqlite3_uint64(held.size()),
                              SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    // A null QByteArray would bind NULL; a blob column wants an empty blob instead.
    if (blob.isNull()) {
        check(sqlite3_bind_blob64(m_stmt, index, "", 0, SQLITE_STATIC));
        return *this;
    }
    // Bytes held by this array alone are held (shared, not copied) until the bindings
    // are cleared; borrowed (raw) or already shared ones are copied by SQLite.
    const bool owned = blob.isDetached();
    if (owned)
        m_texts.push_back(blob);
    check(sqlite3_bind_blob64(m_stmt, index, blob.constData(), sqlite3_uint64(blob.size()),
                              owned ? SQLITE_STATIC : SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step()
{
    QSet<QString>* outer = std::exchange(m_db->m_authorizing, m_writes ? &m_writes->tables : nullptr);
    const int rc = sqlite3_step(m_stmt);
    m_db->m_authorizing = outer;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const int code = rc;
        sqlite3_reset(m_stmt);
        m_counted = false;
        m_db->noteStepEnded();
        fail(code);
    }
    if (!m_counted) {
        m_counted = true;
        ++m_db->m_statementsRun;
        if (m_writes && !m_writes->tables.isEmpty())
            m_db->noteWrites(*m_writes);
    }
    if (rc == SQLITE_DONE)
        m_db->noteStepEnded();
    return rc == SQLITE_ROW;
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_texts.clear();
    m_counted = false;
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }
bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArray Statement::blob(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray("");
}

QByteArrayView Statement::blobView(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    return QByteArrayView(static_cast<const char*>(data), data ? sqlite3_column_bytes(m_stmt, column) : 0);
}

std::optional<qint64> Statement::optionalInt64(int column) const
{
    return isNull(column) ? std::nullopt : std::optional<qint64>(int64(column));
}

std::optional<double> Statement::optionalReal(int column) const
{
    return isNull(column) ? std::nullopt : std::optional<double>(real(column));
}

std::optional<QString> Statement::optionalText(int column) const
{
    return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
}

const char* Statement::sql() const { return sqlite3_sql(m_stmt); }

// --- Database ---

Database::Database(const QString& path, Options options)
    : m_path(path)
    , m_options(std::move(options))
{
    // Before the first connection: SQLite's allocation statistics, which nothing here
    // reads, take a global lock around every allocation. Later calls would be refused.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (!m_options.mustExist)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags,
                                   m_options.coalescedLog ? CoalescedLog::vfsName() : nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(rc & 0xff, extended, message);
    }
    static std::atomic<quint64> nextId{1};
    m_id = nextId++;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_set_authorizer(m_db, &Database::authorize, this);
    sqlite3_rollback_hook(m_db, &Database::rolledBack, this);
    sqlite3_commit_hook(m_db, &Database::committing, this);
    // Replaces SQLite's automatic checkpoint, which is a hook of the same kind.
    if (m_options.checkpointsByOwner)
        sqlite3_wal_hook(m_db, &Database::logGrew, this);
}

int Database::logGrew(void* self, sqlite3*, const char*, int pages)
{
    static_cast<Database*>(self)->m_logPages = pages;
    return SQLITE_OK;
}

void Database::releaseCachedPages() { sqlite3_db_release_memory(m_db); }

void Database::checkpointIfDue()
{
    if (m_logPages < checkpointPages || inTransaction())
        return;
    m_logPages = 0;
    // A checkpoint that cannot finish now (a reader holds old pages) is retried after
    // the next commit; SQLite starts the log over once a checkpoint has copied it all.
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        qCWarning(lcDatabase) << m_options.label << "checkpoint failed:" << sqlite3_errmsg(m_db);
}

Database::~Database()
{
    for (const auto& cached : m_cache)
        sqlite3_finalize(cached->stmt);
    m_literals.clear();
    m_cachedByStatement.clear();
    m_cache.clear();
    if (sqlite3_close(m_db) != SQLITE_OK)
        qCWarning(lcDatabase) << m_options.label << "closing with statements still open";
}

void Database::fail(int rc, const QString& sql) const
{
    throw DatabaseError(rc & 0xff, sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}

namespace {
// Counted as a table written by a statement that rolls back to a savepoint; never reported.
constexpr const char* tornJournalMark = "\x01savepoint-rollback";
} // namespace

// Records which tables a statement writes while it is prepared. The update hook
// cannot serve here: it is not called for "DELETE FROM t" without WHERE, which
// SQLite runs as a truncation.
int Database::authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
{
    auto* db = static_cast<Database*>(self);
    if (!db->m_authorizing)
        return SQLITE_OK;
    const char* table = nullptr;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
        table = a;
        break;
    case SQLITE_ALTER_TABLE:
        table = b;
        break;
    case SQLITE_SAVEPOINT:
        // Undoes part of a transaction, which no journal follows.
        if (a && qstrcmp(a, "ROLLBACK") == 0)
            table = tornJournalMark;
        break;
    default:
        break;
    }
    if (table && qstrncmp(table, "sqlite_", 7) != 0)
        db->m_authorizing->insert(QString::fromUtf8(table));
    return SQLITE_OK;
}

void Database::rolledBack(void* self)
{
    auto* db = static_cast<Database*>(self);
    for (TableWrites* table : db->m_pendingChanges) {
        table->pending = false;
        table->journaledSteps = 0;
        table->rows.clear();
    }
    db->m_pendingChanges.clear();
    for (TableWrites* table : db->m_journaled)
        table->rows.clear();
    db->m_journaled.clear();
    db->m_journalTorn = false;
    db->m_toldByWriter = false;
    ++db->m_rollbacks;
    db->m_dataVersion.reset();
}

int Database::committing(void* self)
{
    // The write lock goes with the commit: others may commit from here on.
    static_cast<Database*>(self)->m_dataVersion.reset();
    return 0; // let the commit go on
}

TableWrites& Database::tableWrites(const QString& table)
{
    std::shared_ptr<TableWrites>& entry = m_tables[table];
    if (!entry)
        entry = std::make_shared<TableWrites>(TableWrites{table});
    return *entry;
}

void Database::noteWrites(StatementWrites& writes)
{
    // The authorizer only adds names, so a count that differs means new ones.
    if (writes.counters.size() != std::size_t(writes.tables.size())) {
        writes.counters.clear();
        for (const QString& table : std::as_const(writes.tables))
            writes.counters.push_back(&tableWrites(table));
    }
    for (TableWrites* table : writes.counters) {
        if (!table->pending) {
            table->pending = true;
            table->base = table->count;
            m_pendingChanges.push_back(table);
        }
        ++table->count;
        if (table->name == QLatin1StringView(tornJournalMark))
            m_journalTorn = true;
    }
}

std::pair<quint64, qint64> Database::writeSerial(const QString& table)
{
    // Both counts only grow, so their sum moves with either. data_version changes when
    // another connection has committed since this one last looked; none can while this
    // one holds the write lock, so a write transaction reads it once.
    const bool writing = sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
    std::optional<qint64> others = writing ? m_dataVersion : std::nullopt;
    if (!others) {
        others = scalarInt64(QStringLiteral("PRAGMA data_version")).value_or(-1);
        if (writing)
            m_dataVersion = others;
    }
    const auto known = m_tables.constFind(table);
    return {(known == m_tables.cend() ? 0 : (*known)->count) + m_rollbacks, *others};
}

void Database::noteStepEnded()
{
    // Back in autocommit mode: whatever was written is now committed (or was rolled
    // back, which the rollback hook already forgot).
    if (!m_pendingChanges.empty() && sqlite3_get_autocommit(m_db)) {
        for (TableWrites* table : m_pendingChanges) {
            table->pending = false;
            const bool complete = !m_journalTorn && table->count - table->base == table->journaledSteps;
            if (!table->committed) {
                table->committed = true;
                table->committedComplete = complete;
                table->committedRows = std::move(table->rows);
                m_committedChanges.push_back(table);
            } else {
                table->committedComplete = table->committedComplete && complete;
                if (table->committedComplete)
                    table->committedRows.insert(table->committedRows.end(), table->rows.begin(), table->rows.end());
            }
            if (!table->committedComplete)
                table->committedRows.clear();
            table->rows.clear();
            table->journaledSteps = 0;
        }
        m_pendingChanges.clear();
        m_committedTold = m_committedTold.value_or(true) && m_toldByWriter;
        m_toldByWriter = false;
        // Rows journaled for a table no statement wrote after all.
        for (TableWrites* table : m_journaled)
            table->rows.clear();
        m_journaled.clear();
        m_journalTorn = false;
    } else if (m_toldByWriter && sqlite3_get_autocommit(m_db)) {
        // A transaction that wrote nothing: the mark goes with it.
        m_toldByWriter = false;
    }
}

void Database::markToldByWriter()
{
    if (inTransaction())
        m_toldByWriter = true;
}

void Database::journal(const QString& table, std::shared_ptr<const JournaledRow> row)
{
    // Outside a transaction the statement committed as it ended: too late to tell.
    if (!inTransaction())
        return;
    TableWrites& writes = tableWrites(table);
    if (writes.rows.empty())
        m_journaled.push_back(&writes);
    writes.rows.push_back(std::move(row));
}

void Database::journaledStatement(const QString& table)
{
    TableWrites& writes = tableWrites(table);
    // Outside a transaction the statement committed as it ended, unjournaled.
    if (writes.pending)
        ++writes.journaledSteps;
}

const JournaledRows* Database::committedRows(const QString& table) const
{
    static const JournaledRows none;
    const auto it = m_takenJournals.constFind(table);
    if (it == m_takenJournals.cend())
        return &none;
    return it->get();
}

QSet<QString> Database::takeCommittedChanges()
{
    QSet<QString> tables;
    m_takenJournals.clear();
    for (TableWrites* table : m_committedChanges) {
        table->committed = false;
        if (table->name != QLatin1StringView(tornJournalMark)) {
            tables.insert(table->name);
            m_takenJournals.insert(table->name, table->committedComplete ? std::make_shared<const JournaledRows>(
                                                                               std::move(table->committedRows))
                                                                         : nullptr);
        }
        table->committedRows.clear();
        table->committedComplete = true;
    }
    m_committedChanges.clear();
    m_takenTold = !tables.isEmpty() && m_committedTold.value_or(false);
    m_committedTold.reset();
    return tables;
}

sqlite3_stmt* Database::prepare(const char* sql, int size, bool persistent, QSet<QString>* writes,
                                const char** tail)
{
    sqlite3_stmt* stmt = nullptr;
    QSet<QString>* outer = std::exchange(m_authorizing, writes);
    const int rc = sqlite3_prepare_v3(m_db, sql, size, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, tail);
    m_authorizing = outer;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, QString::fromUtf8(sql, size));
    }
    return stmt;
}

Database::CachedStatement& Database::cachedEntry(const QString& sql)
{
    // A literal's characters never move nor change, so its address names its text.
    const bool literal = !sql.data_ptr().isMutable();
    if (literal) {
        if (CachedStatement* known = m_literals.value({sql.constData(), sql.size()}, nullptr))
            return *known;
    }
    const QByteArray key = sql.toUtf8();
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        auto entry = std::make_shared<CachedStatement>();
        entry->stmt = prepare(key.constData(), int(key.size()), true, &entry->writes.tables);
        if (!entry->stmt)
            throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
        m_cachedByStatement.insert(entry->stmt, entry.get());
        it = m_cache.insert(key, std::move(entry));
    }
    if (literal)
        m_literals.insert({sql.constData(), sql.size()}, it->get());
    return **it;
}

Statement Database::statement(const QString& sql)
{
    CachedStatement& entry = cachedEntry(sql);
    if (entry.inUse)
        return uncachedStatement(sql);
    entry.inUse = true;
    return Statement(this, entry.stmt, true, &entry.writes);
}

Statement Database::uncachedStatement(const QString& sql)
{
    auto writes = std::make_unique<StatementWrites>();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = prepare(text.constData(), int(text.size()), false, &writes->tables);
    if (!stmt)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    StatementWrites* raw = writes.get();
    return Statement(this, stmt, false, raw, std::move(writes));
}

void Database::release(sqlite3_stmt* stmt, bool cached)
{
    if (!cached) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (CachedStatement* entry = m_cachedByStatement.value(stmt, nullptr))
        entry->inUse = false;
}

void Database::execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const char* rest = text.constData();
    const char* end = rest + text.size();
    while (rest < end) {
        const char* tail = nullptr;
        auto writes = std::make_unique<StatementWrites>();
        sqlite3_stmt* stmt = prepare(rest, int(end - rest), false, &writes->tables, &tail);
        rest = tail ? tail : end;
        if (!stmt)
            continue; // white space or a comment only
        StatementWrites* raw = writes.get();
        Statement(this, stmt, false, raw, std::move(writes)).run();
    }
}

QStringList Database::queryPlan(const QString& sql)
{
    Statement s = uncachedStatement(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList details;
    while (s.step())
        details.append(s.text(3));
    return details;
}

bool Database::inTransaction() const { return !sqlite3_get_autocommit(m_db); }
qint64 Database::changes() const { return sqlite3_changes64(m_db); }

// --- Transaction ---

Transaction::Transaction(Database& db, Kind kind)
    : m_db(db)
{
    db.statement(kind == Kind::immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN DEFERRED")).run();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        rollback();
    } catch (const std::exception& e) {
        qCWarning(lcDatabase) << m_db.label() << "rollback failed:" << e.what();
    }
}

void Transaction::commit()
{
    m_db.statement(QStringLiteral("COMMIT")).run();
    m_open = false;
}

void Transaction::rollback()
{
    m_open = false;
    if (m_db.inTransaction())
        m_db.statement(QStringLiteral("ROLLBACK")).run();
}

} // namespace qelt
