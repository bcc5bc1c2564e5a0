/*
 * Reads the numbers for books that supply no names; namesByPhone() skips such entries, so they
 * name nobody.
 */
#include "Contacts/PhoneBook.h"

namespace qelt {

QCoro::Task<std::vector<PhoneBookEntry>> PhoneBook::entries()
{
    const QStringList numbers = co_await phoneNumbers();
    std::vector<PhoneBookEntry> out;
    out.reserve(numbers.size());
    for (const QString& number : numbers)
        out.push_back(PhoneBookEntry{number, QString()});
    co_return out;
}

} // namespace qelt
