/*
 * Reads single members of a server record as optional values. Each public reader only looks the
 * member up, by the value's own find() or through the shared places of a list, and hands the
 * pointer to a helper that holds the rule; a missing member arrives there as null and gives none.
 * Both sets of readers thus share the rules for integers, dates and record ids, while texts of a
 * list are read through the places too.
 */
#include "CommunityKit/CommunityJSON.h"

#include "Dates/HumanDate.h"

namespace qelt {

namespace CommunityJSON {

namespace {

std::optional<QString> textOf(const JSONValue* value)
{
    return value ? value->stringValue() : std::nullopt;
}

std::optional<qint64> integerOf(const JSONValue* value)
{
    return value ? value->intValue() : std::nullopt;
}

std::optional<Date> dateOf(const JSONValue* value, const QTimeZone& timeZone)
{
    // The kind is tested before the parser sees the value, so a member that is neither a string
    // nor an integer gives none whatever the parser would make of it.
    if (!value || (value->kind() != JSONValue::Kind::String && value->kind() != JSONValue::Kind::Int))
        return std::nullopt;
    return HumanDate::parseServerDate(value, timeZone);
}

std::optional<QString> textOf(const JSONValue* value, JSONMemberPlaces& places)
{
    return value ? places.text(*value) : std::nullopt;
}

std::optional<QString> recordIdOf(const JSONValue& json, std::optional<QString> text)
{
    // The text was looked up by the caller; here it is only accepted or refused. An object with
    // the id "a7" gives "a7", while an empty object, a value that is no object, or an id of ""
    // gives none.
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> text(const JSONValue& json, QStringView key) { return textOf(json.find(key)); }

std::optional<qint64> integer(const JSONValue& json, QStringView key) { return integerOf(json.find(key)); }

std::optional<Date> date(const JSONValue& json, QStringView key, const QTimeZone& timeZone)
{
    return dateOf(json.find(key), timeZone);
}

std::optional<QString> recordId(const JSONValue& json) { return recordIdOf(json, textOf(json.find(u"id"))); }

const JSONValue* member(const JSONValue& json, QStringView key, JSONMemberPlaces& places)
{
    return places.find(json, key);
}

std::optional<QString> text(const JSONValue& json, QStringView key, JSONMemberPlaces& places)
{
    return textOf(places.find(json, key), places);
}

std::optional<qint64> integer(const JSONValue& json, QStringView key, JSONMemberPlaces& places)
{
    return integerOf(places.find(json, key));
}

std::optional<Date> date(const JSONValue& json, QStringView key, const QTimeZone& timeZone, JSONMemberPlaces& places)
{
    return dateOf(places.find(json, key), timeZone);
}

std::optional<QString> recordId(const JSONValue& json, JSONMemberPlaces& places)
{
    return recordIdOf(json, textOf(places.find(json, u"id"), places));
}

} // namespace CommunityJSON

} // namespace qelt
