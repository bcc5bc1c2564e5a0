#include "Services/AppMediaAutoDownload090.h"
#include "Services/AppServices.h"
#include "Account/SettingsTexts.h"
#include "CallWindows/MiniCallView.h"
#include "CallsLog/CallsSettingsPage.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Profile/MyProfileSheet.h"
#include "Services/AppVoicePlayer.h"
#include "Services/ChannelLinkRouting.h"
#include "Services/DesktopCallMedia.h"
#include "Services/AppCallWindows.h"
#include "Services/AppContactCards.h"
#include "Services/CallCommands.h"
#include "CallWindows/CallReturnState.h"
#include "Services/DesktopNotifier.h"
#include "Services/FeatureLinks.h"
#include "Services/LauncherBadge.h"
#include "Services/MainStateLink.h"
#include "Services/RootView.h"
#include "SafetyViews/SafetyFlowsPresenter.h"
#include "SafetyViews/SafetyUI.h"
#include "Services/ScreenAwake.h"
#include "Services/SettingsWindowHost.h"
#include "Services/TrayMenu.h"
#include "Services/UserCardHost.h"
#include "Services/UserCardWiring.h"
#include "Services/PresenceAvatarDecorations.h"
#include "Services/ProfileWiring.h"
#include "Services/WakeWatcher.h"

#include "Account/LegalStore.h"
#include "Api/AppConfig.h"
#include "MainState/MainState.h"
#include "MainState/QeltCommands.h"
#include "Settings/UserDefaults.h"
#include "Shell/AppUpdater.h"
#include "Services/ShareHub.h"
#include "Shell/SingleInstance.h"
#include "Shell/QtTranslations.h"
#include "Shell/LowPowerMode.h"
#include "Shell/QuitSignals.h"
#include "Shell/ScreenSaverInhibitor.h"
#include "Shell/SystemColorScheme.h"
#include "Shell/SystemMotion.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Shell/ThemeController.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/LinkifiedText.h"
#include "Services/AttachmentFileOpener.h"
#include "Services/MediaViewerLink.h"
#include "ChatsApi/ChatsAPI.h"
#include "Services/SentMediaSeeding.h"
#include "ChatInfo/MediaFavorites.h"
#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaDownloadSettings.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "Realtime/NetWatch.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "Push/OrderedItems076.h"
#include "Services/MediaImageRequest.h"
#include "ViewKit/NetworkImageSource.h"
#include "ViewKit/ViewTheme.h"
#include "Windows/MainWindow.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QAbstractItemView>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkInformation>
#include <QtWidgets/QMenuBar>

#include <cstdio>

Q_LOGGING_CATEGORY(lcApp, "ru.soluvan.qelt.app")

