// Signals followed from a worker: a sender on the test's private session bus, and
// followers that stay or go before the subscription is made.

#include "Shell/BusSignals.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qelt;

namespace {

const QString senderName = QStringLiteral("ru.soluvan.qelt.test.BusSignals");
const QString path = QStringLiteral("/ru/soluvan/qelt/test");
const QString interface = QStringLiteral("ru.soluvan.qelt.test.Pings");

QDBusConnection sender()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bus-signals-sender"));
}

bool ping(QDBusConnection& bus, const QString& text)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("Ping"));
    signal << text;
    return bus.send(signal);
}

} // namespace

TEST(BusSignals, FollowedOnceReadyFromTheNamedSenderOnly)
{
    QDBusConnection bus = sender();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.registerService(senderName); }, 30000));
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bus-signals-stranger"));

    QObject follower;
    QStringList taken;
    bool ready = false;
    const auto follow = BusSignals::follow(
        follower, &QDBusConnection::sessionBus, {{senderName, path, interface, QStringLiteral("Ping")}},
        [&](const QDBusMessage& message) { taken << message.arguments().value(0).toString(); },
        [&](QDBusConnection given) {
            EXPECT_TRUE(given.isConnected());
            ready = true;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 10000));
    // Sent once ready: nothing is missed. Another process's copy of the signal is not the
    // named sender's.
    ASSERT_TRUE(ping(stranger, QStringLiteral("forged")));
    ASSERT_TRUE(ping(bus, QStringLiteral("first")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !taken.isEmpty(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(taken, QStringList{QStringLiteral("first")});

    bus.unregisterService(senderName);
    QDBusConnection::disconnectFromBus(QStringLiteral("bus-signals-stranger"));
    QDBusConnection::disconnectFromBus(QStringLiteral("bus-signals-sender"));
}

TEST(BusSignals, AFollowerGoneBeforeTheSubscriptionGetsNothingAndItsRelayGoes)
{
    QDBusConnection bus = sender();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.registerService(senderName); }, 30000));

    int calls = 0;
    QPointer<QObject> relay;
    {
        auto follower = std::make_unique<QObject>();
        auto follow = BusSignals::follow(
            *follower, &QDBusConnection::sessionBus, {{senderName, path, interface, QStringLiteral("Ping")}},
            [&](const QDBusMessage&) { ++calls; }, [&](QDBusConnection) { ++calls; });
        relay = follow.get();
        // Gone at once, while the worker may still be subscribing.
        follower.reset();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isNull(); }, 10000));
    ASSERT_TRUE(ping(bus, QStringLiteral("late")));
    QTest::qWait(200);
    EXPECT_EQ(calls, 0);

    bus.unregisterService(senderName);
    QDBusConnection::disconnectFromBus(QStringLiteral("bus-signals-sender"));
}

// A start's followers come together: each is subscribed in turn on the one worker, none
// on the follower's thread.
TEST(BusSignals, FollowersAskedTogetherAreSubscribedOnOneWorker)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QObject follower;
    std::vector<QThread*> asked(3, nullptr);
    int ready = 0;
    std::vector<std::shared_ptr<BusSignals>> follows;
    for (QThread*& thread : asked)
        follows.push_back(BusSignals::follow(
            follower,
            [&thread] {
                thread = QThread::currentThread();
                // A slow bus: a second worker would take the next follower meanwhile.
                QThread::msleep(50);
                return QDBusConnection::sessionBus();
            },
            {{senderName, path, interface, QStringLiteral("Ping")}}, [](const QDBusMessage&) {},
            [&ready](QDBusConnection) { ++ready; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 3; }, 10000));
    EXPECT_NE(asked[0], QThread::currentThread());
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(asked[2], asked[0]);
}
