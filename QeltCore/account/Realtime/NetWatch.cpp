#include "Realtime/NetWatch.h"

#include "Support/GLibSetup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkInformation>

#include <gio/gio.h>

#include <dlfcn.h>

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
        startHere(onPath, metered);
        loading.reset();
    });
}

NetWatch::NetWatch(std::unique_ptr<NetPathMonitor> monitor, QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor))
{
}

NetWatch::~NetWatch() = default;

NetWatch& NetWatch::shared()
{
    static NetWatch* instance = new NetWatch(std::make_unique<QtNetPathMonitor>());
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
