#include "App/AppRoot.h"

#include "ChatStore/ChatRows.h"
#include "Support/SerialQueue.h"

#include "Services/CallsWiring.h"
#include "Services/AppMediaAutoDownload090.h"
#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "CallWindows/MiniCallView.h"
#include "CallsLog/CallsSettingsPage.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Profile/MyProfileSheet.h"
#include "Services/AppVoicePlayer.h"
#include "ChannelRooms/ChannelLinkRouting.h"
#include "CallsDesktop/DesktopCallMedia.h"
#include "CallsDesktop/AppCallWindows.h"
#include "ChatAttachments/AppContactCards.h"
#include "CallsDesktop/CallCommands.h"
#include "CallWindows/CallReturnState.h"
#include "MessageNotices/DesktopNotifier.h"
#include "Services/FeatureLinks.h"
#include "Shell/LauncherBadge.h"
#include "Services/MainStateLink.h"
#include "Services/RootWiring.h"
#include "SafetyViews/SafetyFlowsPresenter.h"
#include "SafetyViews/SafetyUI.h"
#include "CallsDesktop/ScreenAwake.h"
#include "Services/SettingsWindowHost.h"
#include "Services/SettingsWiring.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/LayOutAhead.h"
#include "Services/AppTraySource.h"
#include "Services/UserCardHost.h"
#include "Services/UserCardWiring.h"
#include "Services/PresenceAvatarDecorations.h"
#include "AccountScope/AccountScope.h"
#include "Services/ProfileWiring.h"
#include "Shell/WakeWatcher.h"

#include "Account/LegalStore.h"
#include "Api/AppConfig.h"
#include "MainState/MainState.h"
#include "MainState/QeltCommands.h"
#include "Settings/UserDefaults.h"
#include "Shell/StartMode.h"
#include "Shell/StartOnlyPages.h"
#include "Shell/AppUpdater.h"
#include "Shell/DesktopPrefs.h"
#include "Services/ShareHub.h"
#include "Services/StoreChatList.h"
#include "ChatList/ChatListStore.h"
#include "Shell/SingleInstance.h"
#include "ChatAttachments/MediaImageRequest.h"
#include "ChatAttachments/QuoteThumbnailLoader.h"
#include "Media/MediaRatioStore.h"
#include "Shell/QtTranslations.h"
#include "Shell/LowPowerMode.h"
#include "Shell/QuitSignals.h"
#include "Services/OutsideLinks.h"
#include "Shell/ScreenSaverInhibitor.h"
#include "Shell/SystemColorScheme.h"
#include "Shell/SystemMotion.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Themes/ThemeController.h"
#include "ViewKit/AvatarDecoration.h"
#include "ChatAttachments/AttachmentFileOpener.h"
#include "Services/MediaViewerLink.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatAttachments/SentMediaSeeding.h"
#include "ChatInfo/MediaFavorites.h"
#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaDownloadSettings.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "Realtime/NetWatch.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "Push/OrderedItems076.h"
#include "ChatAttachments/MediaImageRequest.h"
#include "ViewKit/NetworkImageSource.h"
#include "ViewKit/ViewTheme.h"
#include "Windows/MainWindow.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractItemView>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWidgets/QMenuBar>

#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace qelt {

namespace {

// With QELT_STARTUP_PROBE set, prints "painted" once a page past the waiting one
// (sign-in or the chats) has been painted and "list painted" once the chat list has
// been painted with rows, which scripts/bench-startup times, "page <n>" and
// "chats <n>" on every new page and chat list, and "shown <name>" when a named window
// shows (the call panel, say), which the restart test follows.
class StartupProbe final : public QObject {
public:
    explicit StartupProbe(const RootView& root) : m_root(root) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
            && !watched->objectName().isEmpty()) {
            std::fputs(qPrintable(QStringLiteral("shown %1\n").arg(watched->objectName())), stdout);
            std::fflush(stdout);
        }
        if (event->type() != QEvent::Paint || (m_told && m_listTold))
            return QObject::eventFilter(watched, event);
        if (!m_told && m_root.page() != RootPage::waiting) {
            m_told = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
        }
        // The list's rows are painted on its viewport.
        const auto* list = watched->parent() ? qobject_cast<const QAbstractItemView*>(watched->parent()) : nullptr;
        if (!m_listTold && list && list->objectName() == u"chatListView" && list->model()
            && list->model()->rowCount() > 0) {
            m_listTold = true;
            std::fputs("list painted\n", stdout);
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const RootView& m_root;
    bool m_told = false;
    bool m_listTold = false;
};

// Opens the gate on the turn after the window's first paint, when that frame is out.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget& window, FirstFrameGate& gate) : QObject(&window), m_gate(&gate)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, m_gate, [gate = m_gate] {
                if (gate)
                    gate->open();
            });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<FirstFrameGate> m_gate;
};

