#include "Shell/BusSignals.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtDBus/QDBusError>

namespace qelt {

Q_LOGGING_CATEGORY(lcBusSignals, "ru.soluvan.qelt.bussignals")

BusSignals::BusSignals(QObject& follower, Take take, Ready ready)
    : m_follower(&follower)
    , m_take(std::move(take))
    , m_ready(std::move(ready))
{
}

std::shared_ptr<BusSignals> BusSignals::follow(QObject& follower, std::function<QDBusConnection()> bus,
                                               std::vector<Match> matches, Take take, Ready ready)
{
    // Made on the follower's thread and lives there. The worker holds it while it subscribes
    // it (the bus keeps its address from then on); it goes on its own thread once neither
    // the follower nor the worker holds it, and its subscriptions with it.
    Q_ASSERT(follower.thread() == QThread::currentThread());
    std::shared_ptr<BusSignals> relay(new BusSignals(follower, std::move(take), std::move(ready)),
                                      [](BusSignals* gone) { gone->deleteLater(); });
    lane().start([relay, bus = std::move(bus), matches = std::move(matches)] { relay->subscribe(bus(), matches); });
    return relay;
}

QThreadPool& BusSignals::lane()
{
    // One thread for every follower: the followers of a start come together, and each
    // subscription waits on the one bus connection anyway; a thread more per follower only
    // adds to what a start makes. Never destroyed: a subscription may still run at exit.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("bus-signals"));
        return made;
    }();
    return *pool;
}

void BusSignals::subscribe(QDBusConnection bus, const std::vector<Match>& matches)
{
    if (!bus.isConnected())
        return;
    for (const Match& match : matches)
        if (!bus.connect(match.service, match.path, match.interface, match.name, this, SLOT(deliver(QDBusMessage))))
            qCWarning(lcBusSignals) << match.interface << match.name << "not followed:" << bus.lastError().message();
    QMetaObject::invokeMethod(this, [this, bus] {
        if (m_follower && m_ready)
            m_ready(bus);
    }, Qt::QueuedConnection);
}

void BusSignals::deliver(const QDBusMessage& message)
{
    if (m_follower && m_take)
        m_take(message);
}

} // namespace qelt
