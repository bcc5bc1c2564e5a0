/*
 * Carries a signal out of its handler into the Qt event loop through a socket pair: the handler
 * writes the signal's number as one byte, and a notifier on the other end wakes the loop, where
 * ordinary code may run. Both ends are globals, since a signal handler gets no object to work on,
 * and a set read end also marks the signals as taken. The destructor puts the default actions back
 * and frees the globals for a later object.
 */
#include "Shell/QuitSignals.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStringList>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcQuitSignals, "ru.soluvan.qelt.shell")

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

const char* sigabbrev(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    }
    return "an unknown signal";
}
// The handler's end of the pair; the only thing it touches.
volatile std::sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;

extern "C" void noteQuitSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0)
        (void)::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit))
{
    // A second object stays inert: its notifier remains null, so its destructor leaves the first
    // one's handlers and sockets alone.
    if (g_readEnd >= 0) {
        qCWarning(lcQuitSignals) << "the quit signals are taken already";
        return;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        qCWarning(lcQuitSignals) << "no socket pair for the quit signals";
        return;
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        QStringList names;
        // The socket does not block, so read fails once it is drained. Signals that queued up
        // share one quit: SIGINT, SIGINT, SIGTERM logs "SIGINT, SIGTERM".
        for (ssize_t read = 0; (read = ::read(g_readEnd, bytes, sizeof bytes)) > 0;)
            for (ssize_t i = 0; i < read; ++i)
                names << QString::fromLatin1(sigabbrev(bytes[i]));
        // A quit nobody asked for in the program leaves a trace of who asked.
        names.removeDuplicates();
        qCInfo(lcQuitSignals).noquote() << "quitting on" << names.join(QStringLiteral(", "));
        if (m_quit)
            m_quit();
    });
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    const int writeEnd = g_writeEnd;
    // Cleared before the close, so that the handler cannot write to a closed descriptor.
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

} // namespace qelt
