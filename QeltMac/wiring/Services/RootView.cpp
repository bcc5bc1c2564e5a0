#include "Services/RootView.h"

#include "Account/ServerSettingsStore.h"
#include "ChatStore/ChatRows.h"

#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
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
#include "Login/TermsGateView.h"
#include "SettingsViews/LegalViews.h"

#include "Account/ServerSettingsStore.h"
#include "Account/LegalStore.h"
#include "Realtime/ConnectivityStatus.h"

#include "ChatListPane/ChatListPane.h"
#include "ChatPane/ChatPane.h"
#include "Services/ChatListPaneServices.h"
#include "Contacts/MacContacts.h"
#include "Login/LoginView.h"
#include "MainView/GlobalVoiceBar.h"
#include "MainView/MainView.h"
#include "ViewKit/BusyPage.h"
#include "ViewKit/CentredColumn.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace qelt {

RootPage rootPage(AuthSession::Status status, std::optional<SessionEnd> endNotice, bool startProblem)
{
    if (startProblem)
        return RootPage::startProblem;
    switch (status) {
    case AuthSession::Status::unknown:
        return RootPage::waiting;
    case AuthSession::Status::authenticated:
        return RootPage::main;
    case AuthSession::Status::unauthenticated:
        return endNotice == SessionEnd::banned ? RootPage::blocked : RootPage::signIn;
    }
    return RootPage::waiting;
}

