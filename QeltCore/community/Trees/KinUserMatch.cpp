/*
 * Turns one account answer into a match and composes its display name, refusing an answer that
 * gives no usable id.
 */
#include "Trees/KinUserMatch.h"

#include "Account/User.h"

namespace qelt {

std::optional<KinUserMatch> KinUserMatch::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    auto text = [&](QStringView key) -> std::optional<QString> {
        const JSONValue* v = json.find(key);
        return v ? v->stringValue() : std::nullopt;
    };
    const auto id = text(u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    // Filled by position, so this sequence must follow the field order of KinUserMatch; missing
    // texts stay none.
    return KinUserMatch{*id,          text(u"lastName"), text(u"firstName"), text(u"middleName"),
                        text(u"maidenName"), text(u"login"), text(u"avatarUrl")};
}

QString KinUserMatch::name() const
{
    return User::composeFullName(lastName, firstName, middleName, maidenName);
}

} // namespace qelt
