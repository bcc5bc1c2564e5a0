/*
 * Runs one comment thread against either of two services and keeps its list, flags and count in
 * step. Reading goes through fetch, which load and refresh share; send and remove choose the
 * service by the same tests. The coroutines wait for the service first, then check that the store
 * still exists, then write the list and send changed(), and some also report the count. On the
 * stories service the sign-in is checked before the request and again after it.
 */
#include "StatusesStore/StatusCommentsStore.h"

#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"
#include "Stories/StoriesAPI114.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

namespace {

StatusComment fromStory(const StoriesAPI114::Comment& comment)
{
    const User& user = comment.author;
    return {comment.id, comment.text,
            StatusAuthor{user.id, user.firstName, user.middleName.value_or(QString()), user.lastName, user.avatarUrl},
            comment.createdAt};
}

} // namespace

// The captured session is kept only together with a stories client. The count starts from the
// status itself and stays with it until a classic list has loaded.
StatusCommentsStore::StatusCommentsStore(const StatusItem& status, StatusesAPI api, StoriesAPI114* stories114,
                                         std::optional<APIRequestSession> captured114, CurrentUserSource& session,
                                         CountChanged onCountChanged, QObject* parent)
    : QObject(parent), m_statusId(status.id), m_api(api),
      m_stories114(stories114 ? std::optional<StoriesAPI114>(*stories114) : std::nullopt),
      m_captured114(stories114 ? std::move(captured114) : std::nullopt), m_protected114(status.protectedMedia114),
      m_session(session), m_onCountChanged(std::move(onCountChanged)), m_knownCount(status.comments)
{
    // Only a classic, unprotected thread starts from remembered comments. No changed() is sent, as
    // nothing can be connected to the object yet.
    if (!m_stories114 && !m_protected114) {
        if (std::optional<std::vector<StatusComment>> saved = m_api.savedComments(m_statusId)) {
            m_items = std::move(*saved);
            m_isLoading = false;
            m_showingSaved = true;
        }
    }
}

