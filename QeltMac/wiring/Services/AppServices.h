#pragma once
// The application's composition root: builds every core store and client once, in a
// fixed order, wires them to each other, switches them on sign-in and sign-out and
// catches them up on activation and wake. One instance for the process, made by the
// program's root (App/AppRoot) before any window and handed to what needs it; main
// thread only.
//
// The message database opens on its own worker, so it is built by open(), which
// start() awaits first; everything else is built by the constructor. Each sign-in makes an AccountSession,
// which owns the account's chat list and scope (open chats, inbox prefetch, outbox) and
// switches the services on; the sign-out destroys it and switches them off.

#include "Shell/DesktopPrefs.h"
#include "Runtime/ClientIdentity.h"
#include "Services/AccountSession.h"
#include "CallsDesktop/CallCenter.h"
#include "ChatInfo/MediaFavorites.h"
#include "Services/FeatureLinks.h"
#include "Shell/FirstFrameGate.h"
#include "Services/ServicePorts.h"

#include "Account/AuthSession.h"
#include "Cache/JSONDiskCache.h"
#include "ChatStore/ChatStoreOpenError.h"
#include "Themes/ThemeController.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class ProfileStore;
class APIClientSocketSessionSource;
class PushMessageReaders076;
class ChatAnimationSource;
class ChatGIFMedia116;
class ChatStore;
struct ChatListStartRead;
class ChatsAPI;
class ConnectivityStatus;
class HTTPSession;
class LegalStore;
class LocalSettings;
class LocalSettingsStore;
class NetWatch;
class PeerPresenceStore;
class PresenceReporter;
class CallReturnState;
class ProfileRouter;
class SafetyUI;
class SerialQueue;
class SecureStore;
class SectionUnreadStore;
class ServerSettingsStore;
class SocketEventRouter;
class SocketService;
class TextScaleSetting;
class ThemeLocalStore;
class UserSettingsWriter;
class TokenStore;
class UploadProgress;
class UserDefaults;
class MacYouTubeMetadata;
class VoiceAudioInput;
class VoiceRecorder;
class ShareBridgePort;
class FeedPictureSource;
class FeedContactCards;
class MediaRatios;
class PresenceAvatarDecorations;

// What every chat feed paints its attachments with: their pictures, the contacts of
// their vCard files and the pictures' remembered shapes. The root fills them at launch (they outlive every pane) and empties
// them at its end; each pane's feed is given them in its options.
struct ChatFeedSources {
    FeedPictureSource* pictures = nullptr;
    FeedContactCards* contactCards = nullptr;
    // The thumbnails beside quotes (the reply strip, the forward picker).
    FeedPictureSource* quoteThumbnails = nullptr;
    MediaRatios* ratios = nullptr;
};

class AppServices final : public QObject, private AccountSession::Host {
    Q_OBJECT
public:
    // The neighbours that are not built yet; each absent one gets a placeholder.
    struct Neighbours {
        // Called at each sign-in: the account's list.
        std::function<std::unique_ptr<ChatListPort>(ChatsAPI&, ChatStore&, SocketService&)> makeChatList;
        // The signed-in account's channels fetched again; its scope's store when none.
        std::unique_ptr<ChannelDiscoveryPort> discovery;
        std::unique_ptr<DeliveryPort> delivery;
        std::unique_ptr<SafetyPort> safety;
        std::unique_ptr<CommunityPort> community;
        // Called at each sign-in: the account's voice player; nothing plays without one.
        std::function<std::unique_ptr<VoicePlayerPort>()> makeVoicePlayer;
        std::unique_ptr<DesktopNotifierPort> notifier;
        std::unique_ptr<CallCenterPort> callCenter;
        std::unique_ptr<ContactsPort> contacts;
        std::unique_ptr<RuntimeClientPort> runtime;
        std::unique_ptr<MainStatePort> mainState;
        std::unique_ptr<MediaViewerPort> mediaViewer;
        std::unique_ptr<LauncherBadgePort> badge;
        std::unique_ptr<MediaDownloadsPort> mediaDownloads;
        std::unique_ptr<GifCachePort> gifCache;
        // The server's theme list; the REST theme client when none is given.
        std::unique_ptr<ThemeAPI> themeAPI;
        // The desktop's call ports, made for each sign-in; none: the account has no
        // call center, and the sign-out ends the calls through the port above.
        std::function<CallCenterMedia()> callMedia;
        // The call windows over an account's calls; none: calls run without windows.
        CallCenter::MakePresenter callWindows;
        // Brings the main window to the front.
        std::function<void()> showMainWindow;
        // The share program's bridge over the share folder; none: no share folder, and
        // the process imports no share jobs.
        std::function<std::unique_ptr<ShareBridgePort>(AppServices&)> makeShareBridge;
    };

