#include "ChatStore/ChatStore.h"

#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/ChatRows.h"

#include "ChatStore/ChatStoreSchema.h"
#include "ChatStore/PrivateFiles.h"
#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <sqlite3.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcChatStore, "ru.soluvan.qelt.chat-database")

namespace {

using Kind = ChatStoreOpenError::Kind;

// A look at the file's header before SQLite touches it, so that a file cut short is
// reported instead of being read (and later written) as if it were whole. SQLite
// itself tells a file that is not a database.
void inspectFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return;
    if (!file.open(QIODevice::ReadOnly))
        return; // SQLite will say why
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    static const QByteArray magic("SQLite format 3\0", 16);
    if (!header.startsWith(magic.left(qMin<qsizetype>(header.size(), magic.size()))))
        throw ChatStoreOpenError(Kind::damagedFile, path, QStringLiteral("not a database"));
    if (header.size() < 100)
        throw ChatStoreOpenError(Kind::damagedFile, path, QStringLiteral("cut short inside the header"));
    auto be32 = [&](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16)
            | (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    const quint32 rawPageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        throw ChatStoreOpenError(Kind::damagedFile, path, QStringLiteral("no valid page size"));
    // A write-ahead log with frames may hold pages the file does not have yet (a
    // checkpoint cut short); SQLite replays it, so the size says nothing then.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        return;
    // So may a rollback journal that a commit left behind when it was killed while
    // writing its pages (new files migrate in that mode): SQLite rolls it back.
    if (QFile journal(path + QStringLiteral("-journal")); journal.open(QIODevice::ReadOnly)) {
        static const QByteArray journalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
        if (journal.read(8) == journalMagic)
            return;
    }
    if (size % pageSize != 0)
        throw ChatStoreOpenError(Kind::damagedFile, path, QStringLiteral("cut short inside a page"));
    const quint32 pages = be32(28);
    const bool pagesValid = pages != 0 && be32(24) == be32(92);
    if (pagesValid && size < qint64(pages) * pageSize)
        throw ChatStoreOpenError(Kind::damagedFile, path,
                                    QStringLiteral("cut short: %1 of %2 pages").arg(size / pageSize).arg(pages));
}

[[noreturn]] void rethrowAsOpenError(const QString& path, Kind otherwise)
{
    try {
        throw;
    } catch (const ChatStoreOpenError&) {
        throw;
    } catch (const SchemaTooNewError& e) {
        throw ChatStoreOpenError(Kind::newerSchema, path, e.description());
    } catch (const DatabaseError& e) {
        throw ChatStoreOpenError(e.isDamagedFile() ? Kind::damagedFile : otherwise, path, e.description());
    } catch (const std::exception& e) {
        throw ChatStoreOpenError(otherwise, path, QString::fromUtf8(e.what()));
    }
}

} // namespace

QString ChatStore::defaultDirectory() { return AppPaths::supportDirectory(); }

