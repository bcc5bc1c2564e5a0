#pragma once
// Tests that talk to the real Secret Service. scripts/test provides one on a
// private D-Bus session; without it the tests are skipped, unless
// QELT_REQUIRE_SECRET_SERVICE is set, where they fail instead.

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace qelt::test {

bool secretServiceAvailable();

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    // A keychain service name no other test uses, so tests can run in parallel.
    QString uniqueService() const { return m_service; }

private:
    QString m_service;
};

} // namespace qelt::test