    struct Options {
        // The device preferences; must outlive the container.
        UserDefaults* defaults = nullptr;
        // The keychain; the previous generation's Secret Service items when none.
        SecureStore* keychain = nullptr;
        // The API base address ("http://host:port"); AppConfig's when empty.
        QString apiBaseURL;
        // The JSON disk cache's folder; JSONDiskCache::defaultRoot() when unset.
        std::optional<std::optional<QString>> cacheRoot;
        // The JSON disk cache, made ahead by makeDiskCache() so that its reads run before the
        // container is built; one of the folder cacheRoot names. Made here when none.
        std::unique_ptr<JSONDiskCache> diskCache;
        // The database folder; ChatStore::defaultDirectory() when empty.
        QString databaseDirectory;
        BuildInfo build = BuildInfo::from({}, {});
        // The process's network watcher; NetWatch::shared() when none.
        NetWatch* net = nullptr;
        std::function<bool()> systemDark;
        AuthSession::Sleep sleep;
        // Pauses between the tries of a sign-in's token read, and of a wipe.
        std::function<QCoro::Task<void>(int attempt)> retryPause;
        // Told the name of each service as it is built, in order (tests).
        std::function<void(const QString& name)> built;
        // Reads the access token at sign-in; the socket's session source when none.
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
        // Wipes the database; ChatStore::clear when none. False when it failed.
        std::function<QCoro::Task<bool>(ChatStore&)> clearDatabase;
        // Whether the program is the active application at start.
        std::function<bool()> isApplicationActive;
        // Answers REST requests in place of the network when it gives a reply (tests).
        ApiNetworkManager::Intercept transport;
        // The microphone of each account's voice recorder; the system's default input when none.
        std::function<std::unique_ptr<VoiceAudioInput>()> voiceInput;
        // The desktop's start-with-the-session entry; the XDG autostart entry when none.
        std::unique_ptr<LoginItemPort> loginItem;
        Neighbours neighbours;
    };

    // Tries of the sign-in's token read and of a wipe before the failure is shown.
    static constexpr int tokenReadAttempts = 3;
    static constexpr int wipeAttempts = 3;

    explicit AppServices(Options options, QObject* parent = nullptr);
    ~AppServices() override;

    // MARK: Services

