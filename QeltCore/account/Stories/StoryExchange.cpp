/*
 * Runs the token and exchange steps of a write or an upload under one condition that is tested
 * again after each wait. The token comes first, then exchangeTo fills the common fields, and
 * exchangeJSON sends the exchange and parses the answer. The catch blocks pass through
 * rethrowFailure, so a caller sees a cancellation rather than a network or parse error once the
 * session has moved on.
 */
#include "Stories/StoryExchange.h"

#include "Stories/StoryEndpointURL.h"
#include "Stories/StoryWriteOperation114.h"
#include "Support/Error.h"

namespace qelt {

// An empty admission is swapped for one that returns true, so current() and the receiver callback
// can call it without a test.
StoryExchange::StoryExchange(APIClient& api, const APIRequestSession& expectedSession,
                             StoryMediaTransport114::Admission admission, const TaskContext& ctx)
    : m_api(api)
    , m_session(expectedSession)
    , m_admission(admission ? std::move(admission) : StoryMediaTransport114::Admission([] { return true; }))
    , m_ctx(ctx)
{
}

bool StoryExchange::current() const
{
    return m_api.holds(m_session, m_ctx) && m_admission();
}

bool StoryExchange::admitted() const
{
    return current() && m_session.scope.user && wholeMatch(*m_session.scope.user, storyIdentifierPattern114);
}

StoryMediaTransport114::Admission StoryExchange::receiverAdmission() const
{
    // The callback captures a client pointer and copies of the session and admission rather than
    // this, so it does not rely on this object's life; the client itself must outlive it.
    APIClient* client = &m_api;
    return [client, expectedSession = m_session, admission = m_admission] {
        return client->isCurrent(expectedSession) && admission();
    };
}

StoryMediaTransport114::Exchange StoryExchange::exchangeTo(QUrl url, QString bearer,
                                                           StoryMediaTransport114::Configuration configuration) const
{
    StoryMediaTransport114::Exchange exchange;
    exchange.url = std::move(url);
    exchange.bearer = std::move(bearer);
    exchange.admission = receiverAdmission();
    exchange.configuration = configuration ? std::move(configuration) : StoryMediaTransport114::ephemeral();
    return exchange;
}

void StoryExchange::rethrowFailure() const
{
    if (!admitted())
        throw CancellationError();
    // Rethrows the exception being handled, so this may be called only from a catch block;
    // elsewhere a bare throw ends the program.
    throw;
}

QCoro::Task<QString> StoryExchange::token() const
{
    if (!admitted())
        throw CancellationError();
    QString token;
    try {
        auto reading = m_api.broker().accessAsync(m_session.authenticationRevision);
        token = co_await std::move(reading);
    } catch (...) {
        rethrowFailure();
    }
    if (!admitted())
        throw CancellationError();
    co_return token;
}

QCoro::Task<JSONValue> StoryExchange::exchangeJSON(StoryMediaTransport114::Exchange exchange) const
{
    QByteArray answer;
    try {
        answer = co_await StoryMediaTransport114::exchange(std::move(exchange), m_ctx.cancel);
    } catch (...) {
        rethrowFailure();
    }

    if (!admitted())
        throw CancellationError();
    JSONValue value;
    try {
        value = JSONValue::fromData(answer);
    } catch (...) {
        rethrowFailure();
    }
    if (!admitted())
        throw CancellationError();
    co_return value;
}

} // namespace qelt
