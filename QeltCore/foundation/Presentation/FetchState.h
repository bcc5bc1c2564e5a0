#pragma once
// The published state of one remotely loaded thing: nothing asked yet, loading,
// loaded with its value, or failed with a message shown to the user as it is.

#include <QtCore/QString>

#include <concepts>
#include <optional>
#include <utility>
#include <variant>

namespace qelt {

template <typename Value>
struct FetchState {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Loaded {
        Value value;
        friend bool operator==(const Loaded& a, const Loaded& b)
            requires std::equality_comparable<Value>
        {
            return a.value == b.value;
        }
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Idle, Loading, Loaded, Failed> state;

    static FetchState idle() { return {Idle{}}; }
    static FetchState loading() { return {Loading{}}; }
    static FetchState loaded(Value value) { return {Loaded{std::move(value)}}; }
    static FetchState failed(QString message) { return {Failed{std::move(message)}}; }

    // The payload of `loaded`; absent in every other case.
    std::optional<Value> value() const
    {
        if (const auto* loaded = std::get_if<Loaded>(&state))
            return loaded->value;
        return std::nullopt;
    }
    bool isLoading() const { return std::holds_alternative<Loading>(state); }
    // The payload of `failed` (present even when empty); absent in every other case.
    std::optional<QString> errorMessage() const
    {
        if (const auto* failed = std::get_if<Failed>(&state))
            return failed->message;
        return std::nullopt;
    }

    friend bool operator==(const FetchState& a, const FetchState& b)
        requires std::equality_comparable<Value>
    {
        return a.state == b.state;
    }
};

} // namespace qelt
