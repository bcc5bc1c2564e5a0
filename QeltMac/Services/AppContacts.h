#pragma once
// The container's contacts: the process's MacContacts, which the views that name people
// read. The signed-in account hands it its names store; activation refreshes it.

#include "Services/ServicePorts.h"

#include "Contacts/MacContacts.h"

namespace qelt {

struct AppContacts final : ContactsPort {
    void start() override {}
    QCoro::Task<void> refresh(bool askAccess) override { return MacContacts::shared().refresh(askAccess); }
    void setStore(ContactNamesStore* store) override { MacContacts::shared().setStore(store); }
    std::shared_ptr<PhoneBook> phoneBook() const override { return MacContacts::shared().book(); }
};

} // namespace qelt
