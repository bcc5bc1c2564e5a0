#pragma once
// The steps that the stories writes and the media upload share. Every step checks
// again that the call is still admitted, and a failure that comes once the
// admission is withdrawn reads as a cancellation. Internal to those endpoints.

#include "Api/APIClient.h"
#include "Stories/StoryMediaTransport114.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

class StoryExchange {
public:
    // The references belong to the calling coroutine and outlive this object.
    // An empty admission admits everything.
    StoryExchange(APIClient& api, const APIRequestSession& expectedSession,
                  StoryMediaTransport114::Admission admission, const TaskContext& ctx);

    // Not cancelled, the session still current and the caller's admission given.
    bool current() const;
    // current(), and the session's user is a story identifier.
    bool admitted() const;
    // An exchange to the address with the bearer, this call's admission and the
    // configuration (an ephemeral one when none is given); the caller adds the rest.
    StoryMediaTransport114::Exchange exchangeTo(QUrl url, QString bearer,
                                                StoryMediaTransport114::Configuration configuration) const;

    // The bearer of the session; CancellationError when not admitted before or after.
    QCoro::Task<QString> token() const;
    // Runs the exchange and reads its answer as JSON, checking admission after each step.
    QCoro::Task<JSONValue> exchangeJSON(StoryMediaTransport114::Exchange exchange) const;

private:
    // What the transport asks from its callbacks: the session and the caller's admission.
    StoryMediaTransport114::Admission receiverAdmission() const;
    // Inside a catch block: the caught failure, or CancellationError once not admitted.
    [[noreturn]] void rethrowFailure() const;

    APIClient& m_api;
    const APIRequestSession& m_session;
    StoryMediaTransport114::Admission m_admission;
    const TaskContext& m_ctx;
};

} // namespace qelt
