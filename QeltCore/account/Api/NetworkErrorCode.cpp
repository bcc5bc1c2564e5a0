/*
 * Maps a failed reply's Qt error to one of the shared URL-loading codes with a single stateless
 * switch. Several Qt errors fold into one code, so the original Qt error cannot be read back from
 * the result.
 */
#include "Api/NetworkErrorCode.h"

#include "Api/APIError.h"

namespace qelt {

qint64 urlErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError: return URLErrorCode::cancelled;
    case QNetworkReply::TimeoutError: return URLErrorCode::timedOut;
    case QNetworkReply::HostNotFoundError: return URLErrorCode::cannotFindHost;
    // A proxy that refuses or cannot be found reads as a failed connection, not as an unknown
    // host.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return URLErrorCode::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return URLErrorCode::networkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return URLErrorCode::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError: return URLErrorCode::secureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError: return URLErrorCode::httpTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError: return URLErrorCode::unsupportedURL;
    case QNetworkReply::ProxyTimeoutError: return URLErrorCode::timedOut;
    // Errors not listed above land here, NoError and Qt's HTTP-status errors among them.
    default: return URLErrorCode::unknown;
    }
}

} // namespace qelt
