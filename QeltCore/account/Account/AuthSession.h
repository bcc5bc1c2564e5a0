#pragma once
// The signed-in state of the process, from launch to sign-out: restores the session
// from the token store, signs in with a password, signs out, deletes the account,
// and ends the session when the server says it expired, was banned or deleted.
// One instance for the process, on the main thread; the shell and the screens
// follow its published properties.
//
// Every sign-in and sign-out moves the session's generation, so work that began
// under one sign-in can tell, after each await, that it no longer belongs here.

#include "Account/CurrentUserSource.h"
#include "Account/User.h"
#include "Session/SessionEnd.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qelt {

class APIClient;
class TokenStore;

class AuthSession final : public QObject, public CurrentUserSource {
    Q_OBJECT

public:
    enum class Status { unknown, authenticated, unauthenticated };
    Q_ENUM(Status)

    struct DeleteAccountOutcome {
        struct Deleted {
            friend bool operator==(const Deleted&, const Deleted&) = default;
        };
        struct NotSupported {
            friend bool operator==(const NotSupported&, const NotSupported&) = default;
        };
        struct Failed {
            QString text;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        std::variant<Deleted, NotSupported, Failed> value;

        static DeleteAccountOutcome deleted() { return {Deleted{}}; }
        static DeleteAccountOutcome notSupported() { return {NotSupported{}}; }
        static DeleteAccountOutcome failed(QString text) { return {Failed{std::move(text)}}; }
        template<typename Case> const Case* as() const { return std::get_if<Case>(&value); }
        friend bool operator==(const DeleteAccountOutcome&, const DeleteAccountOutcome&) = default;
    };

    // Waits the given number of seconds without blocking the main thread.
    using Sleep = std::function<QCoro::Task<void>(double seconds)>;
    // Answers true only while the wipe is still wanted (nobody signed in meanwhile).
    using StillWanted = std::function<bool()>;

    // The client and the store must outlive the session. The session takes over the
    // client's session-ended handler. Without a sleep function it uses a timer.
    AuthSession(APIClient& api, TokenStore& tokens, Sleep sleep = {}, QObject* parent = nullptr);
    ~AuthSession() override;

    // MARK: Published state

