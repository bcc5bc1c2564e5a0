/*
 * Holds the draft of a new post and lets it be published once. Edits emit changed, canSubmit() is
 * derived from the text and the saving flag, and submit() sends the trimmed text with the chosen
 * family. m_isSaving is the lock: raised before the request, dropped after a failure so that the
 * user can retry, and kept after a success.
 */
#include "FeedStore/PostComposerStore.h"

#include "Api/APIError.h"
#include "Feed/FeedTexts.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>

namespace qelt {

PostComposerStore::PostComposerStore(FeedAPI api, std::function<void(const Post&)> onPublished, QObject* parent)
    : QObject(parent), m_api(api), m_onPublished(std::move(onPublished))
{
}

void PostComposerStore::setText(QString text)
{
    m_text = std::move(text);
    Q_EMIT changed();
}

void PostComposerStore::setFamilyId(std::optional<QString> familyId)
{
    m_familyId = std::move(familyId);
    Q_EMIT changed();
}

QCoro::Task<void> PostComposerStore::loadFamilies()
{
    // The store may be deleted during the request, so members are touched only after this pointer
    // is checked.
    QPointer<PostComposerStore> self(this);
    FeedAPI api = m_api;
    try {
        std::vector<FeedFamily> families = co_await api.myFamilies();
        if (!self)
            co_return;
        m_families = std::move(families);
        Q_EMIT changed();
    } catch (...) {
    }
}

bool PostComposerStore::canSubmit() const
{
    return !m_isSaving && !trimmed(m_text).isEmpty();
}

QCoro::Task<PostSubmitResult> PostComposerStore::submit()
{
    using R = PostSubmitResult;
    const QString body = trimmed(m_text);
    if (body.isEmpty() || m_isSaving)
        co_return R::ignored();
    QPointer<PostComposerStore> self(this);
    // Raised before the first suspension, so a second submit() during the request is ignored.
    m_isSaving = true;
    Q_EMIT changed();
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::optional<Post> post;
    try {
        post = co_await api.createPost(body, m_familyId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return R::ignored();
    if (post) {
        if (m_onPublished)
            m_onPublished(*post);
        co_return R::published();
    }
    m_isSaving = false;
    Q_EMIT changed();
    // Stands for a failure that is not an APIError; an APIError's own message replaces it.
    QString message = QStringLiteral("Ошибка сети. Проверьте подключение.");
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        message = error.userMessage();
    } catch (...) {
    }
    co_return R::failed(FeedTexts::error(message));
}

} // namespace qelt
