#include "Realtime/NetWatch.h"

#include "Support/GLibSetup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtNetwork/QNetworkInformation>

#include <gio/gio.h>

#include <dlfcn.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace qelt {

Q_LOGGING_CATEGORY(lcNet, "ru.soluvan.qelt.net")

QString rawValue(NetKind kind)
{
    switch (kind) {
    case NetKind::none: return QStringLiteral("none");
    case NetKind::wifi: return QStringLiteral("wifi");
    case NetKind::mobile: return QStringLiteral("mobile");
    case NetKind::vpn: return QStringLiteral("vpn");
    case NetKind::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

std::optional<NetKind> netKindFromRawValue(QStringView raw)
{
    for (NetKind kind : allNetKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace {
std::optional<NetKind> kindOf(const QNetworkInformation& info)
{
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return NetKind::none;
    default:
        break;
    }
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return NetKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return NetKind::mobile;
    default: return NetKind::other;
    }
}
} // namespace

namespace {

// The calls the follower makes, into the gio that Qt's "glib" backend loaded: the program
// links no GLib library beyond the ones Qt's own libraries bring.
struct GLibCalls {
    GNetworkMonitor* (*monitorDefault)() = nullptr;
    GNetworkConnectivity (*connectivity)(GNetworkMonitor*) = nullptr;
    gulong (*connect)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags) = nullptr;
    void (*disconnect)(gpointer, gulong) = nullptr;
};

// Only from libraries already loaded; they stay loaded, as the backend keeps them.
std::optional<GLibCalls> loadedGLib()
{
    void* gio = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void* gobject = dlopen("libgobject-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gio || !gobject)
        return std::nullopt;
    GLibCalls calls;
    calls.monitorDefault = reinterpret_cast<decltype(calls.monitorDefault)>(dlsym(gio, "g_network_monitor_get_default"));
    calls.connectivity =
        reinterpret_cast<decltype(calls.connectivity)>(dlsym(gio, "g_network_monitor_get_connectivity"));
    calls.connect = reinterpret_cast<decltype(calls.connect)>(dlsym(gobject, "g_signal_connect_data"));
    calls.disconnect = reinterpret_cast<decltype(calls.disconnect)>(dlsym(gobject, "g_signal_handler_disconnect"));
    if (!calls.monitorDefault || !calls.connectivity || !calls.connect || !calls.disconnect)
        return std::nullopt;
    return calls;
}

} // namespace

// GLib's own monitor, which Qt's "glib" backend reads. Its route watcher tells a change
// only by "network-changed": Qt waits for a "connectivity" notice that it never sends,
// so a start without a default route stayed "none" until a restart. Read here on every
// change instead; GLib tells no medium apart.
class GLibPathFollower final : public QObject {
public:
    GLibPathFollower(QObject* parent, const GLibCalls& glib, std::function<void(NetKind)> onPath)
        : QObject(parent), m_glib(glib), m_monitor(glib.monitorDefault()), m_onPath(std::move(onPath))
    {
        m_handler = m_glib.connect(m_monitor, "network-changed", G_CALLBACK(&GLibPathFollower::changed), this,
                                   nullptr, G_CONNECT_SWAPPED);
    }
    ~GLibPathFollower() override { m_glib.disconnect(m_monitor, m_handler); }

    NetKind kind() const
    {
        return m_glib.connectivity(m_monitor) == G_NETWORK_CONNECTIVITY_LOCAL ? NetKind::none : NetKind::other;
    }

private:
    static void changed(GLibPathFollower* self) { self->m_onPath(self->kind()); }

    GLibCalls m_glib;
    GNetworkMonitor* m_monitor;
    std::function<void(NetKind)> m_onPath;
    gulong m_handler = 0;
};

namespace {

// On the monitor's thread.
void startHere(const std::function<void(NetKind)>& onPath, const std::shared_ptr<std::atomic<bool>>& metered)
{
    if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCWarning(lcNet) << "no network information backend; the path stays unknown";
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    const auto readMetered = [info, metered] { metered->store(info->isMetered()); };
    QObject::connect(info, &QNetworkInformation::isMeteredChanged, info, readMetered);
    readMetered();
    if (info->backendName() == u"glib") {
        if (const std::optional<GLibCalls> glib = loadedGLib()) {
            auto* follower = new GLibPathFollower(info, *glib, onPath);
            onPath(follower->kind());
            return;
        }
        qCWarning(lcNet) << "GLib's monitor cannot be reached; the path follows Qt's reading";
    }
    auto deliver = [info, onPath] {
        if (auto kind = kindOf(*info))
            onPath(*kind);
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, deliver);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, deliver);
    deliver();
}

// Qt's network information is one object for the process, living where it was first
// loaded: the monitor's thread is one for the process too, with its event loop for the
// backends' notices, ended with the application.
QThread* monitorThread = nullptr;
QObject* monitorContext = nullptr;

void stopMonitorThread()
{
    if (!monitorThread)
        return;
    // Qt's clean-up, just before, asked this thread to end its network information.
    QMetaObject::invokeMethod(monitorContext, [] {}, Qt::BlockingQueuedConnection);
    monitorThread->quit();
    monitorThread->wait();
    delete std::exchange(monitorContext, nullptr);
    delete std::exchange(monitorThread, nullptr);
}

QObject* monitorHome();

} // namespace

std::optional<NetKind> netKindFromNetworkManager(uint state, QStringView primaryConnectionType)
{
    switch (state) {
    // Asleep is networking turned off (or a suspend under way): no path, which Qt leaves unknown.
    case 10: // asleep
    case 20: // disconnected
    case 30: // disconnecting
        return NetKind::none;
    case 50: // connected, local only
    case 60: // connected, site only
    case 70: // connected, global
        break;
    default: // unknown, connecting
        return std::nullopt;
    }
    if (primaryConnectionType == u"802-11-wireless")
        return NetKind::wifi;
    if (primaryConnectionType == u"gsm" || primaryConnectionType == u"cdma")
        return NetKind::mobile;
    return NetKind::other;
}

bool meteredFromNetworkManager(uint metered)
{
    return metered == 1 /* yes */ || metered == 3 /* guessed yes */;
}

void readRouteMessages(QByteArrayView messages, RouteDump& dump)
{
    int left = int(messages.size());
    for (auto* header = reinterpret_cast<const nlmsghdr*>(messages.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type == NLMSG_DONE) {
            dump.done = true;
            return;
        }
        if (header->nlmsg_type == NLMSG_ERROR) {
            dump.failed = true;
            return;
        }
        if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            continue;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
        if ((route->rtm_family != AF_INET && route->rtm_family != AF_INET6) || route->rtm_type != RTN_UNICAST
            || route->rtm_dst_len != 0)
            continue;
        // A default route leads somewhere: through a gateway, out of a device or over several.
        int attributesLeft = int(RTM_PAYLOAD(header));
        for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLeft);
             attribute = RTA_NEXT(attribute, attributesLeft)) {
            const auto type = attribute->rta_type;
            if (type == RTA_GATEWAY || type == RTA_OIF || type == RTA_MULTIPATH || type == RTA_DST) {
                ++dump.defaultRoutes;
                break;
            }
        }
    }
}