    Status status() const { return m_status; }
    std::optional<User> user() const override { return m_user; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // Why the last session ended; none once read or after a successful sign-in.
    std::optional<SessionEnd> endNotice() const { return m_endNotice; }
    // Moves on every sign-in and sign-out.
    quint64 generation() const { return m_generation; }

    // The current value at once, then every assignment (an equal value included),
    // on the main thread, until the connection is dropped or the context (the
    // session itself when none is given) goes away.
    QMetaObject::Connection subscribeStatus(QObject* context, std::function<void(Status)> handler);
    QMetaObject::Connection subscribeUser(QObject* context, std::function<void(const std::optional<User>&)> handler);

    // MARK: Operations

    // Restores the session from the token store: authenticated with the stored or
    // reloaded user when the stored tokens lead to one, else unauthenticated. Like a
    // sign-in, it publishes the user once the disk cache has loaded the user's files.
    // A call while one runs returns at once.
    QCoro::Task<void> bootstrap();
    // Starts the keychain read of bootstrap() now, so that it runs while the launch
    // does other work; the next bootstrap() takes its answer over. Does nothing once
    // the session is known or restoring.
    void beginRestore();
    // POST "/auth/login" without a bearer, {"identifier", "password"} unchanged, 20 s.
    // True when signed in. Never throws; a failure leaves its user text in `error`
    // (none when cancelled or when the account is banned: then `endNotice` is banned).
    QCoro::Task<bool> login(QString identifier, QString password);
    // The same sign-in for a screen: returns at once, and `loginAnswered` tells its end.
    void requestLogin(QString identifier, QString password);
    // A sign-out's steps, for whoever runs one (the application runs its own steps in
    // between: the device's unregistration while the tokens are still stored, the wipe
    // once they are gone). The session calls nothing of its caller.
    struct Leaving {
        quint64 generation = 0;
        quint64 revision = 0;
        std::optional<QString> refresh;
        // Tokens were stored when it started (unreadable counts as stored).
        bool tokensStored = false;
    };
    // Starts a sign-out: answers of the old session, a running sign-in among them, are
    // dropped from here. None while another sign-out runs.
    QCoro::Task<std::optional<Leaving>> beginLogout();
    // Clears the tokens, the cached user and this account's remembered answers while the
    // sign-out is still the last thing that happened to the session; the server is told
    // in the background with the kept refresh token. The identity's revision it left,
    // none when a sign-in came meanwhile (then nothing is cleared).
    QCoro::Task<std::optional<quint64>> forgetTokens(const Leaving& leaving);
    // True while nobody has signed in since the tokens went (the wipe's guard).
    StillWanted signedOutSince(quint64 left) const;
    // The same for the identity as it is now.
    StillWanted signedOutSinceNow() const;
    // Signs out locally (user none, status unauthenticated) unless a sign-in came since
    // the tokens went, and ends the sign-out begun.
    void finishLogout(std::optional<quint64> left);
    // The three steps with nothing in between. A call while one runs returns at once.
    // Never fails.
    QCoro::Task<void> logout();
    // DELETE "/users/me" {"confirm": "УДАЛИТЬ"}. Never throws. A deletion signs out with
    // the notice `deleted`; wiping this computer's copy is the caller's, guarded by
    // signedOutSinceNow().
    QCoro::Task<DeleteAccountOutcome> deleteAccount();
    // Installs the user while signed in: ignores the system account; tells endingSignIn
    // first when the user's id differs; keeps the coded user in the
    // token store and publishes it. Never fails.
    void setUser(const User& user) override;
    void dismissEndNotice();

    // MARK: Hooks (all optional, all on the main thread)

    // A restore at launch has found the user it signs in and now waits for the disk cache
    // (the status still unknown): what the sign-in reads for that user may begin.
    std::function<void(const QString& userId)> onRestoringUser;
    // When the login epoch of a user restored at launch is wanted.
    std::function<void(const QString& userId, std::function<void(bool)> completion)> onInstallationEpochRestore077;
    // Awaited after a restore at launch has signed in with the stored user, before the
    // server's copy is asked for; false leaves the stored user as it is.
    std::function<QCoro::Task<bool>()> beforeUserRefresh;

    // Shown when a sign-in's tokens cannot be kept in the keychain (locked, its prompt
    // dismissed, no answer): the user is not signed in.
    static inline const QString tokensNotSavedText = QStringLiteral(
        "Не удалось сохранить вход в связке ключей системы. Проверьте, что она открыта, и попробуйте ещё раз.");

    // The server's clean-up request of a sign-out.
    static inline const QString logoutPath = QStringLiteral("/auth/logout");

Q_SIGNALS:
    void statusChanged(qelt::AuthSession::Status status);
    void userChanged();
    void loadingChanged(bool loading);
    void errorChanged();
    // Once for each requestLogin(): whether it signed in (`error` holds a failure's text).
    void loginAnswered(bool signedIn);
    void endNoticeChanged();
    // The signed-in user is about to change or go other than by a sign-out begun with
    // beginLogout(): the server ended the sign-in (told before its tokens go, while the
    // refused request is still on its way), the account was deleted, or another user
    // was set. Told once, on the main thread, while the user is still set.
    void endingSignIn();

private:
    struct EarlyRestore;

    QCoro::Task<void> runBootstrap();
    QCoro::Task<std::optional<User>> reloadUser();
    // The server ended the sign-in (the tokens are already cleared).
    void sessionEnded(SessionEnd reason);
    // After a successful deletion: clears the tokens and this account's remembered
    // answers, and signs out with the notice `deleted`.
    QCoro::Task<void> endDeletedSession();
    void signOutLocally();
    // Tells endingSignIn while a user is set.
    void tellEnding();
    void installUser(const User& user);

    void setStatus(Status status);
    void setUserValue(std::optional<User> user);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setEndNotice(std::optional<SessionEnd> notice);

    APIClient& m_api;
    TokenStore& m_tokens;
    Sleep m_sleep;

    Status m_status = Status::unknown;
    std::optional<User> m_user;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<SessionEnd> m_endNotice;
    // The server's end was told to the hook before its tokens went.
    bool m_endingTold = false;

    quint64 m_generation = 0;
    quint64 m_loginAttempt = 0;
    bool m_bootstrapping = false;
    bool m_loggingOut = false;
    std::unique_ptr<EarlyRestore> m_earlyRestore;
};

} // namespace qelt
