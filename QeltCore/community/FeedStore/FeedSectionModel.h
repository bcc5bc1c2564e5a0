#pragma once
// The feed section's port over one feed store: it runs what the views start (awaiting
// the store) and tells what came of it. One per store, made at its first use and living
// as its child, so that its jobs end with the store and the account it belongs to.

#include "Api/TaskOwner.h"
#include "Feed/FeedSection.h"

#include <QtCore/QPointer>

namespace qelt {

class FeedStore;

class FeedSectionModel final : public FeedSection {
    Q_OBJECT
public:
    // The store's port: made the first time, then the same one.
    static FeedSectionModel& of(FeedStore& store);
    ~FeedSectionModel() override;

    FeedStore& store() const { return m_store; }

    const std::optional<QString>& familyId() const override;
    const FetchState<std::vector<Post>>& state() const override;
    const std::vector<Post>& posts() const override;
    bool isLoadingMore() const override;
    bool reachedEnd() const override;
    const QSet<QString>& likesInFlight() const override;
    bool canDelete(const Post& post) const override;

    void start() override;
    void load() override;
    void refresh(std::function<void()> then) override;
    void loadMore() override;
    void like(const Post& post) override;
    void react(const Post& post, FeedReaction reaction) override;
    void remove(const Post& post) override;
    void removeLocal(const QSet<QString>& ids) override;
    std::shared_ptr<FeedThread> thread(const Post& post) override;
    std::shared_ptr<PostComposer> composer() override;

private:
    explicit FeedSectionModel(FeedStore& store);

    FeedStore& m_store;
    TaskOwner m_tasks;
};

} // namespace qelt
