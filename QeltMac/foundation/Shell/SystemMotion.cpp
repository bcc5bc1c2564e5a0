/*
 * Keeps one optional answer per desktop and derives from the two whether motion is reduced. The
 * constructors all end in the private one, which gives BusSignals a source for the bus, the signal
 * to match and two callbacks: one for a changed setting, one that starts the reads. A read's reply
 * and a change signal both go through take(), which stores the value and announces a change only
 * when the combined answer flips.
 */
#include "Shell/SystemMotion.h"

#include "Shell/BusSignals.h"
#include "Shell/DBusVariant.h"
#include "Shell/SystemColorScheme.h"

#include <QtDBus/QDBusPendingCallWatcher>

namespace qelt {

SystemMotion::SystemMotion(QObject* parent)
    : SystemMotion(&QDBusConnection::sessionBus, parent)
{
}

SystemMotion::SystemMotion(QDBusConnection bus, QObject* parent)
    : SystemMotion([bus] { return bus; }, parent)
{
}

SystemMotion::SystemMotion(std::function<QDBusConnection()> bus, QObject* parent)
    : QObject(parent)
{
    // Read once its changes are followed, so that none is missed.
    m_follow = BusSignals::follow(
        *this, std::move(bus),
        {{SystemColorScheme::portalService, SystemColorScheme::portalPath, SystemColorScheme::settingsInterface,
          QStringLiteral("SettingChanged")}},
        [this](const QDBusMessage& message) { onSettingChanged(message); },
        [this](QDBusConnection bus) {
            read(bus, gnomeNamespace, gnomeKey);
            read(bus, kdeNamespace, kdeKey);
        });
}

bool SystemMotion::decide(const std::optional<bool>& gnomeAnimations, const std::optional<double>& kdeFactor)
{
    // An empty optional never asks for less motion. GNOME false is enough alone, and so is a KDE
    // factor of 0; GNOME true with a factor of 0.5 gives false.
    return (gnomeAnimations && !*gnomeAnimations) || (kdeFactor && *kdeFactor <= 0.0);
}

void SystemMotion::read(QDBusConnection bus, const QString& nameSpace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SystemColorScheme::portalService, SystemColorScheme::portalPath,
                                                       SystemColorScheme::settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    // The watcher is a child of this object, which is also the connection's context, so a reply
    // that comes after its destruction calls nothing. The wait is limited to 3000 ms.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // A desktop that does not keep the key answers an error: it says nothing.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(nameSpace, key, reply.arguments().constFirst());
    });
}

void SystemMotion::take(const QString& nameSpace, const QString& key, const QVariant& value)
{
    const QVariant inner = unwrappedDBusVariant(value);
    // Taken before either field changes, to be compared with the result afterwards.
    const bool before = reduceMotion();
    if (nameSpace == gnomeNamespace && key == gnomeKey) {
        if (inner.metaType().id() == QMetaType::Bool)
            m_gnomeAnimations = inner.toBool();
        else
            m_gnomeAnimations.reset();
    } else if (nameSpace == kdeNamespace && key == kdeKey) {
        bool ok = false;
        const double factor = inner.toDouble(&ok);
        const int type = inner.metaType().id();
        const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::UInt
            || type == QMetaType::LongLong || type == QMetaType::ULongLong;
        if (ok && numeric)
            m_kdeFactor = factor;
        else
            m_kdeFactor.reset();
    } else {
        return;
    }
    // With GNOME already at false, a KDE factor going from 1 to 0 leaves the answer true and emits
    // nothing.
    if (reduceMotion() != before)
        Q_EMIT changed();
}

void SystemMotion::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Namespace, key and value are all needed; a shorter message is dropped before it is indexed.
    if (arguments.size() < 3)
        return;
    take(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

} // namespace qelt
