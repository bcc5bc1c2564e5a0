#pragma once
// One HTTP exchange: an APIRequest and an optional bearer token in, the raw
// answer out (whatever its status), or an APIError when no HTTP answer came.
// It never retries, never refreshes and never judges a status.

#include "Api/APIError.h"
#include "Api/APIRequest.h"
#include "Api/APIResponse.h"
#include "Api/CancelToken.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace qelt {

// A network manager with its time-outs: what a URL session is to the transport.
// Lives on the thread that made it (the main thread); send only from there.
class HTTPSession {
public:
    struct Configuration {
        // Longest quiet time between bytes sent or received, for requests without
        // a time-out of their own.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
        // Longest whole exchange, redirects included; zero means no limit.
        std::chrono::milliseconds resourceTimeout{std::chrono::seconds(60)};
    };

    // A session with its own network manager: no HTTP cache.
    explicit HTTPSession(Configuration configuration);
    // A session over a manager given by the application, which keeps its own
    // cookies and proxy; the transport still forbids caching, follows redirects
    // itself and applies the time-outs given here.
    HTTPSession(QNetworkAccessManager* manager, Configuration configuration);
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    const Configuration& configuration() const { return m_configuration; }
    QNetworkAccessManager* manager() const { return m_manager; }

private:
    Configuration m_configuration;
    std::unique_ptr<QNetworkAccessManager> m_owned;
    QPointer<QNetworkAccessManager> m_manager;
};

class HTTPTransport {
public:
    // The API base address; every request path is appended to it.
    QUrl baseURL;
    // Sends json, data and none bodies.
    std::shared_ptr<HTTPSession> session;
    // Sends file bodies.
    std::shared_ptr<HTTPSession> uploadSession;

    // Idle time-out 20 s, whole-transfer time-out as given.
    static std::shared_ptr<HTTPSession> makeSession(std::chrono::seconds resourceTimeout);
    // The client's usual pair: 60 s for ordinary requests, 1800 s for file uploads.
    static HTTPTransport make(QUrl baseURL);

    // Answers every HTTP answer as an APIResponse (4xx, 5xx, 407 and refused
    // redirects included). Throws CancellationError when `cancel` fires, and
    // APIError `transport` for a time-out (code -1001), a failed connection, too
    // many redirects (-1007), an address that does not parse (-1000), plain http
    // to a host other than this machine or a redirect from https to http
    // (-1022), a missing upload file (-1100) or a header value with a line break
    // (-1); a json body that cannot be encoded throws its JSONEncodeError unchanged.
    //
    // Redirects (301, 302, 303, 307, 308 with a Location) are followed up to 16
    // times unless the request's options refuse them: 301 and 302 turn a POST into a GET without
    // body, 303 turns any method into a GET without body, 307 and 308 keep
    // both. "Authorization" follows SameOriginAuthRedirectDelegate; a hop that
    // would carry a request body to another origin is not followed and its 3xx
    // answer is returned.
    //
    // `cancel` is the waiting task's cancellation: cancelling it aborts the
    // network request at once. The returned task owns copies of everything it
    // needs, so the transport may go away while it runs.
    //
    // The request's options ask for no-store and refused redirects. Two answers
    // keep their "Retry-After" (strict for "/devices/installation-registration",
    // lax for "/app/installation-metadata"), and an authorised POST of
    // "/runtime/uploads" with a build above 0 carries the platform and build.
    QCoro::Task<APIResponse> send(APIRequest request, std::optional<QString> bearer = std::nullopt,
                                  CancelToken cancel = CancelToken()) const;

    // The address of a request: base address, exactly one "/", the path, and the
    // query sorted by name. None when the result does not parse or holds a "."
    // or ".." segment.
    std::optional<QUrl> address(const APIRequest& request) const;

    // The kept text of a "Retry-After" header (none: no header), read strictly or
    // laxly.
    static std::optional<QString> retryAfterValue(const std::optional<QByteArray>& raw, bool strict);
};

} // namespace qelt
