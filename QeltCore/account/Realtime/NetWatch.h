#pragma once
// The process's network path watcher: the current kind of path as a value with
// change notifications on the main thread. The system monitor sits behind a port
// so that tests can drive it.

#include "Realtime/NetKind.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QStringView>
#include <QtDBus/QDBusConnection>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

// The platform's path monitor. start() is called once; the monitor calls
// `onPath` (from any thread) with the kind at start when it knows it and on every change.
class NetPathMonitor {
public:
    virtual ~NetPathMonitor() = default;
    virtual void start(std::function<void(NetKind)> onPath) = 0;
    // Whether the path is paid by the amount; false while unknown. Any thread.
    virtual bool isMetered() const { return false; }
};

// QNetworkInformation's reachability and transport medium; where Qt reads GLib's monitor,
// that monitor's own changes. Qt tells no VPN apart. Both load on the monitor's own thread,
// where their notices come: Qt loads every backend it has, and the GLib one brings gio with
// the mount, block-device and SELinux libraries, none of which the GUI thread's start waits for.
class QtNetPathMonitor final : public NetPathMonitor {
public:
    void start(std::function<void(NetKind)> onPath) override;
    bool isMetered() const override { return m_metered->load(); }

private:
    // Written on the monitor's thread, which may outlive this.
    std::shared_ptr<std::atomic<bool>> m_metered = std::make_shared<std::atomic<bool>>(false);
};

// The system's own path: NetworkManager's state over the bus where it runs; else the kernel's
// default routes, read as GLib's monitor reads them (which is what Qt answers without
// NetworkManager); else QtNetPathMonitor. The first two load no library beyond the D-Bus one
// the program has: Qt's network information brings both its backends and gio.
class SystemNetPathMonitor final : public NetPathMonitor {
public:
    // None: the system bus, reached on the monitor's thread.
    explicit SystemNetPathMonitor(std::optional<QDBusConnection> bus = std::nullopt);
    void start(std::function<void(NetKind)> onPath) override;
    bool isMetered() const override { return m_metered->load(); }

private:
    std::optional<QDBusConnection> m_bus;
    std::shared_ptr<std::atomic<bool>> m_metered = std::make_shared<std::atomic<bool>>(false);
};

// NetworkManager's global state and its primary connection's type, read as Qt reads them:
// none while it knows none (a state it tells no reachability in).
std::optional<NetKind> netKindFromNetworkManager(uint state, QStringView primaryConnectionType);
bool meteredFromNetworkManager(uint metered);

// What a dump of the kernel's routes (netlink messages, in as many reads as it takes) has
// told so far: its default routes, and whether it is over or failed.
struct RouteDump {
    int defaultRoutes = 0;
    bool done = false;
    bool failed = false;
};
void readRouteMessages(QByteArrayView messages, RouteDump& dump);

class NetWatch : public QObject {
    Q_OBJECT
public:
    explicit NetWatch(std::unique_ptr<NetPathMonitor> monitor, QObject* parent = nullptr);
    ~NetWatch() override;

    // Over SystemNetPathMonitor; lives for the process.
    static NetWatch& shared();

    // Starts the monitor; later calls do nothing.
    void start();
    // None until the monitor first reports.
    std::optional<NetKind> kind() const { return m_kind; }
    bool isMetered() const { return m_monitor && m_monitor->isMetered(); }
    // Calls the handler with the current value at once, then on every report.
    QMetaObject::Connection subscribeKind(QObject* context, std::function<void(std::optional<NetKind>)> handler);

Q_SIGNALS:
    void kindChanged(std::optional<qelt::NetKind> kind);

private:
    void report(NetKind kind);

    std::unique_ptr<NetPathMonitor> m_monitor;
    bool m_started = false;
    std::optional<NetKind> m_kind;
};

} // namespace qelt