namespace {

// With QELT_STARTUP_PROBE set, prints "painted" once a page past the waiting one
// (sign-in or the chats) has been painted and "list painted" once the chat list has
// been painted with rows, which scripts/bench-startup times, "page <n>" and
// "chats <n>" on every new page and chat list, and "shown <name>" when a named window
// shows (the call panel, say), which the restart test follows.
class StartupProbe final : public QObject {
public:
    explicit StartupProbe(const qelt::RootView& root) : m_root(root) {}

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
        if (!m_told && m_root.page() != qelt::RootPage::waiting) {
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
    const qelt::RootView& m_root;
    bool m_told = false;
    bool m_listTold = false;
};

// Brings the main window forward; it is made again when it was closed and released.
void showMainWindow(qelt::MainWindow& window) { window.bringForward(); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    // Closing the window leaves the program running while the tray can show it again
    // (below); the other windows never end it.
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

    qelt::UserDefaults defaults;
    qelt::SystemColorScheme colorScheme;

    // The container exists, with every store it owns, before any window.
    qelt::AppServices::Options options;
    options.defaults = &defaults;
    options.build = qelt::BuildInfo::from(QStringLiteral(QELT_APP_VERSION), QStringLiteral(QELT_APP_BUILD));
    options.systemDark = [&colorScheme] { return colorScheme.isDark(); };
    options.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    options.neighbours.badge = std::make_unique<qelt::LauncherBadge>(QStringLiteral("qelt.desktop"));
    // The main window's state outlives the container, which resets it on sign-out.
    qelt::MainState mainState;
    options.neighbours.mainState = std::make_unique<qelt::MainStateLink>(mainState);
    QPointer<qelt::MainWindow> mainWindow;
    qelt::DesktopNotifier::Setup notices;
    notices.prompt = [&mainWindow] { return qelt::DesktopNotifier::askInWindow(mainWindow.data()); };
    auto notifier = std::make_unique<qelt::DesktopNotifier>(
        mainState,
        [&mainWindow] {
            if (mainWindow)
                showMainWindow(*mainWindow);
        },
        std::move(notices));
    qelt::DesktopNotifier& desktopNotifier = *notifier;
    options.neighbours.notifier = std::move(notifier);
    auto viewerLink = std::make_unique<qelt::MediaViewerLink>();
    qelt::MediaViewerLink& mediaViewerLink = *viewerLink;
    options.neighbours.mediaViewer = std::move(viewerLink);
    // Automatic download runs over the media files, which are made after the container.
    auto downloadsLink = std::make_unique<qelt::MediaDownloadsLink>();
    qelt::MediaDownloadsLink& mediaDownloadsLink = *downloadsLink;
    options.neighbours.mediaDownloads = std::move(downloadsLink);
    options.neighbours.makeVoicePlayer = [&defaults] { return std::make_unique<qelt::AppVoicePlayer>(defaults); };
    // Each sign-in's calls: a media of its own over the process's WebRTC engine, and the call windows.
    options.neighbours.callMedia = [&defaults] { return qelt::desktopCallMedia(defaults); };
    options.neighbours.callWindows = qelt::appCallWindows([&mainWindow]() -> QWidget* { return mainWindow.data(); });
    options.neighbours.showMainWindow = [&mainWindow] {
        if (mainWindow)
            showMainWindow(*mainWindow);
    };
    qelt::AppServices services(std::move(options));
    mainState.followSession(services.auth());
    // The database opens and the keychain is read while the window is built.
    services.beginStart();

    qelt::ThemeBridge bridge(services.theme(), services.textScale());
    bridge.applyToApplication();
    qelt::ViewTheme::current().follow(bridge);
    // Avatars and pictures load apart from the API's manager, decoded to a bounded size.
    QNetworkAccessManager imageNetwork;
    qelt::NetworkImageSource images(imageNetwork, qelt::KitImageSource::kMaxSide, &qelt::AppConfig::mediaURL);
    qelt::KitImageSource::setCurrent(&images);
    // People's avatars glow while they are online; those on screen are kept current.
    qelt::PresenceAvatarDecorations decorations(services.peerPresence());
    qelt::AvatarDecorationSource::setCurrent(&decorations);
    // Media files of messages, kept on disk; the feed's pictures, the files it opens and
    // the viewer read through them (the bearer only to the server's origin).
    qelt::MediaFileService::Options mediaOptions;
    mediaOptions.server = QUrl(qelt::AppConfig::apiBaseURL());
    mediaOptions.hosts = qelt::OrderedMediaURI076::allowedHosts();
    qelt::MediaFileService mediaFiles(imageNetwork, qelt::MediaFileService::defaultCache(),
                                      [&services] { return services.api().broker().loadAccess(); }, mediaOptions);
    // What the user sends shows from their own copy, not downloaded back: at once on screen
    // (the feed's pictures, made below) and in the media files once the send is accepted.
    QPointer<qelt::MediaImageLoader> sentPictures;
    services.chatsAPI().frame.setScopedSentMediaHandler084(
        [files = QPointer<qelt::MediaFileService>(&mediaFiles), &sentPictures](
            const QString& path, const qelt::Attachment& uploaded, const qelt::SentMediaAdmission084& admission) {
            if (!files)
                return;
            if (sentPictures && uploaded.kind == QLatin1String("image"))
                sentPictures->showSentCopy(path, qelt::sentMediaAddresses(*files, uploaded));
            qelt::seedSentMedia(*files, path, uploaded, admission);
        });
    // Others' new photos and voice messages are fetched ahead into the same media files,
    // for the signed-in account, only while the program is active.
    qelt::MediaAutoDownloadSettings090 autoDownloadSettings(defaults);
    qelt::MediaAutoDownloadEngine090 autoDownloadEngine(autoDownloadSettings, QUrl(qelt::AppConfig::apiBaseURL()),
                                                        mediaFiles.autoDownloadPorts());
    qelt::MediaAutoDownloadInputs090 autoDownloadInputs;
    autoDownloadInputs.currentSession = [&services] { return services.api().requestSession(); };
    autoDownloadInputs.isCurrent = [&services](const qelt::APIRequestSession& s) { return services.api().isCurrent(s); };
    autoDownloadInputs.signedIn = [&services] {
        return services.auth().status() == qelt::AuthSession::Status::authenticated;
    };
    autoDownloadInputs.userId = [&services]() -> std::optional<QString> {
        if (const auto user = services.auth().user())
            return user->id;
        return std::nullopt;
    };
    autoDownloadInputs.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    autoDownloadInputs.access = qelt::MediaAutoDownloadAuthority090::accessOf(services.api());
    qelt::AppMediaAutoDownload090 autoDownload(autoDownloadEngine, std::move(autoDownloadInputs));
    autoDownload.subscribe(services.events());
    autoDownload.followNetwork(services.net(), [] {
        const QNetworkInformation* info = QNetworkInformation::instance();
        return info && info->isMetered();
    });
    QObject::connect(&services.auth(), &qelt::AuthSession::statusChanged, &autoDownload,
                     [&autoDownload] { autoDownload.refreshOwner(); });
    QObject::connect(&services.auth(), &qelt::AuthSession::userChanged, &autoDownload,
                     [&autoDownload] { autoDownload.refreshOwner(); });
    // Nothing of hidden authors or reported messages is fetched ahead.
    autoDownload.followSafety(services.safety());
    mediaDownloadsLink.attach(&autoDownload);
    qelt::MediaImageLoader attachmentPictures(mediaFiles);
    sentPictures = &attachmentPictures;
    qelt::FeedPictureSource::setCurrent(&attachmentPictures);
    // vCard files in the feeds show the contacts they hold, read for the signed-in account.
    qelt::AppContactCards contactCards(mediaFiles, [&services]() -> std::optional<QString> {
        const std::optional<qelt::User> user = services.auth().user();
        if (services.auth().status() != qelt::AuthSession::Status::authenticated || !user)
            return std::nullopt;
        return user->id;
    });
    qelt::FeedContactCards::setCurrent(&contactCards);
    qelt::AttachmentFileOpener receivedFiles(mediaFiles);
    qelt::AttachmentFileOpener::setCurrent(&receivedFiles);
    qelt::MediaDownloads mediaDownloads(mediaFiles, &defaults);
    // Voice messages are read through the media files too; the link goes before they do.
    services.setVoiceMediaFiles(&mediaFiles);
    struct VoiceFilesLink {
        qelt::AppServices& services;
        ~VoiceFilesLink() { services.setVoiceMediaFiles(nullptr); }
    } voiceFilesLink{services};
    qelt::MediaViewerWindow mediaViewer(mediaFiles);
    mediaViewer.setDownloads(&mediaDownloads);
    qelt::MediaViewerWindow::setCurrent(&mediaViewer);
    qelt::ViewerFavorites viewerFavorites;
    viewerFavorites.load = [&services]() -> QCoro::Task<QSet<QString>> {
        qelt::ChatStore* store = services.chatStore();
        if (!store)
            return []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); }();
        return store->loadMediaFavorites();
    };
    viewerFavorites.toggle = [&services](QString messageId) -> QCoro::Task<qelt::ChatStore::MediaFavoriteToggle> {
        qelt::ChatStore* store = services.chatStore();
        if (!store)
            return []() -> QCoro::Task<qelt::ChatStore::MediaFavoriteToggle> {
                co_return qelt::ChatStore::MediaFavoriteToggle::failed;
            }();
        return store->toggleMediaFavorite(std::move(messageId));
    };
    mediaViewer.setFavorites(std::move(viewerFavorites));
    mediaViewerLink.attach(&mediaViewer);
    qelt::endMediaWithEachAccount(services, &mediaFiles, &mediaDownloads, &receivedFiles);
    qelt::mediaViewerHook() = [&mediaViewer](const std::vector<qelt::ChatGalleryItem>& items, qsizetype position) {
        std::vector<qelt::ViewerItem> shown;
        for (const qelt::ChatGalleryItem& item : items)
            shown.push_back({item.id(), item.message, item.attachment, std::nullopt});
        mediaViewer.show(std::move(shown), int(position));
    };
    // Another process's write to the preferences file (the store watches it).
    QObject::connect(&defaults, &qelt::UserDefaults::changed, &services.textScale(),
                     &qelt::TextScaleSetting::reload);
    // The portal answers after start; later changes are read on activation.
    QObject::connect(&colorScheme, &qelt::SystemColorScheme::preferenceChanged, &services.theme(),
                     &qelt::ThemeController::refreshSystemDark, Qt::SingleShotConnection);
    // The desktop's reduced motion and the machine's power saving still the kit's
    // animations (the call screen's clock follows the kit); so does leaving the front.
    qelt::SystemMotion systemMotion;
    qelt::LowPowerMode lowPower;
    qelt::SparkleClock& sparkles = qelt::SparkleClock::shared();
    QObject::connect(&systemMotion, &qelt::SystemMotion::changed, &sparkles,
                     [&] { sparkles.setReduceMotion(systemMotion.reduceMotion()); });
    QObject::connect(&lowPower, &qelt::LowPowerMode::changed, &sparkles,
                     [&] { sparkles.setPowerSaving(lowPower.isOn()); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &sparkles,
                     [&](Qt::ApplicationState state) { sparkles.setActive(state == Qt::ApplicationActive); });

    // Installed from a package, the program is updated by the system.
    qelt::AppUpdater updater;

    qelt::MainWindow window;
    mainWindow = &window;
    desktopNotifier.setMainWindow(&window);
    // Over the window's content, the way back to a minimised call.
    auto* content = new QWidget(&window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new qelt::CallReturnBar(qelt::CallReturnState::shared(), services.localSettings(),
                                              [] { return qelt::Date::now(); }, content));
    auto* root = new qelt::RootView(services, mainState, {}, content);
    column->addWidget(root, 1);
    window.setCentralWidget(content);
    // Block confirmations, the report sheet and their notices, over the main window.
    new qelt::SafetyFlowsPresenter(services.safetyFlows(), *root);
    std::unique_ptr<StartupProbe> probe;
    if (qEnvironmentVariableIsSet("QELT_STARTUP_PROBE")) {
        probe = std::make_unique<StartupProbe>(*root);
        app.installEventFilter(probe.get());
        auto say = [](const QString& line) {
            std::fputs(qPrintable(line + u'\n'), stdout);
            std::fflush(stdout);
        };
        QObject::connect(root, &qelt::RootView::pageChanged, probe.get(),
                         [say](qelt::RootPage page) { say(QStringLiteral("page %1").arg(int(page))); });
        QObject::connect(&services, &qelt::AppServices::accountStarted, probe.get(), [&services, say, &probe] {
            // This account's list: it may still tell its reset once the account is gone.
            qelt::ChatListPort* list = services.chatList();
            QObject::connect(list, &qelt::ChatListPort::chatsChanged, probe.get(), [list, say] {
                say(QStringLiteral("chats %1").arg(list->chats().size()));
            });
        });
    }
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(qelt::makeCheckForUpdatesAction(updater, help));
    help->addAction(QStringLiteral("Обновление"), &window, [&updater, &window] {
        auto* page = new qelt::UpdateSettingsPage(updater, QStringLiteral(QELT_APP_VERSION),
                                                  QStringLiteral(QELT_APP_BUILD), &window);
        page->setWindowFlag(Qt::Window);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->show();
    });
    qelt::QeltCommands commands(mainState, services.auth(), [&services] { return services.legal().links(); });
    commands.attach(window, *window.menuBar());
    qelt::CallCommands callCommands(qelt::CallReturnState::shared());
    callCommands.attach(window, *window.menuBar());
    // The settings window: the profile, the notifications, the media downloads and the calls, each on its page.
    qelt::SettingsWindowHost settingsWindow(
        [&desktopNotifier, &autoDownloadSettings, &services, &mainState](QWidget* parent) -> QWidget* {
            auto* pages = new QTabWidget(parent);
            pages->addTab(qelt::makeProfileSettingsPage(
                              [&services, &mainState] { return qelt::ProfileWiring::context(services, mainState); },
                              pages),
                          qelt::SettingsTexts::profile);
            if (QWidget* page = desktopNotifier.settingsPage(pages))
                pages->addTab(page, QStringLiteral("Уведомления"));
            pages->addTab(new qelt::MediaDownloadSettings(autoDownloadSettings, pages),
                          qelt::MediaDownloadSettings::kTitle);
            // The calls' page opens the technical records on its own page stack.
            auto* calls = new qelt::PaneNavigator(
                [&services](qelt::PaneNavigator& navigator) -> QWidget* {
                    return new qelt::CallsSettingsPage(services.localSettings(), &navigator, [](QWidget* parent) {
                        return qelt::pageOrPending(qelt::FeatureLinks::shared().callDiagnosticsPage,
                                                   qelt::SettingsTexts::callDiagnostics, parent);
                    });
                },
                qelt::SettingsTexts::calls, {}, pages);
            pages->addTab(new qelt::PaneStack(*calls, pages), qelt::SettingsTexts::calls);
            return pages;
        });
    settingsWindow.attach(window, *window.menuBar());
    settingsWindow.follow(mainState);
    // The display stays awake while a video call or the viewer is in front.
    qelt::ScreenSaverInhibitor displaySleep;
    qelt::ScreenAwake screenAwake(qelt::CallReturnState::shared(),
                                  [&displaySleep](bool awake) { displaySleep.setInhibited(awake); });
    screenAwake.followViewer(&mediaViewer.state());
    screenAwake.followShell(&window);
    window.show();
    // Channel links wait until a user is signed in and the main view is shown. The
    // channels do not read their links yet, so none is taken for now.
    qelt::NoChannelLinks channelLinks;
    qelt::ChannelLinkRouting linkRouting(
        channelLinks, mainState,
        {[&services] { return services.auth().status() == qelt::AuthSession::Status::authenticated; },
         [root] { return root->page() == qelt::RootPage::main; }, [&window] { showMainWindow(window); }});
    QObject::connect(root, &qelt::RootView::pageChanged, &linkRouting, [&linkRouting](qelt::RootPage page) {
        if (page == qelt::RootPage::main)
            linkRouting.routeIfReady();
    });
    auto handOver = [&linkRouting](const QStringList& arguments) {
        for (const QString& link : qelt::linkArguments(arguments))
            if (!linkRouting.handOver(QUrl(link, QUrl::StrictMode)))
                qCInfo(lcApp) << "a handed-over address is no channel link; ignored";
    };
    QObject::connect(&instance, &qelt::SingleInstance::activated, &window,
                     [&window, handOver](const QStringList& arguments) {
                         // The share program left a job: imported without raising a window.
                         if (arguments.contains(QStringLiteral("--share-job"))) {
                             if (qelt::ShareHub* hub = qelt::ShareHub::shared())
                                 hub->kick();
                             return;
                         }
                         showMainWindow(window);
                         handOver(arguments);
                     });
    handOver(QApplication::arguments().mid(1));
    // Links clicked in the views: channel links are taken here, the rest go to the system.
    qelt::LinkifiedText::setApplicationOpenURL([&linkRouting](const QUrl& url) {
        if (!linkRouting.openInApp(url))
            QDesktopServices::openUrl(url);
    });

    // The card of a user another page asks for, over the main window.
    new qelt::UserCardHost(window, qelt::UserCardRouter::shared(), qelt::UserCardWiring::factory(services, mainState));
    // The own profile, over the main window while the router is open.
    new qelt::MyProfileSheetHost(window, qelt::ProfileRouter::shared(),
                                 [&services, &mainState] { return qelt::ProfileWiring::context(services, mainState); });

    qelt::TrayIcon tray(services);
    QObject::connect(&tray, &qelt::TrayIcon::openRequested, &window, [&window] { showMainWindow(window); });
    QObject::connect(&tray, &qelt::TrayIcon::chatRequested, &window, [&window] { showMainWindow(window); });
    // Without a tray icon nothing on the desktop could bring a closed window back.
    if (!tray.isShown())
        window.setOnClosed([] { QCoreApplication::quit(); });

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &services, [&services](Qt::ApplicationState s) {
        const bool active = s == Qt::ApplicationActive;
        if (active == services.appIsActive())
            return;
        if (active) {
            services.setAppIsActive(true);
            services.didBecomeActive();
        } else {
            services.didResignActive();
        }
    });

