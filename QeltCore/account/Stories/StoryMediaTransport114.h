#pragma once
// One strict exchange of the stories contract: its own network manager per call,
// no cache, no cookies, no credentials, no redirects, and an answer that is only
// accepted through StoryMediaReceiver114's checks. It carries the stories JSON
// calls and fetches and probes the protected media of stories with the bearer
// of the sign-in they belong to.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "Api/HTTPMethod.h"
#include "Stories/StoryContract114.h"
#include "Support/CaseFailure.h"
#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qelt {

class APIClient;

class StoryMediaTransport114 {
public:
    enum class FailureCase {
        status,
        invalidPath,
        invalidOrigin,
        invalidResponse,
        oversized,
        emptyBody,
        credentialsRefused,
        invalidPayload,
    };
    class Failure final : public CaseFailure<Failure, FailureCase> {
    public:
        using CaseFailure::CaseFailure;
        QString description() const override;
    };

    // A fresh network manager for one call: what a new URL-session configuration
    // is to the stories exchanges. The exchange sets it up (no cache, no cookies,
    // no credentials) and throws it away at the end.
    using Configuration = std::function<std::unique_ptr<QNetworkAccessManager>()>;
    // A check without arguments; the exchange calls it from its callbacks.
    using Admission = std::function<bool()>;

    static constexpr qint64 maximumBytes = StoryContract114::maxUploadBytes;

    enum class Variant { original, thumb };

    // A manager with nothing shared: no cache, no cookie jar of the application.
    static Configuration ephemeral();

    StoryMediaTransport114(APIClient& api, Configuration configuration = ephemeral())
        : api(&api), configuration(std::move(configuration))
    {
    }

    APIClient* api;
    Configuration configuration;

    struct Exchange {
        QUrl url;
        QString bearer;
        Admission admission;
        Configuration configuration;
        HTTPMethod method = HTTPMethod::Get;
        std::optional<QByteArray> body;
        // Sent first when given, before the fixed headers.
        std::optional<QByteArray> contentType;
        qint64 maximumBytes = 524288;
        QList<int> statuses{200};
        // A JSON answer (and "Accept: application/json"); else media.
        bool json = true;
        // A HEAD probe: not JSON, statuses exactly {200}, no body.
        bool head = false;
        // Longest quiet time and longest whole exchange (uploads: 60 s and 600 s).
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
        std::chrono::milliseconds resourceTimeout{std::chrono::seconds(60)};
    };

    // Runs one data task and answers the body that passed the receiver's checks
    // (empty for a probe). Throws Failure (invalidPayload for a probe in JSON mode
    // or with other statuses), CancellationError (cancelled, or the admission
    // withdrew) or APIError.transport when the exchange itself failed.
    static QCoro::Task<QByteArray> exchange(Exchange exchange, CancelToken cancel);

    // The bytes of a story's media at `path`, which must be exactly that story's
    // media path of the variant; at most maximumBytes. Throws Failure (invalidPath
    // before any network or token work), the broker's failures, CancellationError
    // whenever the session or the admission goes, or the exchange's failures.
    QCoro::Task<QByteArray> fetch(QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                                  Admission admission = {}, TaskContext ctx = {}) const;
    // The same media probed with HEAD; returns when the server confirms it.
    QCoro::Task<void> validate(QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                               Admission admission = {}, TaskContext ctx = {}) const;

private:
    QCoro::Task<QByteArray> guarded(QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                                    Admission admission, TaskContext ctx, bool head) const;
};

QString rawValue(StoryMediaTransport114::Variant variant);

} // namespace qelt
