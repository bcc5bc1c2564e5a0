/*
 * Turns block list answers of varying shape into one list of people, and converts each person to
 * and from the stored form. list() finds the array and passes its entries to fromJSON(), which
 * looks in several places for the identifier, name and avatar. Reading the stored form is strict
 * instead: fromStoredJSON() tries no other keys and fills in no default name.
 */
#include "Account/BlockedUser.h"

#include "Account/User.h"

#include <QtCore/QSet>

namespace qelt {

namespace {

std::optional<QString> textOf(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    return value->nonEmptyString();
}

} // namespace

std::optional<QString> personName(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    const QString composed = User::composeFullName((*value)["lastName"].stringValue(),
                                                   (*value)["firstName"].stringValue(), std::nullopt, std::nullopt);
    // With both name parts missing the composed text is empty, and the single-field names get
    // their turn.
    if (!composed.isEmpty())
        return composed;
    if (auto name = textOf(value->find(u"name")))
        return name;
    return textOf(value->find(u"login"));
}

std::optional<BlockedUser> BlockedUser::fromJSON(const JSONValue& entry)
{
    const JSONValue* user = entry.find(u"user");
    const JSONValue* person = user ? user : &entry;
    std::optional<QString> id = textOf(entry.find(u"userId"));
    if (!id)
        id = textOf(entry.find(u"blockedId"));
    if (!id && user)
        id = textOf(user->find(u"id"));
    // The entry's own "id" comes last, as it may not be the person's: {"id": "7", "user": {"id":
    // "42"}} gives 42.
    if (!id)
        id = textOf(entry.find(u"id"));
    if (!id)
        return std::nullopt;
    std::optional<QString> name = personName(person);
    // Helps when a nested "user" has no name but the entry around it does.
    if (!name)
        name = personName(&entry);
    std::optional<QString> avatar = textOf(person->find(u"avatarUrl"));
    if (!avatar)
        avatar = textOf(entry.find(u"avatarUrl"));
    return BlockedUser{*id, name.value_or(QStringLiteral("Без имени")), avatar};
}

std::vector<BlockedUser> BlockedUser::list(const JSONValue& answer)
{
    const JSONArray* entries = answer.array();
    for (const char* key : {"items", "blocks", "users"}) {
        // The first array found ends the search even when it is empty, so an empty "items" hides a
        // filled "users".
        if (entries)
            break;
        entries = answer[key].array();
    }
    std::vector<BlockedUser> users;
    if (!entries)
        return users;
    QSet<QString> seen;
    for (const JSONValue& entry : *entries) {
        std::optional<BlockedUser> user = fromJSON(entry);
        if (!user || seen.contains(user->id))
            continue;
        seen.insert(user->id);
        users.push_back(std::move(*user));
    }
    return users;
}

JSONValue BlockedUser::storedJSON() const
{
    std::vector<JSONObject::Member> members{{QStringLiteral("id"), JSONValue(id)},
                                            {QStringLiteral("name"), JSONValue(name)}};
    if (avatarUrl)
        members.emplace_back(QStringLiteral("avatarUrl"), JSONValue(*avatarUrl));
    return JSONValue(JSONObject(std::move(members)));
}

std::optional<BlockedUser> BlockedUser::fromStoredJSON(const JSONValue& value)
{
    const JSONValue* id = value.find(u"id");
    const JSONValue* name = value.find(u"name");
    // These kind checks must come before the dereferences of stringValue() below.
    if (!id || !name || id->kind() != JSONValue::Kind::String || name->kind() != JSONValue::Kind::String)
        return std::nullopt;
    std::optional<QString> avatar;
    if (const JSONValue* url = value.find(u"avatarUrl")) {
        // An absent avatar is fine, but one that is not a string refuses the whole person.
        if (url->kind() != JSONValue::Kind::String)
            return std::nullopt;
        avatar = url->stringValue();
    }
    return BlockedUser{*id->stringValue(), *name->stringValue(), avatar};
}

} // namespace qelt
