#include "App/AppRoot.h"

#include "Shell/QtTranslations.h"
#include "Shell/SingleInstance.h"
#include "ViewKit/LazyStyleIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>

Q_LOGGING_CATEGORY(lcApp, "ru.soluvan.qelt.app")

int main(int argc, char** argv)
{
    // Reading the system's fonts is a fifth of a start, and the first text waits for it. It
    // runs on a thread of its own: fontconfig's setup (its configuration files and font
    // caches, a third of the reading) while the application is made, then Qt's font list,
    // which needs the application, and the first list's fonts while the services are made
    // (what the font database finds serves every thread).
    std::promise<void> appMade;
    auto joined = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    std::unique_ptr<QThread, decltype(joined)> fonts(QThread::create([made = appMade.get_future().share()] {
        FcInit();
        made.wait();
        QFontDatabase::families();
        qelt::KitFonts::resolveAhead();
    }), joined);
    fonts->setObjectName(QStringLiteral("ru.soluvan.qelt.fonts"));
    fonts->start();
    QApplication app(argc, argv);
    appMade.set_value();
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
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setOrganizationName(QStringLiteral("Qelt"));
    // The launcher matches the windows, the badge and the "vamo" links to qelt.desktop.
    QApplication::setDesktopFileName(QStringLiteral("qelt"));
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

    qelt::AppRoot root(app, instance);
    return QApplication::exec();
}