    UserDefaults& defaults() const { return *m_defaults; }
    LocalSettings& settings() const { return *m_settings; }
    LocalSettingsStore& localSettings() const { return *m_localSettings; }
    // The media viewer and the file opener the panes open attachments with.
    MediaViewerPort& mediaViewer() const { return *m_n.mediaViewer; }
    TokenStore& tokens() const { return *m_tokens; }
    // The keyring the sign-in's tokens and the other secrets are kept in.
    SecureStore& keychain() const { return *m_keychain; }
    JSONDiskCache& cache() const { return *m_cache; }
    // The cache a container over `root` (JSONDiskCache::defaultRoot() when unset) reads and
    // writes; its reads of the disk begin at once, on its own queue.
    static std::unique_ptr<JSONDiskCache> makeDiskCache(const std::optional<std::optional<QString>>& root = {});
    APIClient& api() const { return *m_api; }
    // The server's base address ("http://host:port"), as the API client was made with.
    const QString& apiBase() const { return m_apiBase; }
    SocketService& socket() const { return *m_socket; }
    // The one reader of the socket's events that the list and the open chats share.
    SocketEventRouter& events() const { return *m_events; }
    PresenceReporter& presence() const { return *m_presence; }
    NetWatch& net() const { return *m_net; }
    ConnectivityStatus& connectivity() const { return *m_connectivity; }
    AuthSession& auth() const { return *m_auth; }
    LegalStore& legal() const { return *m_legal; }
    // The own profile's avatar upload, for every profile sheet.
    ProfileStore& profile() const { return *m_profile; }
    ServerSettingsStore& serverSettings() const { return *m_serverSettings; }
    SectionUnreadStore& sectionUnread() const { return *m_sectionUnread; }
    ChatsAPI& chatsAPI() const { return *m_chatsAPI; }
    // What the outbox's uploads have sent so far, keyed by the message being sent.
    UploadProgress& uploadProgress() const { return *m_progress; }
    // The user's channels fetched again; while the window paints its first frame (which
    // shows the kept ones) once after it, however often it was asked meanwhile.
    void refreshDiscoverySoon() { m_refreshDiscovery(); }
    ThemeController& theme() const { return *m_theme; }
    ThemeAPI& themes() const { return *m_n.themeAPI; }
    TextScaleSetting& textScale() const { return *m_textScale; }
    // The desktop-only switches, which the notifier, the tray and the settings read.
    DesktopPrefs& desktopPrefs() const { return *m_desktopPrefs; }
    SafetyPort& safety() const { return *m_n.safety; }
    // The block, unblock and report flows that every screen asks; they follow the
    // signed-in account's block list.
    SafetyUI& safetyFlows() const { return *m_safetyFlows; }
    // Whether the own profile sheet is open over the main window: the rail's avatar opens it.
    ProfileRouter& profileRouter() const { return *m_profileRouter; }
    // The user whose card the main window shows: pages, the feed and the calls set it.
    UserCardRouter& userCardRouter() const { return *m_userCardRouter; }
    // The hooks through which one feature's view opens another's page or action; main thread.
    FeatureLinks& featureLinks() { return m_featureLinks; }
    const FeatureLinks& featureLinks() const { return m_featureLinks; }
    // What the media views share: the starred media's notice, the viewer's hook (the root's
    // viewer) and the pictures (the pane wiring's); handed to each info column and the viewer.
    ChatMediaContext& chatMedia() { return m_chatMedia; }
    // Makes the chat wallpaper over this container's settings, for every chat pane's and
    // channel's background and the call screen's; a maker kept past the container makes none.
    std::function<QWidget*()> wallpaperMaker();
    const ChatMediaContext& chatMedia() const { return m_chatMedia; }
    ChatFeedSources& feedSources() { return m_feedSources; }
    const ChatFeedSources& feedSources() const { return m_feedSources; }
    // The avatars' online glow and status rings: the root's (it outlives every window),
    // which it hands to each window it makes; the statuses wiring points it at each account.
    PresenceAvatarDecorations* avatarDecorations() const { return m_avatarDecorations; }
    void setAvatarDecorations(PresenceAvatarDecorations* decorations) { m_avatarDecorations = decorations; }
    // The running call as the return bar, the call menu and the screen's wake follow it, over every account.
    CallReturnState& callReturnState() const { return *m_callReturnState; }
    // What the list's other followers (the tray, the notices, the share folder) wait for
    // while the window paints its first frame.
    FirstFrameGate& firstFrame() { return m_firstFrame; }
    void showMainWindow() const
    {
        if (m_n.showMainWindow)
            m_n.showMainWindow();
    }
    PeerPresenceStore& peerPresence() const { return *m_peerPresence; }
    CommunityPort& community() const { return *m_n.community; }
    RuntimeClientPort& runtime() const { return *m_n.runtime; }
    MediaDownloadsPort& mediaDownloads() const { return *m_n.mediaDownloads; }
    GifCachePort& gifCache() const { return *m_n.gifCache; }
    MainStatePort& mainState() const { return *m_n.mainState; }
    LauncherBadgePort& badge() const { return *m_n.badge; }
    DesktopNotifierPort& notifier() const { return *m_n.notifier; }
    // Attaches the notifier to the container it notifies for (once, at launch).
    void attachNotifier();
    // Where every account's player reads voice messages from (the root's media files),
    // until set to none.
    void setVoiceMediaFiles(MediaFiles* files);
    const BuildInfo& build() const { return m_build; }
    const QString& userAgent() const { return m_userAgent; }
    // Null until open() has finished.
    ChatStore* chatStore() const { return m_chatStore.get(); }
    // The signed-in account's chat list; null while nobody is signed in.
    ChatListPort* chatList() const { return m_account ? &m_account->chatList() : nullptr; }
    // The signed-in account's services; null while nobody is signed in.
    AccountScope* accountScope() const { return m_account ? &m_account->scope() : nullptr; }
    // The signed-in account's app side (its list, calls, voice, tree photos); null while nobody is.
    AccountSession* account() const { return m_account.get(); }
    // The decoded chat GIFs of the session, built on first use.
    ChatGIFMedia116& gifMedia();
    // The feed's animations over the GIF media, made at the first chat that shows one.
    ChatAnimationSource& chatAnimations();
    // The video cards' titles and thumbnails of the chat feeds, from the signed-in
    // account's card cache; nothing of one account reaches the next.
    MacYouTubeMetadata& videoCardMetadata() const { return *m_videoCardMetadata; }

