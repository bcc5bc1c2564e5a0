/*
 * Binds the services container to the root view through a set of closures, with which the view
 * asks questions, subscribes to changes and builds its pages. Questions are answered from the
 * container at each call, so they follow accounts that come and go, while a subscription lasts as
 * long as its sender and the context passed in. The main page is assembled from the inside
 * outwards: the main view and its rail, the chat panes and sections over the account's list, the
 * voice bar's column, then the connection status wrapper that is handed back. Main pages built one
 * after another share the main state and the unsent texts.
 */
#include "Services/RootWiring.h"

#include "ChatStore/ChatRows.h"

#include "Community/CommunityOpeners.h"
#include "SectionKit/FamilySections.h"

#include "MainView/SectionRail.h"
#include "Profile/ProfileRouter.h"

#include "Services/AppServices.h"
#include "Services/CallsWiring.h"
#include "Services/CommunityWiring.h"
#include "Services/ChannelServices.h"
#include "Services/ChannelsWiring.h"
#include "Services/PeopleWiring.h"
#include "Services/FeedWiring.h"
#include "Services/PresenceAvatarDecorations.h"
#include "Services/StatusesWiring.h"
#include "Services/SettingsWiring.h"
#include "Services/ChatPaneWiring.h"
#include "Services/ChatSearchWiring.h"
#include "Services/StoreChatList.h"
#include "Services/StoreTermsGate.h"
#include "Services/FamiliesWiring.h"
#include "Login/LoginView.h"
#include "Login/TermsGateView.h"
#include "SettingsViews/LegalViews.h"

#include "Account/ServerSettingsStore.h"
#include "Account/LegalStore.h"
#include "Realtime/ConnectivityStatus.h"

#include "ChatListPane/ChatListPane.h"
#include "ChatPane/ChatPane.h"
#include "Services/ChatListPaneServices.h"
#include "Contacts/MacContacts.h"
#include "MainView/GlobalVoiceBar.h"
#include "MainView/MainView.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace qelt {

