/*
 * Turns each published chat list into a ranked snapshot for the share program and saves it on a
 * worker. A list goes from listPublished, at once or through the debounce timer, to write, which
 * waits for the user's activity counts, and then to queueSave, which does the file work. Newer
 * writes, quitting and signedOut each raise a shared revision, and a write that finds its own
 * number overtaken gives up. collect stands apart from this path and imports the waiting jobs,
 * with later callers queueing on collectEnded.
 */
#include "Share/ShareBridge.h"

#include "ChatSearch/ShareRanking.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatStore.h"
#include "Share/ShareSnapshot.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qelt {

Q_LOGGING_CATEGORY(lcShareBridge, "ru.soluvan.qelt.sharebridge")

ShareBridge::ShareBridge(QString root, Links links, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_links(std::move(links))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("qelt.share"), SerialQueue::Priority::utility))
    , m_inbox(ShareJobStore(m_root), m_links.store, *m_worker)
    , m_writeRevision(std::make_shared<std::atomic<quint64>>(0))
{
    // write, collect and quitting call the clock unchecked, so an empty one is replaced here.
    if (!m_links.now)
        m_links.now = [] { return Date::now(); };
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    // The exchange leaves m_pending empty for the next list. The task is dropped: a QCoro
    // coroutine starts at once and runs on without an owner.
    connect(m_debounce, &QTimer::timeout, this, [this] { write(std::exchange(m_pending, {})); });
}

// Defined here because the header only declares SerialQueue, and unique_ptr needs the whole type
// to delete it.
ShareBridge::~ShareBridge() = default;

void ShareBridge::setDebounceForTests(int ms)
{
    m_debounce->setInterval(ms);
}

void ShareBridge::drainForTests()
{
    // Covers the worker's jobs only; a snapshotWritten they posted still needs the event loop to
    // run.
    m_worker->drain();
}

void ShareBridge::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<ShareBridge> self(this);
    if (m_links.watchChats)
        m_links.watchChats([self](std::vector<ChatSummary> chats) {
            if (self)
                self->listPublished(std::move(chats));
        });
}

void ShareBridge::listPublished(std::vector<ChatSummary> chats)
{
    // The first list of a sign-in is what the share program waits for: it goes at once. An
    // empty one is the list not shown yet.
    if (!m_firstWritten && !chats.empty() && m_links.me && m_links.me()) {
        // An earlier list, perhaps an empty one, may still wait on the timer. Unless it is
        // stopped, it would fire later and write the older list over this one.
        m_firstWritten = true;
        m_debounce->stop();
        m_pending.clear();
        write(std::move(chats));
        return;
    }
    // Each list replaces the waiting one and restarts the timer: lists at 0, 400 and 900 ms give
    // one write, of the third, at 1900 ms.
    m_pending = std::move(chats);
    m_debounce->start();
}

QCoro::Task<void> ShareBridge::write(std::vector<ChatSummary> chats)
{
    const std::optional<User> user = m_links.me();
    ChatStore* store = m_links.store ? m_links.store() : nullptr;
    if (!user || !store)
        co_return;
    // Raised only once a user and a store are there, so a call that can write nothing does not
    // overtake one that can.
    const quint64 revision = ++*m_writeRevision;
    const std::shared_ptr<std::atomic<quint64>> current = m_writeRevision;
    QPointer<ShareBridge> self(this);
    // Kept while the counts are awaited, so that quitting can still write this list. Only the
    // write that is still current clears it; an overtaken one would drop the newer list's copy.
    m_unwritten = chats;
    const Date since = Date::fromMicroseconds(m_links.now().microsecondsSinceEpoch - ShareRanking::activityWindow * 1'000'000);
    auto counting = store->lookups().myActivity(user->id, since);
    const QHash<QString, MyChatActivity> activity = co_await std::move(counting);
    if (!self || current->load() != revision)
        co_return;
    m_unwritten.reset();
    ShareSnapshot snapshot;
    snapshot.userId = user->id;
    snapshot.chats = ShareRanking::targets(chats);
    for (const MyChatActivity& a : activity)
        snapshot.activity.push_back(a);
    // QHash gives its entries in no fixed order; sorting by chat id makes the saved order
    // repeatable.
    std::sort(snapshot.activity.begin(), snapshot.activity.end(),
              [](const MyChatActivity& a, const MyChatActivity& b) { return a.chatId < b.chatId; });
    m_activity.emplace(user->id, snapshot.activity);
    snapshot.savedAt = m_links.now();
    queueSave(std::move(snapshot), revision, false);
}

