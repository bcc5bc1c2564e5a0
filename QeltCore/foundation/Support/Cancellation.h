#pragma once
// Whether a caught failure is the cancellation (CancellationError), which callers drop
// silently.

#include "Support/Error.h"

#include <exception>

namespace qelt {

// False for no failure.
inline bool isCancellation(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qelt