namespace {

// The signed-in account's main interface, each section installed by its wiring.
QWidget* buildMain(AppServices& app, MainState& mainState, const std::shared_ptr<ChatDrafts>& drafts, QWidget* stack)
{
    // Made without a parent: either the voice bar's column or the status provider below takes it
    // in.
    auto* main = new MainView(mainState);
    {
        ServerSettingsStore* settings = &app.serverSettings();
        // Set by hand once, since the signal tells only of later changes. The handler repeats both
        // calls, so the view and the published address stay the same.
        main->setHeritageImageURL(settings->heritageImageURL());
        HeritageBackground::publishImageURL(settings->heritageImageURL());
        QObject::connect(settings, &ServerSettingsStore::heritageImageURLChanged, main, [main, settings] {
            main->setHeritageImageURL(settings->heritageImageURL());
            HeritageBackground::publishImageURL(settings->heritageImageURL());
        });
    }
    // The rail's avatar shows who is signed in and opens the own profile.
    {
        SectionRail* rail = main->rail();
        AuthSession& auth = app.auth();
        // With nobody signed in the input keeps its defaults, so the last person's picture and
        // name do not linger on the rail.
        const auto avatarOf = [](const std::optional<User>& user) {
            UserAvatarInput avatar;
            if (user) {
                avatar.url = user->avatarUrl;
                avatar.firstName = user->firstName;
                avatar.lastName = user->lastName;
                avatar.colorUserID = user->id;
            }
            return avatar;
        };
        rail->setAvatar(avatarOf(auth.user()));
        QObject::connect(&auth, &AuthSession::userChanged, rail,
                         [rail, &auth, avatarOf] { rail->setAvatar(avatarOf(auth.user())); });
        rail->setProfileAvailable(true);
        ProfileRouter* profile = &app.profileRouter();
        QObject::connect(rail, &SectionRail::profileRequested, rail, [profile] { profile->setOpen(true); });
        // The «Статусы» badge: the signed-in account's people with unseen statuses.
        AppServices* services = &app;
        // The badges belong to one account's scope, so the count is read and the signal connected
        // afresh for each account that starts; without a scope the badge shows 0.
        const auto followBadge = [rail, services] {
            AccountScope* scope = services->accountScope();
            rail->setStatuses(scope ? scope->badges().statuses() : 0);
            if (scope)
                QObject::connect(&scope->badges(), &SocialBadges::statusesChanged, rail, [rail](int count) { rail->setStatuses(count); });
        };
        followBadge();
        QObject::connect(&app, &AppServices::accountStarted, rail, followBadge);
        QObject::connect(&app, &AppServices::accountEnding, rail, [rail] { rail->setStatuses(0); });
    }
    // The real chat list once the list store runs; the view's fallback page otherwise.
    if (auto* list = dynamic_cast<StoreChatList*>(app.chatList())) {
        // A null port fails the cast just as another class does. Then the chat panes and the
        // sections below are all left out, while the voice bar, the status and the search are
        // still added.
        AppServices* services = &app;
        auto* panes = new ChatListPaneServices(
            list->store(), app.chatsAPI(),
            [services]() -> BlockListStore* {
                // Looked up at each call, not kept: the scope goes with its account, and the panes
                // then get null.
                AccountScope* account = services->accountScope();
                return account ? &account->blocks() : nullptr;
            },
            mainState, main,
            std::make_unique<StoreChatListChannels>(app.accountScope()->channelDiscovery(),
                                                    [services] { services->refreshDiscoverySoon(); }));
        panes->install(*main);
        // The header and the info panel name people as the user knows them.
        const auto names = [](const std::optional<QString>& userId, const QString& fallback) {
            return MacContacts::shared().name(userId, fallback);
        };
        ChatPaneWiring::install(app, mainState, list->store(), *main, names, drafts);
        CallsWiring::install(app, mainState, *main);
        ChannelsWiring::install(app, mainState, *main);
        // The community sections' pages open their proposals chats from the account's list.
        FamilySections::setChats([services]() -> QCoro::Task<std::optional<std::vector<ChatSummary>>> {
            // Three outcomes: the live list once it is loaded, otherwise the stored rows of the
            // signed-in user, otherwise nullopt. An empty vector therefore means an account
            // without chats, and nullopt means that the chats are not known.
            ChatListPort* chats = services ? services->chatList() : nullptr;
            if (!chats)
                co_return std::nullopt;
            if (chats->chatsLoaded())
                co_return chats->chats();
            // Not loaded yet: the device's copy, only when it is the signed-in account's.
            ChatStore* store = services->chatStore();
            // A copy held in the coroutine's frame, so the id stays valid across the wait below
            // even if the session's user changes meanwhile.
            const std::optional<User> me = services->auth().user();
            if (!store || !me)
                co_return std::nullopt;
            co_return co_await store->chatRows().loadChatsOf(me->id);
        });
        CommunityWiring::install(app, mainState);
        // The families section: the memberships, a family's page and its hub, over the account.
        FamiliesWiring::install(app, mainState, *main);
        PeopleWiring::install(app, mainState, *main);
        FeedWiring::install(app, mainState, *main);
        StatusesWiring::install(app, mainState, *main, app.avatarDecorations());
        SettingsWiring::install(app, mainState, *main);
        AuthSession& auth = app.auth();
        // Each status other than authenticated, unknown included, leaves the archive, so the next
        // sign-in does not open inside it.
        QObject::connect(&auth, &AuthSession::statusChanged, panes, [panes, &auth] {
            if (auth.status() != AuthSession::Status::authenticated)
                panes->paneState().setInArchive(false);
        });
    }
    // What the status provider will wrap: the main view itself, or the column that holds it when
    // the account has a voice player.
    QWidget* content = main;
    // The voice bar across the top, over every section.
    AccountSession* account = app.account();
    if (GlobalVoicePlayer* voice = account ? account->voicePlayer().bar() : nullptr) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The stretch of 1 gives the main view all the height that the bar does not take.
        column->addWidget(main, 1);
        // Nothing plays before the window's first frame, so the bar, hidden until then,
        // is made just after it.
        MainState* state = &mainState;
        // The trailing call runs the callable that deferring returns. The player is held by a
        // QPointer because the account may have ended before the body runs, and then no bar is
        // made.
        app.firstFrame().deferring(content, [voice = QPointer<GlobalVoicePlayer>(voice), state, content, column] {
            if (!voice)
                return;
            auto* bar = new GlobalVoiceBar(*voice, *state, content);
            bar->setNames([](const std::optional<QString>& id, const QString& fallback) {
                return MacContacts::shared().name(id, fallback);
            });
            // A name that becomes known, or goes with the account, shows at once.
            QObject::connect(&MacContacts::shared(), &MacContacts::revisionChanged, bar, &GlobalVoiceBar::refresh);
            // Index 0 puts the bar above the main view, which has been in the column since before
            // the first frame.
            column->insertWidget(0, bar);
        })();
    }
    auto* provider = new NetStatusProvider(content, stack);
    // The core's verdict, followed from now on.
    ConnectivityStatus& connectivity = app.connectivity();
    // The present status first, then the signal: a connection alone would leave the line without a
    // status until the next change.
    provider->setStatus(connectivity.status());
    QObject::connect(&connectivity, &ConnectivityStatus::statusChanged, provider, &NetStatusProvider::setStatus);
    ChatSearchWiring::install(app, mainState, provider);
    return provider;
}


} // namespace