ChatStore::ChatStore(std::shared_ptr<DatabaseQueue> queue, QString outboxDir, bool inMemory)
    : m_queue(std::move(queue))
    , m_outbox(std::move(outboxDir), *m_queue)
    , m_inMemory(inMemory)
    , m_replySources(std::make_unique<ChatReplySourceRows122>(*this))
    , m_readStates(std::make_unique<ChatReadStateRows>(*this))
    , m_chatRows(std::make_unique<ChatRows>(*this))
    , m_history(std::make_unique<ChatHistoryWindow076>(*this))
    , m_pendingRows(std::make_unique<ChatPendingRows>(*this))
    , m_lookups(std::make_unique<ChatMessageLookups>(*this))
    , m_inbox(std::make_unique<ChatInboxWindow120>(*this))
    , m_messageRows(std::make_unique<ChatMessageRows>(*this))
    , m_liveEvents(std::make_unique<ChatLiveEvents>(*this))
    , m_encoder(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.chats-encode")))
{
}

ChatStore::~ChatStore()
{
    // Observations and queued accesses use this store on the worker: let them end
    // while it is whole.
    m_queue->drain();
}

QCoro::Task<std::unique_ptr<ChatStore>> ChatStore::open(QString directory)
{
    return openWith(directory, directory + u'/' + outboxFolderName);
}

QCoro::Task<std::unique_ptr<ChatStore>> ChatStore::openInMemory(QString outboxDirectory)
{
    return openWith(std::nullopt, std::move(outboxDirectory));
}

QCoro::Task<std::unique_ptr<ChatStore>> ChatStore::openWith(std::optional<QString> directory, QString outboxDir)
{
    auto queue = DatabaseQueue::make(workerLabel);
    std::unique_ptr<ChatStore> store(new ChatStore(queue, outboxDir, !directory));
    ChatStore* raw = store.get();
    // Every awaited call here is made before its co_await, as a named task: GCC 12
    // destroys temporaries made inside a co_await expression (a lambda's captures)
    // twice.
    auto job = [raw, queue = queue.get(), directory, outboxDir] {
        const QString path = directory ? *directory + u'/' + fileName : QStringLiteral(":memory:");
        if (directory) {
            if (const QString error = PrivateFiles::makeFolder(*directory); !error.isEmpty())
                throw ChatStoreOpenError(Kind::folderUnavailable, *directory, error);
            inspectFile(path);
            // SQLite gives its journal files the mode of the database file.
            for (const QString& name : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
                const QString error = name == path ? PrivateFiles::makeFile(name) : PrivateFiles::restrictIfPresent(name);
                if (!error.isEmpty())
                    throw ChatStoreOpenError(Kind::folderUnavailable, name, error);
            }
        }
        std::unique_ptr<Database> db;
        try {
            // Through the layer that writes a commit's log frames at once: a live
            // message's commit is one system call instead of two for each page.
            db = std::make_unique<Database>(path, Database::Options{directory ? QStringLiteral("chats") : QString(), false, true, true});
            // Another instance of the program waits for a moment instead of failing at once.
            sqlite3_busy_timeout(db->handle(), 5000);
            // Not stored in the file; set first so that migrating a file already in
            // write-ahead-log mode costs no fsync per migration either.
            db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            // 16 MiB of pages: a chat's thousand newest rows lie on about as many pages
            // (messages of all chats arrive interleaved), and an open chat's window is
            // read again after every write of message rows; with SQLite's default 2 MiB
            // two observed windows no longer fit and every re-read goes to the file.
            db->execute(QStringLiteral("PRAGMA cache_size = -16384"));
            // Deleted rows are overwritten with zeros, whatever the library's default:
            // a wipe's commit leaves none of their bytes in the pages it writes.
            db->execute(QStringLiteral("PRAGMA secure_delete = ON"));
            // Reads the schema: a file that is not a database fails here, before any write.
            db->scalarInt64(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (...) {
            rethrowAsOpenError(path, Kind::openFailed);
        }
        if (const QString error = PrivateFiles::makeFolder(outboxDir); !error.isEmpty())
            throw ChatStoreOpenError(Kind::folderUnavailable, outboxDir, error);
        raw->m_outbox.takeIdentity();
        try {
            ChatStoreSchema::migrator().migrate(*db);
        } catch (...) {
            rethrowAsOpenError(path, Kind::migrationFailed);
        }
        if (directory) {
            // Write-ahead log with NORMAL sync, set only once the file is known to be
            // ours and current (it changes the header). A commit then costs no fsync
            // (the log is synced at checkpoints), and a killed process loses nothing
            // committed: the log is in the file system before COMMIT returns. A power
            // cut may lose the last commits, never the file's consistency.
            try {
                db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
            } catch (...) {
                rethrowAsOpenError(path, Kind::openFailed);
            }
            // A wipe cut short by a crash after its commit left the deleted bytes in
            // the file or its log: an unclaimed file is rewritten before anyone uses it.
            if (storedAccount(*db).owner.value_or(QString()).isEmpty()
                && db->scalarInt64(QStringLiteral("SELECT count(*) FROM message")).value_or(0) == 0)
                scrub(*db);
        }
        queue->install(std::move(db));
    };
    auto opening = queue->run(std::move(job));
    co_await std::move(opening);
    co_return store;
}

QCoro::Task<ChatStore::Opened> ChatStore::openDefault(QString folder)
{
    Opened opened;
    const QString directory = folder.isEmpty() ? defaultDirectory() : folder;
    try {
        if (directory.isEmpty())
            throw ChatStoreOpenError(Kind::folderUnavailable, directory, QStringLiteral("no data folder"));
        auto opening = open(directory);
        opened.store = co_await std::move(opening);
        co_return opened;
    } catch (const ChatStoreOpenError& e) {
        qCWarning(lcChatStore) << "opening the message database failed, keeping messages in memory:"
                                  << e.description();
        opened.fileError = e;
    }
    const QString outbox = PrivateFiles::makeUniqueFolder(QStringLiteral("qelt-") + outboxFolderName);
    if (outbox.isEmpty())
        throw ChatStoreOpenError(Kind::folderUnavailable, QString(), QStringLiteral("no private outbox folder"));
    auto opening = openInMemory(outbox);
    opened.store = co_await std::move(opening);
    co_return opened;
}

// --- account row ---

std::optional<QString> ChatStore::storedOwner(Database& db)
{
    Statement s = db.statement(QStringLiteral("SELECT owner FROM chatSession"));
    if (!s.step())
        return std::nullopt;
    return s.optionalText(0);
}

std::optional<qint64> ChatStore::storedGeneration(Database& db)
{
    return db.scalarInt64(QStringLiteral("SELECT generation FROM chatSession"));
}

ChatStore::StoredAccount ChatStore::storedAccount(Database& db)
{
    Statement s = db.statement(QStringLiteral("SELECT generation, owner FROM chatSession"));
    if (!s.step())
        return {};
    return {s.optionalInt64(0), s.optionalText(1)};
}

bool ChatStore::generationMatches(Database& db, qint64 expected)
{
    const std::optional<qint64> stored = storedGeneration(db);
    return stored && *stored == expected;
}

namespace {

bool ownerFits(ChatStore::OwnerCheck form, const std::optional<QString>& stored,
               const std::optional<QString>& expectedOwner)
{
    switch (form) {
    case ChatStore::OwnerCheck::relaxed:
        return !stored || (expectedOwner && *expectedOwner == *stored);
    case ChatStore::OwnerCheck::exact:
        return stored == expectedOwner;
    }
    return false;
}

} // namespace

bool ChatStore::ownerPasses(Database& db, OwnerCheck form, const std::optional<QString>& expectedOwner)
{
    Statement s = db.statement(QStringLiteral("SELECT owner FROM chatSession"));
    if (!s.step())
        return false; // no account row: nothing can be checked
    return ownerFits(form, s.optionalText(0), expectedOwner);
}

bool ChatStore::accountChecks(Database& db, const Expected& expected, OwnerCheck form) const
{
    if (m_accountUncertain.load())
        return false;
    // The generation and the owner in one read of the account row: every guarded write
    // makes these checks.
    const StoredAccount account = storedAccount(db);
    if (!account.generation || *account.generation != expected.generation)
        return false;
    return ownerFits(form, account.owner, expected.owner);
}

QCoro::Task<qint64> ChatStore::sessionGeneration()
{
    return m_queue->read([this](Database& db) -> qint64 {
        if (m_accountUncertain.load())
            return -1;
        try {
            return storedGeneration(db).value_or(-1);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading the generation failed:" << e.description();
            return -1;
        }
    });
}

void ChatStore::wipeTables(Database& db)
{
    db.execute(QStringLiteral("UPDATE chatSession SET generation = generation + 1, owner = NULL"));
    for (const QString& table : ChatStoreSchema::wipedTables())
        db.execute(QStringLiteral("DELETE FROM ") + table);
}

bool ChatStore::scrub(Database& db)
{
    // Deleted rows keep their bytes in free pages and free space within pages, and the
    // log keeps the pages as they were before the delete: the file is rebuilt from the
    // rows left, then the log is copied back and cut to nothing.
    try {
        db.execute(QStringLiteral("VACUUM"));
    } catch (const std::exception& e) {
        qCWarning(lcChatStore) << "rewriting the wiped database failed:" << e.what();
        return false;
    }
    int logged = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    if (rc != SQLITE_OK || logged > 0) {
        qCWarning(lcChatStore) << "emptying the wiped database's log failed:" << sqlite3_errmsg(db.handle());
        return false;
    }
    return true;
}

QCoro::Task<bool> ChatStore::prepareAccount(std::optional<QString> owner)
{
    if (!owner || owner->isEmpty())
        co_return true;
    m_accountTurns.fetch_add(1);
    auto claim = [this, owner = *owner](Database& db) {
        bool wiped = false;
        try {
            Transaction transaction(db);
            Statement read = db.statement(QStringLiteral("SELECT owner FROM chatSession"));
            if (!read.step())
                throw DatabaseError(SQLITE_NOTFOUND, SQLITE_NOTFOUND, QStringLiteral("no account row"));
            const std::optional<QString> stored = read.optionalText(0);
            read.reset();
            if (stored && *stored != owner) {
                wipeTables(db);
                wiped = true;
            }
            db.execute(QStringLiteral("UPDATE chatSession SET owner = ?"), owner);
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "claiming the database for the account failed:" << e.what();
            m_accountUncertain.store(true);
            return false;
        }
        m_accountUncertain.store(false);
        if (wiped) {
            m_outbox.renew();
            if (!m_inMemory)
                scrub(db);
        }
        return true;
    };
    auto claiming = m_queue->access(std::move(claim));
    co_return co_await std::move(claiming);
}

QCoro::Task<bool> ChatStore::clear()
{
    m_accountTurns.fetch_add(1);
    return m_queue->access([this](Database& db) {
        bool ok = true;
        try {
            Transaction transaction(db);
            wipeTables(db);
            transaction.commit();
            m_accountUncertain.store(false);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "wiping the database failed:" << e.what();
            m_accountUncertain.store(true);
            ok = false;
        }
        m_outbox.renew();
        if (ok && !m_inMemory)
            ok = scrub(db);
        return ok;
    });
}

} // namespace qelt
