#pragma once
// One timing sample of a request for the runtime client, and the seam through
// which the API client hands samples to it.

#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace qelt {

struct RuntimeSample071 {
    enum class Kind { http, upload, sync, crash };
    enum class Outcome { ok, network, cancelled, client, server };

    RuntimeSample071() = default;
    // The duration is kept within 0 ... 600000 ms, whoever measured it.
    RuntimeSample071(Kind kind, qint64 durationMs, Outcome outcome)
        : kind(kind), durationMs(std::clamp<qint64>(durationMs, 0, 600000)), outcome(outcome)
    {
    }

    Kind kind = Kind::http;
    qint64 durationMs = 0;
    Outcome outcome = Outcome::ok;

    // {"kind", "durationMs", "outcome"}, the kind and outcome as raw values.
    JSONValue toJSON() const;
    // All three keys with known raw values and an integer duration, else none; the duration is
    // taken as written, not clamped.
    static std::optional<RuntimeSample071> fromJSON(const JSONValue& json);

    friend bool operator==(const RuntimeSample071&, const RuntimeSample071&) = default;
};

template <>
inline constexpr std::array<RuntimeSample071::Kind, 4> allCases<RuntimeSample071::Kind>{
    RuntimeSample071::Kind::http, RuntimeSample071::Kind::upload, RuntimeSample071::Kind::sync,
    RuntimeSample071::Kind::crash};
template <>
inline constexpr std::array<RuntimeSample071::Outcome, 5> allCases<RuntimeSample071::Outcome>{
    RuntimeSample071::Outcome::ok, RuntimeSample071::Outcome::network, RuntimeSample071::Outcome::cancelled,
    RuntimeSample071::Outcome::client, RuntimeSample071::Outcome::server};

// "http", "upload", "sync", "crash".
QString rawValue(RuntimeSample071::Kind kind);
// "ok", "network", "cancelled", "4xx", "5xx".
QString rawValue(RuntimeSample071::Outcome outcome);
template <> std::optional<RuntimeSample071::Kind> fromRawValue<RuntimeSample071::Kind>(QStringView raw);
template <> std::optional<RuntimeSample071::Outcome> fromRawValue<RuntimeSample071::Outcome>(QStringView raw);

// How a failed request ends up in a sample: cancellation (ours or the transport's)
// is `cancelled`, an HTTP refusal `client` or `server` by status, anything else `network`.
RuntimeSample071::Outcome runtimeOutcome(const std::exception_ptr& error);

// The duration of a sample: whole milliseconds, clamped to 0 ... 600000 (ten minutes).
qint64 sampleDurationMs(std::chrono::steady_clock::duration elapsed);

// What the runtime client offers the API client. Called on the main thread.
class RuntimeSampleRecorder071 {
public:
    virtual ~RuntimeSampleRecorder071() = default;
    virtual void record(const RuntimeSample071& sample, const std::optional<QString>& owner,
                        std::optional<quint64> ownershipRevision) = 0;
};

// Hands the sample to the recorder on its own turn of the event loop (at once without an
// application), holding it weakly: a recorder its owner let go of meanwhile reads services
// that are gone, and is not called.
void recordLater(std::weak_ptr<RuntimeSampleRecorder071> recorder, const RuntimeSample071& sample,
                 std::optional<QString> owner, std::optional<quint64> ownershipRevision);

} // namespace qelt