namespace {

QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> children)
{
    auto* page = new QWidget(parent);
    setCentredColumn(page, children, 420);
    return page;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RootView::RootView(AppServices& services, MainState& state, MainFactory makeMain, QWidget* parent)
    : QWidget(parent), m_services(services), m_state(state), m_drafts(std::make_shared<ChatDrafts>()),
      m_makeMain(std::move(makeMain))
{
    setObjectName(QStringLiteral("rootView"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setWordWrap(true);
    m_problems->setContentsMargins(12, 8, 12, 8);
    m_problems->hide();
    layout->addWidget(m_problems);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // Each page is built when it is first shown. The sign-in page is the heaviest: built
    // while the keychain's read was still under way, it cost a signed-in start its
    // GUI-thread time whenever the database opened first. A page of the stack is
    // measured, in its fonts, whenever the stack is laid out, and every widget of the
    // window is walked at each render of one of them.

    AuthSession& auth = m_services.auth();
    connect(&auth, &AuthSession::statusChanged, this, &RootView::update);
    connect(&auth, &AuthSession::endNoticeChanged, this, &RootView::update);
    connect(&m_services.legal(), &LegalStore::termsRequiredChanged, this, &RootView::updateGate);
    // The main page belongs to one sign-in: built over the account's list once its
    // session is there, retired when the session goes.
    connect(&m_services, &AppServices::accountStarted, this, &RootView::update);
    connect(&m_services, &AppServices::accountEnding, this, &RootView::retireMain);
    connect(&m_services, &AppServices::problemsChanged, this, [this] {
        updateProblems();
        update();
    });
    updateProblems();
    update();
}

void RootView::whenPageReady(std::chrono::milliseconds longest, std::function<void()> then)
{
    // Whichever comes first; the others find the step done.
    auto* step = new QObject(this);
    auto once = [step, done = std::make_shared<bool>(false), then = std::move(then)] {
        if (std::exchange(*done, true))
            return;
        step->deleteLater();
        then();
    };
    auto check = [this, once] {
        if (m_page == RootPage::waiting)
            return;
        const ChatListPort* list = m_page == RootPage::main ? m_services.chatList() : nullptr;
        if (list && !list->chatsLoaded())
            return;
        once();
    };
    const auto followList = [this, step, check] {
        if (ChatListPort* list = m_services.chatList())
            connect(list, &ChatListPort::chatsChanged, step, check);
    };
    connect(this, &RootView::pageChanged, step, check);
    connect(&m_services, &AppServices::accountStarted, step, followList);
    followList();
    QTimer::singleShot(longest, step, once);
    check();
}

QWidget* RootView::pageWidget(RootPage page)
{
    QWidget*& widget = m_pages[int(page)];
    if (widget)
        return widget;
    switch (page) {
    case RootPage::waiting: widget = buildWaiting(); break;
    case RootPage::startProblem: widget = buildStartProblem(); break;
    case RootPage::signIn: widget = buildSignIn(); break;
    case RootPage::blocked: widget = buildBlocked(); break;
    case RootPage::main:
        widget = m_makeMain ? m_makeMain(m_stack) : buildMain();
        widget->setObjectName(QStringLiteral("mainPage"));
        break;
    }
    if (widget)
        m_stack->addWidget(widget);
    return widget;
}

QString RootView::problemText() const
{
    QStringList lines;
    for (const auto* problem : {&m_services.databaseProblem(), &m_services.realtimeProblem(), &m_services.wipeProblem()})
        if (*problem)
            lines << **problem;
    return lines.join(u'\n');
}

void RootView::updateProblems()
{
    const QString text = problemText();
    m_problems->setText(text);
    m_problems->setVisible(!text.isEmpty());
    if (m_startProblem)
        m_startProblem->setText(m_services.startProblem().value_or(QString()));
}

void RootView::retireMain()
{
    QWidget* main = std::exchange(m_pages[int(RootPage::main)], nullptr);
    if (!main)
        return;
    // The gate is the page's child and goes with it.
    m_gate = nullptr;
    main->removeEventFilter(this);
    m_stack->removeWidget(main);
    main->hide();
    // Not now: the sign-out may come from the page's own input. The account's list it
    // shows is released on the same later turn, after it.
    main->deleteLater();
}

void RootView::retireSignedOutPages()
{
    // The next sign-in starts afresh: nothing of this person's sign-in is left for the next one.
    m_login = nullptr;
    for (const RootPage page : {RootPage::waiting, RootPage::signIn, RootPage::blocked}) {
        QWidget* widget = std::exchange(m_pages[int(page)], nullptr);
        if (!widget)
            continue;
        m_stack->removeWidget(widget);
        widget->hide();
        // Not now: the sign-in may have come from the page's own input.
        widget->deleteLater();
    }
}

void RootView::update()
{
    const AuthSession& auth = m_services.auth();
    RootPage page = rootPage(auth.status(), auth.endNotice(), m_services.startProblem().has_value());
    // Signed in, the main page waits for the account's session, which follows the status.
    if (page == RootPage::main && !m_services.accountScope())
        page = RootPage::waiting;
    m_stack->setCurrentWidget(pageWidget(page));
    if (page == m_page)
        return;
    m_page = page;
    if (page == RootPage::main)
        retireSignedOutPages();
    if (page == RootPage::signIn) {
        if (PasswordLoginForm* form = m_login ? m_login->passwordForm() : nullptr)
            form->password()->clear();
    }
    updateGate();
    Q_EMIT pageChanged(page);
}

void RootView::updateGate()
{
    const bool shown = m_page == RootPage::main && m_services.accountScope() && m_services.legal().termsRequired();
    if (shown && !m_gate) {
        // Over the main page, following its size.
        QWidget* main = pageWidget(RootPage::main);
        // Its "Выйти" is the application's one sign-out.
        auto legal = std::make_unique<StoreTermsGate>(m_services.legal());
        m_gate = new TermsGateView(std::move(legal), main, [services = QPointer<AppServices>(&m_services)] {
            if (services)
                [](QPointer<AppServices> services) -> QCoro::Task<void> {
                    co_await services->signOut();
                }(services);
        });
        m_gate->setGeometry(main->rect());
        main->installEventFilter(this);
    }
    if (!m_gate)
        return;
    m_gate->setVisible(shown);
    if (shown)
        m_gate->raise();
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_gate && watched == m_gate->parent() && event->type() == QEvent::Resize)
        m_gate->setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

QWidget* RootView::buildWaiting()
{
    // A start that knows its sign-in at once shows its first page without ever showing this one.
    auto* page = new BusyPage(m_stack);
    page->setObjectName(QStringLiteral("waitingPage"));
    return page;
}

QWidget* RootView::buildSignIn()
{
    AppServices* services = &m_services;
    QRLinkModel::Make makeLink = [services] {
        return QRLinkModel::signingIn(services->api(), services->tokens(), services->auth());
    };
    m_login = new LoginView(m_services.auth(), std::move(makeLink), &m_services.serverSettings(), m_stack);
    m_login->setObjectName(QStringLiteral("signInPage"));
    return m_login;
}

QWidget* RootView::buildBlocked()
{
    AuthSession* auth = &m_services.auth();
    LegalStore* legal = &m_services.legal();
    // "Понятно" clears the notice: the sign-in follows.
    return new AccountBlockedView([legal] { return legal->links(); }, [auth] { auth->dismissEndNotice(); },
                                  [](const QUrl& url) { QDesktopServices::openUrl(url); }, m_stack);
}

QWidget* RootView::buildStartProblem()
{
    m_startProblem = wrapped(m_services.startProblem().value_or(QString()), m_stack);
    QWidget* page = centred(m_stack, {m_startProblem});
    page->setObjectName(QStringLiteral("startProblemPage"));
    return page;
}

QWidget* RootView::buildMain()
{
    auto* main = new MainView(m_state);
    {
        ServerSettingsStore* settings = &m_services.serverSettings();
        main->setHeritageImageURL(settings->heritageImageURL());
        HeritageBackground::publishImageURL(settings->heritageImageURL());
        connect(settings, &ServerSettingsStore::heritageImageURLChanged, main, [main, settings] {
            main->setHeritageImageURL(settings->heritageImageURL());
            HeritageBackground::publishImageURL(settings->heritageImageURL());
        });
    }
    // The rail's avatar shows who is signed in and opens the own profile.
    {
        SectionRail* rail = main->rail();
        AuthSession& auth = m_services.auth();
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
        connect(&auth, &AuthSession::userChanged, rail,
                [rail, &auth, avatarOf] { rail->setAvatar(avatarOf(auth.user())); });
        rail->setProfileAvailable(true);
        ProfileRouter* profile = &m_services.profileRouter();
        connect(rail, &SectionRail::profileRequested, rail, [profile] { profile->setOpen(true); });
        // The «Статусы» badge: the signed-in account's people with unseen statuses.
        AppServices* services = &m_services;
        const auto followBadge = [rail, services] {
            AccountScope* scope = services->accountScope();
            rail->setStatuses(scope ? scope->badges().statuses() : 0);
            if (scope)
                connect(&scope->badges(), &SocialBadges::statusesChanged, rail, [rail](int count) { rail->setStatuses(count); });
        };
        followBadge();
        connect(&m_services, &AppServices::accountStarted, rail, followBadge);
        connect(&m_services, &AppServices::accountEnding, rail, [rail] { rail->setStatuses(0); });
    }
    // The real chat list once the list store runs; the view's fallback page otherwise.
    if (auto* list = dynamic_cast<StoreChatList*>(m_services.chatList())) {
        AppServices* services = &m_services;
        auto* panes = new ChatListPaneServices(
            list->store(), m_services.chatsAPI(),
            [services]() -> BlockListStore* {
                AccountScope* account = services->accountScope();
                return account ? &account->blocks() : nullptr;
            },
            m_state, main,
            std::make_unique<StoreChatListChannels>(m_services.accountScope()->channelDiscovery(),
                                                    [services] { services->refreshDiscoverySoon(); }));
        panes->install(*main);
        // The header and the info panel name people as the user knows them.
        const auto names = [](const std::optional<QString>& userId, const QString& fallback) {
            return MacContacts::shared().name(userId, fallback);
        };
        ChatPaneWiring::install(m_services, m_state, list->store(), *main, names, m_drafts);
        CallsWiring::install(m_services, m_state, *main);
        ChannelsWiring::install(m_services, m_state, *main);
        // The community sections' pages open their proposals chats from the account's list.
        FamilySections::setChats([services]() -> QCoro::Task<std::optional<std::vector<ChatSummary>>> {
            ChatListPort* chats = services ? services->chatList() : nullptr;
            if (!chats)
                co_return std::nullopt;
            if (chats->chatsLoaded())
                co_return chats->chats();
            // Not loaded yet: the device's copy, only when it is the signed-in account's.
            ChatStore* store = services->chatStore();
            const std::optional<User> me = services->auth().user();
            if (!store || !me)
                co_return std::nullopt;
            co_return co_await store->chatRows().loadChatsOf(me->id);
        });
        CommunityWiring::install(m_services, m_state);
        // The families section: the memberships, a family's page and its hub, over the account.
        FamiliesWiring::install(m_services, m_state, *main);
        PeopleWiring::install(m_services, m_state, *main);
        FeedWiring::install(m_services, m_state, *main);
        StatusesWiring::install(m_services, m_state, *main, m_services.avatarDecorations());
        SettingsWiring::install(m_services, m_state, *main);
        AuthSession& auth = m_services.auth();
        connect(&auth, &AuthSession::statusChanged, panes, [panes, &auth] {
            if (auth.status() != AuthSession::Status::authenticated)
                panes->paneState().setInArchive(false);
        });
    }
    QWidget* content = main;
    // The voice bar across the top, over every section.
    AccountSession* account = m_services.account();
    if (GlobalVoicePlayer* voice = account ? account->voicePlayer().bar() : nullptr) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(main, 1);
        // Nothing plays before the window's first frame, so the bar, hidden until then,
        // is made just after it.
        MainState* state = &m_state;
        m_services.firstFrame().deferring(content, [voice = QPointer<GlobalVoicePlayer>(voice), state, content, column] {
            if (!voice)
                return;
            auto* bar = new GlobalVoiceBar(*voice, *state, content);
            bar->setNames([](const std::optional<QString>& id, const QString& fallback) {
                return MacContacts::shared().name(id, fallback);
            });
            column->insertWidget(0, bar);
        })();
    }
    auto* provider = new NetStatusProvider(content, m_stack);
    // The core's verdict, followed from now on.
    ConnectivityStatus& connectivity = m_services.connectivity();
    provider->setStatus(connectivity.status());
    connect(&connectivity, &ConnectivityStatus::statusChanged, provider, &NetStatusProvider::setStatus);
    ChatSearchWiring::install(m_services, m_state, provider);
    return provider;
}

} // namespace qelt
