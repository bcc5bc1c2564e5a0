#include "Services/AccountSession.h"

#include "Services/AppServices.h"
#include "CallsDesktop/CallCenter.h"
#include "Services/StatusesWiring.h"

#include "Account/LegalStore.h"
#include "Account/ServerSettingsStore.h"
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
#include "Themes/ThemeController.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "StoryMedia/StoryMediaContext114.h"

namespace qelt {

AccountSession::List::List(AppServices& services, Host& host) : list(host.makeChatList()), host(host)
{
    // The signed-in user while this list is the account's; nobody once it has left it.
    list->setMyIdSource([auth = &services.auth(), current = current]() -> std::optional<QString> {
        if (!*current)
            return std::nullopt;
        if (const auto user = auth->user())
            return user->id;
        return std::nullopt;
    });
    host.noteBuilt(QStringLiteral("chatList"));
    badge = QObject::connect(list.get(), &ChatListPort::chatsChanged, &services, [&host] { host.listChanged(); });
}

AccountSession::List::~List()
{
    QObject::disconnect(badge);
    *current = false;
    // Nothing started for the account is applied from here on.
    list->reset();
    if (deferred)
        host.endList(std::move(list));
}

AccountSession::Voice::Voice(Host& host) : player(host.makeVoicePlayer()), host(host) {}

AccountSession::Voice::~Voice()
{
    player->setAccount(std::nullopt);
    player->setMediaFiles(nullptr);
    if (deferred)
        host.endVoicePlayer(std::move(player));
}

AccountSession::AccountSession(AppServices& services, Host& host)
    : m_services(services)
    , m_host(host)
    , m_list(services, host)
    , m_scope(services.auth().user() ? std::optional<QString>(services.auth().user()->id) : std::nullopt,
              host.scopeShared(*m_list.list),
              [auth = &services.auth()] { return auth->status() == AuthSession::Status::authenticated; }, {},
              [&host](const QString& name) { host.noteBuilt(name); })
    , m_voiceRecorder(std::make_unique<VoiceRecorder>(host.makeVoiceInput()))
    , m_voice(host)
    , m_kinPhotos(KinPhotoCache::overKitImages())
{
    // A recording starts with the account's voice message ended, so it is never recorded.
    m_voiceRecorder->setBeforeRecording([player = m_voice.player.get()] { player->stop(); });
    // The list warms and fetches through the account's prefetch; it is left once the scope is gone.
    m_list.list->setAccountInbox120(&m_scope.inbox());
    m_list.list->followAccount(m_scope.lifetime());
    m_calls = host.makeCallCenter(*m_list.list, *m_voice.player, m_scope.lifetime());
    // What the prefetch stores is offered to automatic download, under its own session.
    QObject::connect(&m_scope.inbox(), &ChatInboxSync120::committedMedia090, &m_scope.inbox(),
                     [downloads = &services.mediaDownloads()](const std::vector<ChatMessage>& messages,
                                                              const APIRequestSession& session) {
                         downloads->handleIncoming(messages, session);
                     });
}

// The scope ends its lifetime first, then destroys its services; the theme controller
// lets go of the account's appearance sync before.
AccountSession::~AccountSession()
{
    m_voiceRecorder->setBeforeRecording({});
    m_services.theme().setSync(nullptr);
    // Nobody's blocks are shown once the account has ended.
    m_services.safety().setBlocks(nullptr);
    m_services.safetyFlows().setBlocks(nullptr);
    // Names are the servers' again before the account's store goes.
    m_host.setContactNames(nullptr);
    // Nothing one account staged for a status is left for the next.
    chatMediaWorker().submit([] { MacStatusMedia::empty(); });
}

bool AccountSession::hasActiveCall() const { return m_calls && m_calls->hasActiveCall(); }

void AccountSession::switchOn()
{
    AppServices& s = m_services;
    const AccountLifetime account = m_scope.lifetime();
    const auto userId = m_scope.accountId();
    m_voice.player->setAccount(userId);
    s.safety().setBlocks(&m_scope.blocks());
    s.safety().followAccount(account);
    s.serverSettings().followAccount(account);
    StatusesWiring::attachSafety(s.safety(), m_scope.statuses());
    s.safetyFlows().setBlocks(&m_scope.blocks());
    // The account's names for people, refreshed at once.
    m_host.setContactNames(&m_scope.contactNames());
    s.refreshDiscoverySoon();
    s.peerPresence().setSession(userId);
    s.peerPresence().setActive(s.appIsActive());
    // Statuses are measured, compressed and previewed by the desktop's media code; what an
    // earlier run staged for a status is gone first (on the worker every staging runs on,
    // after the first frame, before anything can be staged).
    s.firstFrame().deferring(&s, [] { chatMediaWorker().submit([] { MacStatusMedia::empty(); }); })();
    m_scope.statuses().setMedia(std::make_shared<MacStatusMedia>());
    m_scope.statuses().setSharing(&s.chatsAPI(), [list = m_list.list.get()] {
        return std::optional<std::vector<ChatSummary>>(list->chats());
    });
    // A protected story's video plays only once the codecs have read it as a video.
    m_scope.storyMedia().setPlayableCheck(&VideoTranscoder::isPlayable);
    // The story rings watch the sign-in only while the application is the active one.
    m_scope.statuses().setAvatarSessionWatch115(s.appIsActive());
    s.connectivity().setSocketExpected(true);
    // The account's tasks end with its scope, and the scope with the container and
    // before the account's list.
    [](Host* host, ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        // A wipe that failed at the last sign-out is tried again before the list loads.
        auto clearing = account.guard(host->settleOwedWipe());
        co_await std::move(clearing);
        auto starting = account.guard(list->start());
        co_await std::move(starting);
        auto warming = account.guard(list->warmInbox());
        co_await std::move(warming);
    }(&m_host, m_list.list.get(), account);
    // The installation's report and binding, and what an earlier sign-in of the account
    // left registered.
    if (InstallationServices* installation = m_scope.installation())
        [](InstallationServices* installation, AccountLifetime account) -> QCoro::Task<void> {
            auto starting = account.guard(installation->start());
            co_await std::move(starting);
        }(installation, account);
    // The socket's set-up is no part of the kept list's first frame: it connects just after,
    // and the list catches up on what came meanwhile once it is connected.
    s.firstFrame().deferring(&s, [this, account] {
        if (account.alive())
            m_host.connectRealtime(account);
    })();
    s.presence().setActive(s.appIsActive());
    m_scope.outbox().start();
    s.community().start();
    s.theme().setSync(&m_scope.appearanceSync());
    s.theme().signedIn(s.auth().user());
    if (s.auth().status() == AuthSession::Status::authenticated)
        s.notifier().registerForRemoteNotifications();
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
    m_host.refreshRuntime();
    [](AppServices* self, AccountLifetime account) -> QCoro::Task<void> {
        const auto user = self->auth().user();
        auto reloading = account.guard(self->theme().reloadThemes(user ? user->themeId : std::nullopt));
        co_await std::move(reloading);
        auto refreshing = account.guard(self->sectionUnread().refresh());
        co_await std::move(refreshing);
    }(&s, account);
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->legal().checkTerms(false);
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
            co_await self->legal().checkTerms(false);
    }(self);
    [](ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        auto warming = account.guard(list->warmInbox());
        co_await std::move(warming);
    }(m_list.list.get(), account);
    m_host.reconnectRealtime(m_scope.lifetime());
    m_scope.statuses().setAvatarSessionWatch115(true);
    refreshStoryRings();
    [](AppServices* self, AccountSession* session, AccountLifetime account) -> QCoro::Task<void> {
        auto counting = account.guard(self->sectionUnread().refresh());
        co_await std::move(counting);
        auto refreshing = account.guard(session->chatList().refresh());
        co_await std::move(refreshing);
        auto draining = account.guard(session->scope().outbox().drain(false));
        co_await std::move(draining);
    }(&s, this, account);
}

void AccountSession::woke()
{
    m_host.reconnectRealtime(m_scope.lifetime());
    [](ChatListPort* list, AccountLifetime account) -> QCoro::Task<void> {
        auto refreshing = account.guard(list->refresh());
        co_await std::move(refreshing);
    }(m_list.list.get(), m_scope.lifetime());
}

} // namespace qelt
