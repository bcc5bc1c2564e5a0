/*
 * Brings differently written phone numbers to one key and joins phone-book entries with server
 * matches over it. Both sides must pass through key(), or the same number would not be found.
 */
#include "Contacts/ContactPhone.h"

#include "Contacts/ContactMatch.h"
#include "Values/Trimming.h"

namespace qelt {

std::optional<QString> ContactPhone::key(QStringView text)
{
    QString digits;
    for (QChar c : text) {
        // Only ASCII digits count; digits of other scripts are dropped like spaces and brackets.
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.isEmpty())
        return std::nullopt;
    // A leading "+" marks a number that already has its country code, so ten digits after it get
    // no 7.
    if (trimmedWhiteSpaceAndLineBreaks(text).startsWith(u'+'))
        return digits;
    // "900 000 00 00" becomes "79000000000", and so does "8 900 000 00 00" through the next case.
    if (digits.size() == 10)
        return QStringLiteral("7") + digits;
    if (digits.size() == 11 && digits.front() == u'8')
        return QStringLiteral("7") + digits.mid(1);
    return digits;
}

ContactPhone::Names ContactPhone::namesByPhone(const std::vector<PhoneBookEntry>& entries)
{
    Names byPhone;
    for (const PhoneBookEntry& entry : entries) {
        const QString name = trimmedWhiteSpaceAndLineBreaks(entry.name);
        if (name.isEmpty())
            continue;
        const std::optional<QString> phone = key(entry.number);
        if (phone && !byPhone.contains(*phone))
            byPhone.insert(*phone, name);
    }
    return byPhone;
}

ContactPhone::Names ContactPhone::names(const std::vector<PhoneBookEntry>& entries,
                                        const std::vector<ContactMatch>& matches)
{
    const Names byPhone = namesByPhone(entries);
    Names byUser;
    for (const ContactMatch& match : matches) {
        if (!match.phone)
            continue;
        const std::optional<QString> phone = key(*match.phone);
        if (!phone)
            continue;
        const auto found = byPhone.constFind(*phone);
        // Matches whose number has no named entry are left out, so name() goes on to the alias or
        // fallback.
        if (found != byPhone.cend())
            byUser.insert(match.id, *found);
    }
    return byUser;
}

ContactPhone::Names ContactPhone::matchedPhones(const std::vector<ContactMatch>& matches)
{
    Names users;
    for (const ContactMatch& match : matches) {
        if (match.id.isEmpty() || !match.phone)
            continue;
        if (const std::optional<QString> phone = key(*match.phone))
            users.insert(*phone, match.id);
    }
    return users;
}

} // namespace qelt