    // When launching has finished: the feature hooks, the updater, the desktop notifier,
    // the container (whose session, read meanwhile, may be restored at once), then the
    // wake observer. The call hooks start calls in the signed-in account's call center.
    std::unique_ptr<qelt::WakeWatcher> wake;
    QTimer::singleShot(0, &services, [&] {
        qelt::FeatureWiring::install(qelt::FeatureLinks::shared(), &services.callStarter());
        updater.start();
        services.notifier().attach();
        services.start();
        wake = std::make_unique<qelt::WakeWatcher>();
        QObject::connect(wake.get(), &qelt::WakeWatcher::woke, &services, &qelt::AppServices::handleWake);
    });

    // A quit, from the menu, the window or a signal, ends the account while its windows are there.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &services, [&services] { services.endForQuit(); });
    qelt::QuitSignals quitSignals([] { QCoreApplication::quit(); });

    const int status = QApplication::exec();
    qelt::KitImageSource::setCurrent(nullptr);
    qelt::AvatarDecorationSource::setCurrent(nullptr);
    qelt::FeedPictureSource::setCurrent(nullptr);
    qelt::FeedContactCards::setCurrent(nullptr);
    qelt::AttachmentFileOpener::setCurrent(nullptr);
    qelt::mediaViewerHook() = nullptr;
    qelt::MediaViewerWindow::setCurrent(nullptr);
    qelt::LinkifiedText::setApplicationOpenURL({});
    defaults.flush();
    return status;
}
