/*
 * Reads themes and theme events from the server's JSON and turns them into palettes. Single themes
 * and lists go through the same element reader; a single theme that cannot be read throws, while
 * in a list it is left out. The palette JSON is kept as received, and only when a palette is
 * requested are the id, the name and the resolved family put into it. Events are told apart by
 * their position in the list of names, and share one payload form except for deletion.
 */
#include "Appearance/ServerTheme.h"

#include "Values/DecodingError.h"
#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

namespace qelt {

// The keys are theme names as they arrive in the data, not interface texts: the lookup is exact,
// so a changed letter or added blank loses the family. Two names lead to each family.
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

// The palette's own family wins unless it is blank; then the name decides, and an unknown name
// gives none. For example, " mint " gives "mint", while a blank family with the name "Закат" gives
// "sunset".
std::optional<QString> themeFamily(const std::optional<QString>& paletteFamily, const std::optional<QString>& name)
{
    if (paletteFamily) {
        QString family = trimmed(*paletteFamily);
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

// Only a JSON true counts; a missing member, the number 1 or the text "true" is false.
bool boolMember(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

// Works on its own copy of the JSON, so the stored palette keeps what the server sent. The three
// values replace those in the copy even when they are none.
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

// Fills the theme from one list element; false for an element without a string id.
bool read(ServerTheme& theme, const JSONValue& json)
{
    // Read before anything is written, so an element without an id leaves the theme untouched.
    auto id = stringMember(json, u"id");
    if (!id)
        return false;
    theme.id = std::move(*id);
    theme.name = stringMember(json, u"name").value_or(QStringLiteral("Тема"));
    theme.isDefault = boolMember(json, u"isDefault");
    theme.isPreset = boolMember(json, u"isPreset");
    // A palette that is no object is ignored, and the theme keeps its default palette JSON.
    const JSONValue& palette = json[u"palette"];
    if (palette.object())
        theme.paletteJSON = PaletteJSON::fromJSON(palette);
    theme.createdById = stringMember(json, u"createdById");
    theme.createdAt = stringMember(json, u"createdAt");
    theme.updatedAt = stringMember(json, u"updatedAt");
    return true;
}

} // namespace

ServerTheme ServerTheme::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "object", json);
    ServerTheme theme;
    if (!read(theme, json))
        throw DecodingError(DecodingError::Kind::keyNotFound, {QStringLiteral("id")},
                            QStringLiteral("A theme needs a string id."));
    return theme;
}

QList<ServerTheme> ServerTheme::decodeList(const JSONValue& json)
{
    const JSONArray* elements = json.array();
    if (!elements)
        throw DecodingError::mismatch({}, "array", json);
    // Each element is read straight into a freshly appended slot, which is taken off again when
    // the reading fails; the order of the others is kept.
    QList<ServerTheme> themes;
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
    // The payload may carry its colours in a "palette" object or directly beside its id and name.
    // The second form is assumed when the member is absent or null. A member of any other type,
    // such as a text, leaves the palette JSON unset, and palette() then returns none.
    const JSONValue* member = json.find(u"palette");
    if (!member || member->isNull())
        payload.paletteJSON = PaletteJSON::fromJSON(json);
    else if (member->object())
        payload.paletteJSON = PaletteJSON::fromJSON(*member);
    return payload;
}

std::optional<Palette> ThemeEventPayload::palette() const
{
    // A payload without a readable primary colour gives no palette at all, rather than one filled
    // up with built-in colours.
    if (!paletteJSON || !paletteJSON->primary || !RGBAColor::fromHex(*paletteJSON->primary))
        return std::nullopt;
    return paletteWith(*paletteJSON, id, name, family());
}

std::optional<ThemeEvent> ThemeEvent::fromNameAndData(QStringView name, const std::optional<JSONValue>& data)
{
    // The position found here selects the event type below, so the order of names must stay in
    // step: 0 default changed, 1 updated, 2 created, 3 deleted.
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        return std::nullopt;
    // A deletion is reported even without usable data; its id is then none.
    if (index == 3) {
        ThemeEvent::Deleted deleted;
        if (data && data->object())
            deleted.id = stringMember(*data, u"id");
        return ThemeEvent{deleted};
    }
    // Missing data, or data that is no object, leaves the payload empty, but the event itself is
    // still delivered.
    std::optional<ThemeEventPayload> payload;
    if (data && data->object())
        payload = ThemeEventPayload::fromJSON(*data);
    switch (index) {
    case 0:
        return ThemeEvent{DefaultChanged{payload}};
    case 1:
        return ThemeEvent{Updated{payload}};
    // Position 2 lands here, as would any name added after the fourth.
    default:
        return ThemeEvent{Created{payload}};
    }
}

} // namespace qelt
