#include "Services/AccountSession.h"

#include "Services/AppServices.h"
#include "Services/CallCenter.h"

#include "Account/LegalStore.h"
#include "Account/SectionUnreadStore.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "ChatOutbox/ChatOutbox.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "Media/VideoTranscoder.h"
#include "Media/VoiceAudioInput.h"
#include "Media/VoiceRecorder.h"
#include "Realtime/ConnectivityStatus.h"
#include "Realtime/PresenceReporter.h"
#include "Realtime/SocketService.h"
#include "SafetyStores/SafetyDiskFile.h"
#include "SafetyViews/SafetyUI.h"
#include "Shell/ThemeController.h"
#include "StoryMedia/StoryMediaContext114.h"

namespace qelt {

AccountSession::List::List(AppServices& services) : list(services.makeChatList()), services(services)
{
    // The signed-in user while this list is the account's; nobody once it has left it.
    list->setMyIdSource([auth = services.m_auth.get(), current = current]() -> std::optional<QString> {
        if (!*current)
            return std::nullopt;
        if (const auto user = auth->user())
            return user->id;
        return std::nullopt;
    });
    services.noteBuilt(QStringLiteral("chatList"));
    badge = QObject::connect(list.get(), &ChatListPort::chatsChanged, &services, [&services] { services.updateBadge(); });
}

AccountSession::List::~List()
{
    QObject::disconnect(badge);
    *current = false;
    // Nothing started for the account is applied from here on.
    list->reset();
    if (deferred)
        services.endList(std::move(list));
}

AccountSession::Voice::Voice(AppServices& services) : player(services.makeVoicePlayer()), services(services) {}

AccountSession::Voice::~Voice()
{
    player->setAccount(std::nullopt);
    player->setMediaFiles(nullptr);
    if (deferred)
        services.endVoicePlayer(std::move(player));
}

AccountScope::Shared AccountSession::shared(AppServices& services, ChatListPort& list)
{
    AccountScope::Shared shared(*services.m_chatsAPI, *services.m_chatStore, list, *services.m_events,
                                services.m_themeStore, *services.m_settingsWriter);
    shared.endLane = [&services](std::shared_ptr<ChatPersistQueue> lane) { services.endLane(std::move(lane)); };
    // The installation's folders are the application's; this desktop has no push
    // provider tokens, so its journal registers nothing of its own.
    InstallationServices::Config installation;
    const BuildInfo build = services.m_build;
    installation.snapshot = [build] {
        return InstallationServices::desktopSnapshot(build.version, build.build.toLongLong());
    };
    shared.installation = std::move(installation);
    shared.safetyDirectory = SafetyDiskFile::directory();
    shared.safetyDisk = services.m_safetyDisk;
    shared.phoneBook = services.m_n.contacts->phoneBook();
    shared.sectionUnread = services.m_sectionUnread.get();
    shared.serverSettings = services.m_serverSettings.get();
    shared.localSettings = services.m_localSettings.get();
    shared.defaults = services.m_defaults;
    return shared;
}

AccountSession::AccountSession(AppServices& services)
    : m_services(services)
    , m_list(services)
    , m_scope(services.m_auth->user() ? std::optional<QString>(services.m_auth->user()->id) : std::nullopt,
              shared(services, *m_list.list),
              [auth = services.m_auth.get()] { return auth->status() == AuthSession::Status::authenticated; }, {},
              [&services](const QString& name) { services.noteBuilt(name); })
    , m_voiceRecorder(std::make_unique<VoiceRecorder>(services.m_options.voiceInput
                                                          ? services.m_options.voiceInput()
                                                          : std::make_unique<SystemVoiceAudioInput>()))
    , m_voice(services)
{
    // A recording starts with the account's voice message ended, so it is never recorded.
    m_voiceRecorder->setBeforeRecording([player = m_voice.player.get()] { player->stop(); });
    // The list warms and fetches through the account's prefetch; it is left once the scope is gone.
    m_list.list->setAccountInbox120(&m_scope.inbox());
    if (services.m_n.callMedia)
        m_calls = std::make_unique<CallCenter>(services, *m_list.list, m_scope.lifetime(), services.m_n.callMedia(),
                                               services.m_n.callWindows);
    // What the prefetch stores is offered to automatic download, under its own session.
    QObject::connect(&m_scope.inbox(), &ChatInboxSync120::committedMedia090, &m_scope.inbox(),
                     [&services](const std::vector<ChatMessage>& messages, const APIRequestSession& session) {
                         services.m_n.mediaDownloads->handleIncoming(messages, session);
                     });
}

// The scope ends its lifetime first, then destroys its services; the theme controller
// lets go of the account's appearance sync before.
AccountSession::~AccountSession()
{
    m_voiceRecorder->setBeforeRecording({});
    m_services.m_theme->setSync(nullptr);
    // Nobody's blocks are shown once the account has ended.
    m_services.m_n.safety->setBlocks(nullptr);
    m_services.m_safetyFlows->setBlocks(nullptr);
    // Names are the servers' again before the account's store goes.
    m_services.m_n.contacts->setStore(nullptr);
    // Nothing one account staged for a status is left for the next.
    chatMediaWorker().submit([] { MacStatusMedia::empty(); });
}

void AccountSession::switchOn()
{
    AppServices& s = m_services;
    const AccountLifetime account = m_scope.lifetime();
    const auto userId = m_scope.accountId();
    m_voice.player->setAccount(userId);
    s.m_n.safety->setBlocks(&m_scope.blocks());
    s.m_safetyFlows->setBlocks(&m_scope.blocks());
    // The account's names for people, refreshed at once.
    s.m_n.contacts->setStore(&m_scope.contactNames());
    s.m_n.discovery->setUser(userId);
    s.refreshDiscoverySoon();
    s.m_peerPresence->setSession(userId);
    s.m_peerPresence->setActive(s.m_appIsActive);
    // Statuses are measured, compressed and previewed by the desktop's media code; what an
    // earlier run staged for a status is gone first.
    chatMediaWorker().submit([] { MacStatusMedia::empty(); });
    m_scope.statuses().setMedia(std::make_shared<MacStatusMedia>());
    // A protected story's video plays only once the codecs have read it as a video.
    m_scope.storyMedia().setPlayableCheck(&VideoTranscoder::isPlayable);
    // The story rings watch the sign-in only while the application is the active one.
    m_scope.statuses().setAvatarSessionWatch115(s.m_appIsActive);
    s.m_connectivity->setSocketExpected(true);
    // The account's tasks end with its scope, and the scope with the container and
    // before the account's list.
    [](AppServices* self, ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        // A wipe that failed at the last sign-out is tried again before the list loads.
        if (self->m_wipeOwed) {
            auto clearing = account.guard(self->clearDatabaseWithRetries());
            const bool cleared = co_await std::move(clearing);
            if (cleared) {
                self->m_wipeOwed = false;
                self->setProblem(self->m_wipeProblem, std::nullopt);
            }
        }
        auto starting = account.guard(list->start());
        co_await std::move(starting);
        auto warming = account.guard(list->warmInbox());
        co_await std::move(warming);
    }(&s, m_list.list.get(), account);
    // The installation's report and binding, and what an earlier sign-in of the account
    // left registered.
    if (InstallationServices* installation = m_scope.installation())
        [](InstallationServices* installation, AccountLifetime account) -> QCoro::Task<void> {
            auto starting = account.guard(installation->start());
            co_await std::move(starting);
        }(installation, account);
    s.connectRealtime(s.m_auth->generation());
    s.m_presence->setActive(s.m_appIsActive);
    m_scope.outbox().start();
    s.m_n.community->start();
    s.m_theme->setSync(&m_scope.appearanceSync());
    s.m_theme->signedIn(s.m_auth->user());
    if (s.m_auth->status() == AuthSession::Status::authenticated)
        s.m_n.notifier->registerForRemoteNotifications();
    // The first frame shows the kept list and none of what these fetch: they are asked after
    // it, so that neither the requests nor their answers hold the list's first paint.
    s.firstFrame().deferring(&s, [this, account] {
        if (account.alive())
            fetchAfterFirstFrame();
    })();
}

void AccountSession::fetchAfterFirstFrame()
{
    AppServices& s = m_services;
    const AccountLifetime account = m_scope.lifetime();
    refreshStoryRings();
    s.refreshRuntime();
    [](AppServices* self, AccountLifetime account) -> QCoro::Task<void> {
        const auto user = self->m_auth->user();
        auto reloading = account.guard(self->m_theme->reloadThemes(user ? user->themeId : std::nullopt));
        co_await std::move(reloading);
        auto refreshing = account.guard(self->m_sectionUnread->refresh());
        co_await std::move(refreshing);
    }(&s, account);
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->m_legal->checkTerms(false);
    }(QPointer<AppServices>(&s));
}

