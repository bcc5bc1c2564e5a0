#pragma once
// Tells when the computer woke from sleep: logind's PrepareForSleep(false) on the
// system bus, and, where there is no logind (containers, some desktops), a jump of
// the boot-time clock ahead of the monotonic one, which stops while suspended.

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>

namespace qelt {

class WakeWatcher final : public QObject {
    Q_OBJECT
public:
    struct Clocks {
        // Both in nanoseconds; the boot-time clock also runs while suspended.
        std::function<qint64()> boottime;
        std::function<qint64()> monotonic;
        static Clocks system();
    };

    // A gap this large between the two clocks since the last look counts as a sleep.
    static constexpr std::chrono::seconds gapThreshold{5};
    static constexpr std::chrono::seconds lookInterval{10};

    explicit WakeWatcher(QObject* parent = nullptr);
    WakeWatcher(Clocks clocks, bool useLogind, QObject* parent = nullptr);

    bool usesLogind() const { return m_logind; }
    // Compares the clocks once (the timer calls it).
    void look();

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    bool watchLogind();

    Clocks m_clocks;
    bool m_logind = false;
    qint64 m_lastGap = 0;
    QTimer m_timer;
};

} // namespace qelt
