#pragma once
// The chats' inbox windows in the chat database: the prefetch of a chat's newest
// stretch (a ticket taken inside the database, pages fetched without holding any access
// and stored under the ticket, and a completion), and the window an open chat shows,
// read once or observed. Every later call of a fetch refuses (absent or false, nothing
// written) once the chat's inbox revision, visible-window admission, gap ticket or
// account moved on. Its tables live in the chat store's database, whose account checks
// and worker it uses.

#include "ChatStore/ChatStore.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qelt {

struct Inbox120Ticket {
    QString revision;
    QString admission;
    std::optional<QString> gap;
    std::optional<Date> boundary;
    qint64 generation = -1;
    QString owner;
    // Without a gap at taking: id -> rowDigest076 of every stored server row. A page
    // that replaces the stored history removes and overwrites only these rows, and
    // only while they are unchanged: a row written meanwhile (a plain save, a live
    // change) is newer than the fetch.
    QHash<QString, QByteArray> capturedRows;
    // With a gap at taking: the same digests, which only keep a row written since
    // from the page's older copy.
    QHash<QString, QByteArray> gapCapture;
    // One of the two is filled, by whether a gap stood at the capture.
    const QHash<QString, QByteArray>& rowsAtCapture() const
    {
        return capturedRows.isEmpty() ? gapCapture : capturedRows;
    }
    friend bool operator==(const Inbox120Ticket&, const Inbox120Ticket&) = default;
};

// A chat's newest stored messages with the account row and the window bookkeeping.
struct CachedWindow120 {
    std::vector<ChatMessage> messages; // pending ones included, oldest first
    qint64 generation = -1;             // -1 without an account row
    std::optional<QString> owner;
    std::optional<Date> boundary;
    std::optional<Date> floor;
    std::optional<Date> ceiling;
    bool hidden = false;
    std::optional<Date> clearedAt;
    friend bool operator==(const CachedWindow120&, const CachedWindow120&) = default;
};

// What committed changes did to a chat's window: the ids of the rows that came into
// it, that changed their stored form and that left it, beside the window now, and
// whether what the window is kept with (account row, gap, visible range, inbox flags)
// moved. The first value names every row as come in.
struct WindowChange120 {
    using Rows = std::vector<std::shared_ptr<const ChatMessage>>;
    // What the window is kept with (its messages left empty), and its rows oldest first,
    // pending ones included. Each row is the observation's own decoded copy, shared and
    // not copied: a burst into an open chat changes its window once per write, and a
    // copy of every row for each change, let go on the observing thread, cost both
    // threads more than the rest of the change.
    std::shared_ptr<const CachedWindow120> kept;
    std::shared_ptr<const Rows> rows;
    QStringList inserted;
    QStringList changed;
    QStringList removed;
    bool bookkeeping = true;
    // Moves with every change: two values are equal when they are the same change.
    quint64 revision = 0;
    friend bool operator==(const WindowChange120& a, const WindowChange120& b) { return a.revision == b.revision; }

    // The window as one value, its messages copied out of the rows.
    CachedWindow120 window() const;
    // The change's window from one value.
    void setWindow(CachedWindow120 window);
};

class ChatInboxWindow120 {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatInboxWindow120(ChatStore& store) : m_store(store) {}
    ChatInboxWindow120(const ChatInboxWindow120&) = delete;
    ChatInboxWindow120& operator=(const ChatInboxWindow120&) = delete;

    // A newest page shorter than this reached the start of the chat's history.
    static constexpr int inboxPageSize = 40;

