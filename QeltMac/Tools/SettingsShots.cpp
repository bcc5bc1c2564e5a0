// Renders the settings hub (wide and compact, a member and an administrator), its pages, the
// blocked-account notice and the settings window signed out, light and dark, at the window's width and narrow
// (the main window's section at its least width too, page by page):
// SettingsShots <folder>. Runs under any platform; QT_QPA_PLATFORM=offscreen is set when
// none is given.

#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "CallsLog/CallsSettingsPage.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Account/CurrentUserSource.h"
#include "Account/LegalStore.h"
#include "Account/ServerSettingsStore.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Notifications/NotificationPermission.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "SettingsViews/LegalViews.h"
#include "SettingsViews/SettingsPages.h"
#include "Shell/AppUpdater.h"
#include "Notifications/NotificationSettingsPage.h"
#include "ChatVisuals/WallpaperSettings.h"
#include "SettingsViews/AppearancePage.h"
#include "SettingsViews/DesktopSettings.h"
#include "Themes/ThemeAPI.h"
#include "SettingsViews/SettingsHubView.h"
#include "Shell/DesktopPrefs.h"
#include "SettingsViews/SettingsViews.h"
#include "Themes/ThemesModel.h"
#include "Login/TermsGateView.h"
#include "Services/StoreTermsGate.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

using namespace qelt;

