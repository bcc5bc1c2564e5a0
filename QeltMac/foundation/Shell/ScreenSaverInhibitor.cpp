/*
 * Holds off the screen saver or sleep through D-Bus, as a small state machine over what is wanted,
 * what is being asked and what is held. A request goes to the screen saver first if the hold
 * allows it, and falls through to logind when that bus is down or the answer is no use. Answers
 * arrive in the event loop and are checked against the wish as it stands then, since it may have
 * changed meanwhile. The screen saver's hold is a cookie that must be sent back; logind's is a
 * descriptor that only has to be closed.
 */
#include "Shell/ScreenSaverInhibitor.h"

#include <QtGui/QGuiApplication>
#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>

#include <utility>

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcAwake, "ru.soluvan.qelt.awake")

const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int answerTimeoutMs = 5000;

QString applicationName()
{
    // The desktop shows it to the user: who keeps the screen awake.
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("VAMO") : name;
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : ScreenSaverInhibitor(Hold::display(), parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(Hold hold, QObject* parent)
    : ScreenSaverInhibitor(std::move(hold), QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection session, QDBusConnection system, QObject* parent)
    : ScreenSaverInhibitor(Hold::display(), std::move(session), std::move(system), parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(Hold hold, QDBusConnection session, QDBusConnection system,
                                           QObject* parent)
    : QObject(parent), m_hold(std::move(hold)), m_session(std::move(session)), m_system(std::move(system))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    m_wanted = false;
    release();
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    // With a request still on its way nothing new is sent: on, off and on again before the answer
    // makes one call, and its answer is kept because the wish is true again by then.
    if (!inhibited)
        release();
    else if (!m_pending && !holds())
        request();
}

void ScreenSaverInhibitor::request()
{
    if (!m_hold.screenSaver || !m_session.isConnected()) {
        askLogind();
        return;
    }
    m_pending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                       QStringLiteral("Inhibit"));
    call << applicationName() << m_hold.why;
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusMessage reply = answer->reply();
        bool ok = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        const uint cookie = ok ? reply.arguments().constFirst().toUInt(&ok) : 0;
        // The pending mark stays set through the fallback, which either keeps it for its own call
        // or clears it. An error, a time-out, an empty reply and a first argument that is no
        // number all end here.
        if (!ok) {
            askLogind();
            return;
        }
        m_pending = false;
        if (!m_wanted) {
            // Let go at once: the release came while the service was answering.
            unInhibit(cookie);
            return;
        }
        m_cookie = cookie;
        Q_EMIT holdsChanged();
    });
}

void ScreenSaverInhibitor::askLogind()
{
    // The wish is tested again because it may have been withdrawn while the screen saver was
    // answering; then no lock is asked for and nothing is logged.
    if (!m_wanted || !m_system.isConnected()) {
        m_pending = false;
        if (m_wanted)
            qCInfo(lcAwake) << "no screen saver or logind answers; the computer may sleep";
        return;
    }
    m_pending = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
    call << m_hold.logindWhat << applicationName() << m_hold.why << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        m_pending = false;
        const QDBusMessage reply = answer->reply();
        QDBusUnixFileDescriptor lock;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        // A reply of another type leaves the descriptor invalid as well, so this one test covers
        // errors and odd answers.
        if (!lock.isValid()) {
            qCInfo(lcAwake) << "neither the screen saver nor logind keeps the display awake:"
                            << reply.errorName();
            return;
        }
        // Dropping the descriptor gives the lock back.
        if (!m_wanted)
            return;
        // Keeping this copy keeps the lock: the reply and its own descriptor go away when the
        // handler returns.
        m_lock = lock;
        Q_EMIT holdsChanged();
    });
}

void ScreenSaverInhibitor::unInhibit(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    // Sent without waiting for an answer, so it can also be used from the destructor.
    m_session.send(call);
}

void ScreenSaverInhibitor::release()
{
    // Noted before anything is dropped, so that the signal goes out only when a hold really ended.
    const bool held = holds();
    // The cookie is taken out as it is sent, so a second release cannot return it twice.
    if (m_cookie)
        unInhibit(*std::exchange(m_cookie, std::nullopt));
    m_lock = QDBusUnixFileDescriptor();
    if (held)
        Q_EMIT holdsChanged();
}

} // namespace qelt
