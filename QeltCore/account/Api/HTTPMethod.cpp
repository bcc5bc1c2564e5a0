/*
 * Maps HTTP methods to their verbs and back; parsing compares the text with what rawValue returns,
 * so the switch is the one place that spells a verb.
 */
#include "Api/HTTPMethod.h"

namespace qelt {

QString rawValue(HTTPMethod method)
{
    switch (method) {
    case HTTPMethod::Get: return QStringLiteral("GET");
    case HTTPMethod::Post: return QStringLiteral("POST");
    case HTTPMethod::Put: return QStringLiteral("PUT");
    case HTTPMethod::Patch: return QStringLiteral("PATCH");
    case HTTPMethod::Delete: return QStringLiteral("DELETE");
    }
    Q_UNREACHABLE();
    return {};
}

template<>
std::optional<HTTPMethod> fromRawValue<HTTPMethod>(QStringView raw)
{
    // A method left out of allHTTPMethods could be written but not parsed.
    for (HTTPMethod method : allHTTPMethods) {
        if (raw == rawValue(method))
            return method;
    }
    return std::nullopt;
}

} // namespace qelt
