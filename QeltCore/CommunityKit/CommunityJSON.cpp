/*
 * Reads optional fields out of server JSON without throwing for an absent key: the key is looked
 * up first, and a null pointer from find becomes nullopt.
 */
#include "CommunityKit/CommunityJSON.h"

#include "Dates/HumanDate.h"

namespace qelt {

namespace CommunityJSON {

std::optional<QString> text(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value ? value->stringValue() : std::nullopt;
}

std::optional<qint64> integer(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value ? value->intValue() : std::nullopt;
}

// Only strings and integers reach the date parser; a value of another kind is treated as no date.
std::optional<Date> date(const JSONValue& json, QStringView key, const QTimeZone& timeZone)
{
    const JSONValue* value = json.find(key);
    if (!value || (value->kind() != JSONValue::Kind::String && value->kind() != JSONValue::Kind::Int))
        return std::nullopt;
    return HumanDate::parseServerDate(value, timeZone);
}

// An empty id counts as none, so a caller never gets a blank key.
std::optional<QString> recordId(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return std::nullopt;
    std::optional<QString> id = text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

} // namespace CommunityJSON

} // namespace qelt
