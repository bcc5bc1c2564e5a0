#pragma once
// The raw answer of one HTTP exchange, whatever its status.

#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class APIResponse {
public:
    APIResponse(qint64 status, QByteArray data, std::optional<QString> retryAfter = std::nullopt)
        : m_status(status), m_data(std::move(data)), m_retryAfter(std::move(retryAfter))
    {
    }

    qint64 status() const { return m_status; }
    const QByteArray& data() const { return m_data; }
    // Validated "Retry-After" text; only kept when the request asks for it.
    const std::optional<QString>& retryAfter() const { return m_retryAfter; }

    // The body parsed on every call; null when it is not JSON (an empty body included).
    JSONValue json() const;

private:
    qint64 m_status;
    QByteArray m_data;
    std::optional<QString> m_retryAfter;
};

} // namespace qelt
