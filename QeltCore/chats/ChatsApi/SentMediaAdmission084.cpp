/*
 * Runs a publish action through the admission callbacks and turns a missing callback or an
 * exception into false, so a receiver needs no error handling of its own.
 */
#include "ChatsApi/SentMediaAdmission084.h"

namespace qelt {

bool SentMediaAdmission084::publishPrepared(const Publish& action) const
{
    if (!admit)
        return false;
    try {
        return admit(action);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> SentMediaAdmission084::publishPreparedAwaited(Publish action) const
{
    if (!admitAwaited)
        co_return false;
    try {
        auto admitting = admitAwaited(std::move(action));
        co_return co_await std::move(admitting);
    } catch (...) {
        co_return false;
    }
}

} // namespace qelt