    // Takes a ticket under the captured account (a stored owner equal to the expected
    // one); none for a hidden chat or when refused. Reopens a completed window.
    QCoro::Task<std::optional<Inbox120Ticket>> beginInboxWindow120(QString chatId, qint64 expectedGeneration,
                                                                   QString expectedOwner,
                                                                   std::optional<CapturedAuthCommit084> commit = std::nullopt);
    // Stores one fetched page (oldest first) while the ticket is current and answers the
    // ticket for the next call; none when refused. The newest page (older false) opens a
    // gap when it does not reach the stored history, else replaces it.
    QCoro::Task<std::optional<Inbox120Ticket>> saveInboxPage120(std::vector<ChatMessage> page, QString chatId,
                                                                Inbox120Ticket ticket, bool older,
                                                                std::optional<CapturedAuthCommit084> commit = std::nullopt);
    // Ends the fetch: closed says the pages reached back to the ticket's boundary.
    QCoro::Task<bool> completeInboxWindow120(QString chatId, Inbox120Ticket ticket, bool closed,
                                             std::optional<QString> stamp, Date verifiedAt,
                                             std::optional<CapturedAuthCommit084> commit = std::nullopt);
    // Inside the caller's read: a completed window without a gap, verified at most
    // freshness seconds before now (and under the stamp, when one is given).
    static bool isInboxWindowFresh120(Database& db, const QString& chatId, Date now,
                                      const std::optional<QString>& stamp, double freshness);
    // The same as one read access; false on any failure.
    QCoro::Task<bool> isInboxWindowFresh120(QString chatId, Date now, std::optional<QString> stamp, double freshness);
    static std::optional<QString> inboxRevision120(Database& db, const QString& chatId);
    // The same as one read access; none on any failure.
    QCoro::Task<std::optional<QString>> inboxRevision120(QString chatId);
    static bool isInboxTicketCurrent120(Database& db, const QString& chatId, const Inbox120Ticket& ticket);

    // Inside the caller's write; errors pass to it.
    //
    // Marks the chat's inbox window as needing a load under a new revision, records a
    // given flag and moves the clear mark forward; when a clear time or a flag is given
    // (see renewsReplyScope120) also drops its reply sources and renews their scope.
    static void invalidateInboxWindow120(Database& db, const QString& chatId, std::optional<bool> hidden,
                                         std::optional<Date> clearedAt);
    // The same, given the chat's newest stored server message time already read.
    static void invalidateInboxWindow120(Database& db, const QString& chatId, std::optional<bool> hidden,
                                         std::optional<Date> clearedAt, std::optional<double> newest);
    // Whether an invalidation with this flag and clear drops the chat's reply sources:
    // a clear, or any flag given (a hide, or a live message's showing of the chat).
    static bool renewsReplyScope120(std::optional<bool> hidden, bool clearing);
    // Creates the chat's inbox row when missing; an existing row is left as it is.
    static void ensureInboxRow120(Database& db, const QString& chatId);
    // The read of the chat's newest stored server message time they share.
    static const QString newestServerTimeSQL;
    // The newest stored server message time of the chat, seconds since 1970.
    static std::optional<double> newestServerTime(Database& db, const QString& chatId);

    // Inside the caller's read; errors pass to it.
    CachedWindow120 cachedWindow120(Database& db, const QString& chatId, int limit) const;
    // One read access; none on any failure.
    QCoro::Task<std::optional<CachedWindow120>> cachedWindow120(QString chatId, int limit);
    // The changes of the chat's window of keepPerChat rows, read on the worker after every
    // committed change of a table it reads and delivered on the calling thread when there
    // is one (at once, asynchronously, the first). Only the rows that came in or changed
    // are decoded; the others are the copies decoded before.
    Observation observeWindowChanges120(QString chatId, std::function<void(const WindowChange120&)> onValue);
    // The chats whose windows are observed now, from the call that observes one until its
    // observation has gone: a write hands on its messages beside their journaled rows for
    // these chats only (the others' rows no window takes). Any thread.
    std::vector<QString> followedChats() const;

private:
    ChatStore& m_store;
    struct Followed {
        mutable std::mutex mutex;
        QHash<QString, int> observations; // by chat
    };
    // Shared with the observations' readers, which may go after the store.
    std::shared_ptr<Followed> m_followed = std::make_shared<Followed>();
};

} // namespace qelt