namespace {

// Nothing answers here: the pages show what their stores hold before any answer.
struct Offline {
    // Order matters from here down: members are built in the order they are declared, and each
    // takes earlier ones, settings from defaults, tokens from keychain and settings, api from
    // tokens and cache, the two stores from api. Moving one above what it takes would hand over an
    // object not yet built.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    // The keychain is held in memory too, so a run neither reads nor changes the secrets of
    // whoever starts it.
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{std::nullopt};
    // Points at this machine itself, at a port where no server is expected, so a request fails
    // instead of reaching a real one.
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:1/api")), tokens, nullptr, cache};
    // Stands for nobody signed in: user() has no value and a user that is set is dropped, so no
    // answer can change what the pages show.
    struct NoUser final : CurrentUserSource {
        std::optional<User> user() const override { return std::nullopt; }
        void setUser(const User&) override {}
    } nobody;
    LegalStore legal{api, nobody};
    ServerSettingsStore server{api, RoutedEvents()};
    AppUpdater updater;
};

// Four theme families, remembered: the tiles show at once.
class ShotThemes final : public ThemeAPI {
public:
    // Answers without suspending, with the same list that savedThemes() gives, so a fetch does not
    // change the tiles already shown.
    QCoro::Task<QList<ServerTheme>> fetchThemes() override { co_return list(); }
    // Accepts any theme and does nothing with it.
    QCoro::Task<void> applyTheme(QString) override { co_return; }
    std::optional<QList<ServerTheme>> savedThemes() override { return list(); }
    static QList<ServerTheme> list()
    {
        QList<ServerTheme> out;
        // Each row holds the id, the name, the primary colour and the light background. The name
        // is Cyrillic and is read as UTF-8 below; the other three are plain ASCII, for which
        // Latin-1 is enough.
        const char* families[][4] = {{"emerald", "Изумруд", "#5FC596", "#F8FCFA"},
                                     {"sky", "Небо", "#3A7BD5", "#F0F7FF"},
                                     {"lavender", "Лаванда", "#8A63C9", "#F7F1FF"},
                                     {"sunset", "Закат", "#E0703A", "#FFF6F0"}};
        // Each family gives a light theme and then a dark one, so four rows make eight themes.
        for (const auto& f : families)
            for (const bool dark : {false, true}) {
                // All values go in with a single arg() call, so a % inside one of them would not
                // be taken for a placeholder, and a repeated number such as %7 is filled in at
                // each place. The row "emerald" gives the id "emerald", the one default, and then
                // "emerald-night", not a default. Dark themes ignore the row's background and
                // share one.
                const QByteArray json =
                    QStringLiteral(R"({"id":"%1%2","name":"%3","isDefault":%4,"palette":{"mode":"%5","family":"%1",)"
                                   R"("primary":"%6","background":"%7","surface":"%7","card":"%7","text":"%8"}})")
                        .arg(QString::fromLatin1(f[0]), dark ? QStringLiteral("-night") : QString(),
                             QString::fromUtf8(f[1]),
                             QString::fromLatin1(f[0]) == u"emerald" && !dark ? QStringLiteral("true") : QStringLiteral("false"),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::fromLatin1(f[2]),
                             dark ? QStringLiteral("#1A1F24") : QString::fromLatin1(f[3]),
                             dark ? QStringLiteral("#E9EDEF") : QStringLiteral("#111B21"))
                        .toUtf8();
                out.push_back(ServerTheme::fromJSON(JSONValue::fromData(json)));
            }
        return out;
    }
};

// Everything the pages of one look work on. As in Offline, the order of members is the order of
// building: prefs, permission, settings and textScale take defaults, and store takes settings.
// Pages and links keep references into it, so it must outlive each window built from it.
struct Fixture {
    Offline offline;
    ShotThemes themes;
    // A second store, apart from the one inside Offline: what the pages change here is not seen by
    // the token and API objects there.
    UserDefaults defaults{UserDefaults::inMemory};
    // The autostart folder is one that should not exist, so the launch-at-login page does not look
    // at the real user's entries.
    DesktopPrefs prefs{defaults, std::make_unique<XdgAutostartLoginItem>(QStringLiteral("/nonexistent/autostart"))};
    // The lambda is called on the spot to make the links as one expression, which a member
    // initializer needs. Only serviceAvailable is set, and it says yes; the other links keep their
    // defaults.
    NotificationPermission permission{defaults, [] {
                                          NotificationPermission::Links links;
                                          links.serviceAvailable = [] { return true; };
                                          return links;
                                      }()};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    TextScaleSetting textScale{defaults};
    ThemeController theme{Palette::lightDefault(), nullptr, nullptr, [] { return false; }};
};

// Fills in only the id, the system key and the unread count; the other fields keep their defaults.
ChatSummary serviceChat(QString id, QString key, qint64 unread)
{
    ChatSummary chat;
    chat.id = std::move(id);
    chat.systemKey = std::move(key);
    chat.unread = unread;
    return chat;
}

// Builds a new widget for the page the hub asks for; the hub gets here through the page link made
// in links(). Several pages keep references or lambdas into f, so f has to outlive them. A
// SettingsPage without a case of its own ends in the default branch, so no value gives a null
// page.
QWidget* page(Fixture& f, SettingsPage page, PaneNavigator& navigator)
{
    // Taken first, while the name page still means the parameter: one case below declares a local
    // of the same name that hides it.
    const QString title = SettingsPages::title(page);
    switch (page) {
    case SettingsPage::appearance: {
        AppearancePage::Links links;
        // Called by the appearance page when it needs the wallpaper view, after this function has
        // returned. It therefore captures f itself and no local.
        links.wallpaper = [&f](QWidget* parent) -> QWidget* { return new WallpaperSettings(f.store, nullptr, parent); };
        return new AppearancePage(f.theme, f.textScale, std::make_unique<ThemesModel>(f.themes, f.theme, f.offline.nobody),
                                  &navigator, std::move(links));
    }
    case SettingsPage::calls: return new CallsSettingsPage(f.store, &navigator, {});
    // Both pages show the same sections; only the title in the scaffold tells them apart.
    case SettingsPage::notifications:
    case SettingsPage::launchAtLogin: {
        DesktopSettingsSections::Links links;
        links.notifications = [&f](QWidget* parent) {
            // The four small lambdas below outlive this call, so they copy a plain pointer to the
            // preferences. Each pair reads and writes one preference, and a switch turned on the
            // page changes f.prefs for the pages built later.
            DesktopPrefs* p = &f.prefs;
            return new NotificationSettingsPage(
                f.permission, {[p] { return p->notificationsOn(); }, [p](bool on) { p->setNotificationsOn(on); }},
                {[p] { return p->showPreview(); }, [p](bool on) { p->setShowPreview(on); }}, nullptr, parent);
        };
        auto* sections = new DesktopSettingsSections(f.prefs, std::move(links));
        // A column 640 wide at most with its inset of 24 (the hub page's column keeps wrapped text whole).
        auto* page = new HubPage(640);
        page->addBlock(sections);
        return new PaneScaffold(&navigator, title, std::nullopt, nullptr, page);
    }
    case SettingsPage::events: return new EventsSettingsPage(f.store, &navigator);
    case SettingsPage::statuses: return new StatusSettingsPage(f.offline.server, &navigator);
    case SettingsPage::rules: return new RulesPage(f.offline.legal, &navigator, {});
    case SettingsPage::about:
        return new AboutPage(f.offline.updater, f.offline.legal, QStringLiteral("1.0.0"), QStringLiteral("1"), &navigator,
                             {});
    case SettingsPage::security: {
        DeleteAccountView::Links links;
        links.links = [&f] { return f.offline.legal.links(); };
        // Answers at once that deletion is not supported, so nothing is deleted and the page has
        // no reply to wait for.
        links.deleteAccount = [](QObject*, std::function<void(AuthSession::DeleteAccountOutcome)> answered) {
            answered(AuthSession::DeleteAccountOutcome::notSupported());
        };
        // The width counts the insets: a column of 520 with 24 at each side is 520 + 48 = 568.
        auto* content = new HubPage(520 + 48);
        content->addBlock(new DeleteAccountView(std::move(links)));
        return new PaneScaffold(&navigator, title, std::nullopt, nullptr, content);
    }
    case SettingsPage::shortcuts: {
        auto* group = new SettingsGroup(title);
        group->addRow(new ShortcutsList(true));
        auto* content = new HubPage(620);
        content->addBlock(group);
        return new PaneScaffold(&navigator, title, std::nullopt, nullptr, content);
    }
    default: {
        // Pages without a case get a column with just their title, so the loops over
        // SettingsPages::all() can select every page and still have something to show.
        auto* content = new HubPage(620);
        content->addBlock(new QLabel(title));
        return new PaneScaffold(&navigator, title, std::nullopt, nullptr, content);
    }
    }
}

// Answers whatever the hub asks from fixed values, without a server. The lambdas run after this
// returns, so admin is copied into them, while f is held by reference and must outlive the hub.
SettingsHubLinks links(Fixture& f, bool admin)
{
    SettingsHubLinks l;
    // Makes the user anew at each call. The administrator and the member differ in id and name as
    // well as in the flag.
    l.user = [admin] {
        User u;
        u.id = admin ? QStringLiteral("d4") : QStringLiteral("d1");
        u.firstName = admin ? QStringLiteral("Дмитрий") : QStringLiteral("Анна");
        u.lastName = admin ? QStringLiteral("Петров") : QStringLiteral("Смирнова");
        u.isAdmin = admin;
        return std::optional<User>(u);
    };
    l.signedIn = [] { return true; };
    // The two service chats, with 4 and 2 unread, and the 3 open reports below are given to the
    // member too. What the hub shows differently for the two therefore follows from the user and
    // not from these answers.
    l.chats = [] {
        return std::vector<ChatSummary>{serviceChat(QStringLiteral("admins"), QStringLiteral("admins"), 4),
                                        serviceChat(QStringLiteral("suggestions"), QStringLiteral("suggestions"), 2)};
    };
    l.openReports = [] { return qint64(3); };
    l.netStatus = [] { return NetStatus::online; };
    l.legalLinks = [] { return LegalLinks{}; };
    l.page = [&f](SettingsPage p, PaneNavigator& navigator) { return page(f, p, navigator); };
    l.openChat = [](const ChatRoute&) {};
    l.openURL = [](const QUrl&) { return true; };
    // Calls done at once, as if the sign-out had finished; no session is ended.
    l.logout = [](QObject*, std::function<void()> done) { done(); };
    // Drops the callback it is given, so nothing tells the hub of a change through this link after
    // it is built.
    l.follow = [](QObject*, std::function<void()>) {};
    l.version = QStringLiteral("1.0.0");
    l.build = QStringLiteral("1");
    return l;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before QApplication, which fixes the platform when it is constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "SettingsShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Adds the look and the ending, so "hub-admin" becomes "hub-admin-dark.png". It holds look
        // by reference and is used only within this pass of the loop.
        const auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };
        // New for each look, so a setting touched in the light pass does not carry over into the
        // dark one. It is declared ahead of the windows below and is therefore destroyed after
        // them.
        Fixture f;
        // Each row is a file name, whether the user is an administrator, whether the hub is
        // compact, and the width. The compact form is taken once for each kind of user, at 860 and
        // at 760.
        for (const auto& [name, admin, compact, width] :
             {std::tuple{QStringLiteral("hub-member"), false, false, 1100},
              std::tuple{QStringLiteral("hub-admin"), true, false, 1100},
              std::tuple{QStringLiteral("hub-window"), true, true, 860},
              std::tuple{QStringLiteral("hub-window-narrow"), false, true, 760}}) {
            SettingsHubView hub(compact, links(f, admin), f.store, f.theme);
            hub.resize(width, 760);
            hub.show();
            // Runs the event loop for 20 milliseconds rather than a set number of rounds, so short
            // timers can fire before the picture as well.
            QTest::qWait(20);
            failures += !saveShot(hub, path(name));
        }
        {
            // The main window's settings section at the window's least width: the sidebar and
            // each page in turn.
            QWidget host;
            // With no margins the hub fills the host, so the host's 319 is the width the hub is
            // laid out in. The host's layout also makes the hub its child, which is why it is not
            // deleted here.
            auto* column = new QVBoxLayout(&host);
            column->setContentsMargins(0, 0, 0, 0);
            auto* hub = new SettingsHubView(false, links(f, true), f.store, f.theme);
            column->addWidget(hub);
            host.resize(319, 640);
            host.show();
            QTest::qWait(20);
            // Taken before any page is selected, so it shows what the section opens with.
            failures += !saveShot(host, path(QStringLiteral("section-narrow")));
            // The same hub goes through all pages, so a page is shown after the ones before it and
            // not in a fresh window. The raw name of the page keeps the file names apart.
            for (SettingsPage p : SettingsPages::all()) {
                hub->select(p);
                QTest::qWait(10);
                failures += !saveShot(host, path(QStringLiteral("section-narrow-page-") + SettingsPages::raw(p)));
            }
        }
        {
            // The compact hub as an administrator, at one size. It has no shot before the first
            // select(), since "hub-window" above already shows it as it opens.
            SettingsHubView hub(true, links(f, true), f.store, f.theme);
            hub.resize(860, 640);
            hub.show();
            for (SettingsPage p : SettingsPages::all()) {
                hub.select(p);
                QTest::qWait(10);
                failures += !saveShot(hub, path(QStringLiteral("page-") + SettingsPages::raw(p)));
            }
        }
        {
            AccountBlockedView blocked([&f] { return f.offline.legal.links(); }, [] {}, {});
            blocked.resize(760, 560);
            blocked.show();
            QTest::qWait(10);
            failures += !saveShot(blocked, path(QStringLiteral("blocked-notice")));
            // The same notice is made narrower while shown; the wait lets it lay out its text
            // again before the second picture.
            blocked.resize(380, 560);
            QTest::qWait(10);
            failures += !saveShot(blocked, path(QStringLiteral("blocked-notice-narrow")));
        }
        {
            // The rules gate at the window's least size and at the narrow one: both ways out in sight.
            TermsGateView gate(std::make_unique<StoreTermsGate>(f.offline.legal), nullptr, [] {});
            // One gate serves both sizes. The narrow one comes last, so the gate is still 420 by
            // 600 when it is scrolled below, as the name of that shot says.
            for (const auto& [size, name] : {std::pair{QSize(900, 700), QStringLiteral("terms-gate")},
                                             std::pair{QSize(420, 600), QStringLiteral("terms-gate-narrow")}}) {
                gate.resize(size);
                gate.show();
                QTest::qWait(10);
                failures += !saveShot(gate, path(name));
            }
            // Scrolled to its end, where the links and the two ways out stand.
            if (auto* scroll = gate.sheet()->findChild<QScrollArea*>()) {
                // The maximum depends on the height of the text at the present width, so it is
                // read only now, after the wait at the narrow size has let the layout settle.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QTest::qWait(10);
                failures += !saveShot(gate, path(QStringLiteral("terms-gate-narrow-end")));
            }
        }
        // The window signed out: showsHub says no, so makeHub has nothing to give and returns
        // null, and the appearance section is the content supplied.
        SettingsWindow::Links window;
        window.showsHub = [] { return false; };
        window.makeHub = [](QWidget*) -> QWidget* { return nullptr; };
        window.makeAppearance = [&f](QWidget* parent) -> QWidget* {
            return new AppearanceSection(f.theme, f.textScale, parent);
        };
        window.follow = [](QObject*, std::function<void()>) {};
        // The links are moved into the window, so the variable above is not to be used again.
        SettingsWindow signedOut(std::move(window));
        signedOut.resize(860, 640);
        signedOut.show();
        QTest::qWait(20);
        failures += !saveShot(signedOut, path(QStringLiteral("window-signed-out")));
    }
    // Each shot not saved added one, and the run went on; any count above zero ends as exit code
    // 1.
    return failures == 0 ? 0 : 1;
}
