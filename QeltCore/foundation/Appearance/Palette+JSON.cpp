/*
 * Converts palettes to and from their text form and computes the control tint. Reading takes two
 * stages: PaletteJSON::fromJSON picks the known members out of a JSON object as text, then
 * Palette::fromJSON lays the readable colours over a built-in palette. Writing runs the other way,
 * through fromPalette or storing and then toJSON. Member-pointer tables drive both directions, so
 * a new colour needs an entry in its colour table and in sortedKeys.
 */
#include "Appearance/Palette.h"

#include "Values/DecodingError.h"
#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace qelt {

namespace {

using Text = std::optional<QString> PaletteJSON::*;

// Pairs the text member with the colour member, so fromPalette and Palette::fromJSON convert the
// same set of fields.
struct Field {
    const char* key;
    Text text;
    RGBAColor Palette::*member;
};
constexpr Field requiredColours[] = {
    {"primary", &PaletteJSON::primary, &Palette::primary},
    {"secondary", &PaletteJSON::secondary, &Palette::secondary},
    {"background", &PaletteJSON::background, &Palette::background},
    {"surface", &PaletteJSON::surface, &Palette::surface},
    {"card", &PaletteJSON::card, &Palette::card},
    {"text", &PaletteJSON::text, &Palette::text},
    {"textSecondary", &PaletteJSON::textSecondary, &Palette::textSecondary},
    {"accent", &PaletteJSON::accent, &Palette::accent},
    {"danger", &PaletteJSON::danger, &Palette::danger},
};

// Here the palette member is itself optional, so absence survives a round trip instead of turning
// into a default.
struct OptionalField {
    const char* key;
    Text text;
    std::optional<RGBAColor> Palette::*member;
};
constexpr OptionalField optionalColours[] = {
    {"tick", &PaletteJSON::tick, &Palette::tick},
    {"tickRead", &PaletteJSON::tickRead, &Palette::tickRead},
    {"unread", &PaletteJSON::unread, &Palette::unread},
    {"pinned", &PaletteJSON::pinned, &Palette::pinned},
    {"avatarBackground", &PaletteJSON::avatarBackground, &Palette::avatarBackground},
    {"avatarForeground", &PaletteJSON::avatarForeground, &Palette::avatarForeground},
};

// Every member by its key, in the order the object holds its members (UTF-16 order),
// so that reading walks both once; "id" and "name" are read leniently.
struct Key {
    std::u16string_view name;
    Text text;
    bool lenient;
};
constexpr Key sortedKeys[] = {
    {u"accent", &PaletteJSON::accent, false},
    {u"avatarBackground", &PaletteJSON::avatarBackground, false},
    {u"avatarForeground", &PaletteJSON::avatarForeground, false},
    {u"background", &PaletteJSON::background, false},
    {u"card", &PaletteJSON::card, false},
    {u"danger", &PaletteJSON::danger, false},
    {u"family", &PaletteJSON::family, false},
    {u"id", &PaletteJSON::id, true},
    {u"mode", &PaletteJSON::mode, false},
    {u"name", &PaletteJSON::name, true},
    {u"pinned", &PaletteJSON::pinned, false},
    {u"primary", &PaletteJSON::primary, false},
    {u"secondary", &PaletteJSON::secondary, false},
    {u"surface", &PaletteJSON::surface, false},
    {u"text", &PaletteJSON::text, false},
    {u"textSecondary", &PaletteJSON::textSecondary, false},
    {u"tick", &PaletteJSON::tick, false},
    {u"tickRead", &PaletteJSON::tickRead, false},
    {u"unread", &PaletteJSON::unread, false},
};
// forEachKnownMember takes the bare names; they keep the positions of sortedKeys, so an index it
// reports is valid in both arrays.
constexpr auto sortedNames = [] {
    std::array<std::u16string_view, std::size(sortedKeys)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = sortedKeys[i].name;
    return names;
}();
// Stops the build when a new key is put in the wrong place, since the paired walk relies on this
// order. A repeated key would still pass.
static_assert(std::is_sorted(sortedNames.begin(), sortedNames.end()));


std::optional<RGBAColor> colourOf(const std::optional<QString>& text)
{
    return text ? RGBAColor::fromHex(*text) : std::nullopt;
}

// A required colour: three or four digits read as a number would give a transparent
// colour (invisible text), so such a short form counts as unreadable.
std::optional<RGBAColor> requiredColourOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString digits = *text;
    digits.remove(QLatin1Char('#'));
    // Counted without '#' and surrounding space, so "#fff" gives 3 and the built-in colour stays.
    // Optional colours go through colourOf, without this length rule.
    const qsizetype length = trimmed(digits).size();
    if (length == 3 || length == 4)
        return std::nullopt;
    return RGBAColor::fromHex(*text);
}

// The alpha must be FF too, so a translucent version of the same RGB does not match.
bool isOpaque(const std::optional<QString>& text, std::uint32_t rgb)
{
    const auto colour = colourOf(text);
    return colour && colour->argb() == (0xFF000000u | rgb);
}

// White space and line breaks only: a byte order mark is part of the name.
QString trimmedFamily(const QString& family) { return trimmedWhiteSpaceAndLineBreaks(family); }

