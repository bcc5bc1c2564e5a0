#pragma once
// Reading a caught failure: whether it is the cancellation, and the status of an
// HTTP refusal.

#include "Api/APIError.h"
#include "Support/Error.h"

#include <exception>
#include <optional>

namespace qelt {

inline bool isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// None for any failure but APIError.http.
inline std::optional<qint64> httpStatusOf(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (const auto* http = e.as<APIError::Http>())
            return http->status;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace qelt
