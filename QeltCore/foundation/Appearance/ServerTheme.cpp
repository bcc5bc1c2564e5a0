/*
 * Decodes themes and theme events from JSON and turns them into palettes. Both fromJSON and
 * decodeList of ServerTheme use read, but the first throws where the second skips the element.
 * Palettes are built by paletteWith, which lays the id, name and family of the theme or payload
 * over the palette's members. An event is chosen by its name's position in `names`, and data that
 * does not fit leaves it without a payload.
 */
#include "Appearance/ServerTheme.h"

#include "Values/DecodingError.h"
#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qelt {

// Two theme names share each family. Lookup is exact, so case and blanks matter, and a renamed
// theme no longer finds its family here.
const QHash<QString, QString>& ServerTheme::familyByName()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("Лаванда"), QStringLiteral("lavender")},
        {QStringLiteral("Ночная лаванда"), QStringLiteral("lavender")},
        {QStringLiteral("Мятная свежесть"), QStringLiteral("mint")},
        {QStringLiteral("Ночная мята"), QStringLiteral("mint")},
        {QStringLiteral("Персик"), QStringLiteral("peach")},
        {QStringLiteral("Персиковый вечер"), QStringLiteral("peach")},
        {QStringLiteral("Алания"), QStringLiteral("alania")},
        {QStringLiteral("Ночная Алания"), QStringLiteral("alania")},
        {QStringLiteral("Изумруд"), QStringLiteral("emerald")},
        {QStringLiteral("Изумрудная ночь"), QStringLiteral("emerald")},
        {QStringLiteral("Небо"), QStringLiteral("sky")},
        {QStringLiteral("Ночное небо"), QStringLiteral("sky")},
        {QStringLiteral("Графит"), QStringLiteral("graphite")},
        {QStringLiteral("Ночной графит"), QStringLiteral("graphite")},
        {QStringLiteral("Бирюза"), QStringLiteral("turquoise")},
        {QStringLiteral("Ночная бирюза"), QStringLiteral("turquoise")},
        {QStringLiteral("Закат"), QStringLiteral("sunset")},
        {QStringLiteral("Сумерки"), QStringLiteral("sunset")},
    };
    return table;
}

// An explicit family wins over the name, but a blank one counts as absent: a family of two spaces
// with the name "Небо" gives "sky". A name outside the table gives none.
std::optional<QString> themeFamily(const std::optional<QString>& paletteFamily, const std::optional<QString>& name)
{
    if (paletteFamily) {
        // As the palette trims its family: a byte order mark is part of the name.
        QString family = trimmedWhiteSpaceAndLineBreaks(*paletteFamily);
        if (!family.isEmpty())
            return family;
    }
    if (name) {
        const auto& table = ServerTheme::familyByName();
        const auto found = table.constFind(*name);
        if (found != table.constEnd())
            return *found;
    }
    return std::nullopt;
}

namespace {

// Takes the JSON by value, so the caller's copy keeps its members. All three are overwritten even
// when the new value is none; an id or name inside the palette JSON therefore never survives.
Palette paletteWith(PaletteJSON json, std::optional<QString> id, std::optional<QString> name,
                    std::optional<QString> family)
{
    json.id = std::move(id);
    json.name = std::move(name);
    json.family = std::move(family);
    return Palette::fromJSON(json);
}

} // namespace

namespace {

// The members a theme reads, in the order an object holds them.
namespace member {
// The enumerators index memberKeys, so a new member needs the same place in both lists. The
// assertion below checks the sorting of the keys, not their agreement with this enum.
enum Index : std::size_t { createdAt, createdById, id, isDefault, isPreset, name, palette, updatedAt, count };
} // namespace member
constexpr std::array<std::u16string_view, member::count> memberKeys = {
    u"createdAt", u"createdById", u"id", u"isDefault", u"isPreset", u"name", u"palette", u"updatedAt"};
static_assert(std::is_sorted(memberKeys.begin(), memberKeys.end()));

// Fills the theme from one list element; false for an element without a string id.
// The members are found in one walk over the object: a long list has thousands of them.
bool read(ServerTheme& theme, const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        return false;
    // Absent members stay null. The pointers refer into `json` and are used only while it is
    // alive.
    const JSONValue* members[member::count] = {};
    forEachKnownMember(*object, memberKeys, [&members](std::size_t at, const JSONValue& value) { members[at] = &value; });
    // Absent, null and non-string members all read as none; a number is not converted to text.
    const auto text = [&members](member::Index at) -> std::optional<QString> {
        const JSONValue* value = members[at];
        if (!value || value->kind() != JSONValue::Kind::String)
            return std::nullopt;
        return value->stringValue();
    };
    // Only a JSON true counts; the number 1 or the string "true" reads as false.
    const auto flag = [&members](member::Index at) {
        const JSONValue* value = members[at];
        return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
    };
    auto id = text(member::id);
    // Checked before anything is written, so a refused element leaves the theme as it was.
    if (!id)
        return false;
    theme.id = std::move(*id);
    theme.name = text(member::name).value_or(QStringLiteral("Тема"));
    theme.isDefault = flag(member::isDefault);
    theme.isPreset = flag(member::isPreset);
    // A palette that is missing or not an object does not reject the theme; paletteJSON then keeps
    // its initial state.
    if (const JSONValue* palette = members[member::palette]; palette && palette->object())
        theme.paletteJSON = PaletteJSON::fromJSON(*palette);
    theme.createdById = text(member::createdById);
    theme.createdAt = text(member::createdAt);
    theme.updatedAt = text(member::updatedAt);
    return true;
}

} // namespace

