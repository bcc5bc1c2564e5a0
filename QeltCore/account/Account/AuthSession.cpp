#include "Account/AuthSession.h"

#include "Api/APIClient.h"
#include "Api/TokenBroker.h"
#include "Secrets/KeychainError.h"
#include "Secrets/TokenStore.h"
#include "Session/AccountBlockRules.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <exception>

namespace qelt {

Q_LOGGING_CATEGORY(lcAccount, "ru.soluvan.qelt.account")

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
const QString mePath = QStringLiteral("/users/me");
const QString loginPath = QStringLiteral("/auth/login");

// The body of the deletion request, with the word the user typed to confirm it.
JSONValue deletionBody()
{
    return JSONValue::object({{QStringLiteral("confirm"), QStringLiteral("УДАЛИТЬ")}});
}

JSONValue loginBody(QString identifier, QString password)
{
    return JSONValue::object(
        {{QStringLiteral("identifier"), std::move(identifier)}, {QStringLiteral("password"), std::move(password)}});
}

// Launch tries: a locked keychain or an unreachable server gets this many chances.
constexpr int restoreAttempts = 3;

QCoro::Task<void> finished() { co_return; }

QCoro::Task<void> timerSleep(double seconds)
{
    co_await QCoro::sleepFor(std::chrono::nanoseconds(qint64(seconds * 1e9)));
}

JSONValue logoutBody(const QString& refreshToken)
{
    return JSONValue::object({{QStringLiteral("refreshToken"), refreshToken}});
}

// The server forgets the refresh token of a sign-out. Holds its own copy of the
// transport, so it may outlive the client; its outcome does not matter.
QCoro::Task<void> tellServerSignedOut(HTTPTransport transport, QString refreshToken)
{
    APIRequest request(HTTPMethod::Post, AuthSession::logoutPath, {}, APIRequest::Body::json(logoutBody(refreshToken)),
                       false);
    refreshToken.clear();
    try {
        co_await transport.send(std::move(request));
    } catch (...) {
    }
}

bool isTransportFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.as<APIError::Transport>() != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace

AuthSession::AuthSession(APIClient& api, TokenStore& tokens, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_tokens(tokens)
    , m_sleep(sleep ? std::move(sleep) : Sleep(timerSleep))
{
    // The broker has already cleared the tokens when it calls this, and only while
    // its end is still the last thing that happened to the identity.
    m_api.setGuardedSessionEndedHandler(
        [self = QPointer<AuthSession>(this)](SessionEnd reason, TokenBroker::StillCurrent stillCurrent) {
            if (self && stillCurrent())
                self->sessionEnded(reason);
            return finished();
        });
    // The account ends while the server's refusal is still on its way to it, before
    // the tokens go, as at a sign-out the user starts.
    m_api.setSessionEndingHandler([self = QPointer<AuthSession>(this)] {
        if (self && self->m_user) {
            self->m_endingTold = true;
            Q_EMIT self->endingSignIn();
        }
    });
}

AuthSession::~AuthSession()
{
    m_api.setSessionEndingHandler({});
    m_api.setGuardedSessionEndedHandler({});
}

QMetaObject::Connection AuthSession::subscribeStatus(QObject* context, std::function<void(Status)> handler)
{
    handler(m_status);
    return connect(this, &AuthSession::statusChanged, context ? context : this, std::move(handler));
}

QMetaObject::Connection AuthSession::subscribeUser(QObject* context,
                                                   std::function<void(const std::optional<User>&)> handler)
{
    handler(m_user);
    return connect(this, &AuthSession::userChanged, context ? context : this,
                   [this, handler = std::move(handler)] { handler(m_user); });
}

// MARK: - Restore at launch

// A keychain read started before bootstrap(), with the state it was started in.
struct AuthSession::EarlyRestore {
    quint64 generation;
    quint64 revision;
    QCoro::Task<TokenStore::StoredIdentity> reading;
};

void AuthSession::beginRestore()
{
    if (m_bootstrapping || m_earlyRestore || m_status != Status::unknown)
        return;
    const quint64 revision = m_tokens.identityRevision();
    m_earlyRestore.reset(new EarlyRestore{m_generation, revision, m_tokens.load()});
}

QCoro::Task<void> AuthSession::bootstrap()
{
    if (m_bootstrapping)
        co_return;
    m_bootstrapping = true;
    try {
        co_await runBootstrap();
    } catch (...) {
        // Whatever went wrong, the screens must leave the waiting state.
        if (m_status == Status::unknown)
            setStatus(Status::unauthenticated);
    }
    m_bootstrapping = false;
}

QCoro::Task<void> AuthSession::runBootstrap()
{
    const std::unique_ptr<EarlyRestore> early = std::move(m_earlyRestore);
    const quint64 generation = early ? early->generation : m_generation;
    const quint64 revision = early ? early->revision : m_tokens.identityRevision();
    // A sign-in or sign-out while we waited has decided the state already.
    const auto overtaken = [&] { return m_generation != generation || m_tokens.identityRevision() != revision; };

    std::optional<QString> access;
    std::optional<QString> refresh;
    std::optional<QString> cached;
    bool readable = false;
    for (int attempt = 0; attempt < restoreAttempts && !readable; ++attempt) {
        bool locked = false;
        try {
            auto reading = attempt == 0 && early ? std::move(early->reading) : m_tokens.load();
            const TokenStore::StoredIdentity stored = co_await std::move(reading);
            access = stored.access;
            refresh = stored.refresh;
            cached = stored.userJSON;
            readable = true;
        } catch (const KeychainError& e) {
            locked = e.isLocked();
        } catch (...) {
        }
        if (overtaken())
            co_return;
        if (!readable && (!locked || attempt + 1 == restoreAttempts))
            break;
        if (!readable)
            co_await m_sleep(1);
        if (overtaken())
            co_return;
    }
    if (!readable || (!access && !refresh)) {
        setStatus(Status::unauthenticated);
        co_return;
    }
    // Read here already; the requests below must not read the keychain on this thread.
    if (access && !access->isEmpty())
        m_api.broker().remember(*access, revision);

    std::optional<User> stored = cached ? User::fromStoredJSON(*cached) : std::nullopt;
    if (stored && stored->id == User::systemAccountId)
        stored.reset();

    if (stored) {
        // Signed in at once with the stored user (also offline); the server's copy
        // replaces it when it comes. The screens read the cache from memory, so
        // its files are loaded first.
        m_api.cache().setUser(stored->id);
        if (onRestoringUser)
            onRestoringUser(stored->id);
        co_await m_api.cache().whenLoaded();
        if (overtaken())
            co_return;
        setUserValue(*stored);
        setStatus(Status::authenticated);
        if (onInstallationEpochRestore077)
            onInstallationEpochRestore077(stored->id, [](bool) {});
        const quint64 signedIn = m_generation;
        if (beforeUserRefresh) {
            QPointer<AuthSession> self(this);
            const bool refresh = co_await beforeUserRefresh();
            if (!self || !refresh || m_generation != signedIn)
                co_return;
        }
        const std::optional<User> fresh = co_await reloadUser();
        if (fresh && m_generation == signedIn && m_user && fresh->id == m_user->id)
            setUser(*fresh);
        co_return;
    }

    std::optional<User> loaded;
    for (int attempt = 0; attempt < restoreAttempts; ++attempt) {
        std::exception_ptr failure;
        try {
            const JSONValue answer = co_await m_api.get(mePath);
            loaded = User::fromJSON(answer);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || overtaken() || !isTransportFailure(failure) || attempt + 1 == restoreAttempts)
            break;
        co_await m_sleep(double(1 << attempt));
        if (overtaken())
            co_return;
    }
    if (overtaken())
        co_return;
    if (!loaded || loaded->id == User::systemAccountId) {
        setStatus(Status::unauthenticated);
        co_return;
    }
    m_api.cache().setUser(loaded->id);
    if (onRestoringUser)
        onRestoringUser(loaded->id);
    co_await m_api.cache().whenLoaded();
    if (overtaken())
        co_return;
    installUser(*loaded);
    setStatus(Status::authenticated);
    if (onInstallationEpochRestore077)
        onInstallationEpochRestore077(loaded->id, [](bool) {});
}

QCoro::Task<std::optional<User>> AuthSession::reloadUser()
{
    try {
        const JSONValue answer = co_await m_api.get(mePath);
        co_return User::fromJSON(answer);
    } catch (...) {
        co_return std::nullopt;
    }
}

// MARK: - Password sign-in

QCoro::Task<bool> AuthSession::login(QString identifier, QString password)
{
    const quint64 attempt = ++m_loginAttempt;
    setLoading(true);
    setError(std::nullopt);

    // The password lives only in this body, which the request consumes; it is
    // never logged, stored or put into an error.
    JSONValue body = loginBody(std::move(identifier), std::move(password));

    std::exception_ptr failure;
    JSONValue answer;
    try {
        answer = co_await m_api.post(loginPath, std::move(body), false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (attempt != m_loginAttempt)
        co_return false; // overtaken by a newer attempt or a sign-out

    std::optional<User> user;
    const std::optional<QString> access = failure ? std::nullopt : answer[u"accessToken"].nonEmptyString();
    const std::optional<QString> refresh = failure ? std::nullopt : answer[u"refreshToken"].nonEmptyString();
    if (!failure) {
        try {
            if (answer.find(u"user"))
                user = User::fromJSON(answer[u"user"]);
        } catch (...) {
        }
    }

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
        } catch (const APIError& e) {
            const APIError::Http* http = e.as<APIError::Http>();
            if (http && AccountBlockRules::classify(http->status, http->body) == SessionEnd::banned)
                setEndNotice(SessionEnd::banned);
            else
                setError(e.userMessage());
        } catch (...) {
            setError(networkText);
        }
        setLoading(false);
        co_return false;
    }
    if (!access || !refresh || !user || user->id == User::systemAccountId) {
        qCWarning(lcAccount) << "sign-in answer without tokens or user";
        setError(networkText);
        setLoading(false);
        co_return false;
    }

    bool saved = false;
    try {
        co_await m_tokens.saveAsync(*access, *refresh);
        saved = true;
    } catch (...) {
    }
    if (attempt != m_loginAttempt)
        co_return false; // a sign-out while the tokens were stored
    if (!saved) {
        qCWarning(lcAccount) << "could not store the tokens of a sign-in";
        setError(tokensNotSavedText);
        setLoading(false);
        co_return false;
    }
    if (m_user && m_user->id != user->id)
        tellEnding();
    co_await m_api.didSaveTokens(*access);
    ++m_generation;
    m_api.cache().setUser(user->id);
    co_await m_api.cache().whenLoaded();
    if (attempt != m_loginAttempt)
        co_return false; // a sign-out while the cache was loaded
    installUser(*user);
    m_endingTold = false;
    setEndNotice(std::nullopt);
    setStatus(Status::authenticated);
    setLoading(false);
    co_return true;
}

void AuthSession::requestLogin(QString identifier, QString password)
{
    auto run = [](QPointer<AuthSession> self, QString identifier, QString password) -> QCoro::Task<void> {
        auto signingIn = self->login(std::move(identifier), std::move(password));
        const bool signedIn = co_await std::move(signingIn);
        if (self)
            Q_EMIT self->loginAnswered(signedIn);
    };
    run(QPointer<AuthSession>(this), std::move(identifier), std::move(password));
}

// MARK: - Sign-out

QCoro::Task<std::optional<AuthSession::Leaving>> AuthSession::beginLogout()
{
    if (m_loggingOut)
        co_return std::nullopt;
    m_loggingOut = true;
    // Answers of the old session, a running sign-in among them, are dropped from here.
    ++m_generation;
    ++m_loginAttempt;
    Leaving leaving;
    leaving.generation = m_generation;
    leaving.revision = m_tokens.identityRevision();
    try {
        const TokenStore::StoredIdentity stored = co_await m_tokens.load();
        leaving.refresh = stored.refresh;
        leaving.tokensStored = stored.refresh || stored.access;
    } catch (...) {
        leaving.tokensStored = true; // unreadable is not gone
    }
    co_return leaving;
}

QCoro::Task<std::optional<quint64>> AuthSession::forgetTokens(const Leaving& leaving)
{
    if (m_generation != leaving.generation || m_tokens.identityRevision() != leaving.revision)
        co_return std::nullopt;
    const std::optional<QString> refresh = leaving.refresh;
    co_await m_tokens.clearAsync();
    co_await m_api.didClearTokens();
    const quint64 left = m_tokens.identityRevision();
    // Nothing of this account stays readable for the next one: its remembered answers go
    // with it, whether or not the caller wipes anything.
    m_api.cache().clear();
    if (refresh)
        tellServerSignedOut(m_api.transport(), *refresh);
    co_return left;
}

AuthSession::StillWanted AuthSession::signedOutSince(quint64 left) const
{
    return [self = QPointer<const AuthSession>(this), tokens = &m_tokens, left] {
        return self && tokens->identityRevision() == left;
    };
}

AuthSession::StillWanted AuthSession::signedOutSinceNow() const { return signedOutSince(m_tokens.identityRevision()); }

void AuthSession::finishLogout(std::optional<quint64> left)
{
    if (left && m_tokens.identityRevision() == *left)
        signOutLocally();
    m_loggingOut = false;
}

QCoro::Task<void> AuthSession::logout()
{
    auto beginning = beginLogout();
    const std::optional<Leaving> leaving = co_await std::move(beginning);
    if (!leaving)
        co_return;
    auto forgetting = forgetTokens(*leaving);
    const std::optional<quint64> left = co_await std::move(forgetting);
    finishLogout(left);
}

void AuthSession::tellEnding()
{
    if (m_user)
        Q_EMIT endingSignIn();
}

void AuthSession::signOutLocally()
{
    m_endingTold = false;
    ++m_generation;
    setUserValue(std::nullopt);
    setStatus(Status::unauthenticated);
    setLoading(false);
    setError(std::nullopt);
}

void AuthSession::sessionEnded(SessionEnd reason)
{
    qCInfo(lcAccount) << "session ended by the server" << int(reason);
    // Told already when the end started, unless the tokens had gone another way.
    if (!std::exchange(m_endingTold, false))
        tellEnding();
    m_api.cache().setUser(std::nullopt);
    setEndNotice(reason);
    signOutLocally();
}

// MARK: - Account deletion

QCoro::Task<AuthSession::DeleteAccountOutcome> AuthSession::deleteAccount()
{
    const quint64 generation = m_generation;
    const quint64 revision = m_api.requestSession().authenticationRevision;
    const std::optional<QString> userId = m_user ? std::optional<QString>(m_user->id) : std::nullopt;
    const auto sameSession = [&] {
        return m_generation == generation && userId && m_user && m_user->id == *userId;
    };

    std::exception_ptr failure;
    try {
        co_await m_api.del(mePath, deletionBody());
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        if (!sameSession())
            co_return DeleteAccountOutcome::failed(networkText);
        co_await endDeletedSession();
        co_return DeleteAccountOutcome::deleted();
    }

    std::optional<qint64> status;
    bool saysDeleted = false;
    QString text = networkText;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        if (const APIError::Http* http = e.as<APIError::Http>()) {
            status = http->status;
            saysDeleted = AccountBlockRules::classify(http->status, http->body) == SessionEnd::deleted;
        }
        text = e.userMessage();
    } catch (...) {
    }
    // Another request of this sign-in may have been told first that the account is gone:
    // its end of the sign-in drops this answer as a late one, yet the deletion is what happened.
    if (m_api.broker().retiredAs(revision) == SessionEnd::deleted)
        saysDeleted = true;

    if (saysDeleted || m_endNotice == SessionEnd::deleted) {
        if (sameSession() && m_status == Status::authenticated) {
            co_await endDeletedSession();
        } else if (m_status == Status::unauthenticated && m_endNotice == SessionEnd::deleted) {
            // The client ended the session on that answer already; what the user
            // asked to delete still goes from this computer.
            m_api.cache().clear();
        }
        co_return DeleteAccountOutcome::deleted();
    }
    if (status == 404 || status == 405)
        co_return DeleteAccountOutcome::notSupported();
    if (!sameSession())
        co_return DeleteAccountOutcome::failed(networkText);
    co_return DeleteAccountOutcome::failed(text);
}

QCoro::Task<void> AuthSession::endDeletedSession()
{
    // Told once, also when the broker's end of the sign-in told it already.
    if (!std::exchange(m_endingTold, false))
        tellEnding();
    co_await m_tokens.clearAsync();
    co_await m_api.didClearTokens();
    ++m_generation;
    const quint64 left = m_tokens.identityRevision();
    // The account is gone: its remembered answers go with it (its correspondence and
    // files on this computer are the caller's to wipe).
    m_api.cache().clear();
    if (m_tokens.identityRevision() != left)
        co_return;
    setEndNotice(SessionEnd::deleted);
    signOutLocally();
}

// MARK: - The user

void AuthSession::setUser(const User& user)
{
    if (user.id == User::systemAccountId)
        return;
    // A late answer must not bring a signed-out account back.
    if (m_status != Status::authenticated)
        return;
    if (!m_user || m_user->id != user.id) {
        tellEnding();
        m_api.cache().setUser(user.id);
    }
    installUser(user);
}

void AuthSession::installUser(const User& user)
{
    // Queued behind the keychain work already asked for; the GUI thread does not wait.
    m_tokens.saveUserJSONLater(user.storedJSON());
    setUserValue(user);
}

void AuthSession::dismissEndNotice() { setEndNotice(std::nullopt); }

// MARK: - Publishing

void AuthSession::setStatus(Status status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

void AuthSession::setUserValue(std::optional<User> user)
{
    m_user = std::move(user);
    Q_EMIT userChanged();
}

void AuthSession::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void AuthSession::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void AuthSession::setEndNotice(std::optional<SessionEnd> notice)
{
    if (m_endNotice == notice)
        return;
    m_endNotice = notice;
    Q_EMIT endNoticeChanged();
}

} // namespace qelt
