#pragma once
// The redirect rule that keeps the bearer token at home: every hop of one
// exchange is compared with the exchange's original address, and once the
// exchange has left that origin it never sends "Authorization" again.
//
// The transport follows redirects itself (Qt's own policies forward the
// token to other origins), so this rule holds for every session it sends
// through, also a network manager handed in by the application. One object
// serves one exchange, which runs on one thread.

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

// Scheme (http or https) and host compared case-insensitively, and the effective ports.
bool isSameOrigin(const QUrl& a, const QUrl& b);
// The explicit port, else 443 for https, else 80.
int effectivePort(const QUrl& url);

// 301, 302, 303, 307 and 308: the answers that are followed when they carry a Location.
bool isRedirectStatus(int status);

// Method and body of the hop after a redirect: 301 and 302 turn a POST into a GET
// without body, 303 turns anything into a GET without body, 307 and 308 keep both.
struct RedirectedMethod {
    QByteArray method;
    bool keepsBody;
};
RedirectedMethod redirectedMethod(int status, const QByteArray& method);

class SameOriginAuthRedirectDelegate {
public:
    // The "Authorization" value the proposed hop may carry (none: send no such field).
    std::optional<QByteArray> authorizationForRedirect(const QUrl& original,
                                                       const std::optional<QByteArray>& originalAuthorization,
                                                       const QUrl& answerURL, const QUrl& proposedURL);
    bool crossedOrigin() const { return m_crossedOrigin; }

private:
    bool m_crossedOrigin = false;
};

} // namespace qelt
