#pragma once
// The desktop's phone book. A Linux desktop has no system address book that the
// application may read, so access is always `denied` and nothing is ever read: names
// then come from the contact aliases and the callers' fallbacks.

#include "Contacts/PhoneBook.h"

namespace qelt {

class MacPhoneBook final : public PhoneBook {
public:
    PhoneBookAccess currentAccess() const override { return PhoneBookAccess::denied; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override;
    QCoro::Task<PhoneBookAccess> requestAccess() override;
    QCoro::Task<QStringList> phoneNumbers() override;
};

} // namespace qelt