// The chats a list holds, counted without a copy of them: the probe runs inside the
// start it times.
qsizetype chatCount(const ChatListPort& list)
{
    if (const auto* store = dynamic_cast<const StoreChatList*>(&list)) {
        const auto& chats = store->store().chats();
        return chats ? qsizetype(chats->size()) : 0;
    }
    return qsizetype(list.chats().size());
}

} // namespace

AppRoot::VoiceFilesLink::~VoiceFilesLink() { services.setVoiceMediaFiles(nullptr); }

AppRoot::AppRoot(QApplication& app, SingleInstance& instance, std::unique_ptr<JSONDiskCache> cache)
    : m_app(app)
    , m_instance(instance)
{
    m_services = std::make_unique<AppServices>(servicesOptions(std::move(cache)));
    // The window's state reads the sign-in at every status the session reports.
    AuthSession& auth = m_services->auth();
    QObject::connect(&auth, &AuthSession::statusChanged, &m_mainState, [this](AuthSession::Status status) {
        m_mainState.setSignedIn(status == AuthSession::Status::authenticated);
    });
    m_mainState.setSignedIn(auth.status() == AuthSession::Status::authenticated);
    // The database opens and the keychain is read while the window is built.
    m_services->beginStart();
    // Its turn is queued first: it runs on the loop's first turn, ahead of the events the
    // building below posts, so that the status waits for nothing of theirs.
    startWhenLaunched();
    buildLook();
    buildMedia();
    buildAutoDownload();
    buildViewer();
    buildMotion();
    // Installed from a package, the program is updated by the system.
    m_updater = std::make_unique<AppUpdater>();
    buildWindow();
    buildMenus();
    buildLinks();
    buildShell();
    buildCallReturnBar();
    followQuit();
}

AppRoot::~AppRoot()
{
    // The hooks that name this root's parts go with them.
    if (m_services) {
        m_services->featureLinks().updater = nullptr;
        m_services->featureLinks().showMainWindow = {};
        m_services->chatMedia().openMediaViewer = {};
        m_services->featureLinks().openURL = {};
        m_services->feedSources() = {};
    }
    KitImageSource::setCurrent(nullptr);
    if (m_services)
        m_services->setAvatarDecorations(nullptr);
    m_defaults.flush();
}

void AppRoot::showAtStart()
{
    // With its first page: a start that knows its sign-in at once (a kept sign-in, or none)
    // paints that page first, not the waiting page and then an empty list.
    if (m_showPending || !m_window)
        return;
    m_showPending = true;
    FirstFrameGate& gate = m_services->firstFrame();
    gate.hold();
    new FirstFrameWatch(*m_window, gate);
    QTimer::singleShot(kFirstPageWait + kFirstFrameWait, &gate, [&gate] { gate.open(); });
    // The main page, made over the account while the kept list is read, is laid out in the
    // meantime rather than by the showing the list's arrival starts.
    QObject::connect(m_root, &RootView::pageChanged, m_window.get(), [this](RootPage page) {
        if (page == RootPage::main)
            layOutPendingWindow();
    });
    m_root->whenPageReady(kFirstPageWait, [this] { showPendingWindow(); });
    gate.deferring(m_window.get(), [this] {
        QTimer::singleShot(kReleaseAfterStart, m_window.get(), [this] { releaseFreedMemory(); });
    })();
}

