#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include <future>

namespace qelt {

Q_LOGGING_CATEGORY(lcPersist, "ru.soluvan.qelt.chat-persist")

ChatPersistQueue& ChatPersistQueue::shared()
{
    // Never destroyed: work may still be handed in while the program's statics go.
    static ChatPersistQueue* const lane = new ChatPersistQueue();
    return *lane;
}

ChatPersistQueue::ChatPersistQueue()
    : m_queue(label, SerialQueue::Priority::utility)
{
}

std::shared_ptr<QFuture<ChatPersistQueue::Capture>> ChatPersistQueue::captureGeneration(ChatStore& store,
                                                                                       std::optional<QString> windowOf)
{
    auto promise = std::make_shared<QPromise<Capture>>();
    auto future = std::make_shared<QFuture<Capture>>(promise->future());
    promise->start();
    // Queued on the database's worker now and answered there, so the value is the one
    // before every later access (a sign-out's wipe included); the caller does not wait.
    // The access's own task is left to finish by itself.
    auto read = [promise, windowOf = std::move(windowOf)](Database& db) {
        Capture capture;
        try {
            capture.generation = ChatStore::storedGeneration(db).value_or(-1);
        } catch (const std::exception& e) {
            qCWarning(lcPersist) << "reading the generation failed:" << e.what();
        }
        if (windowOf)
            capture.mark = ChatMessageRows::markWindowSave(db, *windowOf);
        promise->addResult(capture);
        promise->finish();
    };
    auto reading = store.queue().access(std::move(read));
    Q_UNUSED(reading)
    return future;
}

ChatPersistQueue::Capture ChatPersistQueue::captured(const std::shared_ptr<QFuture<Capture>>& capture)
{
    capture->waitForFinished();
    return capture->resultCount() > 0 ? capture->result() : Capture();
}

void ChatPersistQueue::save(ChatStore& store, QString chatId, std::vector<ChatMessage> messages, QStringList removed,
                            bool replace)
{
    auto capture = captureGeneration(store, chatId);
    m_queue.submit([&store, capture, chatId = std::move(chatId), messages = std::move(messages),
                    removed = std::move(removed), replace, waiting = handIn(), rewrite = handInRewrite()]() mutable {
        const Running running{waiting};
        const Running rewriting{rewrite};
        const Capture expected = captured(capture);
        // The account changed or local data was wiped after the hand-in.
        if (awaitHere(store.sessionGeneration()) != expected.generation) {
            if (expected.mark)
                awaitHere(store.messageRows().forgetWindowSave(*expected.mark));
            return;
        }
        awaitHere(store.messageRows().saveMessages(std::move(chatId), std::move(messages), std::move(removed), replace,
                                                   expected.generation, expected.mark));
    });
}

void ChatPersistQueue::replace(ChatStore& store, QString localId, ChatMessage message)
{
    auto capture = captureGeneration(store, std::nullopt);
    m_queue.submit([&store, capture, localId = std::move(localId), message = std::move(message),
                    waiting = handIn()]() mutable {
        const Running running{waiting};
        const qint64 expected = captured(capture).generation;
        // The account changed or local data was wiped after the hand-in.
        if (awaitHere(store.sessionGeneration()) != expected)
            return;
        std::optional<QString> local;
        if (!localId.isEmpty())
            local = std::move(localId);
        // Checked once more inside the write.
        awaitHere(store.pendingRows().reconcile(std::move(message), std::move(local), expected));
    });
}

QCoro::Task<bool> ChatPersistQueue::dropPending084(ChatMessage message, ChatStore& target, qint64 expectedGeneration,
                                                   std::optional<QString> expectedOwner,
                                                   CapturedAuthCommit084 authority084)
{
    ChatStore* store = &target;
    auto drop = [store, message = std::move(message), expectedGeneration, expectedOwner = std::move(expectedOwner),
                 authority084 = std::move(authority084)]() mutable {
        return awaitHere(store->pendingRows().dropLocal(std::move(message), expectedGeneration,
                                                        std::move(expectedOwner), std::move(authority084)));
    };
    auto dropping = perform(std::move(drop));
    co_return co_await std::move(dropping);
}

void ChatPersistQueue::run(std::function<void()> work)
{
    m_queue.submit([work = std::move(work), waiting = handIn(), rewrite = handInRewrite()] {
        const Running running{waiting};
        const Running rewriting{rewrite};
        work();
    });
}

std::vector<ChatMessage> ChatPersistQueue::loadNow(ChatStore& store, QString chatId, int limit)
{
    const QCoreApplication* app = QCoreApplication::instance();
    const bool onMain = app && QThread::currentThread() == app->thread();
    Q_ASSERT_X(!onMain, "ChatPersistQueue", "the main thread awaits load(), it never waits in loadNow()");
    if (onMain)
        qCWarning(lcPersist) << "loadNow on the main thread";
    // Inside the lane every earlier piece of work has run already.
    if (m_queue.isCurrentThread())
        return awaitHere(store.messageRows().loadMessages(std::move(chatId), limit));
    std::promise<std::vector<ChatMessage>> promise;
    std::future<std::vector<ChatMessage>> future = promise.get_future();
    m_queue.submit([&store, &promise, chatId = std::move(chatId), limit, waiting = handIn()]() mutable {
        const Running running{waiting};
        try {
            promise.set_value(awaitHere(store.messageRows().loadMessages(std::move(chatId), limit)));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return future.get();
}

QCoro::Task<std::vector<ChatMessage>> ChatPersistQueue::load(ChatStore& store, QString chatId)
{
    ChatStore* target = &store;
    auto reading = [target, chatId = std::move(chatId)]() mutable {
        return awaitHere(target->messageRows().loadMessages(std::move(chatId), loadLimit));
    };
    auto loading = perform(std::move(reading));
    co_return co_await std::move(loading);
}

QCoro::Task<void> ChatPersistQueue::flush()
{
    auto barrier = [] {};
    auto waiting = perform(std::move(barrier));
    co_await std::move(waiting);
}

} // namespace qelt
