#pragma once
// How the way back to a running call is shown: a top bar or a floating button.

#include "Values/EnumCases.h"

#include <QtCore/QString>

namespace qelt {

enum class CallReturnStyle { banner, floating };

template <>
inline constexpr std::array<CallReturnStyle, 2> allCases<CallReturnStyle>{CallReturnStyle::banner,
                                                                          CallReturnStyle::floating};

inline QString rawValue(CallReturnStyle value)
{
    return value == CallReturnStyle::floating ? QStringLiteral("floating") : QStringLiteral("banner");
}

inline QString title(CallReturnStyle value)
{
    return value == CallReturnStyle::floating ? QStringLiteral("Плавающая кнопка") : QStringLiteral("Верхняя панель");
}

template <>
inline std::optional<CallReturnStyle> fromRawValue<CallReturnStyle>(QStringView raw)
{
    if (raw == u"banner")
        return CallReturnStyle::banner;
    if (raw == u"floating")
        return CallReturnStyle::floating;
    return std::nullopt;
}

template <class E>
E fromKey(const std::optional<QString>& key);

// Never fails: exactly "floating" is the button, anything else (absent too) the bar.
template <>
inline CallReturnStyle fromKey<CallReturnStyle>(const std::optional<QString>& key)
{
    return key && *key == u"floating" ? CallReturnStyle::floating : CallReturnStyle::banner;
}

} // namespace qelt
