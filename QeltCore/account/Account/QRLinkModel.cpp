#include "Account/QRLinkModel.h"

#include "Api/CancellableSleep.h"
#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Secrets/KeychainError.h"
#include "Secrets/TokenStore.h"
#include "Support/Error.h"

#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>

#include <atomic>

Q_LOGGING_CATEGORY(lcDeviceLink, "ru.soluvan.qelt.devicelink")

namespace qelt {

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

std::atomic<int> loops{0};

struct LoopCount {
    LoopCount() { ++loops; }
    ~LoopCount() { --loops; }
    LoopCount(const LoopCount&) = delete;
    LoopCount& operator=(const LoopCount&) = delete;
};

} // namespace

int QRLinkModel::loopsInFlight() { return loops.load(); }

QRLinkModel::QRLinkModel(APIClient& api, SignedIn onSignedIn, Sleep sleep, QObject* parent)
    : QObject(parent), m_api(api), m_onSignedIn(std::move(onSignedIn)),
      m_sleep(sleep ? std::move(sleep) : Sleep(&cancellableSleep))
{
}

QRLinkModel::~QRLinkModel() { cancel(); }

void QRLinkModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void QRLinkModel::start()
{
    cancel();
    CancelToken token;
    m_running = token;
    run(QPointer<QRLinkModel>(this), token);
}

void QRLinkModel::cancel()
{
    if (m_running) {
        m_running->cancel();
        m_running.reset();
    }
}

QCoro::Task<void> QRLinkModel::run(QPointer<QRLinkModel> self, CancelToken cancel)
{
    const LoopCount counted;
    // After every wait: the loop goes on only while its model exists and wants it.
    auto alive = [&self, &cancel] { return self && !cancel.isCancelled(); };
    const auto finish = [&self, &cancel] {
        if (self && self->m_running && !cancel.isCancelled())
            self->m_running.reset();
    };
    while (alive()) {
        self->setPhase(Phase::loading());
        APIClient& api = self->m_api;
        JSONValue started;
        try {
            APIRequest request(HTTPMethod::Post, QStringLiteral("/auth/link/start"), {},
                               APIRequest::Body::json(JSONValue::object({})), false, std::nullopt, 20);
            const APIResponse response = co_await api.send(std::move(request), TaskContext(std::nullopt, cancel));
            started = response.json();
        } catch (const APIError& error) {
            if (alive())
                self->setPhase(Phase::failed(error.userMessage()));
            finish();
            co_return;
        } catch (...) {
            if (alive())
                self->setPhase(Phase::failed(networkText));
            finish();
            co_return;
        }
        if (!alive())
            co_return;
        const std::optional<QString> linkId = started[u"linkId"].stringValue();
        const std::optional<QString> qr = started[u"qr"].stringValue();
        QString waitPath;
        try {
            if (linkId && !linkId->isEmpty())
                waitPath = APIPath::join({u"auth", u"link", *linkId, u"wait"});
        } catch (const ValidationError&) {
            // An id that would address another resource: no link to wait on.
        }
        if (waitPath.isEmpty() || !qr || qr->isEmpty()) {
            self->setPhase(Phase::failed(notSupported));
            finish();
            co_return;
        }
        self->setPhase(Phase::showing(*qr));

        bool renew = false;
        bool pause = false;
        while (!renew) {
            if (!alive())
                co_return;
            try {
                APIRequest wait(HTTPMethod::Get, waitPath, {}, APIRequest::Body::none(), false, std::nullopt,
                                waitTimeout);
                const APIResponse response = co_await self->m_api.send(std::move(wait), TaskContext(std::nullopt, cancel));
                if (!alive())
                    co_return;
                const JSONValue answer = response.json();
                const std::optional<QString> status = answer[u"status"].stringValue();
                if (status == u"ok") {
                    self->setPhase(Phase::done());
                    finish();
                    SignedIn onSignedIn = self->m_onSignedIn;
                    try {
                        if (onSignedIn)
                            co_await onSignedIn(answer);
                    } catch (const KeychainError&) {
                        // The phone confirmed, but the sign-in could not be kept: say so.
                        if (alive())
                            self->setPhase(Phase::failed(AuthSession::tokensNotSavedText));
                    }
                    co_return;
                }
                if (status == u"expired")
                    renew = true;
            } catch (const APIError& error) {
                if (!alive())
                    co_return;
                if (error.as<APIError::Http>() && error.status() == 404)
                    renew = true;
                else
                    pause = true;
            } catch (const CancellationError&) {
                co_return;
            } catch (...) {
                if (!alive())
                    co_return;
                pause = true;
            }
            if (pause) {
                pause = false;
                Sleep sleep = self->m_sleep;
                co_await sleep(retryPause, cancel);
            }
        }
    }
}

std::unique_ptr<QRLinkModel> QRLinkModel::signingIn(APIClient& api, TokenStore& tokens, AuthSession& auth)
{
    APIClient* client = &api;
    TokenStore* store = &tokens;
    AuthSession* session = &auth;
    return std::make_unique<QRLinkModel>(api, [client, store, session](JSONValue answer) {
        return finishLinkSignIn(std::move(answer), *store, *client, *session);
    });
}

QCoro::Task<void> QRLinkModel::finishLinkSignIn(JSONValue answer, TokenStore& tokens, APIClient& api,
                                                AuthSession& auth)
{
    const std::optional<QString> access = answer[u"accessToken"].stringValue();
    const std::optional<QString> refresh = answer[u"refreshToken"].stringValue();
    if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
        co_return;
    try {
        co_await tokens.saveAsync(*access, *refresh);
    } catch (const KeychainError&) {
        qCWarning(lcDeviceLink) << "the linked sign-in could not be stored";
        throw;
    } catch (...) {
        qCWarning(lcDeviceLink) << "the linked sign-in could not be stored";
        co_return;
    }
    co_await api.didSaveTokens(*access);
    if (const JSONValue* user = answer.find(u"user")) {
        // Queued behind the tokens and ahead of the session's own read of them.
        try {
            tokens.saveUserJSONLater(QString::fromUtf8(user->encoded()));
        } catch (...) {
            qCInfo(lcDeviceLink) << "the linked user was not cached";
        }
    }
    co_await auth.bootstrap();
}

} // namespace qelt
