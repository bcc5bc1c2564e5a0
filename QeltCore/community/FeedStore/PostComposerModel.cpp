/*
 * Connects the new post sheet to its composer store: reads and edits are forwarded, and the
 * store's changed signal is repeated as the port's. Loading the families is the port's own task,
 * while a publication goes to the runner given at construction, if there is one. The publication
 * reports through published or failed as long as the port exists.
 */
#include "FeedStore/PostComposerModel.h"

#include "FeedStore/PostComposerStore.h"

#include <QtCore/QPointer>

namespace qelt {

PostComposerModel::PostComposerModel(std::shared_ptr<PostComposerStore> store, Runner publications, QObject* parent)
    : PostComposer(parent), m_store(std::move(store)), m_publications(std::move(publications))
{
    connect(m_store.get(), &PostComposerStore::changed, this, &PostComposer::changed);
}

PostComposerModel::~PostComposerModel()
{
    m_tasks.end();
}

const QString& PostComposerModel::text() const
{
    return m_store->text();
}

const std::optional<QString>& PostComposerModel::familyId() const
{
    return m_store->familyId();
}

const std::vector<FeedFamily>& PostComposerModel::families() const
{
    return m_store->families();
}

bool PostComposerModel::isSaving() const
{
    return m_store->isSaving();
}

bool PostComposerModel::canSubmit() const
{
    return m_store->canSubmit();
}

void PostComposerModel::setText(QString text)
{
    m_store->setText(std::move(text));
}

void PostComposerModel::setFamilyId(std::optional<QString> familyId)
{
    m_store->setFamilyId(std::move(familyId));
}

void PostComposerModel::loadFamilies()
{
    std::shared_ptr<PostComposerStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->loadFamilies();
        co_await std::move(loading);
    });
}

void PostComposerModel::publish()
{
    // Spares a job when the text is blank or a publication is under way. submit() checks both
    // again, so a job the runner starts later is still judged by the state at that time.
    if (!m_store->canSubmit())
        return;
    QPointer<PostComposerModel> self(this);
    // The job owns a share of the store, since submit() reports nothing useful if the store goes
    // during the request.
    std::shared_ptr<PostComposerStore> store = m_store;
    TaskOwner::Job job = [self, store](CancelToken token) -> QCoro::Task<void> {
        auto submitting = store->submit();
        const PostSubmitResult result = co_await std::move(submitting);
        // The sheet went: the post reached the feed all the same, and nobody is told.
        if (token.isCancelled() || !self)
            co_return;
        // An ignored result emits neither signal.
        if (std::holds_alternative<PostSubmitResult::Published>(result.value))
            Q_EMIT self->published();
        else if (const auto* failed = std::get_if<PostSubmitResult::Failed>(&result.value))
            Q_EMIT self->failed(failed->message);
    };
    // An empty std::function tests false; calling it would throw.
    if (m_publications)
        m_publications(std::move(job));
    else
        m_tasks.start(std::move(job));
}

} // namespace qelt
