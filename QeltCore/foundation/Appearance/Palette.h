#pragma once
// The colour set of one theme: nine required colours, a wallpaper family and six
// optional overrides for ticks, badges and avatars; the two built-in palettes; and the
// text form every palette travels in (PaletteJSON), which always reads as a palette.

#include "Appearance/RGBAColor.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatAccents;
struct Palette;

// A palette as text: every field optional, colours as hex, the mode as "light" or
// "dark". Stored and sent under the field names as keys.
struct PaletteJSON {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> mode;
    std::optional<QString> primary;
    std::optional<QString> secondary;
    std::optional<QString> background;
    std::optional<QString> surface;
    std::optional<QString> card;
    std::optional<QString> text;
    std::optional<QString> textSecondary;
    std::optional<QString> accent;
    std::optional<QString> danger;
    std::optional<QString> family;
    std::optional<QString> tick;
    std::optional<QString> tickRead;
    std::optional<QString> unread;
    std::optional<QString> pinned;
    std::optional<QString> avatarBackground;
    std::optional<QString> avatarForeground;

    // Every colour as hex, no id: the form a palette is sent in.
    static PaletteJSON fromPalette(const Palette& palette);
    // The same with the palette's id: the form a palette is kept in on the device.
    static PaletteJSON storing(const Palette& palette);

    // Throws DecodingError when the value is no object. "id" and "name" are read
    // leniently (numbers and booleans as their text); any other member that is no
    // string counts as absent.
    static PaletteJSON fromJSON(const JSONValue& json);
    // Absent fields are left out.
    JSONValue toJSON() const;

    friend bool operator==(const PaletteJSON&, const PaletteJSON&) = default;
};

// The text of a string, a boolean or a number (an integral one without fraction,
// others in their shortest form); none for null, arrays and objects.
std::optional<QString> lenientText(const JSONValue& value);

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
    static const Palette& base(Mode mode) { return mode == Mode::dark ? darkDefault() : lightDefault(); }
    // The fixed background of the call screen, #16121F.
    static RGBAColor callBackground();

    bool isDark() const { return mode == Mode::dark; }

    // Never fails: the built-in palette of the mode ("dark" exactly, else light)
    // supplies every required colour that is missing or unreadable; the id defaults to
    // "custom" and the name to "Тема". A light emerald palette still in the old beige
    // colours is brought to the current ones.
    static Palette fromJSON(const PaletteJSON& json);
    // The palette of a JSON object; throws DecodingError when the value is no object.
    static Palette decoded(const JSONValue& json) { return fromJSON(PaletteJSON::fromJSON(json)); }

    // White, or the dark ink #3A3550 on a tie or when it contrasts more.
    static RGBAColor contentColor(const RGBAColor& background);
    // The text colour moved a tenth of the way toward black (on a background lighter
    // than half) or white per step, at most 20 steps, until it reaches the target.
    static RGBAColor readable(const RGBAColor& color, const RGBAColor& background, double target);

    RGBAColor onPrimary() const { return contentColor(primary); }
    RGBAColor onSecondary() const { return contentColor(secondary); }
    RGBAColor onAccent() const { return contentColor(accent); }
    RGBAColor onDanger() const { return contentColor(danger); }

    // The primary colour moved toward white on a dark palette while it contrasts less
    // than 4.5 with the background, and toward black on a light one while it contrasts
    // less than 4.5 with the background or with white; a tenth of the way per step, at
    // most 20 steps: the tint of controls.
    RGBAColor systemTint() const;
    // The chat accents on the palette's own background.
    ChatAccents chatAccents() const;

    friend bool operator==(const Palette&, const Palette&) = default;
};

} // namespace qelt
