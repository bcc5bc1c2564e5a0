#pragma once
// The one ordered lane through which open chats write their messages into the message
// database and read them back: every piece of work handed in runs on the named serial
// worker "qelt.chat.persist", one at a time, in hand-in order across all chats, off
// the main thread, at utility priority (below the GUI thread). flush() is the barrier a sender awaits before it posts a message:
// it resumes once everything handed in before it has reached the database.
//
// Nothing here makes the calling thread wait, except loadNow(), which is for worker
// threads only. A save captures the database generation at hand-in without a read on
// the caller's thread: the capture is a read queued on the database's own worker, so
// it sees the generation as it stands before any later sign-out or wipe, and the
// caller never waits behind a long write or a file copy there or in the lane.
//
// There is one lane for the process, shared(): the open chats of every account write
// through it and the inbox prefetch waits for it, so that writes of different chats, and
// of an account that signed out and the next one, land in hand-in order. The generation guard keeps a
// write of an account that signed out from landing after its wipe.
//
// The store must outlive the work handed in for it: whoever destroys one first drains
// the lane.

#include "ChatStore/ChatStore.h"
#include "Chats/ChatMessage.h"
#include "Secrets/AuthCommit.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/WorkOutcome.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qelt {

class ChatPersistQueue {
public:
    static inline const QString label = QStringLiteral("qelt.chat.persist");
    // What load() reads.
    static constexpr int loadLimit = 1000;

    // The process's lane: made on first use, never destroyed, so that nothing handed
    // in is cut short and no owner's end waits for it.
    static ChatPersistQueue& shared();
    // A lane of its own (tests).
    ChatPersistQueue();
    // Runs everything handed in, then stops.
    ~ChatPersistQueue() = default;
    ChatPersistQueue(const ChatPersistQueue&) = delete;
    ChatPersistQueue& operator=(const ChatPersistQueue&) = delete;

    // Stores a chat's message window; dropped silently when the database generation
    // moved between hand-in and the write. Returns at once.
    void save(ChatStore& store, QString chatId, std::vector<ChatMessage> messages, QStringList removed, bool replace);
    // Puts the server's copy of a sent message in place of the stored local one (empty
    // localId: the one the copy's clientId names), under the same guard as save.
    // Returns at once.
    void replace(ChatStore& store, QString localId, ChatMessage message);
    // Drops a pending message with its uploads and outbox files; the store checks
    // generation and owner itself. Its answer, or its error, once the drop ran.
    QCoro::Task<bool> dropPending084(ChatMessage message, ChatStore& target, qint64 expectedGeneration,
                                     std::optional<QString> expectedOwner, CapturedAuthCommit084 authority084);
    // Any blocking work, in its place among the writes. Returns at once.
    void run(std::function<void()> work);
    // The same, awaited: the work's result or its exception once it has run. A change
    // that must not be overwritten by a window save handed in earlier goes here, so that
    // it lands after that save.
    template<typename F>
    auto perform(F work) -> QCoro::Task<std::invoke_result_t<F&>>;
    // Blocks until all earlier work and the load ran. Worker threads only, never the
    // main thread; inside work of this lane it reads at once.
    std::vector<ChatMessage> loadNow(ChatStore& store, QString chatId, int limit);
    // The chat's newest loadLimit messages after all earlier work.
    QCoro::Task<std::vector<ChatMessage>> load(ChatStore& store, QString chatId);
    // Resumes once everything handed in before the call has run.
    QCoro::Task<void> flush();
    // Blocks until everything handed in before the call has run: before a store goes at
    // the program's end, where no later turn comes. Never inside work of this lane.
    void drain() { m_queue.drain(); }
    // Whether a window save of any chat (or blocking work, which may be one) handed in
    // has not run yet: it rewrites a window from its first row on, and would take away a
    // row written outside the lane before it lands. The lane's own single-message writes
    // take no row away. Main thread.
    bool rewriteWaiting() const { return m_rewrites.load(std::memory_order_acquire) != 0; }

    // Runs a task to its end on the calling worker thread (the lane's, inside work
    // handed to run or perform), which has no event loop of its own otherwise.
    template<typename T>
    static T awaitHere(QCoro::Task<T> task);

private:
    // Counts a piece of work handed in until it has run.
    struct Running {
        std::atomic<int>* waiting;
        ~Running() { waiting->fetch_sub(1, std::memory_order_release); }
    };
    std::atomic<int>* handIn()
    {
        m_waiting.fetch_add(1, std::memory_order_relaxed);
        return &m_waiting;
    }
    std::atomic<int>* handInRewrite()
    {
        m_rewrites.fetch_add(1, std::memory_order_relaxed);
        return &m_rewrites;
    }

    // What a window save takes at its hand-in, on the store's worker: the database
    // generation, and the mark under which the chat's live writes from then on are noted
    // for it (none when the access failed).
    struct Capture {
        qint64 generation = -1;
        std::optional<quint64> mark;
    };
    // As a read queued on the store's worker now; the mark only for a window save.
    static std::shared_ptr<QFuture<Capture>> captureGeneration(ChatStore& store, std::optional<QString> windowOf);
    static Capture captured(const std::shared_ptr<QFuture<Capture>>& capture);

    // Before the queue, which runs what is left when it goes.
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_rewrites{0};
    SerialQueue m_queue;
};

template<typename F>
auto ChatPersistQueue::perform(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    auto counted = [work = std::move(work), waiting = handIn()]() mutable {
        const Running running{waiting};
        return work();
    };
    return awaitOnWorker(m_queue, std::move(counted));
}

template<typename T>
T ChatPersistQueue::awaitHere(QCoro::Task<T> task)
{
    auto out = std::make_shared<WorkOutcome<T>>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    auto drive = [](QCoro::Task<T> running, std::shared_ptr<WorkOutcome<T>> o, std::shared_ptr<bool> d,
                    QEventLoop* l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                o->value = true;
            } else {
                o->value.emplace(co_await std::move(running));
            }
        } catch (...) {
            o->error = std::current_exception();
        }
        *d = true;
        l->quit();
    };
    auto driver = drive(std::move(task), out, done, &loop);
    // The awaited database futures resume the task through this thread's events.
    if (!*done)
        loop.exec();
    return out->take();
}

} // namespace qelt