std::optional<QString> StatusCommentsStore::currentUserID114() const
{
    const std::optional<User> user = m_session.user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// Needs the client, the captured session, a client that reports that session as current, and the
// same user id. The last test catches a thread opened by one user and continued by another.
void StatusCommentsStore::checkStorySession() const
{
    if (!m_stories114 || !m_captured114 || !m_stories114->isCurrent(*m_captured114))
        throw CancellationError();
    if (currentUserID114() != m_captured114->scope.user)
        throw CancellationError();
}

QCoro::Task<std::vector<StatusComment>> StatusCommentsStore::fetch()
{
    if (usesStories()) {
        checkStorySession();
        // These copies live in the coroutine's frame, so the request keeps its client and session
        // even if the store is deleted during the wait.
        const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
        const APIRequestSession captured = *m_captured114;
        QPointer<StatusCommentsStore> self(this);
        auto reading = stories->comments(m_statusId, captured);
        const std::vector<StoriesAPI114::Comment> read = co_await std::move(reading);
        if (!self)
            throw CancellationError();
        // The sign-in may have changed during the wait; this keeps one account's answer out of
        // another's thread.
        checkStorySession();
        std::vector<StatusComment> comments;
        comments.reserve(read.size());
        for (const StoriesAPI114::Comment& comment : read)
            comments.push_back(fromStory(comment));
        co_return comments;
    }
    // A protected status without the stories service gets nothing, rather than a request on the
    // classic one.
    if (m_protected114)
        throw CancellationError();
    // Nothing after this wait touches the store, so the local copy is enough; load and refresh
    // check that the store still exists.
    const StatusesAPI api = m_api;
    auto reading = api.comments(m_statusId);
    co_return co_await std::move(reading);
}

// A loaded classic list is counted by its size: 3 comments and one sent give 4. Otherwise the
// status's own number is used, and send and remove move it by one: 12 becomes 13, then 12 again.
qint64 StatusCommentsStore::reportedCount() const
{
    return m_loadedOK ? qint64(m_items.size()) : m_knownCount;
}

void StatusCommentsStore::reportCount()
{
    if (m_onCountChanged)
        m_onCountChanged(m_statusId, reportedCount());
}

// A success replaces the whole list. A failure keeps remembered comments on screen and returns no
// text; a story's thread is emptied instead. Unlike refresh, load does not report the count.
QCoro::Task<std::optional<QString>> StatusCommentsStore::load()
{
    QPointer<StatusCommentsStore> self(this);
    const bool stories = m_stories114.has_value();
    try {
        auto fetching = fetch();
        std::vector<StatusComment> comments = co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        m_items = std::move(comments);
        // A story's list is not used as the count, so reportedCount stays with m_knownCount.
        m_loadedOK = !stories;
        m_isLoading = false;
        m_showingSaved = false;
        Q_EMIT changed();
        co_return std::nullopt;
    } catch (const std::exception& error) {
        if (!self)
            co_return std::nullopt;
        m_isLoading = false;
        if (stories) {
            m_items.clear();
            m_loadedOK = false;
            m_showingSaved = false;
        }
        Q_EMIT changed();
        // For a story the flag was cleared just above, so its failure goes on to the error text.
        if (m_showingSaved)
            co_return std::nullopt;
        co_return StatusTexts::commentError(error, StatusTexts::commentsLoadFailed);
    }
}

// Reloads without returning an error. A classic failure leaves the list as it was; a story's
// failure empties it.
QCoro::Task<void> StatusCommentsStore::refresh()
{
    QPointer<StatusCommentsStore> self(this);
    const bool stories = m_stories114.has_value();
    try {
        auto fetching = fetch();
        std::vector<StatusComment> comments = co_await std::move(fetching);
        if (!self)
            co_return;
        m_items = std::move(comments);
        m_loadedOK = !stories;
        m_isLoading = false;
        Q_EMIT changed();
        reportCount();
    } catch (const std::exception&) {
        if (!self || !stories)
            co_return;
        m_items.clear();
        m_loadedOK = false;
        Q_EMIT changed();
    }
}

// Takes the text by value because the coroutine may outlive the caller's string. Blank text, or a
// second send during the first, gives ignored and makes no request.
QCoro::Task<StatusCommentSendResult> StatusCommentsStore::send(QString text)
{
    const QString body = trimmed(text);
    if (body.isEmpty() || m_isSending)
        co_return StatusCommentSendResult::ignored();
    m_isSending = true;
    Q_EMIT changed();
    QPointer<StatusCommentsStore> self(this);
    std::optional<StatusComment> added;
    std::optional<QString> failure;
    try {
        if (usesStories()) {
            checkStorySession();
            const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
            const APIRequestSession captured = *m_captured114;
            auto adding = stories->addComment(m_statusId, body, captured);
            const StoriesAPI114::Comment comment = co_await std::move(adding);
            if (!self)
                co_return StatusCommentSendResult::sent();
            checkStorySession();
            added = fromStory(comment);
        } else if (!m_protected114) {
            const StatusesAPI api = m_api;
            auto adding = api.addComment(m_statusId, body);
            added = co_await std::move(adding);
        } else {
            throw CancellationError();
        }
    } catch (const std::exception& error) {
        failure = StatusTexts::commentError(error, StatusTexts::commentSendFailed);
    }
    // The store went while the comment was on its way: nobody shows the thread any more.
    if (!self)
        co_return failure ? StatusCommentSendResult::failed(*failure) : StatusCommentSendResult::sent();
    // Cleared before either outcome is announced, so a slot that reads isSending() on changed()
    // sees the send finished.
    m_isSending = false;
    if (failure) {
        Q_EMIT changed();
        co_return StatusCommentSendResult::failed(*failure);
    }
    // A refresh during the send may already have brought this comment in; the id test prevents a
    // second copy.
    if (std::none_of(m_items.begin(), m_items.end(), [&](const StatusComment& c) { return c.id == added->id; }))
        m_items.push_back(*added);
    if (!m_loadedOK)
        ++m_knownCount;
    Q_EMIT changed();
    reportCount();
    co_return StatusCommentSendResult::sent();
}

// The comment leaves the list after the service has agreed, so a failure changes nothing on
// screen.
QCoro::Task<std::optional<QString>> StatusCommentsStore::remove(StatusComment comment)
{
    QPointer<StatusCommentsStore> self(this);
    try {
        if (usesStories()) {
            checkStorySession();
            const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
            const APIRequestSession captured = *m_captured114;
            auto deleting = stories->deleteComment(comment.id, captured);
            co_await std::move(deleting);
            if (!self)
                co_return std::nullopt;
            checkStorySession();
        } else if (!m_protected114) {
            const StatusesAPI api = m_api;
            auto deleting = api.removeComment(comment.id);
            co_await std::move(deleting);
        } else {
            throw CancellationError();
        }
    } catch (const std::exception& error) {
        co_return StatusTexts::commentError(error, StatusTexts::commentDeleteFailed);
    }
    if (!self)
        co_return std::nullopt;
    std::erase_if(m_items, [&](const StatusComment& c) { return c.id == comment.id; });
    // Stops at zero: a known count of 0 stays 0 instead of becoming -1.
    if (!m_loadedOK)
        m_knownCount = std::max<qint64>(m_knownCount - 1, 0);
    Q_EMIT changed();
    reportCount();
    co_return std::nullopt;
}

// Signed out, the answer is no. With a stories client just the comment's author may delete; on the
// classic service StatusRules decides.
bool StatusCommentsStore::canDelete(const StatusComment& comment) const
{
    const std::optional<User> user = m_session.user();
    if (!user)
        return false;
    if (m_stories114)
        return comment.author.id == user->id;
    return StatusRules::canDeleteComment(comment, user);
}

// Refuses before any request unless the status is protected and both the stories client and the
// captured session are present. After a success the reported comment is dropped from this list, so
// it disappears from the open thread.
QCoro::Task<std::optional<QString>> StatusCommentsStore::report114(StatusComment comment, ReportReason reason,
                                                                   std::optional<QString> detail)
{
    if (!m_protected114 || !usesStories())
        co_return QStringLiteral("Защищённая жалоба недоступна.");
    QPointer<StatusCommentsStore> self(this);
    try {
        checkStorySession();
        const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
        const APIRequestSession captured = *m_captured114;
        auto reporting = stories->reportComment(comment.id, reason, detail, captured);
        co_await std::move(reporting);
        if (!self)
            co_return std::nullopt;
        checkStorySession();
    } catch (const APIError& error) {
        co_return error.userMessage();
    } catch (const std::exception&) {
        co_return QStringLiteral("Ошибка сети. Проверьте подключение.");
    }
    std::erase_if(m_items, [&](const StatusComment& c) { return c.id == comment.id; });
    Q_EMIT changed();
    co_return std::nullopt;
}

} // namespace qelt
