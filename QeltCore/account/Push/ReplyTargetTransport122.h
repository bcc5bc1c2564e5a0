#pragma once
// One authenticated GET of a small JSON document (the message a reply quotes)
// on a network manager of its own: no cache, no cookies, no stored credentials,
// no redirects. Only a 200 answer of type application/json within 512 KiB is
// accepted, and the read gives up as soon as the caller's `current` check says
// the answer is no longer wanted or the calling task is cancelled.

#include "Api/CancelToken.h"
#include "Support/CaseFailure.h"
#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qelt {

class ReplyTargetTransport122 {
public:
    ReplyTargetTransport122() = delete;

    enum class FailureCase {
        status,
        invalidResponse,
        oversized,
    };
    class Failure final : public CaseFailure<Failure, FailureCase> {
    public:
        using CaseFailure::CaseFailure;
        QString description() const override;
    };

    // Makes the fresh network manager of one read, as a copy of a session's
    // configuration: the read strips it of cache, cookies and credentials and
    // throws it away at the end. Empty: a plain new manager.
    using Configuration = std::function<std::unique_ptr<QNetworkAccessManager>()>;
    // Whether the answer is still wanted; called under the read's lock from the
    // network callbacks, so it must be quick and must not wait for the read.
    using Current = std::function<bool()>;

    static constexpr qint64 maximumBytes = 524288;
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};
    static constexpr std::chrono::milliseconds resourceTimeout{std::chrono::seconds(20)};

    // The body bytes. Throws Failure, CancellationError (`cancel` fired or `current`
    // answered false) or APIError.transport when no usable answer came (a
    // time-out is code -1001). Main thread only; `cancel` may fire from any thread.
    static QCoro::Task<QByteArray> read(QUrl url, QString bearer, Configuration configuration, Current current,
                                        CancelToken cancel = CancelToken());
};

} // namespace qelt
