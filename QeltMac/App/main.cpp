#include "App/AppRoot.h"

#include "Shell/AppNames.h"
#include "Shell/FontsAhead.h"
#include "Shell/QtTranslations.h"
#include "Realtime/SocketService.h"
#include "Shell/SingleInstance.h"
#include "ViewKit/LazyStyleIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcApp, "ru.soluvan.qelt.app")

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // glibc gives each new thread that meets a busy arena an arena of its own, up to eight a
    // core: the start's thirty threads held thirty-four, each keeping what its thread freed
    // (about 2 MiB in all 10 s after a signed-in start). Two serve threads that mostly wait: with
    // four, each worker arena kept its own scattered holes (0.3 MiB more 10 s after a signed-in
    // start), and the start took no longer with two.
    mallopt(M_ARENA_MAX, 2);
    // glibc raises the size from which an arena's free top is handed back to twice the largest
    // block it unmapped, megabytes after the start's large answers: the worker arenas then kept
    // their freed tops (more than 1 MiB 10 s after a signed-in start). Fixed at its default.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    // A kept sign-in waits for its disk cache's files (a thousand chats' worth) before its list
    // shows; they are read from the program's first line rather than once the services are made.
    std::unique_ptr<qelt::JSONDiskCache> cache = qelt::AppServices::makeDiskCache();
    // The system's fonts are read while the application is made, then the first list's
    // fonts looked up while the services are made.
    auto fonts = std::make_unique<qelt::FontsAhead>(&qelt::KitFonts::resolveAhead);
    auto joined = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    // The TLS libraries are opened while the application is made, when no thread of the start
    // is made to wait for the loader's lock they hold.
    std::unique_ptr<QThread, decltype(joined)> tls(QThread::create(&qelt::SocketService::openTlsLibraries), joined);
    tls->setObjectName(QStringLiteral("ru.soluvan.qelt.tls-open"));
    tls->start();
    QApplication app(argc, argv);
    // The start's bursts (Qt's own image work among them) leave the shared pool's threads
    // idle for good: each keeps its stack and cached blocks until it expires, 30 s by
    // default. Two seconds idle end them; a later burst makes them again.
    QThreadPool::globalInstance()->setExpiryTimeout(2000);
    fonts->applicationMade();
    // Over before the application goes.
    const auto fontsRead = qScopeGuard([&fonts] { fonts.reset(); });
    // The buses' connections, which the first of the start's D-Bus users (the colour scheme,
    // the motion and power settings, the keychain) would each wait for on its own thread,
    // are made meanwhile: a connection once made serves every thread.
    std::unique_ptr<QThread, decltype(joined)> buses(QThread::create([] {
        QDBusConnection::sessionBus();
        QDBusConnection::systemBus();
    }), joined);
    buses->setObjectName(QStringLiteral("ru.soluvan.qelt.buses"));
    buses->start();
    // Before any widget: the menu bar's arrows are read only when shown.
    QApplication::setStyle(new qelt::LazyStyleIcons);
    // Our debug lines (the facts of a start that are no faults among them) show only
    // when asked for: QT_LOGGING_RULES comes after these rules and wins.
    QLoggingCategory::setFilterRules(QStringLiteral("ru.soluvan.qelt.*.debug=false"));
    // The launcher matches the windows, the badge and the "vamo" links to qelt.desktop.
    qelt::AppNames::apply(QStringLiteral("qelt"));
    QApplication::setApplicationVersion(QStringLiteral(QELT_APP_VERSION));
    // Qt's own panels and buttons speak the interface's Russian.
    qelt::installQtTranslations(app);
    // Closing the window leaves the program running while the tray can show it again;
    // the other windows never end it.
    QApplication::setQuitOnLastWindowClosed(false);

    qelt::SingleInstance instance;
    switch (instance.start(QApplication::arguments().mid(1))) {
    case qelt::SingleInstance::Role::handedOver:
        return 0;
    case qelt::SingleInstance::Role::failed:
        qCWarning(lcApp) << "another instance could not be reached; starting anyway";
        break;
    case qelt::SingleInstance::Role::primary:
        break;
    }

    qelt::AppRoot root(app, instance, std::move(cache));
    return QApplication::exec();
}
