/*
 * Throws an HTTP failure whose body holds the message, or nothing when that is empty.
 */
#include "ActionFakes.h"

#include "Api/APIError.h"

namespace qelt::test {

void throwRefusal(qint64 status, const QString& message)
{
    throw APIError::http(status, message.isEmpty() ? JSONValue() : JSONValue::object({{"message", message}}));
}

} // namespace qelt::test
