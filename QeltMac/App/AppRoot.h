#pragma once

// The program's one composition root: it builds the process's services (the container,
// which makes each signed-in account's session and scope), the media files and what reads
// them, the main window and its hosts, and hands each the context it needs. Made once in
// main() after the single-instance check; destroyed before the application object, in the
// reverse order of its making.

#include "Services/AppServices.h"

#include "MainState/MainState.h"
#include "Settings/UserDefaults.h"
#include "Shell/SystemColorScheme.h"

#include <QtCore/QPointer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QNetworkAccessManager;

namespace qelt {

class SerialQueue;

class AppContactCards;
class AppMediaAutoDownload090;
class AppUpdater;
class AttachmentFileOpener;
class CallCommands;
class ChannelLinkRouting;
class DesktopNotifier;
class LowPowerMode;
class MainWindow;
class MediaAutoDownloadEngine090;
class MediaAutoDownloadSettings090;
class MediaDownloads;
class MediaDownloadsLink;
class MediaFileService;
class MediaImageLoader;
class QuoteThumbnailLoader;
class MediaViewerLink;
class MediaViewerWindow;
class NetworkImageSource;
class OutsideLinks;
class PendingChannelLink;
class PresenceAvatarDecorations;
class QeltCommands;
class QuitSignals;
class RootView;
class ScreenAwake;
class ScreenSaverInhibitor;
class SettingsWindowHost;
class SingleInstance;
class SystemMotion;
class ThemeBridge;
class TrayIcon;
class WakeWatcher;

class AppRoot {
public:
    // `cache`, when given, is the services' disk cache, made (and reading) ahead of the root.
    AppRoot(QApplication& app, SingleInstance& instance, std::unique_ptr<JSONDiskCache> cache = nullptr);
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

private:
    AppServices::Options servicesOptions(std::unique_ptr<JSONDiskCache> cache);
    void buildLook();
    void buildMedia();
    void buildAutoDownload();
    void buildViewer();
    void buildMotion();
    void buildWindow();
    void buildMenus();
    void buildCallReturnBar();
    void buildLinks();
    void buildShell();
    // On the event loop's first turn, queued ahead of what the building posts: the feature
    // hooks, the updater, the desktop notifier, the container (whose session, read meanwhile,
    // may be restored at once), then the wake observer.
    void startWhenLaunched();
    // The quit's hooks, once everything they end is made.
    void followQuit();
    void showMainWindow();
    // The window at start, once its first page has something to show (at most kFirstPageWait on).
    void showAtStart();
    // Lays the window out on the next turns while it waits for its first page.
    void layOutPendingWindow();
    // Runs the steps from `next` on, one a turn, while the window waits to be shown.
    void stepWhileWaiting(std::vector<std::function<void()>> steps, std::size_t next);
    void showPendingWindow();
    void releaseFreedMemory();
    static constexpr std::chrono::milliseconds kFirstPageWait{500};
    // What waits for the window's first frame waits at most this long for it: a window the
    // desktop never paints holds nothing for good.
    static constexpr std::chrono::milliseconds kFirstFrameWait{1500};
    // After the first frame, how long the start's loading is left to settle before the
    // heap it freed is handed back to the system.
    static constexpr std::chrono::milliseconds kReleaseAfterStart{5000};

    QApplication& m_app;
    SingleInstance& m_instance;

    UserDefaults m_defaults;
    SystemColorScheme m_colorScheme;
    // The main window's state outlives the container, which resets it on sign-out.
    MainState m_mainState;
    QPointer<MainWindow> m_mainWindow;
    bool m_showPending = false;
    // Owned by the container, made here as its neighbours.
    DesktopNotifier* m_notifier = nullptr;
    MediaViewerLink* m_viewerLink = nullptr;
    MediaDownloadsLink* m_downloadsLink = nullptr;
    // The container exists, with every store it owns, before any window.
    std::unique_ptr<AppServices> m_services;

    std::unique_ptr<ThemeBridge> m_bridge;
    std::unique_ptr<QNetworkAccessManager> m_imageNetwork;
    std::unique_ptr<NetworkImageSource> m_images;
    std::unique_ptr<PresenceAvatarDecorations> m_decorations;
    std::unique_ptr<MediaFileService> m_mediaFiles;
    QPointer<MediaImageLoader> m_sentPictures;
    std::unique_ptr<MediaAutoDownloadSettings090> m_autoDownloadSettings;
    std::unique_ptr<MediaAutoDownloadEngine090> m_autoDownloadEngine;
    std::unique_ptr<AppMediaAutoDownload090> m_autoDownload;
    std::unique_ptr<MediaImageLoader> m_attachmentPictures;
    std::unique_ptr<QuoteThumbnailLoader> m_quoteThumbnails;
    std::unique_ptr<AppContactCards> m_contactCards;
    std::unique_ptr<AttachmentFileOpener> m_receivedFiles;
    std::unique_ptr<MediaDownloads> m_mediaDownloads;
    // Voice messages are read through the media files; the link goes before they do.
    struct VoiceFilesLink {
        AppServices& services;
        ~VoiceFilesLink();
    };
    std::unique_ptr<VoiceFilesLink> m_voiceFilesLink;
    std::unique_ptr<MediaViewerWindow> m_mediaViewer;
    std::unique_ptr<SystemMotion> m_systemMotion;
    std::unique_ptr<LowPowerMode> m_lowPower;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<MainWindow> m_window;
    RootView* m_root = nullptr;
    std::unique_ptr<QObject> m_probe;
    std::unique_ptr<SerialQueue> m_memoryRelease;
    std::unique_ptr<QeltCommands> m_commands;
    std::unique_ptr<CallCommands> m_callCommands;
    std::unique_ptr<SettingsWindowHost> m_settingsWindow;
    std::unique_ptr<ScreenSaverInhibitor> m_displaySleep;
    std::unique_ptr<ScreenAwake> m_screenAwake;
    std::unique_ptr<PendingChannelLink> m_channelLinks;
    std::unique_ptr<ChannelLinkRouting> m_linkRouting;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<WakeWatcher> m_wake;
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<OutsideLinks> m_outsideLinks;
};

} // namespace qelt
