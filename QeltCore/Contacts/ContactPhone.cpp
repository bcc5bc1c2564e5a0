/*
 * Reduces differently written phone numbers to one string of digits: "8 (900) 000-00-00" and "+7
 * 900 000-00-00" both give 79000000000.
 */
#include "Contacts/ContactPhone.h"

#include "Values/Trimming.h"

namespace qelt {

std::optional<QString> ContactPhone::key(QStringView text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Tested before the length rules, so a 10-digit number written with "+" gets no extra 7.
    if (trimmed(text).startsWith(u'+'))
        return digits;
    if (digits.size() == 10)
        return QStringLiteral("7") + digits;
    if (digits.size() == 11 && digits.front() == u'8')
        return QStringLiteral("7") + digits.mid(1);
    return digits;
}

} // namespace qelt
