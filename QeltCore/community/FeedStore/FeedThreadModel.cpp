/*
 * Puts one thread's comment store behind the FeedThread interface. Reads, reply drafts and hiding
 * go straight to the store, and the store's change signals are passed on as the port's own.
 * Loading, sending, reacting and deleting run as coroutines in m_tasks, each with its own shared
 * pointer to the store. Except for the load, their results come back as sent or toast signals,
 * emitted only if the task was not cancelled and the port still exists.
 */
#include "FeedStore/FeedThreadModel.h"

#include "FeedStore/FeedCommentsStore.h"

#include <QtCore/QPointer>

namespace qelt {

FeedThreadModel::FeedThreadModel(std::shared_ptr<FeedCommentsStore> store, QObject* parent)
    : FeedThread(parent), m_store(std::move(store))
{
    // The constructor's parameter has been moved from, so the pointer must come from m_store. It
    // must not be null: the connections and the methods below use it unchecked.
    FeedCommentsStore* raw = m_store.get();
    connect(raw, &FeedCommentsStore::stateChanged, this, &FeedThread::stateChanged);
    connect(raw, &FeedCommentsStore::originalPostChanged, this, &FeedThread::originalPostChanged);
    connect(raw, &FeedCommentsStore::statusChanged, this, &FeedThread::statusChanged);
}

FeedThreadModel::~FeedThreadModel()
{
    // Ended in the destructor's body, while m_store and the other members still exist; they are
    // destroyed only after it.
    m_tasks.end();
}

const QString& FeedThreadModel::postId() const
{
    return m_store->postId();
}

const FetchState<std::vector<FeedComment>>& FeedThreadModel::state() const
{
    return m_store->state();
}

const std::vector<FeedComment>& FeedThreadModel::comments() const
{
    return m_store->loadedComments();
}

const std::optional<Post>& FeedThreadModel::originalPost() const
{
    return m_store->originalPost();
}

bool FeedThreadModel::hasAccess() const
{
    return m_store->hasAccess();
}

bool FeedThreadModel::canSend() const
{
    return m_store->canSend();
}

bool FeedThreadModel::isSending() const
{
    return m_store->isSending();
}

bool FeedThreadModel::initialLoadFinished() const
{
    return m_store->initialLoadFinished();
}

const std::optional<QString>& FeedThreadModel::lastSentCommentID() const
{
    return m_store->lastSentCommentID();
}

std::optional<FeedCommentQuote> FeedThreadModel::replyQuote() const
{
    return m_store->replyQuote();
}

std::optional<FeedCommentQuote> FeedThreadModel::quote(const FeedComment& comment, const QSet<QString>& hidden) const
{
    return m_store->quote(comment, hidden);
}

QHash<QString, FeedCommentQuote> FeedThreadModel::quotes(const QSet<QString>& hidden) const
{
    return m_store->quotes(hidden);
}

bool FeedThreadModel::canDelete(const FeedComment& comment, const std::optional<User>& user) const
{
    return m_store->canDelete(comment, user, false);
}

std::optional<FeedThreadChange> FeedThreadModel::lastChange() const
{
    return m_store->lastChange();
}

void FeedThreadModel::load()
{
    // The task captures the store and not the port, so it touches no member of the port after a
    // suspension. It emits no result of its own; the port only forwards the store's signals.
    std::shared_ptr<FeedCommentsStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->load();
        co_await std::move(loading);
    });
}

void FeedThreadModel::send(QString text)
{
    // The guarded pointer lets the coroutine notice a deleted port, while the shared pointer keeps
    // the store usable for the whole send.
    QPointer<FeedThreadModel> self(this);
    std::shared_ptr<FeedCommentsStore> store = m_store;
    m_tasks.start([self, store, text](CancelToken token) -> QCoro::Task<void> {
        auto sending = store->send(text);
        const FeedCommentSendResult result = co_await std::move(sending);
        if (token.isCancelled() || !self)
            co_return;
        // A result that is neither Sent nor Failed ends silently.
        if (std::holds_alternative<FeedCommentSendResult::Sent>(result.value)) {
            Q_EMIT self->sent(text);
        } else if (const auto* failed = std::get_if<FeedCommentSendResult::Failed>(&result.value)) {
            // A reply whose comment went says so; any other failure the same plain words.
            Q_EMIT self->toast(failed->message == FeedCommentsStore::commentUnavailableText ? failed->message
                                                                                             : sendFailedText);
        }
    });
}

void FeedThreadModel::beginReply(const FeedComment& comment)
{
    m_store->beginReply(comment);
}

void FeedThreadModel::cancelReply()
{
    m_store->cancelReply();
}

void FeedThreadModel::told(std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<FeedCommentsStore>)> step)
{
    // Shared path of react, likePost and remove: the step gets the store, and what it answers goes
    // out as a toast. The signal is emitted even when the optional is empty, so receivers must
    // accept a toast without text.
    QPointer<FeedThreadModel> self(this);
    std::shared_ptr<FeedCommentsStore> store = m_store;
    m_tasks.start([self, store, step = std::move(step)](CancelToken token) -> QCoro::Task<void> {
        auto running = step(store);
        const std::optional<QString> text = co_await std::move(running);
        if (!token.isCancelled() && self)
            Q_EMIT self->toast(text);
    });
}

void FeedThreadModel::react(const FeedComment& comment, FeedReaction reaction)
{
    // The comment is copied into the closure, because the caller's reference may end before the
    // task is done with it.
    told([comment, reaction](std::shared_ptr<FeedCommentsStore> store) { return store->react(comment, reaction); });
}

void FeedThreadModel::likePost()
{
    told([](std::shared_ptr<FeedCommentsStore> store) { return store->reactOriginal(FeedReaction::love); });
}

void FeedThreadModel::remove(const FeedComment& comment)
{
    told([comment](std::shared_ptr<FeedCommentsStore> store) { return store->deleteComment(comment); });
}

void FeedThreadModel::hide(const QSet<QString>& ids)
{
    m_store->hideComments(ids);
}

} // namespace qelt
