#pragma once
// Keeps the display from dimming and locking while held: the session's screen saver
// (org.freedesktop.ScreenSaver's Inhibit and UnInhibit), else logind's idle lock on the
// system bus (a descriptor kept open for as long as it holds). Held for work instead (a
// video being prepared), it asks logind alone to keep the computer from sleeping. Every
// call is answered later: nothing here waits on the bus. A release asked while a request
// is on its way lets the answer go as soon as it comes. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <optional>

namespace qelt {

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    static inline const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString logindService = QStringLiteral("org.freedesktop.login1");
    static inline const QString logindPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString reason = QStringLiteral("Идёт видеозвонок или просмотр");

    // What is held and why: the display (the screen saver first) or the computer's sleep.
    struct Hold {
        bool screenSaver = true;
        QString logindWhat = QStringLiteral("idle");
        QString why = ScreenSaverInhibitor::reason;
        static Hold display() { return {}; }
        static Hold work(const QString& why) { return {false, QStringLiteral("sleep:idle"), why}; }
    };

    // The session and the system bus unless others are given (tests).
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    explicit ScreenSaverInhibitor(Hold hold, QObject* parent = nullptr);
    ScreenSaverInhibitor(QDBusConnection session, QDBusConnection system, QObject* parent);
    ScreenSaverInhibitor(Hold hold, QDBusConnection session, QDBusConnection system, QObject* parent);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);
    bool wanted() const { return m_wanted; }
    // Whether one of the services holds the display for us now.
    bool holds() const { return m_cookie.has_value() || m_lock.isValid(); }

Q_SIGNALS:
    void holdsChanged();

private:
    void request();
    void askLogind();
    void release();
    void unInhibit(uint cookie);

    Hold m_hold;
    QDBusConnection m_session;
    QDBusConnection m_system;
    bool m_wanted = false;
    bool m_pending = false;
    std::optional<uint> m_cookie;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace qelt
