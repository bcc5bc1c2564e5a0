#pragma once
// The app side of one signed-in account. The container makes it when the session turns
// authenticated, with the account's scope, whose services it owns; once the container
// holds it, switchOn() switches on the process-wide services that follow the account
// (ports, counters, the socket). The container destroys it first thing when the session
// turns unauthenticated, so that the account's tasks see it gone before switchOff()
// turns those services off again. Main thread only.

#include "AccountScope/AccountScope.h"

namespace qelt {

class AppServices;

class AccountSession final {
public:
    explicit AccountSession(AppServices& services);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    AccountScope& scope() { return m_scope; }

    // Switches the account-following services on and starts the account's tasks under
    // the scope's lifetime; called once, after the container holds the session, so that
    // what they wake finds it there.
    void switchOn();

    // Turns the account-following services off; also run when a start finds nobody
    // signed in, so that nothing of an earlier run's account is left showing.
    static void switchOff(AppServices& services);

private:
    AppServices& m_services;
    AccountScope m_scope;
};

} // namespace qelt
