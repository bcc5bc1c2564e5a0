/*
 * Turns a JSON object into a contact match. Only the id is required: a value that is not an
 * object, or has no id or an empty one, gives nullopt, while no other field can reject the record.
 */
#include "Contacts/ContactMatch.h"

namespace qelt {

std::optional<ContactMatch> ContactMatch::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = json[u"id"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    // Values are matched by position, so this order must follow the members of ContactMatch.
    return ContactMatch{*id,
                        json[u"login"].stringValue(),
                        json[u"firstName"].stringValue(),
                        json[u"lastName"].stringValue(),
                        json[u"middleName"].stringValue(),
                        json[u"maidenName"].stringValue(),
                        json[u"avatarUrl"].stringValue(),
                        json[u"phone"].stringValue()};
}

} // namespace qelt
