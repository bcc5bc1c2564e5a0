#pragma once
// The community port over the account's scope: the container is the scope's, made at the
// sign-in and ended with it; the port only starts its warm-ups and hands it to the pages.

#include "AccountScope/AccountScope.h"
#include "Services/ServicePorts.h"

#include <functional>

namespace qelt {

class ScopeCommunity final : public CommunityPort {
public:
    explicit ScopeCommunity(std::function<AccountScope*()> scope) : m_scope(std::move(scope)) {}

    void start() override
    {
        if (CommunityServices* community = current())
            community->start();
    }
    // The scope's end ends the container.
    void reset() override {}
    CommunityServices* current() const override
    {
        AccountScope* scope = m_scope ? m_scope() : nullptr;
        return scope ? &scope->community() : nullptr;
    }

private:
    std::function<AccountScope*()> m_scope;
};

} // namespace qelt