void AccountSession::refreshStoryRings()
{
    [](AccountLifetime account, StatusesStore* statuses) -> QCoro::Task<void> {
        auto refreshing = account.guard(statuses->refreshAvatarStories115());
        co_await std::move(refreshing);
    }(m_scope.lifetime(), &m_scope.statuses());
}

void AccountSession::resignedActive()
{
    m_scope.statuses().setAvatarSessionWatch115(false);
}

void AccountSession::becameActive()
{
    AppServices& s = m_services;
    QPointer<AppServices> self(&s);
    if (m_calls)
        m_calls->applicationBecameActive();
    const AccountLifetime account = m_scope.lifetime();
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->m_legal->checkTerms(false);
    }(self);
    [](ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        auto warming = account.guard(list->warmInbox());
        co_await std::move(warming);
    }(m_list.list.get(), account);
    reconnect();
    m_scope.statuses().setAvatarSessionWatch115(true);
    refreshStoryRings();
    [](AppServices* self, AccountSession* session, AccountLifetime account) -> QCoro::Task<void> {
        auto counting = account.guard(self->m_sectionUnread->refresh());
        co_await std::move(counting);
        auto refreshing = account.guard(session->chatList().refresh());
        co_await std::move(refreshing);
        auto draining = account.guard(session->scope().outbox().drain(false));
        co_await std::move(draining);
    }(&s, this, account);
}