namespace {

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's state, read once and then followed by its property changes.
class NetworkManagerFollower final : public QObject {
    Q_OBJECT
public:
    // Reads NetworkManager's state without waiting for it: until it answers the path stays
    // unknown. `absent` is called on this thread when it is not on the bus or does not answer.
    static void start(QDBusConnection bus, QObject* parent, std::function<void(NetKind)> onPath,
                      std::shared_ptr<std::atomic<bool>> metered, std::function<void()> absent)
    {
        if (!bus.isConnected()) {
            absent();
            return;
        }
        auto* follower = new NetworkManagerFollower(bus, parent, std::move(onPath), std::move(metered));
        // Followed before the first read, so that no change falls between the two.
        bus.connect(nmService, nmPath, propertiesInterface, QStringLiteral("PropertiesChanged"), follower,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        QDBusMessage call = QDBusMessage::createMethodCall(nmService, nmPath, propertiesInterface, QStringLiteral("GetAll"));
        call << nmService;
        auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), follower);
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, follower,
                         [follower, answer, absent = std::move(absent)] {
                             const QDBusMessage reply = answer->reply();
                             answer->deleteLater();
                             if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                                 follower->deleteLater();
                                 absent();
                                 return;
                             }
                             follower->m_answered = true;
                             follower->take(qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
                         });
    }

    ~NetworkManagerFollower() override
    {
        m_bus.disconnect(nmService, nmPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // A change before the answer is older than it: NetworkManager's messages come in order.
        if (interface == nmService && m_answered)
            take(changed);
    }

private:
    NetworkManagerFollower(QDBusConnection bus, QObject* parent, std::function<void(NetKind)> onPath,
                           std::shared_ptr<std::atomic<bool>> metered)
        : QObject(parent), m_bus(std::move(bus)), m_onPath(std::move(onPath)), m_metered(std::move(metered))
    {
    }

    void take(const QVariantMap& values)
    {
        if (const auto it = values.constFind(QStringLiteral("State")); it != values.cend())
            m_state = it->toUInt();
        if (const auto it = values.constFind(QStringLiteral("PrimaryConnectionType")); it != values.cend())
            m_type = it->toString();
        if (const auto it = values.constFind(QStringLiteral("Metered")); it != values.cend())
            m_metered->store(meteredFromNetworkManager(it->toUInt()));
        const std::optional<NetKind> kind = netKindFromNetworkManager(m_state, m_type);
        if (kind && kind != m_told) {
            m_told = kind;
            m_onPath(*kind);
        }
    }

    QDBusConnection m_bus;
    std::function<void(NetKind)> m_onPath;
    std::shared_ptr<std::atomic<bool>> m_metered;
    uint m_state = 0;
    QString m_type;
    std::optional<NetKind> m_told;
    bool m_answered = false;
};

