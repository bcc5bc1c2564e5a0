#pragma once
// Reading a caught failure: whether it is the cancellation or an aborted request, and the
// status of an HTTP refusal.

#include "Api/APIError.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <exception>
#include <optional>

namespace qelt {

// The cancellation, or a request aborted under it (a transport failure with the cancelled
// code): work that ends so is dropped silently as well.
inline bool isCancellationOrAbort(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    if (isCancellation(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        const auto* transport = error.as<APIError::Transport>();
        return transport && transport->code == URLErrorCode::cancelled;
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
