#include "Services/ChatAnimationSource.h"
#include "Services/AppServices.h"
#include "Services/PublicImages.h"
#include "Services/ChannelServices.h"
#include "Services/ScopeCommunity.h"
#include "Services/ShareHub.h"

#include "Services/ClientVersionRuntime.h"
#include "Services/ReporterDelivery.h"
#include "Services/PlaceholderServices.h"
#include "Services/AppContacts.h"
#include "Services/SafetyCenter.h"
#include "Services/StoreChatList.h"
#include "ChatList/ChatListStore.h"
#include "ChatsApi/StrictMessageReaders.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperSettings.h"
#include "ChatFeed/VideoLinkCards.h"

#include "Account/ProfileStore.h"
#include "Account/LegalStore.h"
#include "Account/LocalSettingsStore.h"
#include "Account/SectionUnreadStore.h"
#include "Account/ServerSettingsStore.h"
#include "Api/APIClient.h"
#include "Api/AppConfig.h"
#include "Api/HTTPTransport.h"
#include "Cache/JSONDiskCache.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "ChatStore/ChatStore.h"
#include "FeedStore/FeedCommentsStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/ChatMembersAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Realtime/APIClientSocketSessionSource.h"
#include "Realtime/ConnectivityHTTPProbe.h"
#include "Realtime/ConnectivityStatus.h"
#include "Realtime/NetWatch.h"
#include "Realtime/PresenceReporter.h"
#include "Realtime/SocketService.h"
#include "SafetyStores/SafetyAPI.h"
#include "SafetyStores/SafetyDiskFile.h"
#include "SafetyStores/SafetyTexts.h"
#include "CallWindows/CallReturnState.h"
#include "Profile/ProfileRouter.h"
#include "SafetyViews/SafetyUI.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/SerialQueue.h"
#include "Secrets/FlutterKeychain.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Shell/DesktopPrefs.h"
#include "Shell/TextScaleSetting.h"
#include "Themes/ThemeController.h"
#include "Account/UserSettingsWriter.h"
#include "Themes/ThemeAPIClient.h"
#include "Themes/ThemeLocalStore.h"
#include "ChatAttachments/ChatGIFMedia116.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

Q_LOGGING_CATEGORY(lcServices, "ru.soluvan.qelt.services")

