#pragma once
// One SQLite connection with a cache of prepared statements, RAII statements and
// transactions, and a record of the tables that committed transactions changed.
// A Database is used by one thread at a time; DatabaseQueue gives it its own worker.

#include "Database/DatabaseError.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVarLengthArray>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qelt {

class Database;

// A row that a writer reports beside the statement that wrote it, so that an observer can
// follow the write instead of reading the table again. Writers derive their own rows.
struct JournaledRow {
    virtual ~JournaledRow() = default;
};
using JournaledRows = std::vector<std::shared_ptr<const JournaledRow>>;

// The write counters of one table on a connection.
struct TableWrites {
    QString name;
    quint64 count = 0;       // steps of statements that write it
    bool pending = false;    // written in the transaction still open
    bool committed = false;  // written by a committed transaction not taken yet
    // The journal of the open transaction: the rows reported, and how many of the
    // statements that wrote the table since it opened (count - base) said all they wrote.
    quint64 base = 0;
    quint64 journaledSteps = 0;
    JournaledRows rows;
    // The same for the committed transactions not taken yet; complete when every writing
    // statement of them was journaled.
    bool committedComplete = true;
    JournaledRows committedRows;
};

// The tables a statement writes, as the authorizer named them while it was prepared (a
// step may prepare it again and name more), and their counters, looked up once.
struct StatementWrites {
    QSet<QString> tables;
    std::vector<TableWrites*> counters;
};

// A prepared statement with its bindings. Values are always bound, never spliced into
// the text. Cached statements go back to the connection's cache (reset, unbound) when
// this object goes; others are finalized.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1.
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64(value)); }
    Statement& bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* value) = delete; // say QString or QByteArray
    Statement& bind(int index, const QByteArray& blob);
    // Text already in UTF-8 (a blob is bound by bind): for a value bound many times,
    // converted once.
    Statement& bindText(int index, const QByteArray& utf8);
    template<typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds the values to parameters 1, 2, ... in order.
    template<typename... Values>
    Statement& bindAll(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Runs the statement one step: true when a row is ready, false when it is done.
    // A failure throws DatabaseError.
    bool step();
    // Steps to the end, discarding rows.
    void run();
    // Makes the statement ready to run again with new bindings.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The blob without a copy; valid until the statement steps, resets or goes.
    QByteArrayView blobView(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<QString> optionalText(int column) const;

    const char* sql() const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt, bool cached, StatementWrites* writes,
              std::unique_ptr<StatementWrites> ownWrites = {});
    [[noreturn]] void fail(int rc) const;
    void check(int rc) const;

    Database* m_db;
    sqlite3_stmt* m_stmt;
    bool m_cached;
    StatementWrites* m_writes; // the tables this statement writes, found while it was prepared
    std::unique_ptr<StatementWrites> m_ownWrites;
    bool m_counted = false;
    // What the bound texts and blobs point into, held until the bindings are cleared.
    QVarLengthArray<QByteArray, 6> m_texts;
};

class Database {
public:
    struct Options {
        // A diagnostic name for logs.
        QString label;
        // Open an existing file only.
        bool mustExist = false;
        // The write-ahead log takes each commit's frames in one write (CoalescedLog).
        bool coalescedLog = false;
        // A commit never copies the log back into the file (SQLite does every thousand
        // pages, inside the commit that crosses them); the owner calls checkpointIfDue.
        bool checkpointsByOwner = false;
    };

    // Opens (creating when missing) the file at path; ":memory:" gives a private
    // in-memory database. Throws DatabaseError.
    Database(const QString& path, Options options);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    const QString& label() const { return m_options.label; }

    // The statement for this text from the cache (prepared once, kept for the
    // connection's life). A statement already in use by a caller higher up the stack
    // is prepared again for this use and finalized afterwards.
    Statement statement(const QString& sql);
    // Prepared for one use only; for statements that run once (schema work).
    Statement uncachedStatement(const QString& sql);
    // Runs every statement of the text, without parameters.
    void execute(const QString& sql);
    // One statement with bound values, run to its end.
    template<typename... Values>
    void execute(const QString& sql, const Values&... values)
    {
        statement(sql).bindAll(values...).run();
    }
    // The first column of the first row, or none when there is no row (or it is NULL).
    template<typename... Values>
    std::optional<qint64> scalarInt64(const QString& sql, const Values&... values)
    {
        return firstColumn(&Statement::optionalInt64, sql, values...);
    }
    template<typename... Values>
    std::optional<double> scalarReal(const QString& sql, const Values&... values)
    {
        return firstColumn(&Statement::optionalReal, sql, values...);
    }
    template<typename... Values>
    std::optional<QString> scalarText(const QString& sql, const Values&... values)
    {
        return firstColumn(&Statement::optionalText, sql, values...);
    }

    // The planner's choice for a statement, one detail line per step ("SEARCH message
    // USING INDEX ..."); for tests that pin down which index a statement uses.
    QStringList queryPlan(const QString& sql);

    bool inTransaction() const;
    qint64 changes() const;

    // The tables written by transactions committed since the last call, then forgets them.
    // Their journals stay readable through committedRows until the next call.
    QSet<QString> takeCommittedChanges();

