#pragma once
// The colour set of one theme: nine required colours, a wallpaper family and six
// optional overrides for ticks, badges and avatars; and the two built-in palettes.

#include "Appearance/RGBAColor.h"

#include <QtCore/QJsonObject>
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

    // The primary colour moved toward white on a dark palette and toward black on a
    // light one, a tenth of the remaining distance per step (at most 20), until it
    // reaches a contrast of 4.5 on the background: the tint of controls.
    RGBAColor systemTint() const;

    // The JSON form: one text per field, colours as hex, the mode as "light" or "dark".
    QJsonObject toJSON() const;
    // Missing or unreadable colours take those of the built-in palette of the mode;
    // none when the value is no object with a readable primary colour.
    static std::optional<Palette> fromJSON(const QJsonObject& json);

    friend bool operator==(const Palette&, const Palette&) = default;
};

} // namespace qelt
