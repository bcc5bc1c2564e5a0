/*
 * Holds the state of one person's card and opens a direct chat or call with that person. Each
 * request function starts a coroutine and returns without waiting for its answer; load() reports
 * through the state and signals, while chat and call answers go to the caller's function. Both
 * openings meet in openDirect, which differs between them only by title. Failures become texts for
 * the user instead of exceptions.
 */
#include "Account/UserCardStore.h"

#include "Account/AccountErrorText.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

const QString noAccess = QStringLiteral("Нет доступа к этому чату.");

QString failureText(const std::exception_ptr& error)
{
    return QStringLiteral("Ошибка: ") + AccountErrorText::of(error);
}

} // namespace

UserCardStore::UserCardStore(QString userId, ProfileAPI api, DirectChatOpener* chats, CurrentUserSource& session,
                             QObject* parent)
    : UserCardPort(parent), m_userId(std::move(userId)), m_api(api), m_chats(chats), m_session(session)
{
    // A remembered card wins over the built-in one, for the system account too.
    if (std::optional<PublicProfile> saved = m_api.savedPublicProfile(m_userId))
        m_state = FetchState<PublicProfile>::loaded(std::move(*saved));
    else if (m_userId == User::systemAccountId)
        m_state = FetchState<PublicProfile>::loaded(PublicProfile::systemProfile());
    else
        m_state = FetchState<PublicProfile>::idle();
}

bool UserCardStore::isMe() const
{
    // Asked of the session on each call, so the answer follows a change of sign-in; it is false
    // when nobody is signed in.
    const std::optional<User> me = m_session.user();
    return me && me->id == m_userId;
}

namespace {

QCoro::Task<void> tellLoaded(QPointer<UserCardStore> store, QCoro::Task<void> loading)
{
    // The store may be destroyed during this wait, so it is held by a QPointer and checked before
    // the signal. By then load() has set its state, which puts loadEnded after any stateChanged.
    co_await std::move(loading);
    if (store)
        Q_EMIT store->loadEnded();
}

// Kept apart from the store: the answer is handed on also after the store has gone.
QCoro::Task<void> answerOpened(QCoro::Task<DirectChatOutcome> opening, UserCardPort::Opened answered)
{
    const DirectChatOutcome outcome = co_await std::move(opening);
    // Calling an empty std::function would throw, so a caller may pass none.
    if (answered)
        answered(outcome);
}

} // namespace

void UserCardStore::requestLoad()
{
    // QCoro tasks start at once: load() runs to its first suspension before this returns, and
    // dropping the outer task does not stop it.
    tellLoaded(this, load());
}

void UserCardStore::requestChat(Opened answered)
{
    answerOpened(openChat(), std::move(answered));
}

void UserCardStore::requestCall(Opened answered)
{
    answerOpened(openCall(), std::move(answered));
}

QCoro::Task<void> UserCardStore::load()
{
    QPointer<UserCardStore> self(this);
    // A card already shown stays in place during a reload; only an empty state turns to loading.
    if (!m_state.value())
        setState(FetchState<PublicProfile>::loading());
    std::exception_ptr failure;
    std::optional<PublicProfile> profile;
    try {
        profile = co_await m_api.publicProfile(m_userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Members must not be touched after the wait until the store is known to be alive.
    if (!self)
        co_return;
    if (profile)
        setState(FetchState<PublicProfile>::loaded(std::move(*profile)));
    else if (!m_state.value())
        setState(FetchState<PublicProfile>::failed(failureText(failure)));
}

QCoro::Task<DirectChatOutcome> UserCardStore::openChat(TaskContext ctx)
{
    // The title is made before the await: a conditional inside the awaited call's
    // arguments is miscompiled by GCC 12 in coroutines.
    const std::optional<PublicProfile> profile = m_state.value();
    // Without a loaded card the title is empty and the opening still goes ahead.
    QString title = profile ? profile->name() : QString();
    co_return co_await openDirect(std::move(title), std::move(ctx));
}

QCoro::Task<DirectChatOutcome> UserCardStore::openCall(TaskContext ctx)
{
    const std::optional<PublicProfile> profile = m_state.value();
    QString title = profile ? profile->callTitle() : QString();
    co_return co_await openDirect(std::move(title), std::move(ctx));
}

QCoro::Task<DirectChatOutcome> UserCardStore::openDirect(QString title, TaskContext ctx)
{
    const std::optional<PublicProfile> profile = m_state.value();
    // Refused before any request is made. A read-only person is recognised only once the card is
    // loaded; the system account is known by its id.
    if (m_userId == User::systemAccountId || (profile && profile->readOnly))
        co_return UserFacingError(noAccess);
    DirectChatOpener* chats = m_chats;
    if (!chats)
        co_return UserFacingError(failureText(std::make_exception_ptr(CancellationError())));

    // The session is taken once, checked, and then bound to the context passed on, so the check
    // and the request concern the same one.
    const APIRequestSession session = chats->client().sessionOf(ctx);
    if (!chats->client().holds(session, ctx))
        co_return UserFacingError(failureText(std::make_exception_ptr(CancellationError())));
    try {
        // The co_await has to stand inside the try: that is how an exception thrown during the
        // wait reaches the catch and becomes an outcome.
        co_return co_await chats->openDirect(m_userId, std::move(title), ctx.binding(session));
    } catch (...) {
        co_return UserFacingError(failureText(std::current_exception()));
    }
}

void UserCardStore::setState(FetchState<PublicProfile> state)
{
    // Stored before the signal, so a slot that reads state() sees the new value.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

} // namespace qelt
