#pragma once
// The local message database of the signed-in account: one SQLite file
// "chats.sqlite" beside the outbox folder "chat_outbox", or a database in memory
// with a given outbox folder. Every access runs on the database's own serial worker
// and is awaited; nothing here blocks the calling thread.
//
// The account row chatSession (generation, owner) ties writes to an account: a
// guarded write is refused, rolled back and reported as not applied, when the
// generation or owner it captured has moved on.

#include "ChatStore/ChatOutboxFolder.h"
#include "ChatStore/ChatStoreOpenError.h"
#include "Database/DatabaseQueue.h"
#include "Secrets/AuthCommit.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qelt {

class ChatReplySourceRows122;
class ChatReadStateRows;
class ChatRows;
class ChatHistoryWindow076;
class ChatPendingRows;
class ChatMessageLookups;
class ChatInboxWindow120;
class ChatMessageRows;
class ChatLiveEvents;

class ChatStore {
public:
    static inline const QString fileName = QStringLiteral("chats.sqlite");
    static inline const QString outboxFolderName = QStringLiteral("chat_outbox");
    static inline const QString workerLabel = QStringLiteral("ru.soluvan.qelt.chats-db");

    // $XDG_DATA_HOME/qelt; nothing is created.
    static QString defaultDirectory();

    // Opens or creates "chats.sqlite" in the folder (made private), makes the outbox
    // folder beside it and brings the schema up to date. Throws ChatStoreOpenError;
    // a file it cannot use is left as it was.
    static QCoro::Task<std::unique_ptr<ChatStore>> open(QString directory);
    // A database that lives in memory, with the given outbox folder (made private).
    static QCoro::Task<std::unique_ptr<ChatStore>> openInMemory(QString outboxDirectory);

    // The composition root's opening: the given folder (the default one when empty), or,
    // when that fails, a store
    // in memory whose outbox is a new private folder of a unique name (never a fixed
    // name in the shared temporary folder). The file's error is kept for the caller to
    // show. Throws only when the in-memory store cannot be made either.
    struct Opened {
        std::unique_ptr<ChatStore> store;
        std::optional<ChatStoreOpenError> fileError;
    };
    static QCoro::Task<Opened> openDefault(QString folder = {});

    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // The folder beside the database that holds the files being sent.
    ChatOutboxFolder& outbox() { return m_outbox; }
    const ChatOutboxFolder& outbox() const { return m_outbox; }
    bool isInMemory() const { return m_inMemory; }

    // --- account row ---

    // The stored generation; -1 when it cannot be read, and while the account row
    // is uncertain after a failed claim or wipe (see prepareAccount).
    QCoro::Task<qint64> sessionGeneration();
    // The stored owner; none without one or without an account row. Inside the caller's
    // access; errors pass to it.
    static std::optional<QString> storedOwner(Database& db);
    // The stored generation; none without an account row. Inside the caller's access;
    // errors pass to it.
    static std::optional<qint64> storedGeneration(Database& db);
    // Both, read in one statement.
    struct StoredAccount {
        std::optional<qint64> generation;
        std::optional<QString> owner;
    };
    static StoredAccount storedAccount(Database& db);

    // Claims the database for the owner, wiping it first when it holds another
    // owner's data. An absent or empty owner changes nothing. The read of the stored
    // owner, the wipe and the new owner commit together or not at all: a failure
    // leaves the previous account's rows under the previous owner, never under the
    // new one, and until a later claim or wipe succeeds the generation reads -1 and
    // every guarded write is refused. Answers false on such a failure.
    QCoro::Task<bool> prepareAccount(std::optional<QString> owner);

    // Wipes every table but chatSession, advances the generation and clears the
    // owner, then empties the outbox folder and takes its identity again. The file is
    // then rewritten without the deleted rows' bytes and its log emptied, so nothing
    // wiped can be read back from the files. False when the database part failed (it
    // is then rolled back, and the store refuses guarded writes as above) or the
    // rewrite did not finish (it is done again when the store next opens unclaimed).
    QCoro::Task<bool> clear();

    // --- guarded writes ---

    enum class OwnerCheck {
        // Passes when no owner is stored, or the expected owner is given and equal to it.
        relaxed,
        // Passes when both are absent, or both present and equal.
        exact,
    };

    struct Expected {
        // Constructors, not aggregate initialisation: GCC 12 destroys a braced
        // aggregate written inside a co_await twice.
        Expected() = default;
        Expected(qint64 generation, std::optional<QString> owner,
                 std::optional<CapturedAuthCommit084> commit = std::nullopt,
                 std::function<void(Database&)> prelude = {}, std::function<void(Database&)> preCommit = {})
            : generation(generation)
            , owner(std::move(owner))
            , commit(std::move(commit))
            , prelude(std::move(prelude))
            , preCommit(std::move(preCommit))
        {
        }

        qint64 generation = -1;
        std::optional<QString> owner;
        // When given, its lease is held from before the account checks until the
        // transaction has ended.
        std::optional<CapturedAuthCommit084> commit;
        // Run right after the transaction opens, and just before it commits.
        std::function<void(Database&)> prelude;
        std::function<void(Database&)> preCommit;
    };

    template<typename R>
    struct Guarded {
        R value;
        bool applied = false;
    };

    // The account checks a guarded body begins with: false when the account row is
    // uncertain, no generation is stored or it differs, or the owner check fails.
    bool accountChecks(Database& db, const Expected& expected, OwnerCheck form) const;
    static bool generationMatches(Database& db, qint64 expected);
    static bool ownerPasses(Database& db, OwnerCheck form, const std::optional<QString>& expectedOwner);

