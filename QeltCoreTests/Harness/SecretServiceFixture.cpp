/*
 * Probes the session bus for a Secret Service, and each test's setup skips, fails or goes on by
 * the answer.
 */
#include "Harness/SecretServiceFixture.h"

#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace qelt::test {

bool secretServiceAvailable()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asks for a current owner: a service the bus could start on demand but has not counts as
    // absent.
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

void SecretServiceTest::SetUp()
{
    if (!secretServiceAvailable()) {
        if (qEnvironmentVariableIsSet("QELT_REQUIRE_SECRET_SERVICE"))
            FAIL() << "no Secret Service on the session bus";
        GTEST_SKIP() << "no Secret Service on the session bus (run through scripts/test)";
    }
    // Reached only with a service present, as FAIL and GTEST_SKIP both return.
    m_service = QStringLiteral("qelt-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace qelt::test