    // MARK: Problems the user is told about

    // Why the message database in its folder could not be used; none while it is
    // used. Messages then last only until the program ends; the file is untouched.
    const std::optional<QString>& databaseProblem() const { return m_databaseProblem; }
    // The server address is refused, or no database could be opened at all: the
    // services are not started and the window shows the text.
    const std::optional<QString>& startProblem() const { return m_startProblem; }
    // The sign-in's key could not be read: messages arrive only after a refresh.
    const std::optional<QString>& realtimeProblem() const { return m_realtimeProblem; }
    // The previous account's messages could not be deleted from this computer.
    const std::optional<QString>& wipeProblem() const { return m_wipeProblem; }

    // MARK: Lifecycle

    // Starts the slow reads of start() at once, so that they run while the window is
    // built: the database's opening on its worker and the session's keychain read.
    // open() and start() take them over. Does nothing once started or with a start problem.
    void beginStart();
    // Builds the database and the services over it; a second call awaits nothing.
    QCoro::Task<void> open();
    // The one-time wiring, then the first loads; later calls do nothing.
    QCoro::Task<void> start();
    bool isStarted() const { return m_started; }
    bool isOpen() const { return m_opened; }

    // The application became active (after appIsActive turned true).
    void didBecomeActive();
    // The application stopped being the active application.
    void didResignActive();
    // The computer woke from sleep.
    void handleWake();
    // The program ends (before its windows go): the signed-in account ends as at a
    // sign-out's start, its views retired, its calls left and its rooms closed, and its
    // queued writes run now; the sign-in stays for the next launch.
    void endForQuit();

    bool appIsActive() const { return m_appIsActive; }
    void setAppIsActive(bool active) { m_appIsActive = active; }

    // The application's one sign-out, for whatever asks it (the settings hub's "Выйти",
    // the rules gate's), in order: the account ends at once (its views, calls and rooms,
    // its scope), the device's registration goes while the tokens are still stored, the
    // tokens go, this computer's copy of the account is wiped, and the session is signed
    // out. A sign-in the server ends takes the same path (its first step only: its
    // tokens go by the server's answer, and nothing is wiped). A sign-out asked while
    // one runs ends with it.
    QCoro::Task<void> signOut();
    // Deletes the account on the server; a deleted account takes the sign-out's path
    // and this computer's copy of it is wiped.
    QCoro::Task<AuthSession::DeleteAccountOutcome> deleteAccount();
    // The sign-out's wipe, while stillWanted holds.
    QCoro::Task<void> wipeLocalData(AuthSession::StillWanted stillWanted);
    // Sends the listened mark of a voice message of the signed-in account.
    void reportVoiceListened(const VoiceIdentity& voice);

Q_SIGNALS:
    void opened();
    void problemsChanged();
    // A signed-in account's session is made and switched on: its list is chatList().
    void accountStarted();
    // The account's session is about to go: whatever shows its list lets go of it now.
    void accountEnding();
    // A sign-out wipes this computer's copy of the account: whatever keeps files of it
    // outside the container deletes them now.
    void wipingLocalData();
    // The computer woke from sleep (told before the account catches up).
    void woke();
    // A sign-out has run to its end (a second one asked meanwhile waits for it).
    void signOutFinished();

private:
    struct EarlyOpen;

