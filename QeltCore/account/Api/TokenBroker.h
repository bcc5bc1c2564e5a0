#pragma once
// The holder of the signed-in user's access token inside the API client. It hands
// the token to requests, runs at most one refresh at a time against
// "/auth/refresh", and ends the session when the server refuses the refresh or
// says the account is banned or deleted.
//
// Main-thread only: its operations interleave only where they co_await, and every
// rule re-reads the state after such a point. It never decides who is signed in:
// it follows the token store's identity revision and does nothing for a revision
// that is no longer the store's. Its own counter, the session generation, moves on
// adopt, reset and every end, so a holder of a bearer snapshot can tell whether it
// still belongs to the same sign-in.

#include "Api/CancelToken.h"
#include "Api/HTTPExchangePort.h"
#include "Api/HTTPTransport.h"
#include "Session/SessionEnd.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class TokenStore;

class TokenBroker : public std::enable_shared_from_this<TokenBroker> {
public:
    // Answers true while the store's identity is still the one the end left behind.
    using StillCurrent = std::function<bool()>;
    using SessionEndedHandler = std::function<QCoro::Task<void>(SessionEnd reason, StillCurrent stillCurrent)>;

    struct Bearer {
        quint64 generation = 0;
        QString access;
        friend bool operator==(const Bearer&, const Bearer&) = default;
    };

    // The store must outlive the broker. A running refresh keeps the broker alive.
    static std::shared_ptr<TokenBroker> make(TokenStore& store, HTTPTransport transport);
    // The same over any exchange port (must not be null).
    static std::shared_ptr<TokenBroker> make(TokenStore& store, std::shared_ptr<const HTTPExchangePort> exchange);
    TokenBroker(const TokenBroker&) = delete;
    TokenBroker& operator=(const TokenBroker&) = delete;

    // True only while this broker's end of the sign-in with `revision` is the last
    // thing that happened to the identity.
    bool wasRetired(quint64 revision) const;
    // Why it ended that sign-in, while wasRetired(revision); none otherwise.
    std::optional<SessionEnd> retiredAs(quint64 revision) const;

    // The access token, from memory or the secure store (read on the calling thread,
    // so for worker threads; the GUI thread awaits loadAccess). Throws APIError.keychainLocked
    // when the keychain is locked, CancellationError when the identity has moved on;
    // any other keychain failure reads as no token.
    std::optional<QString> currentAccess();
    // The same, reading the store without blocking the calling thread.
    QCoro::Task<std::optional<QString>> loadAccess();
    // A non-empty token of the sign-in with `expectedRevision`; CancellationError
    // otherwise (ended, identity moved, no token), or what currentAccess throws.
    QString access(quint64 expectedRevision);
    // The token with the current generation; none when ended, when the identity has
    // moved, when `generation` is not the current one (unless anyGeneration), or when
    // there is no token. Throws what currentAccess throws.
    std::optional<Bearer> bearer(quint64 generation, bool anyGeneration);
    // The awaited forms of access and bearer, for the GUI thread: a token that is not
    // in memory is read without blocking the calling thread, and every rule is asked
    // again once the read is back.
    QCoro::Task<QString> accessAsync(quint64 expectedRevision);
    QCoro::Task<std::optional<Bearer>> bearerAsync(quint64 generation, bool anyGeneration);

    // A token read from the store for the sign-in with `revision` (at launch), so that
    // requests need not read the keychain again. Ignored when a token is held already,
    // when ended, or when the identity has moved.
    void remember(const QString& access, quint64 revision);
    // After new tokens were saved: adopts them when the store is still at `revision`.
    bool adopt(const QString& access, quint64 revision);
    // After the tokens were cleared. A broker the server ended stays ended until the next adopt.
    void reset();

    // Ends the sign-in for a refused request, unless a newer token already replaced
    // the refused one or the identity has moved.
    QCoro::Task<void> endSession(SessionEnd reason, std::optional<QString> failedAccess, quint64 expectedRevision);
    // Clears the store when it is still at `expectedRevision`, then awaits the handler.
    QCoro::Task<void> end(SessionEnd reason, quint64 expectedRevision);

    // Refreshes the token once for every caller that saw it refused; true when a
    // new token is in place. The refresh is shared: a caller that gives up waiting
    // does not stop it, and only adopt and reset cancel it.
    QCoro::Task<bool> refresh(std::optional<QString> failedAccess, quint64 expectedRevision, bool force = false);

    // The handler called once per successful end; the account session owns it.
    const SessionEndedHandler& onSessionEnded() const { return m_onSessionEnded; }
    void setOnSessionEnded(SessionEndedHandler handler) { m_onSessionEnded = std::move(handler); }
    // Called once per end, before the tokens are cleared: whatever works for the
    // sign-in ends while its identity is still the stored one.
    void setOnSessionEnding(std::function<void()> handler) { m_onSessionEnding = std::move(handler); }

    quint64 sessionGeneration() const { return m_sessionGeneration; }
    bool isEnded() const { return m_ended; }

private:
    struct RefreshTask;

    TokenBroker(TokenStore& store, std::shared_ptr<const HTTPExchangePort> exchange);

    quint64 storeRevisionNow() const;
    QCoro::Task<bool> performRefresh(quint64 generation, quint64 revision, CancelToken cancel);
    static QCoro::Task<void> runRefresh(std::shared_ptr<TokenBroker> self, std::shared_ptr<RefreshTask> task,
                                        quint64 generation, quint64 revision);
    void cancelRefresh();

    TokenStore& m_store;
    std::shared_ptr<const HTTPExchangePort> m_exchange;
    std::optional<QString> m_cachedAccess;
    quint64 m_storeRevision = 0;
    std::shared_ptr<RefreshTask> m_refreshTask;
    quint64 m_sessionGeneration = 0;
    SessionEndedHandler m_onSessionEnded;
    std::function<void()> m_onSessionEnding;
    bool m_ended = false;
    std::optional<quint64> m_retiredRevision;
    SessionEnd m_retiredReason = SessionEnd::expired;
};

} // namespace qelt
