/*
 * Names the four chat backgrounds and ties each to a stored text, a Russian title and two drawing
 * traits. rawValue() and fromRawValue() form a pair over allCases, so a stored text reads back to
 * the value that wrote it.
 */
#pragma once
// The chat background.

#include "Values/EnumCases.h"

#include <QtCore/QString>

namespace qelt {

enum class ChatWallpaperChoice { theme, admin, plain, autumnLandscape };

// fromRawValue() searches this list, so a case missing here could be written but not read back.
template <>
inline constexpr std::array<ChatWallpaperChoice, 4> allCases<ChatWallpaperChoice>{
    ChatWallpaperChoice::theme, ChatWallpaperChoice::admin, ChatWallpaperChoice::plain,
    ChatWallpaperChoice::autumnLandscape};

inline QString rawValue(ChatWallpaperChoice value)
{
    switch (value) {
    case ChatWallpaperChoice::theme: return QStringLiteral("theme");
    case ChatWallpaperChoice::admin: return QStringLiteral("admin");
    case ChatWallpaperChoice::plain: return QStringLiteral("plain");
    case ChatWallpaperChoice::autumnLandscape: return QStringLiteral("autumn-landscape");
    }
    // Reached just for a number outside the enum; the text is still one that fromRawValue()
    // accepts.
    return QStringLiteral("theme");
}

inline QString title(ChatWallpaperChoice value)
{
    switch (value) {
    case ChatWallpaperChoice::theme: return QStringLiteral("Фон темы");
    case ChatWallpaperChoice::admin: return QStringLiteral("Фон из админки");
    case ChatWallpaperChoice::plain: return QStringLiteral("Без рисунка");
    case ChatWallpaperChoice::autumnLandscape: return QStringLiteral("Осенние горы");
    }
    return {};
}

// The autumn scene is busy enough that message bubbles must not let it through.
constexpr bool requiresOpaqueBubbles(ChatWallpaperChoice value)
{
    return value == ChatWallpaperChoice::autumnLandscape;
}

constexpr bool usesMotion(ChatWallpaperChoice value)
{
    return value == ChatWallpaperChoice::theme || value == ChatWallpaperChoice::autumnLandscape;
}

template <>
inline std::optional<ChatWallpaperChoice> fromRawValue<ChatWallpaperChoice>(QStringView raw)
{
    // An exact, case-sensitive match: "autumn-landscape" is found, "Plain" gives nothing.
    for (ChatWallpaperChoice value : allCases<ChatWallpaperChoice>) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace qelt
