#include "Api/HTTPTransport.h"

#include "Api/NetworkErrorCode.h"
#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

namespace qelt {

HTTPSession::HTTPSession(Configuration configuration)
    : m_configuration(configuration), m_owned(std::make_unique<QNetworkAccessManager>()), m_manager(m_owned.get())
{
    // Redirects are followed by the transport, never by the manager.
    m_owned->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HTTPSession::HTTPSession(QNetworkAccessManager* manager, Configuration configuration)
    : m_configuration(configuration), m_manager(manager)
{
}

HTTPSession::~HTTPSession() = default;

std::shared_ptr<HTTPSession> HTTPTransport::makeSession(std::chrono::seconds resourceTimeout)
{
    return std::make_shared<HTTPSession>(HTTPSession::Configuration{std::chrono::seconds(20), resourceTimeout});
}

HTTPTransport HTTPTransport::make(QUrl baseURL)
{
    return HTTPTransport{std::move(baseURL), makeSession(std::chrono::seconds(60)),
                         makeSession(std::chrono::seconds(1800))};
}

std::optional<QUrl> HTTPTransport::address(const APIRequest& request) const
{
    if (!baseURL.isValid())
        return std::nullopt;
    QUrl url = baseURL;
    QStringView rest = request.path;
    if (rest.startsWith(u'/'))
        rest = rest.mid(1);
    if (!rest.isEmpty()) {
        QString path = baseURL.path(QUrl::FullyEncoded);
        if (!path.endsWith(u'/'))
            path += u'/';
        path += rest;
        url.setPath(path, QUrl::TolerantMode);
    }
    // Qt decodes "%2E" to ".", so a dot segment can only be refused, never sent:
    // the server would resolve it to another endpoint.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    for (QStringView segment : QStringView(encodedPath).split(u'/')) {
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    }
    if (!request.query.isEmpty()) {
        QByteArray query;
        for (auto it = request.query.cbegin(); it != request.query.cend(); ++it) {
            if (!query.isEmpty())
                query += '&';
            // Everything but the unreserved characters is encoded, "+" included,
            // so a value reads back exactly as given.
            query += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

namespace {

Q_LOGGING_CATEGORY(lcTransport, "ru.soluvan.qelt.transport")

constexpr int maxRedirects = 16;

// Why the transport aborted the running request.
enum class Stop { None, Cancelled, IdleTimeout, WholeTimeout };

struct ExchangeState {
    Stop stop = Stop::None;
    qint64 reportedProgress = -1;
};

// Errors Qt also raises for an answer that did arrive (404, 500, 401, 400, 407...):
// with a status those are answers, not failures.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code == 0 || (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError || (code >= 401 && code <= 499);
}

APIError insecureError(const QUrl& url, const char* what)
{
    qCWarning(lcTransport, "refused %s to %s: plain http is allowed only to this machine", what,
              qUtf8Printable(url.host()));
    return APIError::transport(URLErrorCode::requiresSecureConnection, QStringLiteral("insecure connection refused"));
}

APIError timeoutError()
{
    return APIError::transport(URLErrorCode::timedOut, QStringLiteral("The request timed out."));
}

std::chrono::milliseconds clampedMilliseconds(double seconds)
{
    const double ms = std::min(seconds * 1000.0, double(INT_MAX));
    return std::chrono::milliseconds(qint64(ms));
}

// The body in a buffer of its own size. The reply hands on its read buffer, with the
// slack of the steps it grew in: 32 KiB for a two-byte answer, 512 KiB for the 0.3 MiB
// chat list, whose text the disk cache then keeps for the whole session. The shrink is
// done in place.
QByteArray bodyOf(QNetworkReply& reply)
{
    QByteArray body = reply.readAll();
    body.squeeze();
    return body;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// Sessions that exchanges have let go, waiting for the event loop's next turn.
// They are kept here, not in the posted call: the application deletes the calls
// still posted when it goes while it holds the lock of their list, and a manager
// deleted there waits on that lock for good (its replies take it as they go).
// What is left when the application goes is let go as its destruction begins.
class ReleasedSessions {
public:
    static void add(std::shared_ptr<HTTPSession> session, std::shared_ptr<HTTPSession> upload)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // nothing posted can outlive this frame: the copies go here
        {
            Held& held = state();
            const std::lock_guard lock(held.mutex);
            held.sessions.push_back(std::move(session));
            held.sessions.push_back(std::move(upload));
            if (held.watchedApplication != app) {
                qAddPostRoutine(&ReleasedSessions::drop);
                held.watchedApplication = app;
            }
        }
        QMetaObject::invokeMethod(app, [] { drop(); }, Qt::QueuedConnection);
    }

private:
    struct Held {
        std::mutex mutex;
        std::vector<std::shared_ptr<HTTPSession>> sessions;
        // The application the post routine is added to; a later one needs its own.
        QPointer<QCoreApplication> watchedApplication;
    };

    static void drop()
    {
        std::vector<std::shared_ptr<HTTPSession>> dropped;
        {
            Held& held = state();
            const std::lock_guard lock(held.mutex);
            dropped.swap(held.sessions);
        }
        // Outside the lock: an exchange the managers end as they go lets its sessions go too.
        dropped.clear();
    }

    // Never destroyed: sessions still held at exit are not let go after the libraries they use.
    static Held& state()
    {
        static auto* value = new Held;
        return *value;
    }
};

// An exchange ends inside its reply's signal, and its frame may hold the last copy of a
// session that owns its manager: deleted there, the manager would delete the reply under
// its own signal. The sessions are let go on the event loop's next turn instead.
class SessionRelease {
public:
    explicit SessionRelease(const HTTPTransport& transport)
        : m_session(transport.session), m_upload(transport.uploadSession)
    {
    }
    SessionRelease(const SessionRelease&) = delete;
    SessionRelease& operator=(const SessionRelease&) = delete;
    ~SessionRelease() { ReleasedSessions::add(std::move(m_session), std::move(m_upload)); }

private:
    std::shared_ptr<HTTPSession> m_session;
    std::shared_ptr<HTTPSession> m_upload;
};

QCoro::Task<APIResponse> exchange(HTTPTransport transport, APIRequest request,
                                  std::optional<QString> bearer,
                                  CancelToken cancel)
{
    const SessionRelease release(transport);
    if (cancel.isCancelled())
        throw CancellationError();

    // The body first: an encoding refusal passes through unchanged.
    QByteArray payload;
    QByteArray contentType = QByteArrayLiteral("application/json");
    const APIRequest::Body::File* file = request.body.as<APIRequest::Body::File>();
    if (const auto* json = request.body.as<APIRequest::Body::JSON>()) {
        payload = json->value.encoded();
    } else if (const auto* data = request.body.as<APIRequest::Body::Data>()) {
        payload = data->bytes;
        contentType = data->contentType.toUtf8();
    } else if (file) {
        contentType = file->contentType.toUtf8();
    }
    bool sendsBody = !request.body.as<APIRequest::Body::None>();

    const std::optional<QUrl> address = transport.address(request);
    if (!address)
        throw APIError::transport(URLErrorCode::badURL, QStringLiteral("bad URL"));
    const QString scheme = address->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw APIError::transport(URLErrorCode::unsupportedURL, QStringLiteral("unsupported URL"));
    if (!SecureAddress::allows(*address))
        throw insecureError(*address, "a request");

    const std::shared_ptr<HTTPSession> session = file ? transport.uploadSession : transport.session;
    QNetworkAccessManager* manager = session ? session->manager() : nullptr;
    if (!manager)
        throw APIError::transport(URLErrorCode::unknown, QStringLiteral("no network session"));
    const HTTPSession::Configuration configuration = session->configuration();
    const std::chrono::milliseconds idleTimeout = request.timeout > 0 && std::isfinite(request.timeout)
        ? clampedMilliseconds(request.timeout)
        : configuration.requestTimeout;

    // Header fields, in their order; "Authorization" is decided per hop.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (request.options.noStore)
        headers.push_back({"Cache-Control", "no-store"});
    headers.push_back({"Accept", "application/json"});
    std::optional<QByteArray> authorization;
    if (bearer)
        authorization = "Bearer " + bearer->toUtf8();
    std::vector<std::pair<QByteArray, QByteArray>> marking;
    if (request.method == HTTPMethod::Post && request.authorized && request.path == u"/runtime/uploads"
        && request.runtimeUploadBuild && *request.runtimeUploadBuild > 0) {
        marking.push_back({"X-VAMO-Platform", "ios"});
        marking.push_back({"X-VAMO-Build", QByteArray::number(*request.runtimeUploadBuild)});
    }
    const auto progress = file ? request.onProgress : APIRequest::Progress();

    // Qt sends header values as they are: a line break in a token or a content
    // type would add header fields or split the request.
    const auto breaksLines = [](const QByteArray& value) {
        return value.contains('\r') || value.contains('\n') || value.contains('\0');
    };
    if (breaksLines(contentType) || (authorization && breaksLines(*authorization)))
        throw APIError::transport(URLErrorCode::unknown, QStringLiteral("header value holds a line break"));

    auto state = std::make_shared<ExchangeState>();
    QTimer wholeTimer;
    wholeTimer.setSingleShot(true);
    if (configuration.resourceTimeout.count() > 0)
        wholeTimer.start(std::min(configuration.resourceTimeout, std::chrono::milliseconds(INT_MAX)));
    QTimer idleTimer;
    idleTimer.setSingleShot(true);

    const QUrl original = *address;
    QUrl current = original;
    QByteArray method = rawValue(request.method).toLatin1();
    SameOriginAuthRedirectDelegate redirectRule;
    std::optional<QByteArray> hopAuthorization = authorization;

    for (int redirects = 0;; ++redirects) {
        QNetworkRequest platformRequest(current);
        platformRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        platformRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        platformRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : headers)
            platformRequest.setRawHeader(name, value);
        if (hopAuthorization)
            platformRequest.setRawHeader("Authorization", *hopAuthorization);
        for (const auto& [name, value] : marking)
            platformRequest.setRawHeader(name, value);
        platformRequest.setRawHeader("Content-Type", contentType);

        std::unique_ptr<QFile> upload;
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
        if (sendsBody && file) {
            upload = std::make_unique<QFile>(file->path);
            if (!upload->open(QIODevice::ReadOnly)) {
                if (!QFileInfo::exists(file->path))
                    throw APIError::transport(URLErrorCode::fileDoesNotExist, QStringLiteral("file does not exist"));
                throw APIError::transport(URLErrorCode::noPermissionsToReadFile, upload->errorString());
            }
            reply.reset(manager->sendCustomRequest(platformRequest, method, upload.get()));
            // The reply reads the file until it is really gone, which its deferred
            // deletion comes after this frame: it owns the file.
            upload.release()->setParent(reply.get());
        } else if (sendsBody) {
            reply.reset(manager->sendCustomRequest(platformRequest, method, payload));
        } else {
            reply.reset(manager->sendCustomRequest(platformRequest, method));
        }
        QNetworkReply* r = reply.get();

        auto stopWith = [state, r](Stop why) {
            if (state->stop == Stop::None && r->isRunning()) {
                state->stop = why;
                r->abort();
            }
        };
        auto activity = [&idleTimer, idleTimeout] { idleTimer.start(idleTimeout); };
        QObject::connect(&wholeTimer, &QTimer::timeout, r, [stopWith] { stopWith(Stop::WholeTimeout); });
        QObject::connect(&idleTimer, &QTimer::timeout, r, [stopWith] { stopWith(Stop::IdleTimeout); });
        QObject::connect(r, &QNetworkReply::downloadProgress, &idleTimer, activity);
        QObject::connect(r, &QNetworkReply::metaDataChanged, &idleTimer, activity);
        QObject::connect(r, &QNetworkReply::uploadProgress, &idleTimer,
                         [activity, state, progress](qint64 sent, qint64 total) {
                             activity();
                             // A replayed upload (307, 308) starts again at zero: report only growth.
                             if (progress && total > 0 && sent > state->reportedProgress) {
                                 state->reportedProgress = sent;
                                 progress(sent, total);
                             }
                         });
        idleTimer.start(idleTimeout);
        CancelToken::Registration registration = cancel.onCancel([r, stopWith] {
            QMetaObject::invokeMethod(r, [stopWith] { stopWith(Stop::Cancelled); }, Qt::QueuedConnection);
        });

        co_await r;

        registration.reset();
        idleTimer.stop();
        QObject::disconnect(r, nullptr, &idleTimer, nullptr);

        const QNetworkReply::NetworkError error = r->error();
        if (error == QNetworkReply::OperationCanceledError) {
            switch (state->stop) {
            case Stop::IdleTimeout:
            case Stop::WholeTimeout: throw timeoutError();
            case Stop::Cancelled:
            case Stop::None: throw CancellationError();
            }
        }
        const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid() || !isStatusError(error)) {
            if (error == QNetworkReply::NoError)
                throw APIError::transport(URLErrorCode::badServerResponse, QStringLiteral("not HTTP"));
            throw APIError::transport(urlErrorCode(error), r->errorString());
        }
        const int status = statusAttribute.toInt();

        if (!request.options.refuseRedirects && isRedirectStatus(status) && r->hasRawHeader("Location")) {
            const QUrl target = current.resolved(QUrl::fromEncoded(r->rawHeader("Location")));
            const QString targetScheme = target.scheme().toLower();
            if (target.isValid() && (targetScheme == u"http" || targetScheme == u"https")) {
                if (redirects >= maxRedirects)
                    throw APIError::transport(URLErrorCode::httpTooManyRedirects,
                                              QStringLiteral("too many HTTP redirects"));
                // Never from https down to http, and never plain http to another machine.
                if (!SecureAddress::allowsRedirect(current, target))
                    throw insecureError(target, "a redirect");
                const RedirectedMethod next = redirectedMethod(status, method);
                const std::optional<QByteArray> nextAuthorization =
                    redirectRule.authorizationForRedirect(original, authorization, current, target);
                // A body is never carried to another origin: such a redirect ends the exchange.
                const bool carriesBody = sendsBody && next.keepsBody;
                if (!(carriesBody && redirectRule.crossedOrigin())) {
                    if (cancel.isCancelled())
                        throw CancellationError();
                    current = target;
                    method = next.method;
                    sendsBody = carriesBody;
                    hopAuthorization = nextAuthorization;
                    continue;
                }
            } else if (target.isValid()) {
                throw APIError::transport(URLErrorCode::unsupportedURL, QStringLiteral("unsupported URL"));
            }
        }

        // Only the two installation paths hand the server's delay on; the registration
        // reads it strictly.
        std::optional<QString> retryAfter;
        const bool strictDelay = request.path == u"/devices/installation-registration";
        if (strictDelay || request.path == u"/app/installation-metadata") {
            std::optional<QByteArray> raw;
            if (r->hasRawHeader("Retry-After"))
                raw = r->rawHeader("Retry-After");
            retryAfter = HTTPTransport::retryAfterValue(raw, strictDelay);
        }
        co_return APIResponse(status, bodyOf(*r), std::move(retryAfter));
    }
}

} // namespace

QCoro::Task<APIResponse> HTTPTransport::send(APIRequest request, std::optional<QString> bearer,
                                             CancelToken cancel) const
{
    return exchange(*this, std::move(request), std::move(bearer), std::move(cancel));
}

} // namespace qelt
