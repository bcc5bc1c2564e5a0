/*
 * Builds person records from given fields or from a JSON object and derives the texts shown for
 * them. Both ways of building end in the same system account rule, so the values supplied for that
 * account's name, avatar and flags never survive. The name and writability checks compare the id
 * again, so they also hold for a record filled in without the builders.
 */
#include "ChatSearch/UserSearchResult.h"

#include "Account/User.h"
#include "Chats/SystemAccount066.h"

namespace qelt {

namespace {

void applySystemAccountRule(UserSearchResult& user)
{
    if (user.id != SystemAccount066::peerID)
        return;
    user.readOnly = true;
    user.isSystemAccount = true;
    user.firstName = SystemAccount066::title;
    user.lastName = QString();
    user.avatarURL = SystemAccount066::avatarPath;
}

} // namespace

UserSearchResult UserSearchResult::make(QString id, std::optional<QString> login, std::optional<QString> firstName,
                                        std::optional<QString> lastName, std::optional<QString> middleName,
                                        std::optional<QString> maidenName, std::optional<QString> avatarURL,
                                        bool readOnly, bool isSystemAccount)
{
    // The values follow the struct's declaration order, not the parameter order: the two flags
    // come right after the id.
    UserSearchResult user{std::move(id),         readOnly,
                          isSystemAccount,       std::move(login),
                          std::move(firstName),  std::move(lastName),
                          std::move(middleName), std::move(maidenName),
                          std::move(avatarURL)};
    applySystemAccountRule(user);
    return user;
}

std::optional<UserSearchResult> UserSearchResult::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    std::optional<QString> id = json[u"id"].stringValue();
    // Reached only when the id is not a string: 42 becomes "42". An empty string id gets no such
    // second try and is refused below.
    if (!id)
        if (const JSONValue* member = json.find(u"id"); member && member->intValue())
            id = QString::number(*member->intValue());
    if (!id || id->isEmpty())
        return std::nullopt;
    UserSearchResult user;
    user.id = *id;
    user.readOnly = json[u"readOnly"].isTrue();
    user.isSystemAccount = json[u"isSystemAccount"].isTrue();
    user.login = json[u"login"].stringValue();
    // Strips a single "@", which loginLine puts back: "@ann" is stored as "ann" and shown as
    // "@ann".
    if (user.login && user.login->startsWith(u'@'))
        user.login = user.login->mid(1);
    user.firstName = json[u"firstName"].stringValue();
    user.lastName = json[u"lastName"].stringValue();
    user.middleName = json[u"middleName"].stringValue();
    user.maidenName = json[u"maidenName"].stringValue();
    user.avatarURL = json[u"avatarUrl"].stringValue();
    // Has to follow the field reads, which would otherwise overwrite the values it sets.
    applySystemAccountRule(user);
    return user;
}

QString UserSearchResult::fullName() const
{
    // Answers before the name parts are looked at, so the title stands even if they were changed
    // later.
    if (id == SystemAccount066::peerID)
        return SystemAccount066::title;
    return User::composeFullName(lastName, firstName, middleName, maidenName);
}

QString UserSearchResult::loginLine() const
{
    return u'@' + login.value_or(QString());
}

bool UserSearchResult::isWritable() const
{
    // The system account is known by its id; the flag alone marks no one unwritable.
    return !readOnly && id != SystemAccount066::peerID;
}

} // namespace qelt
