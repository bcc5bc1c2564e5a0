#pragma once
// What a piece of work run on another thread gave, carried back to the thread that
// awaits it: its value, or the exception it threw.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qelt {

template<typename R>
struct WorkOutcome {
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr error;

    // Runs the work here and keeps its result or its exception.
    template<typename F>
    void run(F& work)
    {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                value = true;
            } else {
                value.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
    }

    // The result, or the exception thrown again; once.
    R take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*value);
    }
};

} // namespace qelt
