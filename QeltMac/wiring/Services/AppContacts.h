#pragma once
// The container's contacts: the process's MacContacts, which the views that name people
// read. The signed-in account hands it its names store; activation refreshes it.

#include "Services/ServicePorts.h"

#include "Contacts/MacContacts.h"

namespace qelt {

struct AppContacts final : ContactsPort {
    // The preference store the phone book's source is kept in, asked at start.
    explicit AppContacts(std::function<UserDefaults*()> defaults = {}) : m_defaults(std::move(defaults)) {}
    void start() override { MacContacts::shared().start(m_defaults ? m_defaults() : nullptr); }
    QCoro::Task<void> refresh(bool askAccess) override { return MacContacts::shared().refresh(askAccess); }
    void setStore(ContactNamesStore* store) override { MacContacts::shared().setStore(store); }
    std::shared_ptr<PhoneBook> phoneBook() const override { return MacContacts::shared().book(); }

private:
    std::function<UserDefaults*()> m_defaults;
};

} // namespace qelt