    // The container's own GIF cache behind the port the sign-out drives.
    class GifMediaLink final : public GifCachePort {
    public:
        explicit GifMediaLink(AppServices& services) : m_services(services) {}
        void invalidate() override;

    private:
        AppServices& m_services;
    };

    // What each account's session asks of the container.
    std::unique_ptr<ChatListPort> makeChatList() override;
    std::unique_ptr<VoicePlayerPort> makeVoicePlayer() override;
    std::unique_ptr<VoiceAudioInput> makeVoiceInput() override;
    std::unique_ptr<CallCenter> makeCallCenter(ChatListPort& list, VoicePlayerPort& voice,
                                               AccountLifetime account) override;
    AccountScope::Shared scopeShared(ChatListPort& list) override;
    // Frees an ended account's list on the event loop's next turn, or at the
    // container's end if that comes first.
    void endList(std::unique_ptr<ChatListPort> list) override;
    // The same for its voice player, which the retired page's panes still refer to.
    void endVoicePlayer(std::unique_ptr<VoicePlayerPort> player) override;
    void listChanged() override { updateBadge(); }
    void noteBuilt(const QString& name) const override;
    void setContactNames(ContactNamesStore* store) override;
    QCoro::Task<void> settleOwedWipe() override;
    void connectRealtime(AccountLifetime account) override;
    void reconnectRealtime(AccountLifetime account) override;
    // The runtime's features, then the client version report.
    void refreshRuntime() override;

    void subscribe();
    void handleAuthStatus(AuthSession::Status status);
    void signedIn();
    void signedOut();
    enum class SignOutCause {
        // The user's (or the rules gate's): the device is unregistered, the tokens go,
        // the account's copy is wiped.
        user,
        // The server's, or a start that found nobody signed in.
        ended,
    };
    QCoro::Task<void> runSignOut(SignOutCause cause);
    // The sign-out's first step, whoever starts it: the account's views retire, its
    // session goes (its calls, its rooms, its scope), and the services that follow the
    // account are switched off. Once per sign-in. Answers the account's installation,
    // whose registration the sign-out retires.
    std::shared_ptr<InstallationServices> endSignIn();
    // Turns the account-following services off; also run when a start finds nobody
    // signed in, so that nothing of an earlier run's account is left showing.
    void switchOffAccountServices();
    void endAccount();
    QCoro::Task<void> readTokenAndConnect(AccountLifetime account);
    QCoro::Task<bool> clearDatabaseWithRetries();
    // The database and then the account's files in the cache folders; false when
    // either is not all gone.
    QCoro::Task<bool> wipeDiskCopy();
    QCoro::Task<void> pause(int attempt);
    void syncRuntimeAccount();
    void updateBadge();
    void setProblem(std::optional<QString>& slot, std::optional<QString> text);

    Options m_options;
    Neighbours& m_n;
    BuildInfo m_build;
    QString m_userAgent;

