#pragma once
// Qt's network-layer failures as the URL-loading error codes that every transport
// reports, so that a caller reads a failure the same whichever exchange it came from.

#include <QtNetwork/QNetworkReply>

namespace qelt {

// OperationCanceledError reads as a cancellation; a transport that stops a reply
// itself (a time-out) says why before it asks.
qint64 urlErrorCode(QNetworkReply::NetworkError error);

} // namespace qelt
