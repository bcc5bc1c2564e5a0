/*
 * Builds the settings pages and the hubs that lead to them, joining views to the container's
 * services through structs of functions. The main window's section gets the full hub and the
 * settings window the compact one; both take the same links, whose page entry comes back to the
 * page switch here. The functions mostly ask the services when called, so the views follow account
 * changes without being rebuilt. They hold plain pointers to the container and the main state,
 * which must therefore outlive the views.
 */
#include "Services/SettingsWiring.h"

#include "AdminStorePorts/AdminStorePorts.h"
#include "Services/AppServices.h"
#include "Services/ChatSearchWiring.h"
#include "MessageNotices/DesktopNotifier.h"
#include "Services/FeatureLinks.h"

#include "Account/LocalSettingsStore.h"
#include "Account/ServerSettingsStore.h"
#include "Account/AuthSession.h"
#include "Account/LegalStore.h"
#include "Account/SettingsTexts.h"
#include "CallsLog/CallsSettingsPage.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneSheet.h"
#include "SafetyStores/SafetyTexts.h"
#include "SafetyViews/BlockedUsersSheet.h"
#include "SafetyViews/SafetyUI.h"
#include "Admin/AdminModerationScreen.h"
#include "CommunityServices/CommunityServices.h"
#include "Services/ImagePick.h"
#include "Admin/AdminPanelScreen.h"
#include "Admin/AdminReportsScreen.h"
#include "SafetyStores/AdminConsole.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SecurityPages/PrivacyPage.h"
#include "SecurityPages/SecurityPage.h"
#include "Account/ProfileStore.h"
#include "Account/LinkedDevices.h"
#include "Account/SecurityStore.h"
#include "Account/UserFlagsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "ChatVisuals/WallpaperSettings.h"
#include "SettingsViews/AppearancePage.h"
#include "SettingsViews/DesktopSettings.h"
#include "SettingsViews/LegalViews.h"
#include "SettingsViews/SettingsPages.h"
#include "Themes/ThemesModel.h"
#include "Account/LegalTexts.h"
#include "Account/SecurityTexts.h"
#include "Shell/DesktopPrefs.h"
#include "ViewKit/ViewTheme.h"
#include "Realtime/ConnectivityStatus.h"
#include "SettingsViews/SettingsViews.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"
#include "Support/SharedTask.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace qelt {