// A light emerald palette in the old beige colours gets the current ones.
PaletteJSON rewrittenEmerald(PaletteJSON json)
{
    // Anything but exactly "dark" counts as light, a missing mode included, which is the same rule
    // Palette::fromJSON uses.
    if (json.mode == QLatin1String("dark"))
        return json;
    if (!json.family || trimmedFamily(*json.family) != QLatin1String("emerald"))
        return json;
    // The background must be present and match, while a missing surface or card does not block the
    // rewrite. One differing colour marks the palette as customised, and it is left untouched.
    if (!isOpaque(json.background, 0xEFEAE2))
        return json;
    if (json.surface && !isOpaque(json.surface, 0xFFFFFF))
        return json;
    if (json.card && !isOpaque(json.card, 0xF7F5F3))
        return json;
    json.background = QStringLiteral("#F8FCFA");
    json.surface = QStringLiteral("#FFFFFF");
    json.card = QStringLiteral("#FEFFFE");
    return json;
}

} // namespace

std::optional<QString> lenientText(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
        return value.stringValue();
    case JSONValue::Kind::Double: {
        const double d = *value.doubleValue();
        // The bound lies just under the qint64 limit of about 9.22e18, so the cast cannot
        // overflow. 3.0 becomes "3", while 0.5 and larger or non-finite values go to the line
        // below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

PaletteJSON PaletteJSON::fromPalette(const Palette& palette)
{
    // The id stays unset, so a palette read back from this form gets the id "custom".
    PaletteJSON json;
    json.name = palette.name;
    json.mode = palette.isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    for (const Field& field : requiredColours)
        json.*field.text = (palette.*field.member).hexString();
    json.family = palette.family;
    // An override that is not set stays out of the text, so the reader can still derive that
    // colour from its own palette.
    for (const OptionalField& field : optionalColours)
        if (const auto& colour = palette.*field.member)
            json.*field.text = colour->hexString();
    return json;
}

PaletteJSON PaletteJSON::storing(const Palette& palette)
{
    PaletteJSON json = fromPalette(palette);
    json.id = palette.id;
    return json;
}

PaletteJSON PaletteJSON::fromJSON(const JSONValue& value)
{
    const JSONObject* object = value.object();
    if (!object)
        throw DecodingError::mismatch({}, "object", value);
    PaletteJSON json;
    // A known member of the wrong type is skipped without an error, so one bad value does not cost
    // the rest of the palette.
    forEachKnownMember(*object, sortedNames, [&json](std::size_t index, const JSONValue& member) {
        const Key& found = sortedKeys[index];
        if (found.lenient)
            json.*found.text = lenientText(member);
        else if (member.kind() == JSONValue::Kind::String)
            json.*found.text = member.stringValue();
    });
    return json;
}

JSONValue PaletteJSON::toJSON() const
{
    std::vector<JSONObject::Member> members;
    members.reserve(std::size(sortedKeys));
    // The table order makes the members come out sorted by key.
    for (const Key& key : sortedKeys)
        if (const auto& text = this->*key.text)
            members.emplace_back(QString::fromUtf16(key.name.data(), qsizetype(key.name.size())), *text);
    return JSONValue(JSONObject(std::move(members)));
}

Palette Palette::fromJSON(const PaletteJSON& given)
{
    // The rewrite has to come before any colour is parsed. It works on a copy, so the caller's
    // value keeps the old colours.
    const PaletteJSON json = rewrittenEmerald(given);
    // Starts from a complete palette, so a required colour that cannot be read simply keeps its
    // built-in value.
    Palette palette = json.mode == QLatin1String("dark") ? darkDefault() : lightDefault();
    for (const Field& field : requiredColours)
        if (const auto colour = requiredColourOf(json.*field.text))
            palette.*field.member = *colour;
    // Both built-in palettes carry the family "emerald", which would otherwise leak into a palette
    // that names none. A blank family also counts as none.
    palette.family.reset();
    if (json.family) {
        const QString family = trimmedFamily(*json.family);
        if (!family.isEmpty())
            palette.family = family;
    }
    // Assigned without a check, unlike the required colours: unreadable text leaves the override
    // empty, and ChatAccents::of then falls back to a derived colour.
    for (const OptionalField& field : optionalColours)
        palette.*field.member = colourOf(json.*field.text);
    // Replaces the built-in id and name, so a custom palette does not pass for a default one. Only
    // absence brings in the fallback; an empty string is kept.
    palette.id = json.id.value_or(QStringLiteral("custom"));
    palette.name = json.name.value_or(QStringLiteral("Тема"));
    return palette;
}

RGBAColor Palette::systemTint() const
{
    RGBAColor tint = primary;
    if (isDark()) {
        // The step limit ends the loop even when 4.5 is out of reach, so callers may get a tint
        // below it.
        for (int step = 0; step < 20 && tint.contrastRatio(background) < 4.5; ++step)
            tint = tint.mixed(RGBAColor::white(), 0.1);
        return tint;
    }
    // The weaker of the two ratios decides. The tint is captured by reference, so each loop test
    // measures the colour as darkened so far.
    const auto short_ = [&] {
        return std::min(tint.contrastRatio(background), tint.contrastRatio(RGBAColor::white())) < 4.5;
    };
    for (int step = 0; step < 20 && short_(); ++step)
        tint = tint.mixed(RGBAColor::black(), 0.1);
    return tint;
}

} // namespace qelt
