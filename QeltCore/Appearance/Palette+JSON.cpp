/*
 * Converts a palette to and from its JSON object and derives a readable control tint from its
 * primary colour. Two tables pair JSON keys with member pointers, and both directions walk them,
 * so a key cannot be written under one name and read under another. On reading, required colours
 * fall back to a built-in palette, while optional ones stay absent.
 */
#include "Appearance/Palette.h"

#include <QtCore/QJsonValue>

namespace qelt {

namespace {

struct Field {
    const char* key;
    RGBAColor Palette::*member;
};
constexpr Field requiredColours[] = {
    {"primary", &Palette::primary}, {"secondary", &Palette::secondary},
    {"background", &Palette::background}, {"surface", &Palette::surface},
    {"card", &Palette::card}, {"text", &Palette::text},
    {"textSecondary", &Palette::textSecondary}, {"accent", &Palette::accent},
    {"danger", &Palette::danger},
};

struct OptionalField {
    const char* key;
    std::optional<RGBAColor> Palette::*member;
};
constexpr OptionalField optionalColours[] = {
    {"tick", &Palette::tick}, {"tickRead", &Palette::tickRead}, {"unread", &Palette::unread},
    {"pinned", &Palette::pinned}, {"avatarBackground", &Palette::avatarBackground},
    {"avatarForeground", &Palette::avatarForeground},
};

// A missing key yields an undefined value, which is no string, so absent, mistyped and unreadable
// colours all end as none.
std::optional<RGBAColor> colourOf(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? RGBAColor::fromHex(value.toString()) : std::nullopt;
}

} // namespace

RGBAColor Palette::systemTint() const
{
    const RGBAColor target = isDark() ? RGBAColor::white() : RGBAColor::black();
    RGBAColor tint = primary;
    // Twenty steps cover about 88 percent of the way to the target (1 - 0.9^20), so the loop can
    // end below 4.5.
    for (int step = 0; step < 20 && tint.contrastRatio(background) < 4.5; ++step)
        tint = tint.mixed(target, 0.1);
    return tint;
}

QJsonObject Palette::toJSON() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("mode"), isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    for (const Field& field : requiredColours)
        json.insert(QLatin1String(field.key), (this->*field.member).hexString());
    if (family)
        json.insert(QStringLiteral("family"), *family);
    for (const OptionalField& field : optionalColours)
        if (const auto& colour = this->*field.member)
            json.insert(QLatin1String(field.key), colour->hexString());
    return json;
}

std::optional<Palette> Palette::fromJSON(const QJsonObject& json)
{
    if (!colourOf(json, "primary"))
        return std::nullopt;
    const bool dark = json.value(QStringLiteral("mode")).toString() == QLatin1String("dark");
    // Any mode text but "dark", or none at all, picks the light palette. The mode itself is never
    // assigned afterwards; it comes with this copy.
    Palette palette = dark ? darkDefault() : lightDefault();
    palette.id = json.value(QStringLiteral("id")).toString();
    palette.name = json.value(QStringLiteral("name")).toString();
    for (const Field& field : requiredColours)
        if (const auto colour = colourOf(json, field.key))
            palette.*field.member = *colour;
    const QJsonValue family = json.value(QStringLiteral("family"));
    palette.family = family.isString() ? std::optional<QString>(family.toString()) : std::nullopt;
    // Assigned even when none, so an optional colour of the built-in palette never shows through.
    for (const OptionalField& field : optionalColours)
        palette.*field.member = colourOf(json, field.key);
    return palette;
}

} // namespace qelt
