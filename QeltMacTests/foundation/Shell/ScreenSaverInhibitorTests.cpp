#include "Shell/ScreenSaverInhibitor.h"

#include <QtCore/QDir>
#include <QtCore/QLockFile>

#include "../../wiring/Services/Eventually.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

using namespace qelt;
using namespace qelt::test;

namespace {

// The session's screen saver: the cookies it holds and the callers' names.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::set<uint> held;
    QStringList reasons;
    uint next = 41;

public Q_SLOTS:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason)
    {
        reasons << application + QStringLiteral(": ") + reason;
        held.insert(++next);
        return next;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { held.erase(cookie); }
};

// logind's manager: each lock is one end of a socket pair whose other end it keeps,
// so that it sees the lock go when the caller closes its end.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        for (int fd : kept)
            ::close(fd);
    }
    std::vector<int> kept;
    QStringList whats;

    // Whether the caller still holds the last lock.
    bool lastHeld() const
    {
        if (kept.empty())
            return false;
        pollfd p{kept.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&,
                                                 const QString& mode)
    {
        whats << what + QLatin1Char('/') + mode;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return {};
        kept.push_back(pair[1]);
        QDBusUnixFileDescriptor given(pair[0]);
        ::close(pair[0]);
        return given;
    }
};

struct Bus {
    // The suite's tests share one session bus: the fake services' names are held by one
    // test at a time, through a lock in the suite's own temporary folder.
    QLockFile names{QDir::tempPath() + QStringLiteral("/fake-screensaver-names.lock")};
    bool locked = (names.setStaleLockTime(0), names.lock());
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-awake"));
    ~Bus()
    {
        services.unregisterService(ScreenSaverInhibitor::screenSaverService);
        services.unregisterService(ScreenSaverInhibitor::logindService);
        services.unregisterObject(ScreenSaverInhibitor::screenSaverPath);
        services.unregisterObject(ScreenSaverInhibitor::logindPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-awake"));
    }
};

} // namespace

TEST(ScreenSaverInhibitor, HoldsTheSessionsScreenSaverWhileWantedAndLetsItGo)
{
    Bus bus;
    if (!bus.services.isConnected())
        GTEST_SKIP() << "no session bus";
    FakeScreenSaver saver;
    ASSERT_TRUE(bus.services.registerObject(ScreenSaverInhibitor::screenSaverPath, &saver,
                                            QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.services.registerService(ScreenSaverInhibitor::screenSaverService));

    ScreenSaverInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), nullptr);
    inhibitor.setInhibited(true);
    ASSERT_TRUE(eventually([&] { return inhibitor.holds(); }));
    EXPECT_EQ(saver.held.size(), 1u);
    ASSERT_EQ(saver.reasons.size(), 1);
    EXPECT_TRUE(saver.reasons.front().endsWith(ScreenSaverInhibitor::reason));

    inhibitor.setInhibited(false);
    EXPECT_FALSE(inhibitor.holds());
    ASSERT_TRUE(eventually([&] { return saver.held.empty(); }));

    // Wanted and let go before the service answers: its cookie goes back as soon as it comes.
    inhibitor.setInhibited(true);
    inhibitor.setInhibited(false);
    ASSERT_TRUE(eventually([&] { return saver.reasons.size() == 2 && saver.held.empty(); }));
    EXPECT_FALSE(inhibitor.holds());

    // The destructor lets go too.
    {
        ScreenSaverInhibitor held(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), nullptr);
        held.setInhibited(true);
        ASSERT_TRUE(eventually([&] { return held.holds(); }));
        EXPECT_EQ(saver.held.size(), 1u);
    }
    ASSERT_TRUE(eventually([&] { return saver.held.empty(); }));
}

TEST(ScreenSaverInhibitor, WithoutAScreenSaverTakesLogindsIdleLock)
{
    Bus bus;
    if (!bus.services.isConnected())
        GTEST_SKIP() << "no session bus";
    if (!(bus.services.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        GTEST_SKIP() << "the bus passes no descriptors";
    FakeLogind logind;
    ASSERT_TRUE(bus.services.registerObject(ScreenSaverInhibitor::logindPath, &logind,
                                            QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.services.registerService(ScreenSaverInhibitor::logindService));

    // logind stands on the test's session bus in place of the system's.
    ScreenSaverInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), nullptr);
    inhibitor.setInhibited(true);
    ASSERT_TRUE(eventually([&] { return inhibitor.holds(); }));
    EXPECT_EQ(logind.whats, QStringList{QStringLiteral("idle/block")});
    EXPECT_TRUE(logind.lastHeld());

    inhibitor.setInhibited(false);
    EXPECT_FALSE(inhibitor.holds());
    ASSERT_TRUE(eventually([&] { return !logind.lastHeld(); }));
}

TEST(ScreenSaverInhibitor, HeldForWorkKeepsTheComputerAwakeThroughLogindAlone)
{
    Bus bus;
    if (!bus.services.isConnected())
        GTEST_SKIP() << "no session bus";
    if (!(bus.services.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        GTEST_SKIP() << "the bus passes no descriptors";
    FakeScreenSaver saver;
    FakeLogind logind;
    ASSERT_TRUE(bus.services.registerObject(ScreenSaverInhibitor::screenSaverPath, &saver,
                                            QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.services.registerService(ScreenSaverInhibitor::screenSaverService));
    ASSERT_TRUE(bus.services.registerObject(ScreenSaverInhibitor::logindPath, &logind,
                                            QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.services.registerService(ScreenSaverInhibitor::logindService));

    ScreenSaverInhibitor inhibitor(ScreenSaverInhibitor::Hold::work(QStringLiteral("Подготовка видео к отправке")),
                                   QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), nullptr);
    inhibitor.setInhibited(true);
    ASSERT_TRUE(eventually([&] { return inhibitor.holds(); }));
    // The display may still dim: the screen saver is never asked.
    EXPECT_TRUE(saver.reasons.isEmpty());
    EXPECT_EQ(logind.whats, QStringList{QStringLiteral("sleep:idle/block")});
    EXPECT_TRUE(logind.lastHeld());
    inhibitor.setInhibited(false);
    ASSERT_TRUE(eventually([&] { return !logind.lastHeld(); }));
}

TEST(ScreenSaverInhibitor, WithNeitherServiceHoldsNothingAndStillAnswers)
{
    // Holding the names' lock, registering none: another test's fake services are not
    // on the bus meanwhile, and its fakes hear nothing from this one.
    Bus bus;
    ScreenSaverInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), nullptr);
    int changes = 0;
    QObject::connect(&inhibitor, &ScreenSaverInhibitor::holdsChanged, &inhibitor, [&] { ++changes; });
    inhibitor.setInhibited(true);
    EXPECT_TRUE(inhibitor.wanted());
    // Both calls are refused (no such name on the bus); nothing is held and nothing hangs.
    QDeadlineTimer settle(std::chrono::milliseconds(500));
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(inhibitor.holds());
    EXPECT_EQ(changes, 0);
    inhibitor.setInhibited(false);
    EXPECT_FALSE(inhibitor.wanted());
}

#include "ScreenSaverInhibitorTests.moc"
