#include "Appearance/Palette.h"
#include "Settings/UserDefaults.h"
#include "Shell/AppUpdater.h"
#include "Shell/DefaultsWatcher.h"
#include "Shell/SingleInstance.h"
#include "Shell/SystemColorScheme.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Shell/ThemeController.h"
#include "Shell/ThemeLocalStore.h"
#include "Windows/MainWindow.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>

Q_LOGGING_CATEGORY(lcApp, "ru.soluvan.qelt.app")

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setOrganizationName(QStringLiteral("Qelt"));
    // The launcher matches the windows, the badge and the "vamo" links to qelt.desktop.
    QApplication::setDesktopFileName(QStringLiteral("qelt"));
    QApplication::setApplicationVersion(QStringLiteral(QELT_APP_VERSION));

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

    qelt::UserDefaults defaults;
    qelt::ThemeLocalStore themeStore(defaults);
    qelt::SystemColorScheme colorScheme;
    const qelt::Palette initial = qelt::ThemeController::loadLastPalette(defaults).value_or(qelt::Palette::lightDefault());
    qelt::ThemeController theme(initial, nullptr, &themeStore, [&colorScheme] { return colorScheme.isDark(); });
    qelt::TextScaleSetting textScale(defaults);
    qelt::DefaultsWatcher defaultsWatcher(defaults.filePath());
    QObject::connect(&defaultsWatcher, &qelt::DefaultsWatcher::changed, &textScale, &qelt::TextScaleSetting::reload);
    qelt::ThemeBridge bridge(theme, textScale);
    bridge.applyToApplication();
    QObject::connect(&theme, &qelt::ThemeController::paletteChanged, &app,
                     [&defaults](const qelt::Palette& palette) { qelt::ThemeController::saveLastPalette(palette, defaults); });
    // The portal answers after start; later changes are read on activation.
    QObject::connect(&colorScheme, &qelt::SystemColorScheme::preferenceChanged, &theme,
                     &qelt::ThemeController::refreshSystemDark, Qt::SingleShotConnection);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &theme, [&theme](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            theme.refreshSystemDark();
    });

    // Installed from a package, the program is updated by the system.
    qelt::AppUpdater updater;
    updater.start();

    qelt::MainWindow window;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(qelt::makeCheckForUpdatesAction(updater, help));
    help->addAction(QStringLiteral("Обновление"), &window, [&updater, &window] {
        auto* page = new qelt::UpdateSettingsPage(updater, QStringLiteral(QELT_APP_VERSION),
                                                  QStringLiteral(QELT_APP_BUILD), &window);
        page->setWindowFlag(Qt::Window);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->show();
    });
    window.show();
    QObject::connect(&instance, &qelt::SingleInstance::activated, &window, [&window](const QStringList& arguments) {
        window.showNormal();
        window.raise();
        window.activateWindow();
        const QStringList links = qelt::linkArguments(arguments);
        if (!links.isEmpty())
            qCInfo(lcApp) << "handed over" << links.size() << "link(s)";
    });
    const int status = QApplication::exec();
    defaults.flush();
    return status;
}