void AppRoot::releaseFreedMemory()
{
#if defined(__GLIBC__)
    // The allocator keeps what the start read and dropped (the kept chats, their answers)
    // for its own reuse; handing the free pages back costs a walk of the heap, off the window's thread.
    // The program's and the libraries' relocation tables were read only when each was loaded,
    // the program's unwinding tables only while the start's few exceptions passed.
    if (!m_memoryRelease)
        m_memoryRelease = std::make_unique<SerialQueue>(QStringLiteral("memory-release"), SerialQueue::Priority::utility);
    m_memoryRelease->submit([] {
        malloc_trim(0);
        StartOnlyPages::release();
    });
#endif
}

void AppRoot::layOutPendingWindow()
{
    // Made and laid out as its showing would, which then only maps it, and its backing store's
    // pages faulted in on a thread of its own; then the first page's font engines. Each is a
    // turn of its own (the three of the window took 2.5 to 7 ms as one), so that an answer that
    // comes meanwhile (the keychain's, the kept list's) is taken before the next. The store goes
    // ahead of the layout: a page ready during the layout's 3 to 5 ms showed the window with its
    // store not yet made, and the first paint faulted its pages in on this thread (1.5 ms).
    std::vector<std::function<void()>> steps{
        [this] { m_window->winId(); },
        [this] { faultInBackingStore(*m_window); },
        [this] { layOutAhead(*m_window); },
    };
    for (const QFont& font : ViewTheme::current().firstPageFonts())
        steps.emplace_back([font] { QFontMetricsF(font).height(); });
    stepWhileWaiting(std::move(steps), 0);
}

void AppRoot::stepWhileWaiting(std::vector<std::function<void()>> steps, std::size_t next)
{
    if (next == steps.size())
        return;
    QTimer::singleShot(0, m_window.get(), [this, steps = std::move(steps), next]() mutable {
        if (!m_showPending)
            return;
        steps[next]();
        stepWhileWaiting(std::move(steps), next + 1);
    });
}

void AppRoot::showPendingWindow()
{
    if (!std::exchange(m_showPending, false) || !m_window)
        return;
    m_window->show();
}

void AppRoot::showMainWindow()
{
    // Made again when it was closed and released.
    if (m_mainWindow)
        m_mainWindow->bringForward();
}

AppServices::Options AppRoot::servicesOptions(std::unique_ptr<JSONDiskCache> cache)
{
    AppServices::Options options;
    options.defaults = &m_defaults;
    options.diskCache = std::move(cache);
    options.build = BuildInfo::from(QStringLiteral(QELT_APP_VERSION), QStringLiteral(QELT_APP_BUILD));
    options.systemDark = [this] { return m_colorScheme.isDark(); };
    options.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    options.neighbours.badge = std::make_unique<LauncherBadge>(QStringLiteral("qelt.desktop"));
    options.neighbours.mainState = std::make_unique<MainStateLink>(m_mainState);
    DesktopNotifier::Setup notices;
    notices.prompt = [this] {
        // The question stands over the window, which shows first if it waits for its page.
        showPendingWindow();
        return DesktopNotifier::askInWindow(m_mainWindow.data());
    };
    auto notifier = std::make_unique<DesktopNotifier>(m_mainState, [this] { showMainWindow(); }, std::move(notices));
    m_notifier = notifier.get();
    options.neighbours.notifier = std::move(notifier);
    auto viewerLink = std::make_unique<MediaViewerLink>();
    m_viewerLink = viewerLink.get();
    options.neighbours.mediaViewer = std::move(viewerLink);
    // Automatic download runs over the media files, which are made after the container.
    auto downloadsLink = std::make_unique<MediaDownloadsLink>();
    m_downloadsLink = downloadsLink.get();
    options.neighbours.mediaDownloads = std::move(downloadsLink);
    options.neighbours.makeVoicePlayer = [this] { return std::make_unique<AppVoicePlayer>(m_defaults); };
    // Each sign-in's calls: a media of its own over the process's WebRTC engine, and the call windows.
    options.neighbours.callMedia = [this] { return desktopCallMedia(m_defaults); };
    options.neighbours.callWindows = appCallWindows([this]() -> QWidget* { return m_mainWindow.data(); });
    options.neighbours.showMainWindow = [this] { showMainWindow(); };
    options.neighbours.makeShareBridge = &ShareHub::desktopBridge;
    return options;
}

