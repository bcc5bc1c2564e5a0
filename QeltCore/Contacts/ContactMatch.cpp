#include "Contacts/ContactMatch.h"

namespace qelt {

namespace {

std::optional<QString> text(const JSONValue& json, QStringView key)
{
    const JSONValue* member = json.find(key);
    if (!member)
        return std::nullopt;
    switch (member->kind()) {
    case JSONValue::Kind::String:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double:
    case JSONValue::Kind::Bool: return member->stringValue();
    default: return std::nullopt;
    }
}

} // namespace

std::optional<ContactMatch> ContactMatch::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    return ContactMatch{*id,
                        text(json, u"login"),
                        text(json, u"firstName"),
                        text(json, u"lastName"),
                        text(json, u"middleName"),
                        text(json, u"maidenName"),
                        text(json, u"avatarUrl"),
                        text(json, u"phone")};
}

} // namespace qelt