void ShareBridge::queueSave(ShareSnapshot snapshot, quint64 revision, bool countsFromFile)
{
    const QString root = m_root;
    const std::shared_ptr<std::atomic<quint64>> current = m_writeRevision;
    QPointer<ShareBridge> self(this);
    m_worker->submit([snapshot = std::move(snapshot), root, current, revision, countsFromFile, self]() mutable {
        // Checked here, on the worker that also deletes: a sign-out queues its delete
        // behind this write, so the file never outlives it.
        if (current->load() != revision)
            return;
        // The old file must be read before save replaces it. Counts of another user are not taken
        // over; the snapshot's own, empty ones stay.
        if (countsFromFile)
            if (const std::optional<ShareSnapshot> before = ShareSnapshot::load(root); before && before->userId == snapshot.userId)
                snapshot.activity = before->activity;
        try {
            snapshot.save(root);
        } catch (const Error& e) {
            qCWarning(lcShareBridge) << "writing the chat list for sharing failed:" << e.description();
            return;
        }
        const QString userId = snapshot.userId;
        // The signal goes out on the main thread, where self can be tested. The call is posted to
        // the application object because the bridge may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, userId] {
                if (self)
                    Q_EMIT self->snapshotWritten(userId);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<int> ShareBridge::collect()
{
    QPointer<ShareBridge> self(this);
    // A loop, since one collectEnded wakes every waiter: if B and C wait for A, B starts its
    // import and C finds the flag set again and waits on.
    while (m_collecting) {
        co_await qCoro(this, &ShareBridge::collectEnded);
        if (!self)
            co_return 0;
    }
    m_collecting = true;
    int count = 0;
    try {
        auto importing = m_inbox.importPending(m_links.me(), m_links.now());
        count = co_await std::move(importing);
    } catch (...) {
        if (self) {
            // Cleared before the signal, because the woken callers test it. A failed import must
            // clear it too, or later calls would wait forever.
            m_collecting = false;
            Q_EMIT collectEnded();
        }
        throw;
    }
    if (self) {
        m_collecting = false;
        Q_EMIT collectEnded();
    }
    co_return count;
}

void ShareBridge::quitting()
{
    std::optional<std::vector<ChatSummary>> chats;
    // The running timer, not the content of m_pending, tells that a list waits, as an empty list
    // is also one to write.
    if (m_debounce->isActive())
        chats = std::exchange(m_pending, {});
    else
        chats = std::move(m_unwritten);
    m_debounce->stop();
    m_unwritten.reset();
    const std::optional<User> user = m_links.me();
    if (!chats || !user)
        return;
    // Whatever is still counting is outrun by this write.
    const quint64 revision = ++*m_writeRevision;
    ShareSnapshot snapshot;
    snapshot.userId = user->id;
    snapshot.chats = ShareRanking::targets(*chats);
    const bool counted = m_activity && m_activity->first == user->id;
    if (counted)
        snapshot.activity = m_activity->second;
    snapshot.savedAt = m_links.now();
    queueSave(std::move(snapshot), revision, !counted);
    // Blocks until the save has run, since the program may end right after.
    m_worker->drain();
}

void ShareBridge::signedOut()
{
    m_debounce->stop();
    m_pending.clear();
    m_unwritten.reset();
    m_activity.reset();
    // The next sign-in's first list then goes out at once again. Raising the revision also stops a
    // write still waiting for its counts.
    m_firstWritten = false;
    ++*m_writeRevision;
    const QString root = m_root;
    m_worker->submit([root] { ShareSnapshot::remove(root); });
}

} // namespace qelt