void AppRoot::buildLook()
{
    m_bridge = std::make_unique<ThemeBridge>(m_services->theme(), m_services->textScale());
    m_bridge->applyToApplication();
    ViewTheme::current().follow(*m_bridge);
    // Avatars and pictures load apart from the API's manager, decoded to a bounded size.
    m_imageNetwork = std::make_unique<QNetworkAccessManager>();
    m_images = std::make_unique<NetworkImageSource>(*m_imageNetwork, KitImageSource::kMaxSide, &AppConfig::mediaURL);
    KitImageSource::setCurrent(m_images.get());
    // People's avatars glow while they are online; those on screen are kept current.
    m_decorations = std::make_unique<PresenceAvatarDecorations>(m_services->peerPresence());
    m_services->setAvatarDecorations(m_decorations.get());
    // The rings are the signed-in account's, and nobody's between accounts.
    PresenceAvatarDecorations* decorations = m_decorations.get();
    AppServices* services = m_services.get();
    QObject::connect(services, &AppServices::accountStarted, decorations, [services, decorations] {
        if (AccountScope* scope = services->accountScope())
            decorations->setStatuses(&scope->statuses());
    });
    QObject::connect(services, &AppServices::accountEnding, decorations, [decorations] { decorations->setStatuses(nullptr); });
}

void AppRoot::buildMedia()
{
    // Media files of messages, kept on disk; the feed's pictures, the files it opens and
    // the viewer read through them (the bearer only to the server's origin).
    MediaFileService::Options mediaOptions;
    mediaOptions.server = QUrl(AppConfig::apiBaseURL());
    mediaOptions.hosts = OrderedMediaURI076::allowedHosts(&m_defaults);
    AppServices* services = m_services.get();
    m_mediaFiles = std::make_unique<MediaFileService>(
        *m_imageNetwork, MediaFileService::defaultCache(), [services] { return services->api().broker().loadAccess(); },
        mediaOptions);
    // What the user sends shows from their own copy, not downloaded back: at once on screen
    // (the feed's pictures, made below) and in the media files once the send is accepted.
    m_services->chatsAPI().frame.setScopedSentMediaHandler084(
        [files = QPointer<MediaFileService>(m_mediaFiles.get()), this](
            const QString& path, const Attachment& uploaded, const SentMediaAdmission084& admission) {
            if (!files)
                return;
            if (m_sentPictures && uploaded.kind == QLatin1String("image"))
                m_sentPictures->showSentCopy(path, sentMediaAddresses(*files, uploaded));
            seedSentMedia(*files, path, uploaded, admission);
        });
}

void AppRoot::buildAutoDownload()
{
    // Others' new photos and voice messages are fetched ahead into the same media files,
    // for the signed-in account, only while the program is active.
    AppServices* services = m_services.get();
    m_autoDownloadSettings = std::make_unique<MediaAutoDownloadSettings090>(m_defaults);
    m_autoDownloadEngine = std::make_unique<MediaAutoDownloadEngine090>(
        *m_autoDownloadSettings, QUrl(AppConfig::apiBaseURL()), m_mediaFiles->autoDownloadPorts());
    MediaAutoDownloadInputs090 inputs;
    inputs.currentSession = [services] { return services->api().requestSession(); };
    inputs.isCurrent = [services](const APIRequestSession& s) { return services->api().isCurrent(s); };
    inputs.signedIn = [services] { return services->auth().status() == AuthSession::Status::authenticated; };
    inputs.userId = [services]() -> std::optional<QString> {
        if (const auto user = services->auth().user())
            return user->id;
        return std::nullopt;
    };
    inputs.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    inputs.access = MediaAutoDownloadAuthority090::accessOf(services->api());
    m_autoDownload = std::make_unique<AppMediaAutoDownload090>(*m_autoDownloadEngine, std::move(inputs));
    AppMediaAutoDownload090& autoDownload = *m_autoDownload;
    autoDownload.subscribe(services->events());
    autoDownload.followNetwork(services->net(), [services] { return services->net().isMetered(); });
    QObject::connect(&services->auth(), &AuthSession::statusChanged, &autoDownload,
                     [&autoDownload] { autoDownload.refreshOwner(); });
    QObject::connect(&services->auth(), &AuthSession::userChanged, &autoDownload,
                     [&autoDownload] { autoDownload.refreshOwner(); });
    // Nothing of hidden authors or reported messages is fetched ahead.
    autoDownload.followSafety(services->safety());
    m_downloadsLink->attach(&autoDownload);
}

