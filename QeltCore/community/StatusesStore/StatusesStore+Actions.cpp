/*
 * Likes, reports, deletes and shares a single status. When m_stories114 is set, likes and deletes
 * go to the stories API under a session taken before the request; otherwise they go to the classic
 * API, after items with protected media are turned away. Results reach the held lists through
 * applyLike and removeLocal, and only while the store still exists. Failures come back as text for
 * the user instead of exceptions, except in shareInto, which throws and leaves the wording to
 * share.
 */
#include "StatusesStore/StatusesStore.h"

#include "Account/CurrentUserSource.h"
#include "ChatsApi/ChatsAPI.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"
#include "Stories/StoriesAPI114.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

namespace qelt {

namespace {

std::optional<QString> signedInID(const CurrentUserSource& session)
{
    const std::optional<User> user = session.user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// An absent id fails before the pattern is tried. "user_42" passes; an empty string, "a b" or 192
// letters do not.
bool isIdentifier(const std::optional<QString>& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,191}$"));
    return id && pattern.match(*id).hasMatch();
}

} // namespace

void StatusesStore::applyLike(const QString& id, bool liked, qint64 likes)
{
    updateItem(id, [liked, likes](StatusItem& item) {
        item.likedByMe = liked;
        item.likes = likes;
    });
}

// Gives nullopt on success and a text on failure. A second call for an id still in flight also
// gives nullopt, at once and without a request, so a double tap cannot flip the like back.
QCoro::Task<std::optional<QString>> StatusesStore::toggleLike(StatusItem item)
{
    if (m_likesInFlight.contains(item.id))
        co_return std::nullopt;
    m_likesInFlight.insert(item.id);
    Q_EMIT changed();
    QPointer<StatusesStore> self(this);
    std::exception_ptr failure;
    std::optional<std::pair<bool, qint64>> answer;
    try {
        if (m_stories114) {
            const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
            const APIRequestSession session = stories->requestSession();
            auto liking = stories->toggleLike(item.id, session);
            const StoriesAPI114::LikeResult result = co_await std::move(liking);
            // The user may have changed during the wait; an answer given to the former user must
            // not be written into the list the present one sees.
            if (!self || signedInID(self->m_session) != session.scope.user)
                throw CancellationError();
            answer = std::pair<bool, qint64>(result.liked, result.likes);
        } else {
            if (item.protectedMedia114)
                throw CancellationError();
            const StatusesAPI api = m_api;
            auto liking = api.toggleLike(item.id);
            const StatusesAPI::Like result = co_await std::move(liking);
            answer = std::pair<bool, qint64>(result.liked, result.likes);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (answer && !failure)
        applyLike(item.id, answer->first, answer->second);
    // Runs after success and failure alike. An id left in the set would make the test at the top
    // swallow later likes of this status.
    m_likesInFlight.remove(item.id);
    Q_EMIT changed();
    if (failure)
        co_return StatusTexts::likeFailed(failureText(failure));
    co_return std::nullopt;
}

// Files a report under the session the caller held when the report was begun, not under whichever
// is current now. Gives nullopt when it went through, otherwise the text to show; the item leaves
// the local lists only after the server accepted it.
QCoro::Task<std::optional<QString>> StatusesStore::report114(StatusItem item, ReportReason reason,
                                                             std::optional<QString> comment,
                                                             APIRequestSession expectedSession)
{
    if (!item.protectedMedia114 || !m_stories114 || signedInID(m_session) != expectedSession.scope.user)
        co_return QStringLiteral("Защищённая жалоба недоступна.");
    QPointer<StatusesStore> self(this);
    const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
    try {
        if (!signedInID(m_session) || !stories->isCurrent(expectedSession) || !isIdentifier(expectedSession.scope.user))
            throw CancellationError();
        auto reporting = stories->reportStory(item.id, reason, comment, expectedSession);
        co_await std::move(reporting);
        // Same conditions as before the request, since sign-in can change while it runs. A null
        // self is tested first because the other tests read through it.
        if (!self || !signedInID(self->m_session) || !stories->isCurrent(expectedSession)
            || signedInID(self->m_session) != expectedSession.scope.user)
            throw CancellationError();
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    self->removeLocal(item.id);
    co_return std::nullopt;
}

// With stories, the item's own mark is not enough: its author must also be the user signed in now.
// In the classic feed a missing user leaves only that mark to go by, and otherwise the rule also
// weighs whether the user is an admin.
bool StatusesStore::canDelete(const StatusItem& item) const
{
    const std::optional<User> user = m_session.user();
    if (m_stories114)
        return item.mine && user && item.author.id == user->id;
    if (!user)
        return item.mine;
    return StatusRules::canDelete(item, user->isAdmin);
}

QCoro::Task<std::optional<QString>> StatusesStore::deleteStatus(StatusItem item)
{
    QPointer<StatusesStore> self(this);
    try {
        if (m_stories114) {
            const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
            const APIRequestSession session = stories->requestSession();
            auto removing = stories->remove(item.id, session);
            co_await std::move(removing);
            // Two empty optionals compare equal, so the user comparison alone would pass when both
            // sides are signed out; isIdentifier closes that case.
            if (!self || !isIdentifier(session.scope.user) || signedInID(self->m_session) != session.scope.user)
                throw CancellationError();
        } else {
            if (item.protectedMedia114)
                throw CancellationError();
            const StatusesAPI api = m_api;
            auto removing = api.remove(item.id);
            co_await std::move(removing);
        }
    } catch (...) {
        co_return StatusTexts::deleteFailed(failureText(std::current_exception()));
    }
    if (self)
        self->removeLocal(item.id);
    co_return std::nullopt;
}

std::vector<ChatSummary> StatusesStore::shareTargets() const
{
    // m_chatList may be unset, and calling an empty std::function throws, so its absence is passed
    // on as no list.
    return StatusRules::shareTargets(m_chatList ? m_chatList() : std::nullopt);
}

QCoro::Task<QString> StatusesStore::share(StatusItem item, ChatSummary chat)
{
    // A story's media are protected: they do not leave the viewer.
    if (item.protectedMedia114)
        co_return StatusTexts::shareFailed(QStringLiteral("Новые истории пока нельзя пересылать в чат."));
    try {
        auto sending = shareInto(std::move(item), chat.id);
        co_await std::move(sending);
    } catch (...) {
        co_return StatusTexts::shareFailed(failureText(std::current_exception()));
    }
    co_return StatusTexts::shared(chat);
}

// Sends the status to a chat as a message with one attachment, and throws on any failure. When
// expected is given, the request is bound to that session.
QCoro::Task<void> StatusesStore::shareInto(StatusItem item, QString chatId, std::optional<APIRequestSession> expected)
{
    const std::optional<QString> signedIn = signedInID(m_session);
    if (item.protectedMedia114 || !m_chatsAPI || !signedIn)
        throw CancellationError();
    const StatusRules::ShareMessage message = StatusRules::shareMessage(item);
    // One client id per chat and status, kept until a send succeeds, so a retry repeats the id of
    // the failed attempt. Chat "c1" and status "s9" share the key "c1|s9"; at microsecond 5000000
    // with random number 42 the id is "share_5000000_42".
    const QString key = chatId + u'|' + item.id;
    QString clientId = m_shareIds.value(key);
    if (clientId.isEmpty()) {
        clientId = QStringLiteral("share_") + QString::number(Date::now().microsecondsSinceEpoch) + u'_'
                   + QString::number(QRandomGenerator::global()->generate());
        m_shareIds.insert(key, clientId);
    }
    QPointer<StatusesStore> self(this);
    TaskContext context;
    if (expected)
        context = TaskContext(*expected, CancelToken());
    auto sending = m_chatsAPI->messages.send(chatId, message.text, std::vector<Attachment>{message.attachment},
                                             std::nullopt, std::nullopt, clientId, std::move(context));
    co_await std::move(sending);
    // Another sign-in's store, or none: nothing of this one is touched.
    if (!self || signedInID(self->m_session) != signedIn)
        throw CancellationError();
    // Dropped only now, so that sharing the same status to the same chat again later counts as a
    // new message with a new id.
    self->m_shareIds.remove(key);
}

} // namespace qelt
