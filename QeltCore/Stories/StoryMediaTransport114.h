#pragma once
// One strict exchange of the stories contract: its own network manager per call,
// no cache, no cookies, no credentials, no redirects, and an answer that is only
// accepted through StoryMediaReceiver114's checks.

#include "Api/CancelToken.h"
#include "Api/HTTPMethod.h"
#include "Stories/StoryContract114.h"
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
    class Failure final : public Error {
    public:
        enum class Case {
            status,
            invalidPath,
            invalidOrigin,
            invalidResponse,
            oversized,
            emptyBody,
            credentialsRefused,
            invalidPayload,
        };

        explicit Failure(Case value, int status = 0) : m_case(value), m_status(value == Case::status ? status : 0) {}
        static Failure statusOf(int status) { return Failure(Case::status, status); }

        Case value() const { return m_case; }
        // The refused HTTP status; 0 for the other cases.
        int status() const { return m_status; }
        QString description() const override;

        friend bool operator==(const Failure& a, const Failure& b)
        {
            return a.m_case == b.m_case && a.m_status == b.m_status;
        }

    private:
        Case m_case;
        int m_status;
    };

    // A fresh network manager for one call: what a new URL-session configuration
    // is to the stories exchanges. The exchange sets it up (no cache, no cookies,
    // no credentials) and throws it away at the end.
    using Configuration = std::function<std::unique_ptr<QNetworkAccessManager>()>;
    // A check without arguments; the exchange calls it from its callbacks.
    using Admission = std::function<bool()>;

    static constexpr qint64 maximumBytes = StoryContract114::maxUploadBytes;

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
        // Every answer is JSON, fetched with a data task and read whole.
        qint64 maximumBytes = 524288;
        QList<int> statuses{200};
        // Longest quiet time and longest whole exchange.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds resourceTimeout{std::chrono::seconds(60)};
    };

    // Runs one data task and answers the body that passed the receiver's checks.
    // Throws Failure, CancellationError (cancelled, or the admission withdrew) or
    // APIError.transport when the exchange itself failed.
    static QCoro::Task<QByteArray> exchange(Exchange exchange, CancelToken cancel);
};

} // namespace qelt
