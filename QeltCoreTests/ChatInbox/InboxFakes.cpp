/*
 * Throws an HTTP failure that carries the status and an empty body.
 */
#include "InboxFakes.h"

namespace qelt::test {

void throwHttp(qint64 status)
{
    throw APIError::http(status, JSONValue());
}

} // namespace qelt::test