// The kernel's routes: told of every change, the table read again for its default routes.
// A path with one is "other", as GLib's monitor tells it; without, none.
class RouteFollower final : public QObject {
public:
    // Null when the kernel's routes cannot be followed here.
    static RouteFollower* start(QObject* parent, std::function<void(NetKind)> onPath)
    {
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd < 0)
            return nullptr;
        sockaddr_nl changes{};
        changes.nl_family = AF_NETLINK;
        changes.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (bind(fd, reinterpret_cast<sockaddr*>(&changes), sizeof changes) != 0) {
            close(fd);
            return nullptr;
        }
        const std::optional<int> routes = defaultRoutes();
        if (!routes) {
            close(fd);
            return nullptr;
        }
        auto* follower = new RouteFollower(fd, parent, std::move(onPath));
        follower->tell(*routes);
        return follower;
    }

    ~RouteFollower() override { close(m_fd); }

private:
    RouteFollower(int fd, QObject* parent, std::function<void(NetKind)> onPath)
        : QObject(parent), m_fd(fd), m_onPath(std::move(onPath)), m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &RouteFollower::changed);
    }

    // The default routes in a fresh dump of the table; none when it cannot be read.
    static std::optional<int> defaultRoutes()
    {
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return std::nullopt;
        const timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        struct {
            nlmsghdr header;
            rtmsg route;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETROUTE;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 1;
        request.route.rtm_family = AF_UNSPEC;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        RouteDump dump;
        if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
            dump.failed = true;
        alignas(nlmsghdr) char buffer[16384];
        while (!dump.done && !dump.failed) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                dump.failed = true;
            else
                readRouteMessages(QByteArrayView(buffer, got), dump);
        }
        close(fd);
        if (dump.failed)
            return std::nullopt;
        return dump.defaultRoutes;
    }

    void changed()
    {
        // What changed is not kept: the table is read again whole. An overflow (ENOBUFS) lost
        // notices, which that read makes up for too.
        alignas(nlmsghdr) char buffer[8192];
        while (true) {
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EINTR || errno == ENOBUFS))
                continue;
            if (got <= 0)
                break;
        }
        if (const std::optional<int> routes = defaultRoutes())
            tell(*routes);
    }

    void tell(int routes)
    {
        const NetKind kind = routes > 0 ? NetKind::other : NetKind::none;
        if (kind != m_told) {
            m_told = kind;
            m_onPath(kind);
        }
    }

    int m_fd;
    std::function<void(NetKind)> m_onPath;
    QSocketNotifier m_notifier;
    std::optional<NetKind> m_told;
};

