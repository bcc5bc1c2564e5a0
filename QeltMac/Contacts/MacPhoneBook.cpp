#include "Contacts/MacPhoneBook.h"

namespace qelt {

QCoro::Task<std::vector<PhoneBookEntry>> MacPhoneBook::entries()
{
    co_return std::vector<PhoneBookEntry>();
}

QCoro::Task<PhoneBookAccess> MacPhoneBook::requestAccess()
{
    // There is no prompt to show.
    co_return PhoneBookAccess::denied;
}

QCoro::Task<QStringList> MacPhoneBook::phoneNumbers()
{
    co_return QStringList();
}

} // namespace qelt