namespace {

// Drops the result of openUrl, so a page given this function does not learn that an address failed
// to open. The hub's own link passes the result on.
void openURL(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

// The account's deletion behind its word, as the security page's sheet shows it.
QWidget* deletionView(AppServices& services, QWidget* parent)
{
    AppServices* s = &services;
    DeleteAccountView::Links links;
    links.links = [s] { return s->legal().links(); };
    // The deletion runs detached from the view that asked for it. If that view is destroyed during
    // the wait, the request is not cancelled here; the weak owner is null afterwards and the
    // answer is dropped, so the callback never touches a dead view.
    links.deleteAccount = [s](QObject* context, std::function<void(AuthSession::DeleteAccountOutcome)> answered) {
        QPointer<QObject> owner(context);
        startDetached([s, owner, answered = std::move(answered)]() -> QCoro::Task<void> {
            auto deleting = s->deleteAccount();
            AuthSession::DeleteAccountOutcome outcome = co_await std::move(deleting);
            if (owner)
                answered(std::move(outcome));
        });
    };
    links.open = openURL;
    auto* body = new HubPage(520 + 48, parent);
    body->addBlock(new DeleteAccountView(std::move(links)));
    return body;
}

QWidget* securityPage(AppServices& services, PaneNavigator& navigator)
{
    AppServices* s = &services;
    // Needed just to make the security store and gone when this function returns; the security
    // store lives on through its shared pointer.
    ProfileStore profiles(s->api(), nullptr, s->auth());
    std::shared_ptr<SecurityStore> store = profiles.makeSecurity();
    auto devices = std::make_shared<StoreLinkedDevices>(std::make_shared<LinkedDevicesStore>(s->api()));
    SecurityPage::Links links;
    // Takes its own share of the store before the pointer is moved into the page's adapter below,
    // so the label and the page read one and the same store. Capturing it after that move would
    // leave the link with a null pointer.
    links.loginLabel = [store] { return store->loginLabel(); };
    links.followUser = [s](QObject* context, std::function<void()> changed) {
        QObject::connect(&s->auth(), &AuthSession::userChanged, context, std::move(changed));
    };
    links.deletion = [s](QWidget* parent) { return deletionView(*s, parent); };
    return new SecurityPage(std::make_shared<StoreSecurity>(std::move(store)), std::move(devices), std::move(links),
                            &navigator);
}

// The privacy section's flags store; the profile store that makes it is not kept.
std::unique_ptr<UserFlagsStore> privacyFlagsStore(AppServices& services)
{
    ProfileStore profiles(services.api(), nullptr, services.auth());
    return profiles.makeFlags(UserFlagsSection::privacy);
}

QWidget* privacyPage(AppServices& services, PaneNavigator& navigator)
{
    AppServices* s = &services;
    PrivacyPage::Links links;
    SafetyUI* safety = &s->safetyFlows();
    // The list belongs to the signed-in account and can go away, so it is asked for at each call
    // and never kept; with no list the count is 0.
    links.blockedCount = [safety] { return safety->blocks() ? int(safety->blocks()->ids().size()) : 0; };
    // Listens to the safety flows, not to one account's list, so the connection does not depend on
    // which list is current. It ends with the context.
    links.followBlocked = [safety](QObject* context, std::function<void()> changed) {
        QObject::connect(safety, &SafetyUI::blocksChanged, context, std::move(changed));
    };
    // Pushed on this stack, so that its header goes back here.
    links.openBlocked = [safety](PaneNavigator& nav) {
        // The list is read when the pushed page is built, not when the privacy page was made, so
        // the page opens on the list of that moment.
        nav.push([safety](PaneNavigator& inner) -> QWidget* {
            return new PaneScaffold(&inner, SafetyTexts::blockedTitle, std::nullopt, nullptr,
                                    new BlockedUsersView(safety->blocks(), {}));
        }, SafetyTexts::blockedTitle);
    };
    return new PrivacyPage(privacyFlagsStore(services), std::move(links), &navigator);
}

// The admin pages' way to a person: the direct chat in the main window, the person's card over it.
AdminPeopleLinks adminPeople(AppServices& services)
{
    QPointer<AppServices> container(&services);
    AdminPeopleLinks people;
    people.directChat = ChatSearchWiring::directChat(services);
    // Returns false when the container is gone or no card hook is set, and leaves the pane as it
    // is then. True means that the card was asked for.
    people.openUserCard = [container](const QString& userId, PaneNavigator* nav) {
        if (!container || !container->featureLinks().openUserCard)
            return false;
        // close() hands back a function that may be empty, hence the test first and the second
        // pair of parentheses to run it. The pane closes before the card opens, and the main
        // window comes forward last because the card is shown there.
        if (nav && nav->close())
            nav->close()();
        container->featureLinks().openUserCard(userId, nullptr);
        if (container->featureLinks().showMainWindow)
            container->featureLinks().showMainWindow();
        return true;
    };
    return people;
}

} // namespace

// Most entries read the services at each call. Keep it so when adding one: a value copied here
// would stay that of the moment the hub was made.
SettingsHubLinks SettingsWiring::links(AppServices& services, MainState& state)
{
    AppServices* s = &services;
    MainState* main = &state;
    SettingsHubLinks links;
    links.user = [s] { return s->auth().user(); };
    links.signedIn = [s] { return s->auth().status() == AuthSession::Status::authenticated; };
    // There may be no chat list, as when no account is running; the hub then gets an empty vector
    // instead of a null to check.
    links.chats = [s] {
        ChatListPort* list = s->chatList();
        return list ? list->chats() : std::vector<ChatSummary>{};
    };
    // Without an administrator's queue the count is 0, the same as for a queue with nothing open.
    links.openReports = [s] {
        AdminReportsStore* reports = s->safety().adminReports();
        return reports ? reports->openCount() : qint64(0);
    };
    links.netStatus = [s] { return s->connectivity().status(); };
    links.legalLinks = [s] { return s->legal().links(); };
    links.page = [s](SettingsPage page, PaneNavigator& navigator) { return SettingsWiring::page(*s, page, navigator); };
    // The chat is opened in the main state first and the window brought forward after it, so the
    // window comes up with that chat. The hook is looked up at the click, so one set after the hub
    // was made still works, and without one the chat opens all the same.
    links.openChat = [s, main](const ChatRoute& route) {
        main->open(route);
        if (const auto& show = s->featureLinks().showMainWindow)
            show();
    };
    links.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Signing out can close the settings window, and the hub with it, before the wait is over. The
    // weak owner is checked for that reason: done runs only if the asking object is still there,
    // while the sign-out goes on either way.
    links.logout = [s](QObject* context, std::function<void()> done) {
        QPointer<QObject> owner(context);
        startDetached([s, owner, done = std::move(done)]() -> QCoro::Task<void> {
            auto signingOut = s->signOut();
            co_await std::move(signingOut);
            if (owner)
                done();
        });
    };
    links.follow = [s](QObject* context, std::function<void()> changed) {
        // The chat list is the signed-in account's: followed anew with each account.
        auto list = std::make_shared<QMetaObject::Connection>();
        // The old connection is dropped before the new one is made. When account B starts after A,
        // the hub stops hearing A's list, hears B's, and is told to read everything again. The
        // connection sits in a shared pointer so that this function and the accountEnding handler
        // act on the same one.
        const auto attach = [s, context, changed, list] {
            QObject::disconnect(*list);
            if (ChatListPort* chats = s->chatList())
                *list = QObject::connect(chats, &ChatListPort::chatsChanged, context, changed);
            changed();
        };
        QObject::connect(s, &AppServices::accountStarted, context, attach);
        QObject::connect(s, &AppServices::accountEnding, context, [list] { QObject::disconnect(*list); });
        QObject::connect(&s->auth(), &AuthSession::statusChanged, context, changed);
        QObject::connect(&s->auth(), &AuthSession::userChanged, context, changed);
        // Connected once, when the hub starts following: a queue that appears later is not picked
        // up here, unlike the chat list, which is looked up again at each account's start.
        if (AdminReportsStore* reports = s->safety().adminReports())
            QObject::connect(reports, &AdminReportsStore::openCountChanged, context, changed);
        QObject::connect(&s->connectivity(), &ConnectivityStatus::statusChanged, context, changed);
        // An account may be running already, and its accountStarted will not come again, so its
        // list is connected directly. It goes into the same shared connection, which lets attach
        // or the account's end drop it later.
        if (ChatListPort* chats = s->chatList())
            *list = QObject::connect(chats, &ChatListPort::chatsChanged, context, changed);
    };
    // The version and build are copied, since they do not depend on the account.
    links.version = s->build().version;
    links.build = s->build().build;
    return links;
}

QWidget* SettingsWiring::page(AppServices& services, SettingsPage page, PaneNavigator& navigator)
{
    const FeatureLinks& hooks = services.featureLinks();
    const QString title = SettingsPages::title(page);
    // A hooked page is made with no parent and gets no navigator; the title goes along for the
    // case that the hook is empty.
    const auto hooked = [&](const PageFactory& hook) { return pageOrPending(hook, title, nullptr); };
    switch (page) {
    case SettingsPage::appearance: {
        AppearancePage::Links links;
        AppServices* s = &services;
        links.wallpaper = [s](QWidget* parent) -> QWidget* {
            return new WallpaperSettings(s->localSettings(), &s->serverSettings(), parent);
        };
        return new AppearancePage(services.theme(), services.textScale(),
                                  std::make_unique<ThemesModel>(services.themes(), services.theme(), services.auth()),
                                  &navigator, std::move(links));
    }
    case SettingsPage::calls:
        // Holds the address of the hooks, not a copy, so the diagnostics hook is read when that
        // page is opened.
        return new CallsSettingsPage(services.localSettings(), &navigator, [hooks = &hooks](QWidget* parent) {
            return pageOrPending(hooks->callDiagnosticsPage, SettingsTexts::callDiagnostics, parent);
        });
    case SettingsPage::profile: return hooked(hooks.profilePage);
    case SettingsPage::notifications: return hooked(hooks.notificationsPage);
    case SettingsPage::storage: return hooked(hooks.storagePage);
    case SettingsPage::privacy:
        // The hook takes precedence; without it the page is built here, so there is no pending
        // page in this case or in the security one.
        return hooks.privacyPage ? hooks.privacyPage(nullptr) : privacyPage(services, navigator);
    case SettingsPage::security:
        return hooks.securityPage ? hooks.securityPage(nullptr) : securityPage(services, navigator);
    case SettingsPage::moderation:
        // Three outcomes: a set hook wins; with neither a hook nor a community, as while signed
        // out, the empty hook leads to the pending page; otherwise the screen is built over the
        // community's moderation store. The test must come first because current() is dereferenced
        // below.
        if (hooks.moderationPage || !services.community().current())
            return hooked(hooks.moderationPage);
        return new AdminModerationScreen(
            std::make_unique<StoreModeration>(services.community().current()->moderationStore()), &navigator);
    case SettingsPage::reports:
        // Same order as for moderation, here guarding the queue that is dereferenced below. It is
        // the store whose open count the hub shows.
        if (hooks.reportsPage || !services.safety().adminReports())
            return hooked(hooks.reportsPage);
    {
        AdminReportsScreen::Links links;
        links.me = [s = &services]() -> std::optional<QString> {
            const auto user = s->auth().user();
            return user ? std::optional<QString>(user->id) : std::nullopt;
        };
        links.people = adminPeople(services);
        return new AdminReportsScreen(std::make_unique<StoreAdminReports>(*services.safety().adminReports()),
                                      std::move(links), &navigator);
    }
    case SettingsPage::adminPanel:
        // No service has to be tested here: the admin store is made for this page over the API
        // client and the server settings.
        if (hooks.adminPanelPage)
            return hooked(hooks.adminPanelPage);
    {
        StoreAdminConsole::Picture picture;
        picture.pick = [](QWidget* over, int maxSide) { return pickImageFile(over, maxSide); };
        // Deletes the file from disk and ignores the result, so a file already gone is no error.
        picture.remove = [](QString path) { QFile::remove(path); };
        AdminPanelScreen::Links links;
        links.me = [s = &services]() -> std::optional<QString> {
            const auto user = s->auth().user();
            return user ? std::optional<QString>(user->id) : std::nullopt;
        };
        links.people = adminPeople(services);
        return new AdminPanelScreen(
            std::make_shared<StoreAdminConsole>(
                std::make_shared<AdminStore>(AdminAPI(services.api()), &services.serverSettings()), std::move(picture)),
            std::move(links), &navigator);
    }
    case SettingsPage::shortcuts: return hooked(hooks.shortcutsPage);
    case SettingsPage::launchAtLogin: return hooked(hooks.launchAtLoginPage);
    case SettingsPage::updates: return hooked(hooks.updatesPage);
    case SettingsPage::events: return new EventsSettingsPage(services.localSettings(), &navigator);
    case SettingsPage::statuses: return new StatusSettingsPage(services.serverSettings(), &navigator);
    case SettingsPage::rules: return new RulesPage(services.legal(), &navigator, openURL);
    case SettingsPage::about:
        // The updater is dereferenced below, so without one the pending page stands in.
        if (!hooks.updater)
            return new PendingScreen(title, nullptr, &navigator);
        return new AboutPage(*hooks.updater, services.legal(), services.build().version, services.build().build,
                             &navigator, openURL);
    }
    // Every case above returns, so only a value without a case gets here. A page newly added to
    // the enumeration shows as pending until it has its own case.
    return new PendingScreen(title, nullptr, &navigator);
}

// Each hub gets its own set of links, so the one in the main window and the one in the settings
// window can be open together and follow the services separately.
SettingsHubView* SettingsWiring::makeHub(bool compact, AppServices& services, MainState& state, QWidget* parent)
{
    return new SettingsHubView(compact, links(services, state), services.localSettings(), services.theme(), parent);
}

QWidget* SettingsWiring::makeWindowContent(AppServices& services, MainState& state, QWidget* parent)
{
    AppServices* s = &services;
    MainState* main = &state;
    SettingsWindow::Links links;
    // While the rules wait for acceptance only the appearance is offered here: the hub's
    // chats and server settings stay behind the gate as the main window's do.
    links.showsHub = [s] {
        return s->auth().status() == AuthSession::Status::authenticated && !s->legal().termsRequired();
    };
    links.makeHub = [s, main](QWidget* parent) { return makeHub(true, *s, *main, parent); };
    links.makeAppearance = [s](QWidget* parent) -> QWidget* {
        return new AppearanceSection(s->theme(), s->textScale(), parent);
    };
    // These are the two values showsHub reads. A further condition there needs its signal here, or
    // the window would not switch between the hub and the appearance when it changes.
    links.follow = [s](QObject* context, std::function<void()> changed) {
        QObject::connect(&s->auth(), &AuthSession::statusChanged, context, changed);
        QObject::connect(&s->legal(), &LegalStore::termsRequiredChanged, context, changed);
    };
    return new SettingsWindow(std::move(links), parent);
}

QWidget* SettingsWiring::desktopPage(AppServices& services, DesktopNotifier* notifier, const QString& title,
                                     QWidget* parent)
{
    DesktopSettingsSections::Links links;
    // Without a notifier the link stays empty. With one, the function keeps the plain pointer, so
    // the notifier must outlive the page.
    if (notifier)
        links.notifications = [notifier](QWidget* parent) { return notifier->settingsPage(parent); };
    SafetyUI* safety = &services.safetyFlows();
    // A sheet over the asking widget, as this page has no navigator to push the list on. It is
    // made anew each time and deletes itself when closed.
    links.showBlocked = [safety](QWidget* over) {
        auto* sheet = new BlockedUsersSheet(safety->blocks(), over);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    links.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* sections = new DesktopSettingsSections(services.desktopPrefs(), std::move(links));
    // A column 640 wide at most with its inset of 24 on every side, at the page's leading edge,
    // as the profile page's.
    auto* page = new HubPage(640);
    page->alignColumnLeading();
    page->addBlock(sections);
    return new PaneScaffold(nullptr, title, std::nullopt, nullptr, page, parent);
}

QWidget* SettingsWiring::blockedUsersPage(AppServices& services, QWidget* parent)
{
    // The pane's header names it and goes back; the content is the list alone.
    auto* view = new BlockedUsersView(services.safetyFlows().blocks(), {});
    // The null navigator sets this apart from the same list opened in the privacy page, which sits
    // on that page's stack.
    return new PaneScaffold(nullptr, SafetyTexts::blockedTitle, std::nullopt, nullptr, view, parent);
}

QWidget* SettingsWiring::shortcutsPage(AppServices& services, QWidget* parent)
{
    auto* group = new SettingsGroup(SettingsPages::shortcutsTitle);
    // The icon preference is read once, as the page is built.
    group->addRow(new ShortcutsList(services.desktopPrefs().menuBarIcon()));
    auto* page = new HubPage(640);
    page->alignColumnLeading();
    page->addBlock(group);
    return new PaneScaffold(nullptr, SettingsPages::shortcutsTitle, std::nullopt, nullptr, page, parent);
}

void SettingsWiring::install(AppServices& services, MainState& state, MainView& main)
{
    AppServices* s = &services;
    MainState* m = &state;
    // The section gets a function, not a finished hub, so the hub is built when the main view
    // calls it. It is made without a parent, which leaves placing it to the main view.
    main.setSectionPane(MainState::Section::settings, [s, m] { return makeHub(false, *s, *m, nullptr); });
}

} // namespace qelt
