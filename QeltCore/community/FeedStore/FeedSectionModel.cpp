/*
 * Passes the feed views' requests on to one FeedStore: reads are answered straight from the store,
 * while whatever awaits it runs as a job in m_tasks. Jobs hold the store by QPointer, and those
 * that report back check their token and the section after the wait. Results reach the views as
 * the notice and removed signals or the refresh callback; changes of the list come through the
 * store's two forwarded signals.
 */
#include "FeedStore/FeedSectionModel.h"

#include "FeedStore/FeedCommentsStore.h"
#include "FeedStore/FeedStore.h"
#include "FeedStore/FeedThreadModel.h"
#include "FeedStore/PostComposerModel.h"
#include "FeedStore/PostComposerStore.h"

namespace qelt {

// Searches direct children only, so a section of some deeper object is not taken for this store's
// own. The new one is not deleted here, as the store is its parent.
FeedSectionModel& FeedSectionModel::of(FeedStore& store)
{
    if (auto* made = store.findChild<FeedSectionModel*>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    return *new FeedSectionModel(store);
}

FeedSectionModel::FeedSectionModel(FeedStore& store) : FeedSection(&store), m_store(store)
{
    connect(&store, &FeedStore::stateChanged, this, &FeedSection::stateChanged);
    connect(&store, &FeedStore::statusChanged, this, &FeedSection::statusChanged);
}

FeedSectionModel::~FeedSectionModel()
{
    // Ended before the store it awaits goes.
    m_tasks.end();
}

const std::optional<QString>& FeedSectionModel::familyId() const
{
    return m_store.familyId();
}

const FetchState<std::vector<Post>>& FeedSectionModel::state() const
{
    return m_store.state();
}

const std::vector<Post>& FeedSectionModel::posts() const
{
    return m_store.posts();
}

bool FeedSectionModel::isLoadingMore() const
{
    return m_store.isLoadingMore();
}

bool FeedSectionModel::reachedEnd() const
{
    return m_store.reachedEnd();
}

const QSet<QString>& FeedSectionModel::likesInFlight() const
{
    return m_store.likesInFlight();
}

bool FeedSectionModel::canDelete(const Post& post) const
{
    return m_store.canDelete(post);
}

void FeedSectionModel::start()
{
    m_store.start();
}

void FeedSectionModel::load()
{
    QPointer<FeedStore> store(&m_store);
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto loading = store->load();
        co_await std::move(loading);
    });
}

// `then` runs after a failed refresh as well, following the notice, but not when the job was
// cancelled or the section has gone.
void FeedSectionModel::refresh(std::function<void()> then)
{
    QPointer<FeedSectionModel> self(this);
    QPointer<FeedStore> store(&m_store);
    m_tasks.start([self, store, then = std::move(then)](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto refreshing = store->refresh();
        const std::optional<QString> text = co_await std::move(refreshing);
        if (token.isCancelled() || !self)
            co_return;
        if (text)
            Q_EMIT self->notice(text);
        if (then)
            then();
    });
}

void FeedSectionModel::loadMore()
{
    // Tested here so that no job is started for nothing; the store tests both again.
    if (m_store.isLoadingMore() || m_store.reachedEnd())
        return;
    QPointer<FeedStore> store(&m_store);
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto loading = store->loadMore();
        co_await std::move(loading);
    });
}

void FeedSectionModel::like(const Post& post)
{
    QPointer<FeedStore> store(&m_store);
    // The post is captured by value, since the caller's reference need not last as long as the
    // job. The text from react() is dropped, so a failed like gives no notice.
    m_tasks.start([store, post](CancelToken) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto reacting = store->react(post, FeedReaction::like);
        co_await std::move(reacting);
    });
}

void FeedSectionModel::react(const Post& post, FeedReaction reaction)
{
    QPointer<FeedSectionModel> self(this);
    QPointer<FeedStore> store(&m_store);
    m_tasks.start([self, store, post, reaction](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto reacting = store->react(post, reaction);
        const std::optional<QString> text = co_await std::move(reacting);
        // Emitted whether or not there is a text, unlike in refresh(): a success sends an empty
        // optional.
        if (!token.isCancelled() && self)
            Q_EMIT self->notice(text);
    });
}

void FeedSectionModel::remove(const Post& post)
{
    QPointer<FeedSectionModel> self(this);
    QPointer<FeedStore> store(&m_store);
    m_tasks.start([self, store, post](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto deleting = store->deletePost(post);
        const std::optional<QString> failure = co_await std::move(deleting);
        if (token.isCancelled() || !self)
            co_return;
        if (failure)
            Q_EMIT self->notice(failure);
        else
            Q_EMIT self->removed(post.id);
    });
}

void FeedSectionModel::removeLocal(const QSet<QString>& ids)
{
    m_store.removeLocal(ids);
}

std::shared_ptr<FeedThread> FeedSectionModel::thread(const Post& post)
{
    return std::make_shared<FeedThreadModel>(m_store.commentsStore(post));
}

std::shared_ptr<PostComposer> FeedSectionModel::composer()
{
    QPointer<FeedSectionModel> self(this);
    // The composer's jobs run in this section's task owner, so their life is tied to the section
    // and not to the composer. Once the section has gone, a job handed over is dropped unstarted.
    return std::make_shared<PostComposerModel>(m_store.makeComposer(), [self](TaskOwner::Job job) {
        if (self)
            self->m_tasks.start(std::move(job));
    });
}

} // namespace qelt
