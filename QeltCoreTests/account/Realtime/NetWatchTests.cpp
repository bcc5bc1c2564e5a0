// The process's path watcher over the system's monitor: a start without a default route
// reads "none", and the route coming up later is followed without a restart. The test
// sets the routes of GLib's monitor itself (its route watcher is built on the plain
// monitor, whose routes can be set).

#include "Realtime/NetWatch.h"
#include "Support/GLibSetup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkInformation>

#include <gio/gio.h>

#include <gtest/gtest.h>

// GLib's plain monitor, whose routes its route watcher sets: exported by libgio since
// 2.32, with no installed header.
extern "C" {
typedef struct _GNetworkMonitorBase GNetworkMonitorBase;
GType g_network_monitor_base_get_type(void);
void g_network_monitor_base_add_network(GNetworkMonitorBase* monitor, GInetAddressMask* network);
void g_network_monitor_base_remove_network(GNetworkMonitorBase* monitor, GInetAddressMask* network);
}

using namespace qelt;

namespace {

bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

struct Route {
    GInetAddressMask* mask;
    explicit Route(const char* text) : mask(g_inet_address_mask_new_from_string(text, nullptr)) {}
    ~Route() { g_object_unref(mask); }
};

} // namespace

TEST(QtNetPathMonitor, FollowsTheDefaultRouteComingUpAfterAStartWithoutOne)
{
    // The route watcher (or any monitor built on the plain one): its routes are set here.
    GNetworkMonitor* system = g_network_monitor_get_default();
    if (!g_type_is_a(G_OBJECT_TYPE(system), g_network_monitor_base_get_type()))
        GTEST_SKIP() << "GLib's monitor here is not built on its plain one";
    auto* routes = reinterpret_cast<GNetworkMonitorBase*>(system);
    const Route v4("0.0.0.0/0");
    const Route v6("::/0");
    g_network_monitor_base_remove_network(routes, v4.mask);
    g_network_monitor_base_remove_network(routes, v6.mask);
    ASSERT_TRUE(settle([&] { return !g_network_monitor_get_network_available(system); }));

    NetWatch watch(std::make_unique<QtNetPathMonitor>());
    watch.start();
    // The monitor loads on its own thread; the keychain's wait for it ends with the load.
    GLibSetup::waitUntilIdle();
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || info->backendName() != u"glib")
        GTEST_SKIP() << "Qt reads another monitor here";
    ASSERT_TRUE(settle([&] { return watch.kind() == NetKind::none; }));

    std::vector<std::optional<NetKind>> told;
    QObject context;
    QObject::connect(&watch, &NetWatch::kindChanged, &context, [&](std::optional<NetKind> kind) { told.push_back(kind); });
    g_network_monitor_base_add_network(routes, v4.mask);
    EXPECT_TRUE(settle([&] { return watch.kind() == NetKind::other; })) << "the route that came up was missed";
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), NetKind::other);

    // And gone again.
    g_network_monitor_base_remove_network(routes, v4.mask);
    EXPECT_TRUE(settle([&] { return watch.kind() == NetKind::none; }));
}

// Qt loads every network backend it has (the GLib one brings gio with the mount, block-device
// and SELinux libraries): on the monitor's own thread, not the one that starts it, and over
// before the keychain's next use of GLib.
TEST(QtNetPathMonitor, LoadsOnItsOwnThreadAndIsOverWhenTheKeychainsWaitEnds)
{
    NetWatch watch(std::make_unique<QtNetPathMonitor>());
    watch.start();
    GLibSetup::waitUntilIdle();
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        GTEST_SKIP() << "no network information backend here";
    EXPECT_NE(info->thread(), QCoreApplication::instance()->thread());
    if (info->backendName() == u"glib") {
        EXPECT_TRUE(settle([&] { return watch.kind().has_value(); })) << "GLib's monitor never reported";
    }
}
