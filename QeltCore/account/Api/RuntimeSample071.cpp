/*
 * Turns request results into timing samples, converts samples to and from JSON, and delivers them
 * to a recorder. A caller typically gets the outcome from runtimeOutcome and the duration from
 * sampleDurationMs, then passes the finished sample to recordLater. Nothing here keeps state
 * between calls.
 */
#include "Api/RuntimeSample071.h"

#include "Api/APIError.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace qelt {

QString rawValue(RuntimeSample071::Kind kind)
{
    switch (kind) {
    case RuntimeSample071::Kind::http: return QStringLiteral("http");
    case RuntimeSample071::Kind::upload: return QStringLiteral("upload");
    case RuntimeSample071::Kind::sync: return QStringLiteral("sync");
    case RuntimeSample071::Kind::crash: return QStringLiteral("crash");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new case is left out.
    return QStringLiteral("http");
}

QString rawValue(RuntimeSample071::Outcome outcome)
{
    switch (outcome) {
    case RuntimeSample071::Outcome::ok: return QStringLiteral("ok");
    case RuntimeSample071::Outcome::network: return QStringLiteral("network");
    case RuntimeSample071::Outcome::cancelled: return QStringLiteral("cancelled");
    case RuntimeSample071::Outcome::client: return QStringLiteral("4xx");
    case RuntimeSample071::Outcome::server: return QStringLiteral("5xx");
    }
    return QStringLiteral("network");
}

template <> std::optional<RuntimeSample071::Kind> fromRawValue<RuntimeSample071::Kind>(QStringView raw)
{
    return caseWithRawValue<RuntimeSample071::Kind>(raw);
}

template <> std::optional<RuntimeSample071::Outcome> fromRawValue<RuntimeSample071::Outcome>(QStringView raw)
{
    return caseWithRawValue<RuntimeSample071::Outcome>(raw);
}

JSONValue RuntimeSample071::toJSON() const
{
    return JSONValue::object({{QStringLiteral("kind"), rawValue(kind)},
                              {QStringLiteral("durationMs"), durationMs},
                              {QStringLiteral("outcome"), rawValue(outcome)}});
}

std::optional<RuntimeSample071> RuntimeSample071::fromJSON(const JSONValue& json)
{
    const JSONValue* kind = json.find(u"kind");
    const JSONValue* duration = json.find(u"durationMs");
    const JSONValue* outcome = json.find(u"outcome");
    // These checks must come before the dereferences below. A duration held as another JSON kind
    // is refused, not converted.
    if (!json.object() || !kind || !duration || !outcome || kind->kind() != JSONValue::Kind::String
        || duration->kind() != JSONValue::Kind::Int || outcome->kind() != JSONValue::Kind::String)
        return std::nullopt;
    const std::optional<Kind> knownKind = fromRawValue<Kind>(*kind->stringValue());
    const std::optional<Outcome> knownOutcome = fromRawValue<Outcome>(*outcome->stringValue());
    if (!knownKind || !knownOutcome)
        return std::nullopt;
    // Filling the fields one by one bypasses the clamping constructor, so a stored 700000 stays
    // 700000.
    RuntimeSample071 sample;
    sample.kind = *knownKind;
    sample.durationMs = *duration->intValue();
    sample.outcome = *knownOutcome;
    return sample;
}

// Sorts by rethrowing, so the pointer must hold an exception: rethrowing a null one is undefined
// behaviour.
RuntimeSample071::Outcome runtimeOutcome(const std::exception_ptr& error)
{
    using Outcome = RuntimeSample071::Outcome;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return Outcome::cancelled;
    } catch (const APIError& e) {
        // Cancellation can also arrive as a transport error with its own code, and must not count
        // as a network failure.
        if (const auto* transport = e.as<APIError::Transport>())
            return transport->code == URLErrorCode::cancelled ? Outcome::cancelled : Outcome::network;
        // The split lies between 499 and 500: 404 gives client, 503 gives server, and a 3xx status
        // reported as an error also gives client.
        if (const auto* http = e.as<APIError::Http>())
            return http->status > 499 ? Outcome::server : Outcome::client;
        return Outcome::network;
    } catch (...) {
        return Outcome::network;
    }
}

qint64 sampleDurationMs(std::chrono::steady_clock::duration elapsed)
{
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    // Clamping before the cast keeps the conversion in range, and the cast drops the fraction:
    // 12.9 ms becomes 12, a negative time 0, and 700 seconds 600000.
    return qint64(std::clamp(ms, 0.0, 600000.0));
}

void recordLater(std::weak_ptr<RuntimeSampleRecorder071> recorder, const RuntimeSample071& sample,
                 std::optional<QString> owner, std::optional<quint64> ownershipRevision)
{
    QObject* context = QCoreApplication::instance();
    if (!context) {
        // With no application object there is nothing to queue on, so the recorder runs here, on
        // the caller's thread.
        if (const std::shared_ptr<RuntimeSampleRecorder071> now = recorder.lock())
            now->record(sample, owner, ownershipRevision);
        return;
    }
    // Using the application as context runs the call on its thread, and the queued connection
    // defers it even when the caller is already there. The lambda holds copies, so the caller's
    // sample may go away first.
    QMetaObject::invokeMethod(
        context,
        [weak = std::move(recorder), sample, owner = std::move(owner), ownershipRevision] {
            // Locking only at delivery drops the sample if the recorder has gone, and keeps the
            // recorder alive during the call.
            if (const std::shared_ptr<RuntimeSampleRecorder071> now = weak.lock())
                now->record(sample, owner, ownershipRevision);
        },
        Qt::QueuedConnection);
}

} // namespace qelt