void AppRoot::buildViewer()
{
    AppServices* services = m_services.get();
    // The full picture instead of its preview once its file is on disk, asked of the files'
    // index on this thread.
    m_attachmentPictures = std::make_unique<MediaImageLoader>(
        *m_mediaFiles, [files = QPointer<MediaFileService>(m_mediaFiles.get())](const QUrl& url) {
            return files && files->holds(url);
        });
    m_sentPictures = m_attachmentPictures.get();
    services->feedSources().pictures = m_attachmentPictures.get();
    m_quoteThumbnails = std::make_unique<QuoteThumbnailLoader>(*m_mediaFiles, [services] {
        ChatStore* store = services->chatStore();
        return store ? store->outbox().directory() : QString();
    });
    services->feedSources().quoteThumbnails = m_quoteThumbnails.get();
    services->feedSources().ratios = &MediaRatioStore::shared();
    // vCard files in the feeds show the contacts they hold, read for the signed-in account.
    m_contactCards = std::make_unique<AppContactCards>(*m_mediaFiles, [services]() -> std::optional<QString> {
        const std::optional<User> user = services->auth().user();
        if (services->auth().status() != AuthSession::Status::authenticated || !user)
            return std::nullopt;
        return user->id;
    });
    services->feedSources().contactCards = m_contactCards.get();
    QObject::connect(services, &AppServices::accountEnding, m_contactCards.get(),
                     [cards = m_contactCards.get()] { cards->endSignIn(); });
    m_receivedFiles = std::make_unique<AttachmentFileOpener>(*m_mediaFiles);
    m_mediaDownloads = std::make_unique<MediaDownloads>(*m_mediaFiles, &m_defaults);
    // A received file opens from its copy in Downloads, the one "show in folder" finds too.
    m_receivedFiles->setDownloads(m_mediaDownloads.get());
    m_services->setVoiceMediaFiles(m_mediaFiles.get());
    m_voiceFilesLink.reset(new VoiceFilesLink{*m_services});
    m_mediaViewer = std::make_unique<MediaViewerWindow>(*m_mediaFiles);
    MediaViewerWindow& viewer = *m_mediaViewer;
    viewer.setDownloads(m_mediaDownloads.get());
    ViewerFavorites favorites;
    favorites.load = [services]() -> QCoro::Task<QSet<QString>> {
        ChatStore* store = services->chatStore();
        if (!store)
            return []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); }();
        return store->chatRows().loadMediaFavorites();
    };
    favorites.toggle = [services](QString messageId) -> QCoro::Task<MediaFavoriteToggle> {
        ChatStore* store = services->chatStore();
        if (!store)
            return []() -> QCoro::Task<MediaFavoriteToggle> {
                co_return MediaFavoriteToggle::failed;
            }();
        return store->chatRows().toggleMediaFavorite(std::move(messageId));
    };
    favorites.changes = services->chatMedia().favorites;
    favorites.signedInUser = [services]() -> std::optional<QString> {
        if (const std::optional<User> user = services->auth().user())
            return user->id;
        return std::nullopt;
    };
    viewer.setFavorites(std::move(favorites));
    m_viewerLink->attach(&viewer, m_receivedFiles.get());
    endMediaWithEachAccount(*m_services, m_mediaFiles.get(), m_mediaDownloads.get(), m_receivedFiles.get());
    MainState* mainState = &m_mainState;
    services->chatMedia().openMediaViewer = [&viewer, services, mainState](const std::vector<ChatGalleryItem>& items,
                                                                      qsizetype position) {
        std::vector<ViewerItem> shown;
        for (const ChatGalleryItem& item : items)
            shown.push_back({item.id(), item.message, item.attachment, std::nullopt});
        // Opened for the signed-in user, whose own media read "Вы".
        const std::optional<User> me = services->auth().user();
        const auto listed = [services](const QString& chatId) -> std::optional<ChatSummary> {
            const ChatListPort* list = services->chatList();
            const ChatSummary* row = list ? list->chat(chatId) : nullptr;
            return row ? std::optional<ChatSummary>(*row) : std::nullopt;
        };
        viewer.show(std::move(shown), int(position), me ? std::optional<QString>(me->id) : std::nullopt,
                    galleryWayBack(items, listed, *mainState));
    };
}

