/*
 * Turns a scripted status into a thrown APIError: 0 gives a transport timeout, another status an
 * HTTP refusal.
 */
#include "ActionFakes.h"

#include "Api/APIError.h"

namespace qelt::test {

void throwRefusal(qint64 status, const QString& message)
{
    if (status == 0)
        throw APIError::transport(URLErrorCode::timedOut, QStringLiteral("The request timed out."));
    throw APIError::http(status, message.isEmpty() ? JSONValue() : JSONValue::object({{"message", message}}));
}

} // namespace qelt::test
