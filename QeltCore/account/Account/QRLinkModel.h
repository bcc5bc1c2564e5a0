#pragma once
// Signs this computer in by linking it from the phone: asks the server for a
// one-time link, publishes its QR payload, and long-polls until the server says the
// phone confirmed it (then the sign-in completion runs) or that it expired (then a
// new link and code are asked for). One model per shown QR panel; main thread only.

#include "Api/CancelToken.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class APIClient;
class AuthSession;
class TokenStore;

class QRLinkModel final : public QObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { showing, failed, loading, done };
        Kind kind = Kind::loading;
        QString text; // the QR payload when showing, the message when failed

        static Phase showing(QString payload) { return {Kind::showing, std::move(payload)}; }
        static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        static Phase loading() { return {Kind::loading, {}}; }
        static Phase done() { return {Kind::done, {}}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    using SignedIn = std::function<QCoro::Task<void>(JSONValue answer)>;
    // Waits, or ends early when cancelled.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancelToken)>;

    static inline const QString notSupported = QStringLiteral("Сервер не поддерживает вход по QR-коду");
    static constexpr double waitTimeout = 40;
    static constexpr std::chrono::milliseconds retryPause{2000};

    // Without a sleep function a timer waits.
    QRLinkModel(APIClient& api, SignedIn onSignedIn, Sleep sleep = {}, QObject* parent = nullptr);
    // Cancels the loop: nothing of it outlives the model.
    ~QRLinkModel() override;

    const Phase& phase() const { return m_phase; }
    // Cancels a running loop, then starts a new one; the phase is left to it.
    void start();
    // Ends the loop and abandons its request in flight; the phase stays.
    void cancel();
    bool isRunning() const { return m_running.has_value(); }
    // Loops of any model not yet ended: a cancelled loop still ends its request in
    // flight, through the client, which must stay until then.
    static int loopsInFlight();

    // Stores the confirmed sign-in and restores the session from it: both tokens
    // first, then the client is told, then the user, then the session. An answer
    // without both tokens, or tokens the store refuses, signs nobody in; the store's
    // KeychainError is thrown on, so that the panel says why.
    static QCoro::Task<void> finishLinkSignIn(JSONValue answer, TokenStore& tokens, APIClient& api, AuthSession& auth);
    // A model whose confirmed link signs in through finishLinkSignIn; the services
    // outlive it.
    static std::unique_ptr<QRLinkModel> signingIn(APIClient& api, TokenStore& tokens, AuthSession& auth);
    // Makes a new model for each shown QR panel.
    using Make = std::function<std::unique_ptr<QRLinkModel>()>;

Q_SIGNALS:
    void phaseChanged();

private:
    static QCoro::Task<void> run(QPointer<QRLinkModel> self, CancelToken cancel);
    void setPhase(Phase phase);

    APIClient& m_api;
    SignedIn m_onSignedIn;
    Sleep m_sleep;
    Phase m_phase;
    std::optional<CancelToken> m_running;
};

} // namespace qelt
