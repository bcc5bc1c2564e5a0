#pragma once
// The comments column's port over one thread's store: it runs what the column starts
// (awaiting the store) and tells what came of it. Its work holds the store to the end,
// so a deletion or a send the user confirmed lands after the column and this port went.

#include "Api/TaskOwner.h"
#include "Feed/FeedThread.h"

#include <memory>

namespace qelt {

class FeedCommentsStore;

class FeedThreadModel final : public FeedThread {
    Q_OBJECT
public:
    explicit FeedThreadModel(std::shared_ptr<FeedCommentsStore> store, QObject* parent = nullptr);
    ~FeedThreadModel() override;

    FeedCommentsStore& store() const { return *m_store; }

    const QString& postId() const override;
    const FetchState<std::vector<FeedComment>>& state() const override;
    const std::vector<FeedComment>& comments() const override;
    const std::optional<Post>& originalPost() const override;
    bool hasAccess() const override;
    bool canSend() const override;
    bool isSending() const override;
    bool initialLoadFinished() const override;
    const std::optional<QString>& lastSentCommentID() const override;
    std::optional<FeedCommentQuote> replyQuote() const override;
    std::optional<FeedCommentQuote> quote(const FeedComment& comment, const QSet<QString>& hidden) const override;
    QHash<QString, FeedCommentQuote> quotes(const QSet<QString>& hidden) const override;
    bool canDelete(const FeedComment& comment, const std::optional<User>& user) const override;
    std::optional<FeedThreadChange> lastChange() const override;

    void load() override;
    void send(QString text) override;
    void beginReply(const FeedComment& comment) override;
    void cancelReply() override;
    void react(const FeedComment& comment, FeedReaction reaction) override;
    void likePost() override;
    void remove(const FeedComment& comment) override;
    void hide(const QSet<QString>& ids) override;

private:
    // Runs the store's answer and tells it as a toast while the port is there.
    void told(std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<FeedCommentsStore>)> step);

    std::shared_ptr<FeedCommentsStore> m_store;
    TaskOwner m_tasks;
};

} // namespace qelt
