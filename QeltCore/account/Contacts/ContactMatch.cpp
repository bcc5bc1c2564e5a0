/*
 * Converts server and cached JSON into matches and back, and builds the text shown for a person.
 * What json() writes can be read again by listFromJSON(), because both sides use the same member
 * names; a name changed on one side only would lose that field from the remembered matches.
 * Nothing here keeps state.
 */
#include "Contacts/ContactMatch.h"

#include "Values/Trimming.h"

#include <QtCore/QStringList>

namespace qelt {

std::optional<ContactMatch> ContactMatch::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = json[u"id"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    return ContactMatch{*id,
                        json[u"login"].stringValue(),
                        json[u"firstName"].stringValue(),
                        json[u"lastName"].stringValue(),
                        json[u"middleName"].stringValue(),
                        json[u"maidenName"].stringValue(),
                        json[u"avatarUrl"].stringValue(),
                        json[u"phone"].stringValue()};
}

JSONValue ContactMatch::json() const
{
    // The id goes out as a string even if it arrived as a number, so it compares equal after a
    // round trip.
    std::vector<JSONObject::Member> members{{QStringLiteral("id"), JSONValue(id)}};
    const auto add = [&members](const char* name, const std::optional<QString>& value) {
        if (value)
            members.emplace_back(QString::fromLatin1(name), JSONValue(*value));
    };
    add("login", login);
    add("firstName", firstName);
    add("lastName", lastName);
    add("middleName", middleName);
    add("maidenName", maidenName);
    add("avatarUrl", avatarUrl);
    add("phone", phone);
    return JSONValue(JSONObject(std::move(members)));
}

std::vector<ContactMatch> ContactMatch::listFromJSON(const std::optional<JSONValue>& json)
{
    std::vector<ContactMatch> matches;
    const JSONArray* items = json ? json->array() : nullptr;
    if (!items)
        return matches;
    // An element without a usable id is skipped on its own; the others keep their order, and
    // duplicates stay.
    for (const JSONValue& item : *items) {
        if (std::optional<ContactMatch> match = fromJSON(item))
            matches.push_back(std::move(*match));
    }
    return matches;
}

QString ContactMatch::name() const
{
    const auto part = [](const std::optional<QString>& text) { return text ? trimmed(*text) : QString(); };
    const QString last = part(lastName);
    const QString maiden = part(maidenName);
    // The last name "Orlova" with the maiden name "Belova" gives "Orlova (Belova)"; a blank last
    // name leaves "Belova" without parentheses.
    QString surname = last;
    if (!last.isEmpty() && !maiden.isEmpty())
        surname = last + QStringLiteral(" (") + maiden + u')';
    else if (last.isEmpty())
        surname = maiden;
    QStringList words;
    // The surname is already combined here, so the join sees at most three words.
    for (const QString& word : {part(firstName), part(middleName), surname}) {
        if (!word.isEmpty())
            words << word;
    }
    return words.join(u' ');
}

QString ContactMatch::loginLabel() const
{
    return QStringLiteral("@") + login.value_or(QString());
}

} // namespace qelt