void AppRoot::buildMotion()
{
    // The portal answers after start; later changes are read on activation.
    QObject::connect(&m_colorScheme, &SystemColorScheme::preferenceChanged, &m_services->theme(),
                     &ThemeController::refreshSystemDark, Qt::SingleShotConnection);
    // The desktop's reduced motion and the machine's power saving still the kit's
    // animations (the call screen's clock follows the kit); so does leaving the front.
    m_systemMotion = std::make_unique<SystemMotion>();
    m_lowPower = std::make_unique<LowPowerMode>();
    SparkleClock& sparkles = SparkleClock::shared();
    SystemMotion* motion = m_systemMotion.get();
    LowPowerMode* lowPower = m_lowPower.get();
    QObject::connect(motion, &SystemMotion::changed, &sparkles,
                     [&sparkles, motion] { sparkles.setReduceMotion(motion->reduceMotion()); });
    QObject::connect(lowPower, &LowPowerMode::changed, &sparkles,
                     [&sparkles, lowPower] { sparkles.setPowerSaving(lowPower->isOn()); });
    QObject::connect(&m_app, &QGuiApplication::applicationStateChanged, &sparkles,
                     [&sparkles](Qt::ApplicationState state) { sparkles.setActive(state == Qt::ApplicationActive); });
}

