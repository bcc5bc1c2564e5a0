/*
 * Follows the machine's network state and republishes it as a NetKind on the NetWatch object's own
 * thread. The path monitor settles on one source at start: GLib's monitor when Qt loaded its glib
 * backend, otherwise Qt's reachability and medium signals. Either source delivers its current
 * state first and then again on each notice. NetWatch stores the latest kind and signals it to
 * subscribers.
 */
#include "Realtime/NetWatch.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkInformation>

#include <gio/gio.h>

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
    // Matches against rawValue() itself, so the two mappings cannot drift apart; case counts, so
    // "WiFi" finds nothing.
    for (NetKind kind : allNetKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace {
// No value means unknown, which deliver() drops, so the last reported kind stands.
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
    // Any reachability from local upwards gets here; the medium alone then decides, and Ethernet,
    // for one, becomes other.
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return NetKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return NetKind::mobile;
    default: return NetKind::other;
    }
}
} // namespace

// GLib's own monitor, which Qt's "glib" backend reads. Its route watcher tells a change
// only by "network-changed": Qt waits for a "connectivity" notice that it never sends,
// so a start without a default route stayed "none" until a restart. Read here on every
// change instead; GLib tells no medium apart.
class GLibPathFollower final : public QObject {
public:
    GLibPathFollower(QObject* parent, std::function<void(NetKind)> onPath)
        : QObject(parent), m_monitor(g_network_monitor_get_default()), m_onPath(std::move(onPath))
    {
        // Swapped passes this object as the first argument, the one changed() takes.
        m_handler = g_signal_connect_swapped(m_monitor, "network-changed", G_CALLBACK(&GLibPathFollower::changed), this);
    }
    // The monitor is GLib's shared instance and outlives this object; a handler left connected
    // would be called with a dangling pointer.
    ~GLibPathFollower() override { g_signal_handler_disconnect(m_monitor, m_handler); }

    NetKind kind() const
    {
        return g_network_monitor_get_connectivity(m_monitor) == G_NETWORK_CONNECTIVITY_LOCAL ? NetKind::none
                                                                                           : NetKind::other;
    }

private:
    static void changed(GLibPathFollower* self) { self->m_onPath(self->kind()); }

    GNetworkMonitor* m_monitor;
    std::function<void(NetKind)> m_onPath;
    gulong m_handler = 0;
};

void QtNetPathMonitor::start(std::function<void(NetKind)> onPath)
{
    if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCWarning(lcNet) << "no network information backend; the path stays unknown";
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (info->backendName() == u"glib") {
        // Parented to the information object, so it follows changes for as long as that exists.
        auto* follower = new GLibPathFollower(info, onPath);
        // The signal tells only changes, so the current state is delivered by hand.
        onPath(follower->kind());
        return;
    }
    auto deliver = [info, onPath] {
        if (auto kind = kindOf(*info))
            onPath(*kind);
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, deliver);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, deliver);
    deliver();
}

NetWatch::NetWatch(std::unique_ptr<NetPathMonitor> monitor, QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor))
{
}

NetWatch::~NetWatch() = default;

NetWatch& NetWatch::shared()
{
    // Never deleted; it belongs to the thread of the first call, where its kinds are then
    // reported.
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
    // Stored before the signal; a repeated kind is signalled again.
    m_kind = kind;
    Q_EMIT kindChanged(m_kind);
}

QMetaObject::Connection NetWatch::subscribeKind(QObject* context, std::function<void(std::optional<NetKind>)> handler)
{
    // Called at once, before this returns, with no value until the first report.
    handler(m_kind);
    return QObject::connect(this, &NetWatch::kindChanged, context, std::move(handler));
}

} // namespace qelt