void AccountSession::woke()
{
    reconnect();
    [](ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        auto refreshing = account.guard(list->refresh());
        co_await std::move(refreshing);
    }(m_list.list.get(), m_scope.lifetime());
}

void AccountSession::reconnect()
{
    AppServices& s = m_services;
    // Without a token the socket has nothing to reconnect with: read it again.
    if (s.m_socketHasToken)
        s.m_socket->ensureConnected();
    else
        s.connectRealtime(s.m_auth->generation());
}

void AccountSession::switchOff(AppServices& s)
{
    s.m_n.gifCache->invalidate();
    s.m_n.mediaViewer->close();
    if (s.m_n.callCenter->hasActiveCall())
        s.m_n.callCenter->leaveAll();
    s.m_n.callCenter->closeAllWindows();
    s.m_n.discovery->setUser(std::nullopt);
    s.m_n.channels->reset();
    s.m_peerPresence->setSession(std::nullopt);
    s.m_connectivity->setSocketExpected(false);
    s.m_socketHasToken = false;
    s.setProblem(s.m_realtimeProblem, std::nullopt);
    s.m_socket->disconnectSocket();
    s.m_socket->clearPendingEmits();
    s.m_sectionUnread->reset();
    s.m_n.community->reset();
    s.m_legal->reset();
    // The sign-in page shows the device's colours, and the next account starts from them.
    s.m_theme->signedOut();
    // Here and not in a window: the window may not exist when the session ends.
    s.m_n.mainState->reset();
    s.m_lastBadge.reset();
    s.m_n.badge->setCount(0);
}

} // namespace qelt