    // A row the statement just run (or about to run) wrote to the table; kept with its
    // transaction and dropped when that rolls back.
    void journal(const QString& table, std::shared_ptr<const JournaledRow> row);
    // Says that the statement just run on the table reported every row it wrote. A write
    // that does not say so leaves the table's journal of that commit incomplete.
    void journaledStatement(const QString& table);
    // What the transactions taken by the last takeCommittedChanges reported of the table,
    // in the order written: empty when they did not write it, none when some statement
    // wrote it without reporting (or a savepoint rolled back), so that only a new read tells.
    const JournaledRows* committedRows(const QString& table) const;
    // Says that the writer of the open transaction tells those who follow its tables
    // what it commits, so that an observation following the journal may stay silent.
    void markToldByWriter();
    // Whether every transaction taken by the last takeCommittedChanges was so marked.
    bool takenToldByWriter() const { return m_takenTold; }

    // How many statements this connection has begun running (each run of a prepared
    // statement once, from its first step): what an access costs the worker.
    quint64 statementsRun() const { return m_statementsRun; }

    // Unique among the connections of this process.
    quint64 id() const { return m_id; }
    // Moves whenever this connection runs a statement that writes the table (committed
    // or not) or rolls a transaction back, and whenever another connection commits to
    // the file: a fact derived from the table's rows holds while this stays the same.
    std::pair<quint64, qint64> writeSerial(const QString& table);

    sqlite3* handle() const { return m_db; }

    // With checkpointsByOwner: copies the write-ahead log back into the file once it holds
    // as many pages as SQLite's own automatic checkpoint waits for, without waiting for
    // readers or writers (a passive checkpoint). Outside a transaction only.
    void checkpointIfDue();
    static constexpr int checkpointPages = 1000;
    // Hands back the page cache's unused pages; the next reads take them from the file.
    void releaseCachedPages();

private:
    friend class Statement;

    template<typename T, typename... Values>
    std::optional<T> firstColumn(std::optional<T> (Statement::*read)(int) const, const QString& sql,
                                 const Values&... values)
    {
        Statement s = statement(sql);
        s.bindAll(values...);
        if (!s.step())
            return std::nullopt;
        return (s.*read)(0);
    }
    struct CachedStatement {
        sqlite3_stmt* stmt = nullptr;
        StatementWrites writes;
        bool inUse = false;
    };
    CachedStatement& cachedEntry(const QString& sql);

    sqlite3_stmt* prepare(const char* sql, int size, bool persistent, QSet<QString>* writes,
                          const char** tail = nullptr);
    void release(sqlite3_stmt* stmt, bool cached);
    void noteWrites(StatementWrites& writes);
    TableWrites& tableWrites(const QString& table);
    void noteStepEnded();
    [[noreturn]] void fail(int rc, const QString& sql) const;
    static int authorize(void* self, int action, const char* a, const char* b, const char* db, const char* trigger);
    static void rolledBack(void* self);
    static int committing(void* self);
    static int logGrew(void* self, sqlite3* db, const char* schema, int pages);

    QString m_path;
    Options m_options;
    sqlite3* m_db = nullptr;
    // The entries stay where they are for the connection's life.
    QHash<QByteArray, std::shared_ptr<CachedStatement>> m_cache;
    QHash<sqlite3_stmt*, CachedStatement*> m_cachedByStatement;
    // Texts that live in static storage (string literals), by their address and length:
    // found again without converting them to UTF-8 on every use.
    QHash<std::pair<const QChar*, qsizetype>, CachedStatement*> m_literals;
    QSet<QString>* m_authorizing = nullptr;
    // Counted per step of a writing statement, so kept by pointer: no table name is
    // hashed on the way.
    QHash<QString, std::shared_ptr<TableWrites>> m_tables;
    std::vector<TableWrites*> m_pendingChanges;
    std::vector<TableWrites*> m_committedChanges;
    // Tables with journaled rows in the open transaction, written or not.
    std::vector<TableWrites*> m_journaled;
    // A savepoint rolled back inside the open transaction: its journal cannot be trusted.
    bool m_journalTorn = false;
    // Whether the open transaction's writer tells its readers itself, whether every
    // transaction committed since the last take was so (none: none committed), and the
    // same of the last take.
    bool m_toldByWriter = false;
    std::optional<bool> m_committedTold;
    bool m_takenTold = false;
    quint64 m_statementsRun = 0;
    // The journals of the last takeCommittedChanges, by table (nullptr: incomplete).
    QHash<QString, std::shared_ptr<const JournaledRows>> m_takenJournals;
    quint64 m_id = 0;
    quint64 m_rollbacks = 0;
    // PRAGMA data_version as read in the write transaction still open, if it was.
    std::optional<qint64> m_dataVersion;
    // Pages in the write-ahead log after the last commit (checkpointsByOwner only).
    int m_logPages = 0;
};

// One transaction; rolls back when it goes without commit(), an exception included.
class Transaction {
public:
    enum class Kind { deferred, immediate };
    explicit Transaction(Database& db, Kind kind = Kind::immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // Safe to call when SQLite has already rolled the transaction back itself.
    void rollback();
    bool isOpen() const { return m_open; }

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace qelt
