/*
 * Builds the texts shown for a user, the full name and the birth date, and the hash that goes with
 * User's equality. The name functions trim each part first, so one made of spaces counts as
 * missing.
 */
#include "Account/User.h"

#include "Values/Trimming.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QStringList>

namespace qelt {

namespace {

void mix(std::size_t& seed, std::size_t value)
{
    // The shifted seed makes the result depend on order, so the same two texts swapped between
    // fields normally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashOf(const QString& text) { return qHash(text); }

// Present texts give an odd number, absent ones 0, so an empty text and no text stay apart: a hash
// of 5 becomes 11.
std::size_t hashOf(const std::optional<QString>& text) { return text ? qHash(*text) * 2 + 1 : 0; }

QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? trimmed(*text) : QString(); }

} // namespace

QString User::fullName() const
{
    // Composing could append a last name here, because fromJSON keeps the one sent for the system
    // account.
    if (id == systemAccountId)
        return systemAccountName;
    return composeFullName(lastName, firstName, middleName, maidenName);
}

QString User::composeFullName(const std::optional<QString>& lastName, const std::optional<QString>& firstName,
                              const std::optional<QString>& middleName, const std::optional<QString>& maidenName)
{
    const QString last = trimmedOrEmpty(lastName);
    const QString maiden = trimmedOrEmpty(maidenName);
    QString surname;
    if (last.isEmpty())
        surname = maiden;
    else if (maiden.isEmpty())
        surname = last;
    else
        surname = last + QStringLiteral(" (") + maiden + u')';

    QStringList parts;
    // With last name "B ", maiden name "C", first name "A" and middle name " ", the blank part is
    // skipped and the result is "A B (C)".
    for (const QString& part : {trimmedOrEmpty(firstName), trimmedOrEmpty(middleName), surname}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u' ');
}

QString User::formatBirth(const std::optional<BirthDay>& date, bool yearOnly)
{
    // Tested before yearOnly, which has no year to show without a date.
    if (!date)
        return {};
    if (yearOnly)
        return QString::number(date->year);
    const auto twoDigits = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    return twoDigits(date->day) + u'.' + twoDigits(date->month) + u'.' + QString::number(date->year);
}

std::size_t User::hash() const
{
    // Equality compares every field, so a field may be hashed only while it is also compared;
    // otherwise equal users could hash differently.
    std::size_t seed = 0;
    mix(seed, hashOf(id));
    mix(seed, hashOf(login));
    mix(seed, hashOf(phone));
    mix(seed, hashOf(firstName));
    mix(seed, hashOf(lastName));
    mix(seed, hashOf(middleName));
    mix(seed, hashOf(secondName));
    mix(seed, hashOf(maidenName));
    mix(seed, hashOf(avatarUrl));
    mix(seed, hashOf(bio));
    mix(seed, birthDate ? std::hash<BirthDay>{}(*birthDate) * 2 + 1 : 0);
    mix(seed, birthYearOnly ? 1 : 0);
    mix(seed, hashOf(gender));
    mix(seed, hashOf(maritalStatus));
    mix(seed, readOnly ? 1 : 0);
    mix(seed, isSystemAccount ? 1 : 0);
    mix(seed, isAdmin ? 1 : 0);
    mix(seed, hashOf(themeId));
    mix(seed, settings ? JSONValue(*settings).hash() * 2 + 1 : 0);
    return seed;
}

} // namespace qelt
