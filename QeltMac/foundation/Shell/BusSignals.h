#pragma once
// D-Bus signals followed without the caller's thread waiting for the bus: making the bus's
// connection, each signal's match rule and the lookup of its sender's owner are blocking
// round trips, made here on a worker. The messages then reach `take` on the follower's
// thread, and `ready` runs there once every signal is followed, so that a reading begun
// then misses no change. Nothing runs once the follower is gone.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

class QThreadPool;

#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class BusSignals final : public QObject {
    Q_OBJECT
public:
    struct Match {
        QString service;
        QString path;
        QString interface;
        QString name;
    };
    using Take = std::function<void(const QDBusMessage&)>;
    // With the bus, when it is connected.
    using Ready = std::function<void(QDBusConnection)>;

    // The follower keeps what this returns for as long as it follows. `bus` is asked on the
    // worker (QDBusConnection::sessionBus, say).
    [[nodiscard]] static std::shared_ptr<BusSignals> follow(QObject& follower, std::function<QDBusConnection()> bus,
                                                            std::vector<Match> matches, Take take, Ready ready);

private Q_SLOTS:
    void deliver(const QDBusMessage& message);

private:
    static QThreadPool& lane();
    BusSignals(QObject& follower, Take take, Ready ready);
    void subscribe(QDBusConnection bus, const std::vector<Match>& matches);

    QPointer<QObject> m_follower;
    Take m_take;
    Ready m_ready;
};

} // namespace qelt
