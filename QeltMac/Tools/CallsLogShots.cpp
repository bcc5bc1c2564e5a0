// Renders the settings window's calls page and the technical call records (loaded, and
// without a folder), light and dark: CallsLogShots <folder>. The records are written here
// into a folder of the program's own. Runs under any platform; QT_QPA_PLATFORM=offscreen is
// set when none is given.

#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "CallsLog/CallDiagnosticsView.h"
#include "CallsLog/CallsSettingsPage.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace qelt;

namespace {

bool loaded(CallDiagnosticsView& view)
{
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (view.showsProgress() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !view.showsProgress();
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "CallsLogShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    QTemporaryDir records;
    CallLog log([&records] { return std::optional<QString>(records.path()); }, [] { return Date{0}; },
                QTimeZone::utc(), 3600);
    for (int i = 0; i < 40; ++i)
        log.add(QStringLiteral("звонок dm-7: фаза %1, ICE connected, потери 0.4 %").arg(i));
    CallLog none([] { return std::optional<QString>(); }, [] { return Date{0}; }, QTimeZone::utc(), 3600);
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };

        UserDefaults defaults(UserDefaults::inMemory);
        LocalSettings settings(defaults);
        LocalSettingsStore store(settings);
        store.setCallReturnStyle(CallReturnStyle::floating);
        PaneNavigator navigator(
            [&](PaneNavigator& nav) -> QWidget* { return new CallsSettingsPage(store, &nav, {}); },
            SettingsTexts::calls);
        PaneStack page(navigator);
        page.resize(640, 560);
        page.show();
        QTest::qWait(30);
        failures += !saveShot(page, path(QStringLiteral("calls-settings")));

        for (const auto& [source, name] : {std::pair{&log, QStringLiteral("records")}, std::pair{&none, QStringLiteral("records-no-folder")}}) {
            CallDiagnosticsView view(*source, {});
            view.resize(560, 520);
            view.show();
            failures += !loaded(view) || !saveShot(view, path(name));
        }
    }
    return failures == 0 ? 0 : 1;
}