    // Runs body(db, expected) inside one transaction on the worker. The body begins
    // with the account checks its operation names, and returns its value
    // and whether to commit; a body that refuses writes nothing and its value is still
    // answered, with applied false. Database errors, a body's exception and the
    // lease's CancellationError roll back and are thrown.
    template<typename R, typename Body>
    QCoro::Task<Guarded<R>> guardedWrite(Expected expected, Body body)
    {
        return m_queue->access([expected = std::move(expected), body = std::move(body)](Database& db) mutable {
            return runGuarded<R>(db, expected, body);
        });
    }

    // The guarded transaction itself, for accesses already on the worker.
    template<typename R, typename Body>
    static Guarded<R> runGuarded(Database& db, const Expected& expected, Body& body)
    {
        std::shared_ptr<AuthCommitLease084> lease; // released after the transaction below has ended
        Transaction transaction(db);
        if (expected.prelude)
            expected.prelude(db);
        if (expected.commit)
            lease = expected.commit->acquire();
        std::pair<R, bool> result = body(db, expected);
        if (!result.second) {
            transaction.rollback();
            return {std::move(result.first), false};
        }
        if (expected.preCommit)
            expected.preCommit(db);
        transaction.commit();
        return {std::move(result.first), true};
    }

    // --- message rows ---

    // The newest rows of a chat that a save keeps (pending rows are kept besides).
    static constexpr int keepPerChat = 1000;
    // Later than every message time: deleting up to it deletes the whole chat.
    static constexpr Date distantFuture{64'092'211'200'000'000}; // 4001-01-01T00:00:00Z

    DatabaseQueue& queue() { return *m_queue; }
    // The replied-to messages outside the stored window, and the admission's reads of
    // a message (ChatReplySourceRows122), over this database.
    ChatReplySourceRows122& replySources() { return *m_replySources; }
    // The chats' read states (ChatReadStateRows), over this database.
    ChatReadStateRows& readStates() { return *m_readStates; }
    // The stored chat list, favourites and starred media (ChatRows), over this database.
    ChatRows& chatRows() { return *m_chatRows; }
    // The chats' history gaps and visible windows (ChatHistoryWindow076), over this database.
    ChatHistoryWindow076& history() { return *m_history; }
    // The sends' answers, the pending messages and their uploads (ChatPendingRows), over
    // this database.
    ChatPendingRows& pendingRows() { return *m_pendingRows; }
    // The reads of stored messages asked without opening a chat: newest ids, read
    // tails, sender names, a sender's chats, own activity (ChatMessageLookups).
    ChatMessageLookups& lookups() { return *m_lookups; }
    // The chats' inbox windows: the prefetch's tickets and pages, the cached window and
    // its observations (ChatInboxWindow120), over this database.
    ChatInboxWindow120& inbox() { return *m_inbox; }
    // The plain reads and writes of message rows: a chat's newest rows, a history page's
    // save, one message stored or deleted, a chat's clear (ChatMessageRows), over this
    // database.
    ChatMessageRows& messageRows() { return *m_messageRows; }
    // The live message events written as they come, alone or in bursts (ChatLiveEvents),
    // over this database.
    ChatLiveEvents& liveEvents() { return *m_liveEvents; }
    // Encodes the stored forms of a long write beside the worker (EncodedAhead); its
    // thread starts with the first such write.
    SerialQueue& encoder() { return *m_encoder; }
    // A claim or wipe failed half way: no account to write under until the next one.
    bool accountUncertain() const { return m_accountUncertain.load(); }
    // How many claims and wipes have been asked for so far, counted when asked: a write
    // answered while the count stayed as it was when the write was handed in is still
    // under the generation it read, whatever the worker runs next.
    quint64 accountTurns() const { return m_accountTurns.load(); }

private:
    ChatStore(std::shared_ptr<DatabaseQueue> queue, QString outboxDir, bool inMemory);
    static QCoro::Task<std::unique_ptr<ChatStore>> openWith(std::optional<QString> directory, QString outboxDir);

    // On the worker: the wipe's database part; throws on failure.
    static void wipeTables(Database& db);
    // On the worker: rewrites the file without its free pages and empties the log;
    // false when either did not finish.
    static bool scrub(Database& db);

    std::shared_ptr<DatabaseQueue> m_queue;
    ChatOutboxFolder m_outbox;
    bool m_inMemory;
    // Set on the worker when a claim or wipe failed half way: which account the rows
    // belong to is then not known, so nothing is written under any account.
    std::atomic<bool> m_accountUncertain{false};
    std::atomic<quint64> m_accountTurns{0};
    std::unique_ptr<ChatReplySourceRows122> m_replySources;
    std::unique_ptr<ChatReadStateRows> m_readStates;
    std::unique_ptr<ChatRows> m_chatRows;
    std::unique_ptr<ChatHistoryWindow076> m_history;
    std::unique_ptr<ChatPendingRows> m_pendingRows;
    std::unique_ptr<ChatMessageLookups> m_lookups;
    std::unique_ptr<ChatInboxWindow120> m_inbox;
    std::unique_ptr<ChatMessageRows> m_messageRows;
    std::unique_ptr<ChatLiveEvents> m_liveEvents;
    std::unique_ptr<SerialQueue> m_encoder;
};

} // namespace qelt