    // Members are destroyed in reverse order: every service after those it uses.
    FeatureLinks m_featureLinks;
    MediaFavoritesNotifier m_mediaFavorites;
    ChatMediaContext m_chatMedia{&m_mediaFavorites, {}, {}};
    ChatFeedSources m_feedSources;
    PresenceAvatarDecorations* m_avatarDecorations = nullptr;
    // The block list's file is read and written here, off the main thread.
    std::shared_ptr<SerialQueue> m_safetyDisk;
    std::unique_ptr<SafetyUI> m_safetyFlows;
    std::unique_ptr<ProfileRouter> m_profileRouter;
    std::unique_ptr<UserCardRouter> m_userCardRouter;
    std::unique_ptr<CallReturnState> m_callReturnState;
    FirstFrameGate m_firstFrame;
    std::function<void()> m_refreshDiscovery;
    UserDefaults* m_defaults = nullptr;
    std::unique_ptr<LocalSettings> m_settings;
    std::unique_ptr<LocalSettingsStore> m_localSettings;
    std::unique_ptr<SecureStore> m_ownKeychain;
    SecureStore* m_keychain = nullptr;
    std::unique_ptr<TokenStore> m_tokens;
    std::unique_ptr<ApiNetworkManager> m_manager;
    std::shared_ptr<HTTPSession> m_http;
    std::unique_ptr<JSONDiskCache> m_cache;
    std::unique_ptr<APIClient> m_api;
    QString m_apiBase;
    std::unique_ptr<APIClientSocketSessionSource> m_sessionSource;
    std::unique_ptr<SocketService> m_socket;
    std::unique_ptr<SocketEventRouter> m_events;
    std::unique_ptr<PresenceReporter> m_presence;
    NetWatch* m_net = nullptr;
    std::unique_ptr<ConnectivityStatus> m_connectivity;
    std::unique_ptr<AuthSession> m_auth;
    std::unique_ptr<LegalStore> m_legal;
    std::unique_ptr<ProfileStore> m_profile;
    std::unique_ptr<ServerSettingsStore> m_serverSettings;
    std::unique_ptr<SectionUnreadStore> m_sectionUnread;
    std::unique_ptr<UploadProgress> m_progress;
    std::unique_ptr<ChatsAPI> m_chatsAPI;
    // Shared with the appearance pushes still in flight at a sign-out.
    std::shared_ptr<ThemeLocalStore> m_themeStore;
    std::unique_ptr<UserSettingsWriter> m_settingsWriter;
    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<TextScaleSetting> m_textScale;
    std::unique_ptr<DesktopPrefs> m_desktopPrefs;
    std::unique_ptr<PeerPresenceStore> m_peerPresence;
    std::shared_ptr<const PushMessageReaders076> m_readers;
    std::unique_ptr<ChatStore> m_chatStore;
    // The lists of accounts that signed out, until their turn to go.
    std::vector<QPointer<ChatListPort>> m_endingLists;
    // The same for their voice players.
    std::vector<QPointer<QObject>> m_endingVoicePlayers;
    MediaFiles* m_voiceFiles = nullptr;
    // Outlives the account, whose end takes its source back.
    std::unique_ptr<MacYouTubeMetadata> m_videoCardMetadata;
    // Made at sign-in with the account's chat list and scope, destroyed at sign-out,
    // before the database and the lane they use.
    std::unique_ptr<AccountSession> m_account;
    std::unique_ptr<ChatGIFMedia116> m_gifMedia;
    std::unique_ptr<ChatAnimationSource> m_chatAnimations;
    std::unique_ptr<EarlyOpen> m_earlyOpen;

    // This container registered the chat panes' wallpaper and takes it back at its end.
    bool m_opening = false;
    bool m_opened = false;
    bool m_started = false;
    bool m_appIsActive = false;
    bool m_socketHasToken = false;
    bool m_wipeOwed = false;
    // The signed-in account has been ended (or nobody was signed in).
    bool m_signInEnded = false;
    bool m_signingOut = false;
    std::optional<AuthSession::Status> m_lastStatus;
    std::optional<qint64> m_lastBadge;
    std::optional<std::optional<QString>> m_lastCacheUser;
    // The list's stored rows read ahead for the user a restore signs in, and the sign-in
    // (the session's generation) they were read under: the account's list made next takes
    // them only under the same one. The scope is not made yet, so no lifetime can hold them.
    std::shared_ptr<ChatListStartRead> m_listAhead;
    quint64 m_listAheadSignIn = 0;
    std::optional<QString> m_databaseProblem;
    std::optional<QString> m_startProblem;
    std::optional<QString> m_realtimeProblem;
    std::optional<QString> m_wipeProblem;
};

} // namespace qelt