QObject* monitorHome()
{
    static std::once_flag once;
    std::call_once(once, [] {
        monitorThread = new QThread;
        monitorThread->setObjectName(QStringLiteral("qelt.net"));
        monitorContext = new QObject;
        monitorContext->moveToThread(monitorThread);
        monitorThread->start();
        qAddPostRoutine(&stopMonitorThread);
    });
    return monitorContext;
}

} // namespace

void QtNetPathMonitor::start(std::function<void(NetKind)> onPath)
{
    // Ends the load's hold on the keychain also when the job is dropped unrun.
    std::shared_ptr<void> loading(nullptr, [](void*) { GLibSetup::end(); });
    GLibSetup::begin();
    QMetaObject::invokeMethod(monitorHome(), [onPath = std::move(onPath), metered = m_metered, loading]() mutable {
        GLibSetup::waitUntilUnused();
        startHere(onPath, metered);
        loading.reset();
    });
}

SystemNetPathMonitor::SystemNetPathMonitor(std::optional<QDBusConnection> bus) : m_bus(std::move(bus)) {}

void SystemNetPathMonitor::start(std::function<void(NetKind)> onPath)
{
    // Only Qt's network information, the last resort, loads GLib: the keychain is held off only
    // while it loads, not while NetworkManager is asked.
    QObject* home = monitorHome();
    QMetaObject::invokeMethod(home, [home, bus = m_bus, onPath = std::move(onPath), metered = m_metered]() mutable {
        // The system bus is reached here: its connection may still be in the making.
        QDBusConnection connection = bus ? *bus : QDBusConnection::systemBus();
        NetworkManagerFollower::start(connection, home, onPath, metered, [home, onPath, metered] {
            if (RouteFollower::start(home, onPath))
                return;
            qCInfo(lcNet) << "neither NetworkManager nor the kernel's routes can be read; the path follows Qt's reading";
            GLibSetup::begin();
            GLibSetup::waitUntilUnused();
            startHere(onPath, metered);
            GLibSetup::end();
        });
    });
}

NetWatch::NetWatch(std::unique_ptr<NetPathMonitor> monitor, QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor))
{
}

NetWatch::~NetWatch() = default;

NetWatch& NetWatch::shared()
{
    static NetWatch* instance = new NetWatch(std::make_unique<SystemNetPathMonitor>());
    return *instance;
}

void NetWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<NetWatch> self(this);
    m_monitor->start([self](NetKind kind) {
        // Reports may come from the monitor's own thread; the value changes on ours.
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, kind] {
                if (self)
                    self->report(kind);
            });
    });
}

void NetWatch::report(NetKind kind)
{
    m_kind = kind;
    Q_EMIT kindChanged(m_kind);
}

QMetaObject::Connection NetWatch::subscribeKind(QObject* context, std::function<void(std::optional<NetKind>)> handler)
{
    handler(m_kind);
    return QObject::connect(this, &NetWatch::kindChanged, context, std::move(handler));
}

} // namespace qelt

#include "NetWatch.moc"
