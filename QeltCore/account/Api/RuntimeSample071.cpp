#include "Api/RuntimeSample071.h"

#include "Api/APIError.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace qelt {

RuntimeSample071::Outcome runtimeOutcome(const std::exception_ptr& error)
{
    using Outcome = RuntimeSample071::Outcome;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return Outcome::cancelled;
    } catch (const APIError& e) {
        if (const auto* transport = e.as<APIError::Transport>())
            return transport->code == URLErrorCode::cancelled ? Outcome::cancelled : Outcome::network;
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
    return qint64(std::clamp(ms, 0.0, 600000.0));
}

void recordLater(std::weak_ptr<RuntimeSampleRecorder071> recorder, const RuntimeSample071& sample,
                 std::optional<QString> owner, std::optional<quint64> ownershipRevision)
{
    QObject* context = QCoreApplication::instance();
    if (!context) {
        if (const std::shared_ptr<RuntimeSampleRecorder071> now = recorder.lock())
            now->record(sample, owner, ownershipRevision);
        return;
    }
    QMetaObject::invokeMethod(
        context,
        [weak = std::move(recorder), sample, owner = std::move(owner), ownershipRevision] {
            if (const std::shared_ptr<RuntimeSampleRecorder071> now = weak.lock())
                now->record(sample, owner, ownershipRevision);
        },
        Qt::QueuedConnection);
}

} // namespace qelt
