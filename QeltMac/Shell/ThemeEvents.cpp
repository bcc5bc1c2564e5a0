/*
 * Turns a realtime event's name and JSON data into a ThemeEvent. The name picks the kind; the data
 * is then read either as a deleted theme's id or, through themeOf, as a whole theme with its
 * palette. Missing or mistyped members become empty values instead of failing the event. The
 * family is settled once and used for both the theme's group and its palette, so that the two
 * agree.
 */
#include "Shell/ThemeEvents.h"

#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QVariant>

#include <cmath>

namespace qelt::ThemeEvents {

namespace {

// The light and the night name of a preset share one family, so "Небо" and "Ночное небо" both give
// "sky". Names are matched exactly, including case.
const QHash<QString, QString>& familyByName()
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

// Text of a string, a boolean or a number; none for null, arrays and objects.
std::optional<QString> lenientText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        // Whole numbers held as 64-bit integers are printed directly, which keeps digits that a
        // double would round away.
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        const double d = value.toDouble();
        // The bound lies just under the largest qint64, about 9.22e18, so the cast cannot
        // overflow. A whole double prints without a fraction, while 1.5 goes on to the shortest
        // exact form below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

// Stricter than lenientText: a number or a boolean counts as absent here.
std::optional<QString> stringOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QJsonObject> objectOf(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    // Data that does not parse gives a null document, so this test turns away broken JSON as well
    // as a top-level array.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The theme of a created, updated or default-changed event's payload.
ServerTheme themeOf(const QJsonObject& payload)
{
    const std::optional<QString> id = lenientText(payload.value(QStringLiteral("id")));
    const std::optional<QString> name = lenientText(payload.value(QStringLiteral("name")));
    // The palette stands in its own member or, without one, at the payload's top level.
    const QJsonValue member = payload.value(QStringLiteral("palette"));
    std::optional<QJsonObject> paletteJSON;
    // A palette of another type, such as a string or an array, leaves paletteJSON empty, and the
    // theme then keeps only its id and name.
    if (member.isUndefined() || member.isNull())
        paletteJSON = payload;
    else if (member.isObject())
        paletteJSON = member.toObject();

    ServerTheme theme;
    theme.id = id.value_or(QString());
    theme.name = name.value_or(QString());
    if (!paletteJSON)
        return theme;
    const std::optional<QString> group = family(stringOf(*paletteJSON, QStringLiteral("family")), name);
    theme.groupKey = group.value_or(QString());
    QJsonObject json = *paletteJSON;
    // The payload's id and name replace those inside the palette, so the parsed palette is
    // identified by the same values as its theme.
    json.insert(QStringLiteral("id"), theme.id);
    json.insert(QStringLiteral("name"), theme.name);
    if (group)
        json.insert(QStringLiteral("family"), *group);
    else
        json.remove(QStringLiteral("family"));
    std::optional<Palette> palette = Palette::fromJSON(json);
    if (!palette) {
        // No readable primary colour: the built-in colours of its mode, under its name.
        const bool dark = json.value(QStringLiteral("mode")).toString() == QLatin1String("dark");
        // A missing or unknown mode counts as light.
        palette = dark ? Palette::darkDefault() : Palette::lightDefault();
        palette->id = theme.id;
        palette->name = theme.name;
        palette->family = group;
    }
    theme.palette = std::move(palette);
    return theme;
}

} // namespace

std::optional<QString> family(const std::optional<QString>& paletteFamily, const std::optional<QString>& name)
{
    if (paletteFamily) {
        // The palette's own family comes first and is not checked against the table: " mint "
        // gives "mint". Blank text counts as none and lets the name decide.
        const QString trimmed = paletteFamily->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (name) {
        const auto found = familyByName().constFind(*name);
        if (found != familyByName().constEnd())
            return *found;
    }
    return std::nullopt;
}

std::optional<ThemeEvent> fromEvent(const QString& name, const std::optional<QByteArray>& data)
{
    // Must keep the order of the names list, because the position found there is the index here:
    // "theme:updated" is at 1 and gives the updated kind.
    static const ThemeEvent::Kind kinds[] = {ThemeEvent::Kind::defaultChanged, ThemeEvent::Kind::updated,
                                             ThemeEvent::Kind::created, ThemeEvent::Kind::deleted};
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        return std::nullopt;
    ThemeEvent event;
    event.kind = kinds[index];
    const std::optional<QJsonObject> payload = objectOf(data);
    if (!payload)
        return event;
    if (event.kind == ThemeEvent::Kind::deleted) {
        event.themeId = stringOf(*payload, QStringLiteral("id")).value_or(QString());
        return event;
    }
    event.theme = themeOf(*payload);
    // The id is repeated on the event, so a reader finds it in the same field as for a deleted
    // theme.
    event.themeId = event.theme->id;
    return event;
}

} // namespace qelt::ThemeEvents
