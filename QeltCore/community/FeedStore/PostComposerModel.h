#pragma once
// The new post sheet's port over its composer store. The families' load is the sheet's
// and ends with the port; the publication runs where the port's maker says (the feed's
// port, with the account's lifetime), so that it ends only with the feed, not the sheet.

#include "Api/TaskOwner.h"
#include "Feed/PostComposer.h"

#include <functional>
#include <memory>

namespace qelt {

class PostComposerStore;

class PostComposerModel final : public PostComposer {
    Q_OBJECT
public:
    // Starts the publication's job; none runs it with the port's own jobs.
    using Runner = std::function<void(TaskOwner::Job job)>;

    explicit PostComposerModel(std::shared_ptr<PostComposerStore> store, Runner publications = {},
                               QObject* parent = nullptr);
    ~PostComposerModel() override;

    const QString& text() const override;
    const std::optional<QString>& familyId() const override;
    const std::vector<FeedFamily>& families() const override;
    bool isSaving() const override;
    bool canSubmit() const override;

    void setText(QString text) override;
    void setFamilyId(std::optional<QString> familyId) override;
    void loadFamilies() override;
    void publish() override;

private:
    std::shared_ptr<PostComposerStore> m_store;
    Runner m_publications;
    TaskOwner m_tasks;
};

} // namespace qelt
