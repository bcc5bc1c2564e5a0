/*
 * Emits woke() from one of two sources, chosen once in the constructor: logind's signal if the
 * subscription succeeds, else a timer that calls look(). The clocks are passed in as functions, so
 * look() can be driven without a real sleep.
 */
#include "Shell/WakeWatcher.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <time.h>

Q_LOGGING_CATEGORY(lcWake, "ru.soluvan.qelt.wake")

namespace qelt {

namespace {

qint64 readClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

WakeWatcher::Clocks WakeWatcher::Clocks::system()
{
    return {[] { return readClock(CLOCK_BOOTTIME); }, [] { return readClock(CLOCK_MONOTONIC); }};
}

WakeWatcher::WakeWatcher(QObject* parent) : WakeWatcher(Clocks::system(), true, parent) {}

WakeWatcher::WakeWatcher(Clocks clocks, bool useLogind, QObject* parent)
    : QObject(parent), m_clocks(std::move(clocks))
{
    // Sleeps before this point are already in the gap; starting from it keeps the first look()
    // from reporting them.
    m_lastGap = m_clocks.boottime() - m_clocks.monotonic();
    if (useLogind)
        m_logind = watchLogind();
    if (!m_logind) {
        qCDebug(lcWake) << "no logind on the system bus; waking is told by the clocks";
        connect(&m_timer, &QTimer::timeout, this, &WakeWatcher::look);
        m_timer.start(lookInterval);
    }
}

bool WakeWatcher::watchLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto registered = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
    if (!registered.isValid() || !registered.value())
        return false;
    // The slot is found by its text signature, so renaming it or changing its parameter must be
    // repeated here. A failed connection returns false, which starts the timer.
    return bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
}

void WakeWatcher::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT woke();
}

void WakeWatcher::look()
{
    const qint64 gap = m_clocks.boottime() - m_clocks.monotonic();
    const qint64 grown = gap - m_lastGap;
    // Moved forward at every look, so one sleep is told once. A sleep of 7 s grows the gap by 7 s
    // and emits; the next look sees no growth. Two sleeps of 3 s in separate intervals do not add
    // up to the threshold.
    m_lastGap = gap;
    if (grown >= std::chrono::nanoseconds(gapThreshold).count())
        Q_EMIT woke();
}

} // namespace qelt
