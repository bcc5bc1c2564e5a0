#pragma once
// The colour set of one theme: nine required colours, a wallpaper family and six
// optional overrides for ticks, badges and avatars; and the two built-in palettes.

#include "Appearance/RGBAColor.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct Palette {
    enum class Mode { light, dark };

    QString id;
    QString name;
    Mode mode = Mode::light;
    RGBAColor primary;
    RGBAColor secondary;
    RGBAColor background;
    RGBAColor surface;
    RGBAColor card;
    RGBAColor text;
    RGBAColor textSecondary;
    RGBAColor accent;
    RGBAColor danger;
    std::optional<QString> family;
    std::optional<RGBAColor> tick;
    std::optional<RGBAColor> tickRead;
    std::optional<RGBAColor> unread;
    std::optional<RGBAColor> pinned;
    std::optional<RGBAColor> avatarBackground;
    std::optional<RGBAColor> avatarForeground;

    static const Palette& lightDefault();
    static const Palette& darkDefault();

    bool isDark() const { return mode == Mode::dark; }

    // White, or the dark ink #3A3550 on a tie or when it contrasts more.
    static RGBAColor contentColor(const RGBAColor& background);

    friend bool operator==(const Palette&, const Palette&) = default;
};

} // namespace qelt
