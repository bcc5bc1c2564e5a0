/*
 * Passes the gate's reads and its accept call straight to the legal store, keeping no copy that
 * could go stale.
 */
#pragma once
// The rules gate's port over the account's legal store, which outlives it.

#include "Account/LegalStore.h"
#include "Login/TermsGatePort.h"

namespace qelt {

class StoreTermsGate final : public TermsGatePort {
public:
    explicit StoreTermsGate(LegalStore& store) : m_store(store)
    {
        // Both signals become one, so a listener rereads accepting() and acceptError() together;
        // it is not told which moved.
        connect(&store, &LegalStore::acceptingChanged, this, &TermsGatePort::changed);
        connect(&store, &LegalStore::acceptErrorChanged, this, &TermsGatePort::changed);
    }
    LegalLinks links() const override { return m_store.links(); }
    bool accepting() const override { return m_store.accepting(); }
    std::optional<QString> acceptError() const override { return m_store.acceptError(); }
    void accept() override { m_store.acceptTerms(); }

private:
    LegalStore& m_store;
};

} // namespace qelt
