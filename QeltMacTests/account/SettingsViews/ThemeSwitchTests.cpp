// A theme changed while a settings page is open: every text of the page takes the new
// theme's colours with its ground, as on a page made in that theme.

#include "SettingsViews/AppearancePage.h"
#include "SettingsViews/SettingsPages.h"
#include "Themes/ThemesModel.h"

#include "Account/CurrentUserSource.h"
#include "Account/LegalStore.h"
#include "Account/LocalSettingsStore.h"
#include "Api/APIClient.h"
#include "Appearance/Palette.h"
#include "Cache/JSONDiskCache.h"
#include "Harness/TextContrast.h"
#include "PaneNavigation/PaneNavigator.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Shell/AppUpdater.h"
#include "Shell/ThemeBridge.h"
#include "Shell/TextScaleSetting.h"
#include "Themes/ThemeController.h"
#include "Themes/ThemeAPI.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// Nothing answers: the pages show what they hold before any answer.
struct Offline {
    // Members are built in this order and destroyed in the reverse one, and the later ones take
    // the earlier ones in their initialisers, so moving a line can hand out an object that does
    // not exist yet.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{std::nullopt};
    // The loopback host keeps any request on this machine.
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:1/api")), tokens, nullptr, cache};
    struct NoUser final : CurrentUserSource {
        std::optional<User> user() const override { return std::nullopt; }
        void setUser(const User&) override {}
    } nobody;
    struct NoThemes final : ThemeAPI {
        QCoro::Task<QList<ServerTheme>> fetchThemes() override { co_return QList<ServerTheme>{}; }
        QCoro::Task<void> applyTheme(QString) override { co_return; }
        std::optional<QList<ServerTheme>> savedThemes() override { return QList<ServerTheme>{}; }
    } themes;
    LegalStore legal{api, nobody};
    AppUpdater updater;
    TextScaleSetting textScale{defaults};
    // No API and no local store are passed here. The system's answer is fixed at dark, which does
    // not matter below, as the test sets light or dark outright.
    ThemeController theme{Palette::lightDefault(), nullptr, nullptr, [] { return true; }};
    PaneNavigator navigator{[](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("Настройки")};
};

// One pass may queue further events, such as a repaint after a palette change, so the queue is run
// three times.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// As the shell has it: the choice of «Всегда светлая» or «Всегда тёмная» reaches the
// application's palette and the kit's theme through the bridge.
TEST(ThemeSwitch, EveryTextOfAnOpenSettingsPageReadsAfterTheThemeChanges)
{
    // The kit's theme and the application's palette are shared by the whole process, so both are
    // kept here and put back after the last page.
    ViewTheme& kit = ViewTheme::current();
    const KitColors saved = kit.colors();
    const QPalette savedPalette = QGuiApplication::palette();
    // Pages are listed as builders, not widgets, so that each run gets a new page over its own
    // Offline.
    const std::vector<std::pair<const char*, std::function<QWidget*(Offline&)>>> pages{
        {"appearance",
         [](Offline& o) {
             return new AppearancePage(o.theme, o.textScale, std::make_unique<ThemesModel>(o.themes, o.theme, o.nobody),
                                       &o.navigator, {});
         }},
        {"about",
         [](Offline& o) {
             return new AboutPage(o.updater, o.legal, QStringLiteral("1.0.0"), QStringLiteral("1"), &o.navigator, {});
         }},
        {"events", [](Offline& o) { return new EventsSettingsPage(o.store, &o.navigator); }},
    };
    for (const auto& [name, make] : pages) {
        for (const ThemeMode to : {ThemeMode::light, ThemeMode::dark}) {
            SCOPED_TRACE(std::string(name) + " to " + rawValue(to).toStdString());
            Offline offline;
            // The page starts in the opposite theme, so that the later switch is a real change:
            // for a run to light it is made in dark.
            offline.theme.setAppearanceKind(to == ThemeMode::light ? ThemeMode::dark : ThemeMode::light);
            ThemeBridge bridge(offline.theme, offline.textScale);
            bridge.applyToApplication();
            kit.follow(bridge);
            // Declared after the stores and the bridge, the page is destroyed before them and
            // never outlives what it refers to.
            std::unique_ptr<QWidget> page(make(offline));
            page->resize(720, 900);
            page->show();
            settle();
            // A page with unreadable texts from the start would say nothing about the switch, so
            // the run stops here. The joined string names the texts found.
            ASSERT_EQ(unreadableTexts(*page).join(u'|').toStdString(), "") << "as made";
            offline.theme.setAppearanceKind(to);
            settle();
            // The same widget is measured again without being rebuilt.
            EXPECT_EQ(unreadableTexts(*page).join(u'|').toStdString(), "");
        }
    }
    kit.setColors(saved);
    QGuiApplication::setPalette(savedPalette);
}