namespace qelt {

namespace {

template<typename T, typename Placeholder>
void fill(std::unique_ptr<T>& slot)
{
    if (!slot)
        slot = std::make_unique<Placeholder>();
}

// Ends once the database has done what was handed to it before: one empty access, which
// its worker runs after them.
QCoro::Task<void> databaseSettled(ChatStore* store)
{
    if (store)
        co_await store->queue().access([](Database&) { return 0; });
}

QString trimmedBase(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

AppServices::AppServices(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_n(m_options.neighbours), m_build(m_options.build)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(m_options.defaults);
    installImagePipeline(*this);
    m_videoCardMetadata = std::make_unique<MacYouTubeMetadata>();

    if (!m_n.delivery) {
        // Made once the chats API and the socket exist, when the container first
        // hands it the signed-in user's id.
        m_n.delivery = std::make_unique<ReporterDelivery>([this] {
            auto reporter = std::make_unique<DeliveryReporter>(*m_chatsAPI, *m_events, [this] {
                if (ChatListPort* list = chatList())
                    list->refreshSoon();
            });
            reporter->setSettled([this] { return databaseSettled(chatStore()); });
            return reporter;
        });
    }
    m_safetyDisk = std::make_shared<SerialQueue>(QStringLiteral("ru.soluvan.qelt.safety"));
    if (!m_n.safety)
        m_n.safety = std::make_unique<SafetyCenter>(SafetyDiskFile::directory(), m_safetyDisk);
    m_safetyFlows = std::make_unique<SafetyUI>();
    m_profileRouter = std::make_unique<ProfileRouter>();
    m_userCardRouter = std::make_unique<UserCardRouter>();
    m_callReturnState = std::make_unique<CallReturnState>();
    if (!m_n.community)
        m_n.community = std::make_unique<ScopeCommunity>([this] { return accountScope(); });
    fill<DesktopNotifierPort, PlaceholderNotifier>(m_n.notifier);
    fill<CallCenterPort, PlaceholderCallCenter>(m_n.callCenter);
    if (!m_n.contacts)
        m_n.contacts = std::make_unique<AppContacts>([this] { return m_defaults; });
    fill<MainStatePort, PlaceholderMainState>(m_n.mainState);
    fill<MediaViewerPort, PlaceholderMediaViewer>(m_n.mediaViewer);
    fill<LauncherBadgePort, PlaceholderBadge>(m_n.badge);
    fill<MediaDownloadsPort, PlaceholderMediaDownloads>(m_n.mediaDownloads);

    const QString base = m_options.apiBaseURL.isEmpty() ? AppConfig::apiBaseURL() : trimmedBase(m_options.apiBaseURL);
    m_apiBase = base;
    const QUrl prefix(base + QStringLiteral("/api"), QUrl::StrictMode);
    const QUrl socketURL(base, QUrl::StrictMode);
    if (m_options.apiBaseURL.isEmpty()) {
        if (auto refusal = AppConfig::baseURLRefusal())
            m_startProblem = *refusal;
    } else if (!AppConfig::isAllowedBaseURL(base)) {
        m_startProblem = QStringLiteral("Адрес сервера %1 не подходит: нужен https.").arg(base);
    }
    if (!prefix.isValid() || prefix.scheme().isEmpty() || prefix.host().isEmpty())
        m_startProblem = QStringLiteral("Адрес сервера «%1» не читается. Проверьте настройку адреса.").arg(base);

    m_defaults = m_options.defaults;
    m_settings = std::make_unique<LocalSettings>(*m_defaults);
    noteBuilt(QStringLiteral("settings"));
    m_localSettings = std::make_unique<LocalSettingsStore>(*m_settings);
    noteBuilt(QStringLiteral("localSettings"));
    SecureStore* keychain = m_options.keychain;
    if (!keychain) {
        m_ownKeychain = std::make_unique<FlutterKeychain>(FlutterKeychain::flutterService);
        keychain = m_ownKeychain.get();
    }
    m_keychain = keychain;
    m_tokens = std::make_unique<TokenStore>(*keychain, *m_settings);
    noteBuilt(QStringLiteral("tokens"));

    m_userAgent = ClientIdentity::userAgent(m_build, ClientIdentity::systemVersion());
    m_manager = std::make_unique<ApiNetworkManager>(m_userAgent, MacRuntimePlatform071(prefix));
    if (m_options.transport)
        m_manager->setIntercept(m_options.transport);
    HTTPSession::Configuration http;
    http.requestTimeout = std::chrono::seconds(20);
    http.resourceTimeout = std::chrono::seconds(1800);
    m_http = std::make_shared<HTTPSession>(m_manager.get(), http);
    noteBuilt(QStringLiteral("httpSession"));

    m_cache = m_options.diskCache ? std::move(m_options.diskCache) : makeDiskCache(m_options.cacheRoot);
    noteBuilt(QStringLiteral("cache"));
    m_api = std::make_unique<APIClient>(prefix, *m_tokens, m_http, *m_cache);
    noteBuilt(QStringLiteral("api"));

    m_sessionSource = std::make_unique<APIClientSocketSessionSource>(*m_api);
    m_socket = std::make_unique<SocketService>(socketURL, SocketClientInfo{QStringLiteral("macos"), m_build.version,
                                                                          m_build.build},
                                               m_sessionSource.get());
    m_events = std::make_unique<SocketEventRouter>(*m_socket);
    noteBuilt(QStringLiteral("socket"));
    m_presence = std::make_unique<PresenceReporter>(m_socket.get(), false, m_events->connectedEvents());
    noteBuilt(QStringLiteral("presence"));
    m_net = m_options.net ? m_options.net : &NetWatch::shared();
    noteBuilt(QStringLiteral("net"));
    std::optional<ConnectivityProbe> probe;
    if (prefix.isValid() && !prefix.host().isEmpty()) {
        QUrl version = prefix;
        version.setPath(version.path() + QStringLiteral("/app/version"));
        // Asked once the window's first frame is out: that frame shows no verdict of it, and the
        // request's making held its paint.
        probe = [asked = ConnectivityHTTPProbe::make(version, std::chrono::milliseconds(3000), 4096),
                 gate = QPointer<FirstFrameGate>(&m_firstFrame)] {
            return [](ConnectivityProbe asked, QPointer<FirstFrameGate> gate) -> QCoro::Task<ConnectivityProbeResult> {
                if (gate && !gate->isOpen())
                    co_await gate->opened();
                // The gate goes with the container, which takes no verdict any more.
                if (!gate)
                    co_return ConnectivityProbeResult{};
                co_return co_await asked();
            }(asked, gate);
        };
    }
    m_connectivity = std::make_unique<ConnectivityStatus>(m_socket.get(), m_net, std::move(probe),
                                                          [] { return Date::now(); }, true,
                                                          std::chrono::milliseconds(3000));
    noteBuilt(QStringLiteral("connectivity"));

    m_auth = std::make_unique<AuthSession>(*m_api, *m_tokens, m_options.sleep);
    noteBuilt(QStringLiteral("auth"));
    if (!m_n.runtime) {
        // As far as the runtime client exists: the client version after each refresh.
        auto runtime = std::make_unique<ClientVersionRuntime>(m_build.version, m_build.build);
        // Upload records live beside the JSON cache, in a private folder made on first
        // use; without a cache root, in the application's own caches folder.
        const std::optional<QString> root = m_options.cacheRoot ? *m_options.cacheRoot : JSONDiskCache::defaultRoot();
        runtime->bind(*m_auth, *m_api, ClientIdentity::runtimeDirectory(root));
        m_n.runtime = std::move(runtime);
    }
    if (!m_n.gifCache)
        m_n.gifCache = std::make_unique<GifMediaLink>(*this);
    m_legal = std::make_unique<LegalStore>(*m_api, *m_auth);
    m_profile = std::make_unique<ProfileStore>(*m_api, nullptr, *m_auth);
    noteBuilt(QStringLiteral("legal"));
    m_serverSettings = std::make_unique<ServerSettingsStore>(*m_api, m_events->settingsEvents());
    noteBuilt(QStringLiteral("serverSettings"));
    // The settings window's appearance page edits this container's settings.
    m_featureLinks.appearancePage = [services = QPointer<AppServices>(this)](QWidget* parent) -> QWidget* {
        if (!services)
            return nullptr;
        return wallpaperSettingsPage(services->localSettings(), &services->serverSettings(), parent);
    };
    m_sectionUnread = std::make_unique<SectionUnreadStore>(*m_api, m_socket.get());
    noteBuilt(QStringLiteral("sectionUnread"));

    // The database opens on its worker (open()); the chats API does not need it.
    m_progress = std::make_unique<UploadProgress>();
    m_chatsAPI = std::make_unique<ChatsAPI>(*m_api, *m_progress);
    // Message pages of the inbox prefetch, and live messages, are read strictly.
    m_readers = std::make_shared<StrictMessageReaders>();
    m_chatsAPI->frame.setPushMessageReaders076(m_readers);
    noteBuilt(QStringLiteral("chatsAPI"));
    if (!m_n.discovery)
        m_n.discovery = std::make_unique<ScopeChannelDiscovery>([this] { return accountScope(); });
    m_refreshDiscovery = m_firstFrame.deferring(this, [this] { m_n.discovery->refreshSoon(); });
    noteBuilt(QStringLiteral("discovery"));

    m_themeStore = std::make_shared<ThemeLocalStore>(*m_defaults);
    m_settingsWriter = std::make_unique<UserSettingsWriter>(*m_api, *m_auth);
    if (!m_n.themeAPI)
        m_n.themeAPI = std::make_unique<ThemeAPIClient>(*m_api);
    const Palette first = ThemeController::loadLastPalette(*m_defaults).value_or(Palette::lightDefault());
    std::function<bool()> systemDark = m_options.systemDark ? m_options.systemDark : [] { return false; };
    m_theme = std::make_unique<ThemeController>(first, m_n.themeAPI.get(), m_themeStore.get(), systemDark);
    noteBuilt(QStringLiteral("theme"));
    m_textScale = std::make_unique<TextScaleSetting>(*m_defaults);
    m_desktopPrefs = std::make_unique<DesktopPrefs>(
        *m_defaults, m_options.loginItem ? std::move(m_options.loginItem) : std::make_unique<XdgAutostartLoginItem>());
    noteBuilt(QStringLiteral("textScale"));
    // Complaints go out under the sign-in current when the sheet sends them and are
    // remembered by the centre once accepted.
    m_n.safety->bind(*m_api, *m_auth, m_events.get());
    m_safetyFlows->setReport([safety = m_n.safety.get()](ReportTarget target, ReportReason reason,
                                                         std::optional<QString> comment) {
        return safety->report(std::move(target), reason, std::move(comment));
    });
    noteBuilt(QStringLiteral("safety"));
    m_peerPresence = PeerPresenceStore::make(*m_chatsAPI, *m_socket, *m_events, *m_net, *m_n.safety);
    noteBuilt(QStringLiteral("peerPresence"));
    noteBuilt(QStringLiteral("community"));

    // Only later palettes are stored: building does not write the palette back.
    connect(m_theme.get(), &ThemeController::paletteChanged, this,
            [this](const Palette& palette) { ThemeController::saveLastPalette(palette, *m_defaults); });
}

std::unique_ptr<JSONDiskCache> AppServices::makeDiskCache(const std::optional<std::optional<QString>>& root)
{
    return std::make_unique<JSONDiskCache>(root ? *root : JSONDiskCache::defaultRoot(), JSONDiskCache::maxFiles,
                                           &ChatMembersAPI::isEarlierAvatarFile);
}

// The database's opening, begun before open().
struct AppServices::EarlyOpen {
    QCoro::Task<ChatStore::Opened> opening;
};

AppServices::~AppServices()
{
    // The account's services and list go before the database they write; what was handed
    // to the write lane runs first, the main thread waiting for it at this end only.
    m_account.reset();
    // The discussions closed with the window still owe the cache their lists.
    FeedCommentsStore::writeClosedThreads();
    for (const QPointer<ChatListPort>& list : m_endingLists)
        delete list.data();
    for (const QPointer<QObject>& player : m_endingVoicePlayers)
        delete player.data();
    ChatPersistQueue::shared().drain();
    m_chatStore.reset();
}

std::function<QWidget*()> AppServices::wallpaperMaker()
{
    return [services = QPointer<AppServices>(this)]() -> QWidget* {
        return services ? new MacWallpaper(services->localSettings(), &services->serverSettings()) : nullptr;
    };
}

ChatGIFMedia116& AppServices::gifMedia()
{
    if (!m_gifMedia) {
        APIClient* api = m_api.get();
        // Asked from the decoding workers too: the API client's session test is thread-safe.
        m_gifMedia = std::make_unique<ChatGIFMedia116>(
            [api](const APIRequestSession& session) { return api->isCurrent(session); }, ChatGIFMedia116::Fetch{},
            nullptr, m_manager.get());
    }
    return *m_gifMedia;
}

ChatAnimationSource& AppServices::chatAnimations()
{
    if (!m_chatAnimations)
        m_chatAnimations = std::make_unique<ChatAnimationSource>(*this);
    return *m_chatAnimations;
}

void AppServices::GifMediaLink::invalidate()
{
    // A cache not built yet holds nothing to forget.
    if (m_services.m_gifMedia)
        m_services.m_gifMedia->invalidate();
}

void AppServices::noteBuilt(const QString& name) const
{
    if (m_options.built)
        m_options.built(name);
}

void AppServices::setProblem(std::optional<QString>& slot, std::optional<QString> text)
{
    if (slot == text)
        return;
    slot = std::move(text);
    Q_EMIT problemsChanged();
}

void AppServices::beginStart()
{
    if (m_started || m_opening || m_opened || m_earlyOpen || m_startProblem)
        return;
    m_earlyOpen.reset(new EarlyOpen{ChatStore::openDefault(m_options.databaseDirectory)});
    // Before the keychain read, as in start().
    m_net->start();
    m_auth->beginRestore();
    m_socket->prepareTransport();
}

QCoro::Task<void> AppServices::open()
{
    if (m_opened || m_opening)
        co_return;
    m_opening = true;
    QPointer<AppServices> self(this);
    std::optional<ChatStore::Opened> result;
    std::optional<QString> fatal;
    try {
        const std::unique_ptr<EarlyOpen> early = std::move(m_earlyOpen);
        auto opening = early ? std::move(early->opening) : ChatStore::openDefault(m_options.databaseDirectory);
        result = co_await std::move(opening);
    } catch (const ChatStoreOpenError& e) {
        fatal = e.userMessage();
    } catch (const std::exception& e) {
        fatal = QStringLiteral("Не удалось открыть хранилище сообщений.");
        qCWarning(lcServices) << "no message store:" << e.what();
    }
    if (!self)
        co_return;
    m_opening = false;
    if (!result) {
        // Nothing can hold messages: tell the user instead of ending the program.
        setProblem(m_startProblem, fatal);
        co_return;
    }
    m_chatStore = std::move(result->store);
    // Files go up only from the database's outbox folder, where every sent file is copied
    // first; without it every photo, voice message and file of the chats failed to go.
    m_chatsAPI->frame.setUploadFolders({m_chatStore->outbox().directory()});
    if (result->fileError) {
        // The file is left as it was, with its unsent messages, for the next launch.
        setProblem(m_databaseProblem, result->fileError->userMessage() +
                                          QStringLiteral(" Новые сообщения сохранятся только до закрытия программы."));
    }
    noteBuilt(QStringLiteral("chatStore"));

    auto myId = [this]() -> std::optional<QString> {
        if (const auto user = m_auth->user())
            return user->id;
        return std::nullopt;
    };
    m_n.delivery->setMyIdSource(myId);
    noteBuilt(QStringLiteral("delivery"));
    m_opened = true;
    Q_EMIT opened();
}

QCoro::Task<void> AppServices::start()
{
    // A second call would duplicate every subscription.
    if (m_started)
        co_return;
    m_started = true;
    QPointer<AppServices> self(this);
    if (m_startProblem) {
        qCWarning(lcServices) << "services not started:" << *m_startProblem;
        co_return;
    }
    auto opening = open();
    co_await std::move(opening);
    if (!self || !m_opened)
        co_return;

    m_n.contacts->start();
    m_localSettings->reload();
    // Before the session's first keychain read: the watcher's GLib backend and the
    // Secret Service client register the same GLib types, and doing that on two
    // threads at once can deadlock; the watcher's load, begun first, holds the keychain's
    // first use of the client until it is over. With beginStart() both happened already.
    m_net->start();
    subscribe();
    m_n.mediaDownloads->start();
    m_n.mediaDownloads->setForeground(m_options.isApplicationActive ? m_options.isApplicationActive() : m_appIsActive);
    connect(m_auth.get(), &AuthSession::statusChanged, this, [this] { syncRuntimeAccount(); });
    connect(m_auth.get(), &AuthSession::userChanged, this, [this] { syncRuntimeAccount(); });
    syncRuntimeAccount();
    // After the call center; it follows the sign-in from here on.
    ShareHub::make(*this, m_n.makeShareBridge);

    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->m_serverSettings->load();
    }(self);
    // The rules' links are read when a menu or page opens; nothing of them is in the first frame.
    m_firstFrame.deferring(this, [this] {
        [](QPointer<AppServices> self) -> QCoro::Task<void> {
            if (self)
                co_await self->m_legal->loadMeta();
        }(QPointer<AppServices>(this));
    })();
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->m_auth->bootstrap();
    }(self);
}

void AppServices::subscribe()
{
    // The server's theme changes: each counts for the theme list, and one that touches
    // the pair in force reloads it.
    m_events->subscribeThemes(this, [this](const SocketEvent&, const ThemeUpdateEvent& theme) {
        const auto user = m_auth->user();
        m_theme->handleThemeEvent(theme.event, user ? user->themeId : std::nullopt);
    });
    // While the restore loads the user's disk cache, the list's stored rows are read: the
    // list made at the sign-in that follows takes them. A wipe owed is made first, by the
    // account's start, so nothing is read ahead of it.
    m_auth->onRestoringUser = [this](const QString& userId) {
        if (!m_chatStore || m_n.makeChatList || m_wipeOwed)
            return;
        m_listAhead = ChatListStore::readAhead(*m_chatStore, userId);
        m_listAheadSignIn = m_auth->generation();
    };
    // The first frame shows the stored user; the server's copy is asked for once it is out.
    m_auth->beforeUserRefresh = [gate = QPointer<FirstFrameGate>(&m_firstFrame)] {
        return [](QPointer<FirstFrameGate> gate) -> QCoro::Task<bool> {
            if (gate && !gate->isOpen())
                co_await gate->opened();
            // The gate goes with the container.
            co_return bool(gate);
        }(gate);
    };
    // The disk cache belongs to the signed-in user.
    m_auth->subscribeUser(this, [this](const std::optional<User>& user) {
        std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
        if (m_lastCacheUser && *m_lastCacheUser == id)
            return;
        m_lastCacheUser = id;
        m_cache->setUser(id);
    });
    // The server ended the sign-in, the account was deleted, or another user was set:
    // the signed-in account takes the one sign-out's path, before its tokens go.
    connect(m_auth.get(), &AuthSession::endingSignIn, this, [this] {
        if (m_account && m_auth->user() && m_account->scope().accountId() == m_auth->user()->id)
            runSignOut(SignOutCause::ended);
    });
    m_auth->subscribeStatus(this, [this](AuthSession::Status status) {
        if (m_lastStatus == status)
            return;
        m_lastStatus = status;
        handleAuthStatus(status);
    });
}

std::unique_ptr<ChatListPort> AppServices::makeChatList()
{
    if (m_n.makeChatList)
        return m_n.makeChatList(*m_chatsAPI, *m_chatStore, *m_socket);
    StoreChatList::Companions companions;
    companions.readers = m_readers;
    auto list = std::make_unique<StoreChatList>(*m_chatsAPI, *m_chatStore, *m_events, std::move(companions));
    // Only by the list of the sign-in it was read for; the list checks the owner again.
    const std::shared_ptr<ChatListStartRead> ahead = std::exchange(m_listAhead, nullptr);
    const auto user = m_auth->user();
    if (ahead && m_listAheadSignIn == m_auth->generation() && user && !m_wipeOwed)
        list->store().takeStartRead(ahead);
    return list;
}

void AppServices::updateBadge()
{
    const ChatListPort* list = chatList();
    const auto count = list ? list->appBadgeCount() : std::nullopt;
    if (!count || m_lastBadge == count)
        return;
    m_lastBadge = count;
    m_n.badge->setCount(*count);
}

void AppServices::syncRuntimeAccount()
{
    std::optional<QString> account;
    if (m_auth->status() == AuthSession::Status::authenticated && m_auth->user())
        account = m_auth->user()->id;
    m_n.runtime->setAccount(account);
    // A request the first frame shows nothing of: a start's sign-in asks it once the frame is out.
    if (account) {
        m_firstFrame.deferring(this, [this] {
            if (m_auth->status() != AuthSession::Status::authenticated)
                return;
            [](QPointer<AppServices> self) -> QCoro::Task<void> {
                if (self)
                    co_await self->m_n.runtime->refreshFeatures();
            }(QPointer<AppServices>(this));
        })();
    }
}

QCoro::Task<void> AppServices::pause(int attempt)
{
    if (m_options.retryPause) {
        co_await m_options.retryPause(attempt);
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(500) * (1 << attempt));
    co_await timer;
}

} // namespace qelt