void AppRoot::buildWindow()
{
    m_window = std::make_unique<MainWindow>();
    MainWindow& window = *m_window;
    // The window's avatars, with its sheets' and dialogs', wear the people's presence and statuses.
    AvatarDecorationSource::handTo(window, m_decorations.get());
    m_mainWindow = &window;
    m_notifier->setMainWindow(&window);
    // Over the window's content, the way back to a minimised call (buildCallReturnBar).
    auto* content = new QWidget(&window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_root = new RootView(RootWiring::services(*m_services, m_mainState), content);
    column->addWidget(m_root, 1);
    window.setCentralWidget(content);
    // Block confirmations, the report sheet and their notices, over the main window.
    new SafetyFlowsPresenter(m_services->safetyFlows(), *m_root);
    if (!qEnvironmentVariableIsSet("QELT_STARTUP_PROBE"))
        return;
    auto probe = std::make_unique<StartupProbe>(*m_root);
    m_app.installEventFilter(probe.get());
    QObject* context = probe.get();
    m_probe = std::move(probe);
    auto say = [](const QString& line) {
        std::fputs(qPrintable(line + u'\n'), stdout);
        std::fflush(stdout);
    };
    QObject::connect(m_root, &RootView::pageChanged, context,
                     [say](RootPage page) { say(QStringLiteral("page %1").arg(int(page))); });
    AppServices* services = m_services.get();
    QObject::connect(services, &AppServices::accountStarted, context, [services, say, context] {
        // This account's list: it may still tell its reset once the account is gone.
        ChatListPort* list = services->chatList();
        QObject::connect(list, &ChatListPort::chatsChanged, context,
                         [list, say] { say(QStringLiteral("chats %1").arg(chatCount(*list))); });
    });
}

void AppRoot::buildCallReturnBar()
{
    // No call is minimised before the window's first frame: the bar, hidden until then, is
    // made just after it (the window's first showing, asked for by now, holds the gate).
    QWidget* content = m_window->centralWidget();
    AppServices* services = m_services.get();
    services->firstFrame().deferring(content, [services, content] {
        auto* column = static_cast<QVBoxLayout*>(content->layout());
        column->insertWidget(0, new CallReturnBar(services->callReturnState(), services->localSettings(),
                                                  [] { return Date::now(); }, content));
    })();
}

void AppRoot::buildMenus()
{
    MainWindow& window = *m_window;
    AppServices* services = m_services.get();
    AppUpdater& updater = *m_updater;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(makeCheckForUpdatesAction(updater, help));
    m_commands = std::make_unique<QeltCommands>(m_mainState, [services] { return services->legal().links(); });
    m_commands->attach(window, *window.menuBar());
    m_callCommands = std::make_unique<CallCommands>(m_services->callReturnState());
    m_callCommands->attach(window, *window.menuBar());
    // The pages the settings hub takes from other features: the profile, the notifications,
    // the media downloads and the updates, each under its title.
    DesktopNotifier* notifier = m_notifier;
    MediaAutoDownloadSettings090* downloads = m_autoDownloadSettings.get();
    MainState* mainState = &m_mainState;
    FeatureLinks& hooks = services->featureLinks();
    const auto titled = [](const QString& title, QWidget* content, QWidget* parent) -> QWidget* {
        auto* page = new HubPage(620);
        page->addBlock(content);
        return new PaneScaffold(nullptr, title, std::nullopt, nullptr, page, parent);
    };
    hooks.profilePage = [services, mainState](QWidget* parent) {
        return makeProfileSettingsPage([services, mainState] { return ProfileWiring::context(*services, *mainState); },
                                       parent);
    };
    hooks.notificationsPage = [services, notifier](QWidget* parent) {
        return SettingsWiring::desktopPage(*services, notifier, SettingsTexts::notifications, parent);
    };
    hooks.launchAtLoginPage = [services, notifier](QWidget* parent) {
        return SettingsWiring::desktopPage(*services, notifier, SettingsPages::launchAtLoginTitle, parent);
    };
    hooks.shortcutsPage = [services](QWidget* parent) { return SettingsWiring::shortcutsPage(*services, parent); };
    hooks.blockedUsersPage = [services](QWidget* parent) { return SettingsWiring::blockedUsersPage(*services, parent); };
    hooks.storagePage = [downloads](QWidget* parent) -> QWidget* { return new MediaDownloadSettings(*downloads, parent); };
    hooks.updatesPage = [&updater, titled](QWidget* parent) -> QWidget* {
        return titled(SettingsPages::updatesTitle,
                      new UpdateSettingsPage(updater, QStringLiteral(QELT_APP_VERSION), QStringLiteral(QELT_APP_BUILD)),
                      parent);
    };
    hooks.showMainWindow = [this] { showMainWindow(); };
    hooks.updater = &updater;
    m_settingsWindow = std::make_unique<SettingsWindowHost>([services, mainState](QWidget* parent) {
        if (parent)
            AvatarDecorationSource::handTo(*parent, services->avatarDecorations());
        return SettingsWiring::makeWindowContent(*services, *mainState, parent);
    });
    m_settingsWindow->attach(window, *window.menuBar());
    m_settingsWindow->quitWith(m_commands->action(QStringLiteral("Выйти")));
    m_settingsWindow->closeWith(services->auth());
    // The display stays awake while a video call or the viewer is in front.
    m_displaySleep = std::make_unique<ScreenSaverInhibitor>();
    ScreenSaverInhibitor* displaySleep = m_displaySleep.get();
    m_screenAwake = std::make_unique<ScreenAwake>(m_services->callReturnState(),
                                                  [displaySleep](bool awake) { displaySleep->setInhibited(awake); });
    m_screenAwake->followViewer(&m_mediaViewer->state());
    m_screenAwake->followShell(&window);
    // Started by the share program to import what was shared: no window, the job needs
    // none; the tray, or the next launch from the desktop, brings it up.
    // Started with the desktop session, the program waits in the tray; with no tray to
    // wait in, the window shows as at any start.
    const bool waitsInTray = QApplication::arguments().contains(XdgAutostartLoginItem::hiddenFlag)
                             && services->desktopPrefs().menuBarIcon() && QSystemTrayIcon::isSystemTrayAvailable();
    if (StartMode::showsWindowAtStart(QApplication::arguments(), waitsInTray))
        showAtStart();
}

void AppRoot::buildLinks()
{
    MainWindow& window = *m_window;
    AppServices* services = m_services.get();
    RootView* root = m_root;
    // Channel links wait until a user is signed in and the main view is shown.
    m_channelLinks = std::make_unique<PendingChannelLink>();
    m_linkRouting = std::make_unique<ChannelLinkRouting>(
        *m_channelLinks, m_mainState,
        ChannelLinkRouting::Window{
            [services] { return services->auth().status() == AuthSession::Status::authenticated; },
            [root] { return root->page() == RootPage::main; }, [this] { showMainWindow(); }});
    ChannelLinkRouting& linkRouting = *m_linkRouting;
    QObject::connect(root, &RootView::pageChanged, &linkRouting, [&linkRouting](RootPage page) {
        if (page == RootPage::main)
            linkRouting.routePendingChannelLinkIfReady();
    });
    auto handOver = [&linkRouting](const QStringList& arguments) {
        for (const QString& link : linkArguments(arguments))
            if (!linkRouting.handOver(link))
                qCInfo(lcApp) << "a handed-over address is no channel link; ignored";
    };
    QObject::connect(&m_instance, &SingleInstance::activated, &window, [this, handOver](const QStringList& arguments) {
        // The share program left a job: imported without raising a window.
        if (StartMode::importsOnly(arguments)) {
            if (ShareHub* hub = ShareHub::shared())
                hub->kick();
            return;
        }
        showMainWindow();
        handOver(arguments);
    });
    handOver(QApplication::arguments().mid(1));
    // Links clicked in the views: channel links are taken here, the rest go to the system.
    services->featureLinks().openURL = [&linkRouting](const QUrl& url) {
        if (!linkRouting.openInApp(url))
            QDesktopServices::openUrl(url);
    };
    // The card of a user another page asks for, over the main window.
    new UserCardHost(window, services->userCardRouter(), UserCardWiring::factory(*services, m_mainState));
    // The own profile, over the main window while the router is open.
    MainState* mainState = &m_mainState;
    new MyProfileSheetHost(window, services->profileRouter(),
                           [services, mainState] { return ProfileWiring::context(*services, *mainState); });
}

void AppRoot::buildShell()
{
    MainWindow& window = *m_window;
    AppServices* services = m_services.get();
    // Every web or mail address the program opens tells when nothing could open it.
    m_outsideLinks = std::make_unique<OutsideLinks>();
    m_tray = makeTrayIcon(*services);
    if (StartMode::showsWindowWithoutTray(QApplication::arguments(), m_tray->isShown()))
        showAtStart();
    QObject::connect(m_tray.get(), &TrayIcon::openRequested, &window, [this] { showMainWindow(); });
    // Without a tray icon nothing on the desktop could bring a closed window back; the icon
    // comes and goes with its switch, so it is asked at each close.
    TrayIcon* tray = m_tray.get();
    window.setOnClosed([tray] {
        if (!tray->isShown())
            QCoreApplication::quit();
    });
    QObject::connect(&m_app, &QGuiApplication::applicationStateChanged, services, [services](Qt::ApplicationState s) {
        const bool active = s == Qt::ApplicationActive;
        if (active == services->appIsActive())
            return;
        if (active) {
            services->setAppIsActive(true);
            services->didBecomeActive();
        } else {
            services->didResignActive();
        }
    });
}

void AppRoot::startWhenLaunched()
{
    AppServices* services = m_services.get();
    // The call hooks start calls in the signed-in account's call center (the calls wiring's).
    QTimer::singleShot(0, services, [this, services] {
        FeatureWiring::install(services->featureLinks(), nullptr, &services->userCardRouter());
        CallsWiring::installHooks(services->featureLinks(), *services);
        m_updater->start();
        services->start();
        services->attachNotifier();
        m_wake = std::make_unique<WakeWatcher>();
        QObject::connect(m_wake.get(), &WakeWatcher::woke, services, &AppServices::handleWake);
        // A window waiting for its page (the keychain's answer, the kept list) is made and
        // laid out meanwhile, its menus and the waiting page's fonts with it.
        layOutPendingWindow();
    });
}

void AppRoot::followQuit()
{
    AppServices* services = m_services.get();
    // A quit, from the menu, the window or a signal, ends the account while its windows are there.
    QObject::connect(&m_app, &QCoreApplication::aboutToQuit, services, [services] { services->endForQuit(); });
    m_quitSignals = std::make_unique<QuitSignals>([] { QCoreApplication::quit(); });
}

} // namespace qelt
