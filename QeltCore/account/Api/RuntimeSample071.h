#pragma once
// One timing sample of a request for the runtime client, and the seam through
// which the API client hands samples to it.

#include <QtCore/QString>

#include <algorithm>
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

    friend bool operator==(const RuntimeSample071&, const RuntimeSample071&) = default;
};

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
