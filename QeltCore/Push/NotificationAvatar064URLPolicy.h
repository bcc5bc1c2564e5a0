#pragma once
// Which avatar addresses that the server names may be fetched for notifications and
// call screens: https at the service's own origins, below "/uploads/", and nothing
// that could climb out of it or smuggle a second path in.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

class NotificationAvatar064URLPolicy {
public:
    // The origins allowed are the base's and those of the further addresses that parse.
    NotificationAvatar064URLPolicy(const QString& baseURL, const QList<QString>& additionalOrigins = {});

    // The absolute address, or none for a refused reference; one that begins with
    // "/uploads/" is joined to the base first.
    std::optional<QUrl> url(const std::optional<QString>& reference) const;

private:
    QUrl m_base;
    QList<QUrl> m_origins; // scheme, host and port only
};

} // namespace qelt
