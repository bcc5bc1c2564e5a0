#include "Account/PublicProfile.h"

#include "Account/User.h"
#include "Account/UserCardTexts.h"
#include "Dates/HumanDate.h"
#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

std::optional<bool> flag(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    return value->boolValue();
}

std::optional<DartDateTime> birthDate(const JSONValue& json)
{
    const JSONValue* value = json.find(u"birthDate");
    if (!value || value->isNull())
        return std::nullopt;
    std::optional<DartDateTime> parsed = DartDateTime::tryParseJSON(*value, QTimeZone::utc());
    if (parsed)
        parsed->isUtc = true;
    return parsed;
}

bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

QString orEmpty(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

} // namespace

std::optional<PublicProfile> PublicProfile::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = json[u"id"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    PublicProfile p;
    p.readOnly = flag(json, u"readOnly").value_or(false);
    p.isSystemAccount = flag(json, u"isSystemAccount").value_or(false);
    p.id = *id;
    p.login = stringMember(json, u"login");
    p.firstName = stringMember(json, u"firstName");
    p.lastName = stringMember(json, u"lastName");
    p.middleName = stringMember(json, u"middleName");
    p.secondName = stringMember(json, u"secondName");
    p.maidenName = stringMember(json, u"maidenName");
    p.avatarUrl = stringMember(json, u"avatarUrl");
    p.phone = stringMember(json, u"phone");
    p.bio = stringMember(json, u"bio");
    p.birthDate = qelt::birthDate(json);
    p.birthYearOnly = flag(json, u"birthYearOnly").value_or(false);
    p.gender = stringMember(json, u"gender");
    p.maritalStatus = stringMember(json, u"maritalStatus");
    p.blockedByMe = flag(json, u"blockedByMe");
    return p;
}

PublicProfile PublicProfile::systemProfile()
{
    PublicProfile p;
    p.readOnly = true;
    p.isSystemAccount = true;
    p.id = User::systemAccountId;
    p.firstName = User::systemAccountName;
    p.lastName = QString();
    p.avatarUrl = User::systemAccountAvatarPath;
    return p;
}

QString PublicProfile::name() const
{
    if (id == User::systemAccountId)
        return User::systemAccountName;
    return User::composeFullName(lastName, firstName, middleName, maidenName);
}

QString PublicProfile::callTitle() const
{
    return trimmed(orEmpty(lastName) + u' ' + orEmpty(firstName));
}

QString PublicProfile::loginLabel() const
{
    return u'@' + orEmpty(login);
}

std::optional<QString> PublicProfile::avatarURL(const QString& apiBaseURL) const
{
    if (!present(avatarUrl))
        return std::nullopt;
    if (avatarUrl->startsWith(QLatin1String("http")))
        return avatarUrl;
    return apiBaseURL + *avatarUrl;
}

std::vector<PublicProfileRow> PublicProfile::rows(const QTimeZone& timeZone) const
{
    using Kind = PublicProfileRow::Kind;
    std::vector<PublicProfileRow> out;
    if (present(secondName))
        out.push_back({Kind::secondName, *secondName});
    if (present(phone))
        out.push_back({Kind::phone, *phone});
    if (birthDate) {
        // A UTC value names its day in UTC; any other is read on the zone's wall clock.
        const DartDateTime::Fields f = birthDate->fields(birthDate->isUtc ? QTimeZone::utc() : timeZone);
        out.push_back({Kind::birthDate,
                       birthYearOnly ? QString::number(f.year) : numericDate(f.year, f.month, f.day)});
    }
    if (gender) {
        if (const auto it = UserCardTexts::genders.constFind(*gender); it != UserCardTexts::genders.cend())
            out.push_back({Kind::gender, *it});
    }
    if (maritalStatus) {
        const auto& table = UserCardTexts::maritalStatuses;
        if (const auto it = table.constFind(*maritalStatus); it != table.cend())
            out.push_back({Kind::maritalStatus, *it});
    }
    if (present(bio))
        out.push_back({Kind::bio, *bio});
    return out;
}

std::optional<UserBrief> UserBrief::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = json[u"id"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    return UserBrief{*id, stringMember(json, u"login"), stringMember(json, u"firstName"), stringMember(json, u"lastName"),
                     stringMember(json, u"avatarUrl")};
}

QString UserBrief::name() const
{
    if (id == User::systemAccountId)
        return User::systemAccountName;
    return User::composeFullName(lastName, firstName, std::nullopt, std::nullopt);
}

QString numericDate(qint64 year, qint64 month, qint64 day)
{
    const QString sign = year < 0 ? QStringLiteral("-") : QString();
    return HumanDate::zeroPadded(day, 2) + u'.' + HumanDate::zeroPadded(month, 2) + u'.' + sign
        + HumanDate::zeroPadded(year, 4);
}

} // namespace qelt