// The closures outlive this call, so they copy the pointers below by value; capturing those locals
// by reference would leave them dangling.
RootViewServices RootWiring::services(AppServices& app, MainState& mainState)
{
    // The container and the state outlive the view.
    AppServices* s = &app;
    MainState* state = &mainState;
    RootViewServices services{app.auth()};
    services.problems = [s] {
        QStringList lines;
        // The order is fixed: database, realtime, wipe. Empty ones are skipped, so a database and
        // a wipe problem with realtime clear give two lines, the database's first.
        for (const auto* problem : {&s->databaseProblem(), &s->realtimeProblem(), &s->wipeProblem()})
            if (*problem)
                lines << **problem;
        return lines;
    };
    services.startProblem = [s] { return s->startProblem(); };
    // The caller's context bounds the connection: Qt drops it when that object is destroyed, so
    // the callback may capture the context itself.
    services.problemsChanged = [s](QObject* context, std::function<void()> changed) {
        QObject::connect(s, &AppServices::problemsChanged, context, std::move(changed));
    };
    services.termsRequired = [s] { return s->legal().termsRequired(); };
    services.termsRequiredChanged = [s](QObject* context, std::function<void()> changed) {
        QObject::connect(&s->legal(), &LegalStore::termsRequiredChanged, context, std::move(changed));
    };
    services.accountStarted = [s](QObject* context, std::function<void()> started) {
        QObject::connect(s, &AppServices::accountStarted, context, std::move(started));
    };
    services.accountEnding = [s](QObject* context, std::function<void()> ending) {
        QObject::connect(s, &AppServices::accountEnding, context, std::move(ending));
    };
    // Asked apart from the sign-in status, because the scope can appear later than the status
    // turns to authenticated.
    services.accountOpen = [s] { return s->accountScope() != nullptr; };
    services.chatsLoaded = [s] {
        const ChatListPort* list = s->chatList();
        // No list counts as loaded, so that whoever waits for the chats is not held up by a list
        // that does not exist. A list still loading answers false.
        return !list || list->chatsLoaded();
    };
    services.followChats = [s](QObject* context, std::function<void()> changed) {
        // Connects to the list that exists now and does nothing without one. A list made for a
        // later account needs another call, for instance once accountStarted has fired.
        if (ChatListPort* list = s->chatList())
            QObject::connect(list, &ChatListPort::chatsChanged, context, std::move(changed));
    };
    services.signIn = [s](QWidget* parent) {
        // Holds the container and not its parts, so the API, the tokens and the session are
        // fetched when a link model is made.
        QRLinkModel::Make makeLink = [s] { return QRLinkModel::signingIn(s->api(), s->tokens(), s->auth()); };
        return new LoginView(s->auth(), std::move(makeLink), &s->serverSettings(), parent);
    };
    services.blocked = [s](QWidget* parent) -> QWidget* {
        AuthSession* auth = &s->auth();
        LegalStore* legal = &s->legal();
        // "Понятно" clears the notice: the sign-in follows.
        return new AccountBlockedView([legal] { return legal->links(); }, [auth] { auth->dismissEndNotice(); },
                                      [](const QUrl& url) { QDesktopServices::openUrl(url); }, parent);
    };
    // The unsent texts by account and chat, kept for the process across the main pages
    // of its sign-ins.
    services.main = [s, state, drafts = std::make_shared<ChatDrafts>()](QWidget* parent) {
        // The drafts are created once, when the closure is, and copies of the closure share them
        // through the pointer. A second call of services() would begin with an empty set.
        return buildMain(*s, *state, drafts, parent);
    };
    services.gate = [s](QWidget* over) {
        // Its "Выйти" is the application's one sign-out.
        return new TermsGateView(std::make_unique<StoreTermsGate>(s->legal()), over,
                                 [services = QPointer<AppServices>(s)] {
                                     // The container may be gone by the time the button is
                                     // pressed; the sign-out is then skipped.
                                     if (services)
                                         [](QPointer<AppServices> services) -> QCoro::Task<void> {
                                             // The pointer comes in as a parameter because
                                             // parameters are copied into the coroutine's frame,
                                             // whereas captures would stay in the temporary
                                             // lambda, which is gone after the first suspension.
                                             co_await services->signOut();
                                         }(services);
                                 });
    };
    return services;
}

} // namespace qelt
