#pragma once
// The shared shape of enumerations with raw values: each enumeration specialises
// `allCases<E>` (its cases in order) and `fromRawValue<E>` next to its definition,
// and overloads the free functions `rawValue(e)` and `title(e)`.

#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

template <class E>
inline constexpr std::array<E, 0> allCases{};

// Exactly one of the raw values gives a case; anything else gives nothing.
template <class E>
std::optional<E> fromRawValue(QStringView raw);

// The case of allCases<E> whose rawValue(e) is exactly the text; the usual body of fromRawValue.
template <class E>
std::optional<E> caseWithRawValue(QStringView raw)
{
    for (E value : allCases<E>) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace qelt
