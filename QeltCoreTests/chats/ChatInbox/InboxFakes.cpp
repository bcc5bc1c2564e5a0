/*
 * Builds and throws the two errors with which the scripted network fails a request.
 */
#include "InboxFakes.h"

namespace qelt::test {

void throwHttp(qint64 status)
{
    throw APIError::http(status, JSONValue());
}

void throwDropped()
{
    throw APIError::transport(URLErrorCode::networkConnectionLost, QStringLiteral("The network connection was lost."));
}

} // namespace qelt::test
