#pragma once
// Which avatar addresses that the server names may be fetched for notifications and
// call screens: https on the service's own host or an origin added on purpose (port
// 443 only, a named public host), below "/uploads/", and nothing that could climb out
// of it or smuggle a second path in. Beside it, the limits of downloading and keeping
// avatar pictures.

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

// White space, a line break or a control or format character anywhere in the text.
bool containsWhitespaceOrControl(QStringView text);

class NotificationAvatar064URLPolicy {
public:
    // The origins allowed are the base's and those of the further addresses that qualify.
    NotificationAvatar064URLPolicy(const QString& baseURL, const QList<QString>& additionalOrigins = {});

    // "https://host/" for an address on a host the policy can accept, or none.
    static std::optional<QUrl> origin(const QString& address);

    const std::optional<QUrl>& base() const { return m_base; }
    const QSet<QString>& origins() const { return m_origins; }

    // The absolute address, or none for a refused reference; one that begins with
    // "/uploads/" is joined to the base first.
    std::optional<QUrl> url(const std::optional<QString>& reference) const;

private:
    std::optional<QUrl> m_base;
    QSet<QString> m_origins; // absolute texts of the origins
};

struct NotificationAvatar064CachePolicy {
    qint64 maximumImageBytes = 2'097'152;
    qint64 maximumCacheBytes = 16'777'216;
    qint64 maximumEntries = 32;
    qint64 maximumPixelDimension = 2'048;
    double timeout = 3.0;
    double ttl = 86'400.0;
    friend bool operator==(const NotificationAvatar064CachePolicy&, const NotificationAvatar064CachePolicy&) = default;

    bool permitsDownload(std::optional<qint64> declaredLength, qint64 receivedBytes, double elapsed) const;
    bool permitsCachedImage(qint64 bytes, qint64 width, qint64 height, double storedAt, double now) const;
};

} // namespace qelt