ServerTheme ServerTheme::fromJSON(const JSONValue& json)
{
    // Checked apart from read, whose false would not tell a wrong kind of value from a missing id.
    if (!json.object())
        throw DecodingError::mismatch({}, "object", json);
    ServerTheme theme;
    if (!read(theme, json))
        throw DecodingError(DecodingError::Kind::keyNotFound, {QStringLiteral("id")},
                            QStringLiteral("A theme needs a string id."));
    return theme;
}

// Each element is decoded straight into a new last slot, which is removed again if read refuses
// it. Order is kept: a valid theme, one without an id and another valid one give two themes. Only
// a value that is not an array throws here.
QList<ServerTheme> ServerTheme::decodeList(const JSONValue& json)
{
    const JSONArray* elements = json.array();
    if (!elements)
        throw DecodingError::mismatch({}, "array", json);
    QList<ServerTheme> themes;
    // Room for all elements is reserved up front, so appending does not move the themes already
    // decoded.
    themes.reserve(qsizetype(elements->size()));
    // An element without a string id, or no object at all, is stepped over.
    // Read in place: a long list is not copied element by element.
    for (const JSONValue& element : *elements)
        if (!read(themes.emplaceBack(), element))
            themes.removeLast();
    return themes;
}

QList<ServerTheme> ServerTheme::decodeList(const QByteArray& data) { return decodeList(JSONValue::fromData(data)); }

std::optional<QString> ServerTheme::family() const { return themeFamily(paletteJSON.family, name); }

Palette ServerTheme::palette() const { return paletteWith(paletteJSON, id, name, family()); }

bool ServerTheme::isCurrent(const Palette& palette) const
{
    if (paletteJSON.id && *paletteJSON.id == palette.id)
        return true;
    // A missing or different palette id does not settle the matter; equal names are enough.
    return name == palette.name;
}

ThemeEventPayload ThemeEventPayload::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "object", json);
    ThemeEventPayload payload;
    payload.id = lenientText(json[u"id"]);
    payload.idIfString = stringMember(json, u"id");
    payload.name = lenientText(json[u"name"]);
    const JSONValue* member = json.find(u"palette");
    // The palette may be nested or spread over the payload itself: without a "palette" member, or
    // with a null one, the whole object is read as the palette. A member of another kind, such as
    // a string, leaves paletteJSON empty, and palette() then gives none.
    if (!member || member->isNull())
        payload.paletteJSON = PaletteJSON::fromJSON(json);
    else if (member->object())
        payload.paletteJSON = PaletteJSON::fromJSON(*member);
    return payload;
}

std::optional<Palette> ThemeEventPayload::palette() const
{
    // The order matters, as each test guards the dereference after it. A primary that is not valid
    // hex, such as "blue", yields no palette.
    if (!paletteJSON || !paletteJSON->primary || !RGBAColor::fromHex(*paletteJSON->primary))
        return std::nullopt;
    return paletteWith(*paletteJSON, id, name, family());
}

std::optional<ThemeEvent> ThemeEvent::fromNameAndData(QStringView name, const std::optional<JSONValue>& data)
{
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        return std::nullopt;
    // Deletion is handled before any payload is decoded because it carries only an id; data that
    // is missing or no object still produces the event.
    if (index == 3) {
        ThemeEvent::Deleted deleted;
        if (data && data->object())
            deleted.id = stringMember(*data, u"id");
        return ThemeEvent{deleted};
    }
    // Stays none when the data is missing or not an object; the event is returned all the same, so
    // receivers must check for a payload.
    std::optional<ThemeEventPayload> payload;
    if (data && data->object())
        payload = ThemeEventPayload::fromJSON(*data);
    switch (index) {
    case 0:
        return ThemeEvent{DefaultChanged{payload}};
    case 1:
        return ThemeEvent{Updated{payload}};
    // Position 3 has already returned, so this takes position 2 and would also take any name added
    // after 3.
    default:
        return ThemeEvent{Created{payload}};
    }
}

} // namespace qelt
