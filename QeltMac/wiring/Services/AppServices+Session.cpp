#include "Services/AppServices.h"
#include "Services/ShareHub.h"

#include "ChatFeed/VideoLinkCards.h"
#include "VideoLinks/YouTubeCardCache113.h"

#include "Services/AccountSession.h"
#include "Services/ChatPaneWiring.h"
#include "Services/ChatSearchWiring.h"
#include "Services/FeatureLinks.h"
#include "Services/StoreChatList.h"
#include "Services/PlaceholderServices.h"

#include "Media/TempMedia.h"
#include "Media/VoiceAudioInput.h"
#include "ChatAttachments/AttachmentFileOpener.h"
#include "Services/ImagePick.h"
#include "SafetyStores/SafetyDiskFile.h"

#include "Api/APIClient.h"
#include "Api/TaskContext.h"
#include "Account/LegalStore.h"
#include "Account/LocalSettingsStore.h"
#include "Account/SectionUnreadStore.h"
#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactNamesStore.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatInfo/ChatExportFile.h"
#include "ChatStore/ChatStore.h"
#include "Support/AppPaths.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatOutbox/ChatOutbox.h"
#include "ChatOutbox/NotificationReply.h"
#include "Contacts/MacContacts.h"
#include "Realtime/APIClientSocketSessionSource.h"
#include "Realtime/ConnectivityStatus.h"
#include "Realtime/PresenceReporter.h"
#include "Realtime/SocketService.h"
#include "Themes/ThemeController.h"

#include <QtCore/QLoggingCategory>
#include <QCoro/QCoroSignal>

Q_DECLARE_LOGGING_CATEGORY(lcServices)

namespace qelt {

namespace {

std::optional<QString> userIdOf(const AuthSession& auth)
{
    if (const auto user = auth.user())
        return user->id;
    return std::nullopt;
}

const QString kRealtimeKeyMissing =
    QStringLiteral("Не удалось прочитать ключ входа: новые сообщения появятся только после обновления. "
                   "Попробуйте выйти и войти снова.");
const QString kWipeFailed =
    QStringLiteral("Не удалось удалить с этого компьютера сообщения прошлого входа. Попробуем снова при следующем входе.");

} // namespace

void AppServices::handleAuthStatus(AuthSession::Status status)
{
    switch (status) {
    case AuthSession::Status::unknown:
        return;
    case AuthSession::Status::authenticated:
        signedIn();
        return;
    case AuthSession::Status::unauthenticated:
        signedOut();
        return;
    }
}

void AppServices::signedIn()
{
    // A sign-in that ended without a sign-out leaves nothing to reuse.
    endAccount();
    m_signInEnded = false;
    AccountSession::Host& host = *this;
    m_account = std::make_unique<AccountSession>(*this, host);
    m_account->switchOn();
    // The chat feeds' video cards come from this account's card cache.
    m_videoCardMetadata->forget();
    m_videoCardMetadata->setSource(
        [cards = QPointer<YouTubeCardCache113>(&m_account->scope().videoCards())](
            VideoLink link) -> QCoro::Task<std::optional<VideoCard>> {
            if (!cards)
                co_return std::nullopt;
            const YouTubeLink113 video{link.videoID};
            auto fetching = cards->fetch(video);
            const std::optional<YouTubeCard113> card = co_await std::move(fetching);
            if (!card)
                co_return std::nullopt;
            VideoCard shown;
            shown.title = card->title;
            shown.thumbnailData = card->thumbnailData.value_or(QByteArray());
            co_return shown;
        });
    Q_EMIT accountStarted();
}

void AppServices::endAccount()
{
    if (!m_account)
        return;
    // The views of the account retire before its list goes.
    Q_EMIT accountEnding();
    // No card of this account reaches the next one.
    m_videoCardMetadata->setSource({});
    m_videoCardMetadata->forget();
    m_account->deferEnd();
    m_account.reset();
}

namespace {

// Holds an ended account's voice player for its deferred end.
class EndingVoicePlayer final : public QObject {
public:
    explicit EndingVoicePlayer(std::unique_ptr<VoicePlayerPort> player) : player(std::move(player)) {}
    std::unique_ptr<VoicePlayerPort> player;
};

} // namespace

void AppServices::endVoicePlayer(std::unique_ptr<VoicePlayerPort> player)
{
    std::erase_if(m_endingVoicePlayers, [](const QPointer<QObject>& gone) { return gone.isNull(); });
    auto* ending = new EndingVoicePlayer(std::move(player));
    m_endingVoicePlayers.emplace_back(ending);
    ending->deleteLater();
}

std::unique_ptr<VoicePlayerPort> AppServices::makeVoicePlayer()
{
    std::unique_ptr<VoicePlayerPort> player;
    if (m_n.makeVoicePlayer)
        player = m_n.makeVoicePlayer();
    if (!player)
        player = std::make_unique<PlaceholderVoicePlayer>();
    player->setMediaFiles(m_voiceFiles);
    // No call gate: the call center pauses voice as a call begins, and a message the user
    // starts during the call is heard.
    player->subscribeListened(this, [this](const VoiceIdentity& voice) { reportVoiceListened(voice); });
    return player;
}

void AppServices::setVoiceMediaFiles(MediaFiles* files)
{
    m_voiceFiles = files;
    if (m_account)
        m_account->voicePlayer().setMediaFiles(files);
    // An ended account's player reads nothing any more.
}

void AppServices::endList(std::unique_ptr<ChatListPort> list)
{
    std::erase_if(m_endingLists, [](const QPointer<ChatListPort>& gone) { return gone.isNull(); });
    m_endingLists.emplace_back(list.get());
    list.release()->deleteLater();
}

void AppServices::reportVoiceListened(const VoiceIdentity& voice)
{
    const auto userId = userIdOf(*m_auth);
    if (m_auth->status() != AuthSession::Status::authenticated || !userId || *userId != voice.accountId)
        return;
    // Sent under the sign-in of now; a failure is dropped, nothing is retried.
    const APIRequestSession session = m_api->requestSession();
    [](QPointer<AppServices> self, VoiceIdentity voice, APIRequestSession session) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            const TaskContext bound = TaskContext().binding(session);
            auto marking = self->m_chatsAPI->messages.markListened(voice.chatId, voice.messageId, bound);
            co_await std::move(marking);
        } catch (const std::exception& e) {
            qCDebug(lcServices) << "a listened mark was not sent:" << e.what();
        }
    }(QPointer<AppServices>(this), voice, session);
}

QCoro::Task<void> AppServices::readTokenAndConnect(AccountLifetime account)
{
    QPointer<AppServices> self(this);
    m_socketHasToken = false;
    for (int attempt = 0; attempt < tokenReadAttempts; ++attempt) {
        std::optional<QString> token;
        try {
            if (m_options.readAccessToken) {
                token = co_await m_options.readAccessToken();
            } else {
                auto reading = m_sessionSource->currentAccessToken();
                token = co_await std::move(reading);
            }
        } catch (...) {
            token.reset();
        }
        // The account's end, or the next one's start, ends the read.
        if (!self || !account.alive())
            co_return;
        if (token && !token->isEmpty()) {
            m_socketHasToken = true;
            setProblem(m_realtimeProblem, std::nullopt);
            m_socket->connectSocket(*token);
            co_return;
        }
        if (attempt + 1 < tokenReadAttempts) {
            co_await pause(attempt);
            if (!self || !account.alive())
                co_return;
        }
    }
    qCWarning(lcServices) << "no access token for the realtime connection";
    setProblem(m_realtimeProblem, kRealtimeKeyMissing);
}

void AppServices::signedOut()
{
    // Read for a sign-in that is over.
    m_listAhead.reset();
    // Ended when its sign-out started; a start that finds nobody signed in takes the
    // same path, so that nothing of an earlier run's account is left showing.
    if (!m_signInEnded)
        runSignOut(SignOutCause::ended);
}

std::shared_ptr<InstallationServices> AppServices::endSignIn()
{
    m_listAhead.reset();
    if (std::exchange(m_signInEnded, true))
        return nullptr;
    std::shared_ptr<InstallationServices> installation;
    if (m_account) {
        // Its registration is retired by the sign-out while the tokens are still stored.
        installation = m_account->scope().takeInstallation();
        // A signed-out account leaves no video cards on this computer.
        m_account->scope().videoCards().clear();
    }
    // First: the account's tasks see it gone at their next resumption, whatever the
    // switch-off wakes.
    endAccount();
    switchOffAccountServices();
    return installation;
}

void AppServices::switchOffAccountServices()
{
    m_n.gifCache->invalidate();
    m_n.mediaViewer->close();
    if (m_n.callCenter->hasActiveCall())
        m_n.callCenter->leaveAll();
    m_n.callCenter->closeAllWindows();
    m_peerPresence->setSession(std::nullopt);
    m_connectivity->setSocketExpected(false);
    m_socketHasToken = false;
    setProblem(m_realtimeProblem, std::nullopt);
    m_socket->disconnectSocket();
    m_socket->clearPendingEmits();
    m_sectionUnread->reset();
    m_n.community->reset();
    m_legal->reset();
    // The sign-in page shows the device's colours, and the next account starts from them.
    m_theme->signedOut();
    // Here and not in a window: the window may not exist when the session ends.
    m_n.mainState->reset();
    m_lastBadge.reset();
    m_n.badge->setCount(0);
}

AccountScope::Shared AppServices::scopeShared(ChatListPort& list)
{
    AccountScope::Shared shared(*m_chatsAPI, *m_chatStore, list, *m_events, m_themeStore, *m_settingsWriter);
    // The installation's folders are the application's; this desktop has no push
    // provider tokens, so its journal registers nothing of its own.
    InstallationServices::Config installation;
    const BuildInfo build = m_build;
    installation.snapshot = [build] {
        return InstallationServices::desktopSnapshot(build.version, build.build.toLongLong());
    };
    shared.installation = std::move(installation);
    shared.safetyDirectory = SafetyDiskFile::directory();
    shared.safetyDisk = m_safetyDisk;
    shared.phoneBook = m_n.contacts->phoneBook();
    shared.sectionUnread = m_sectionUnread.get();
    shared.serverSettings = m_serverSettings.get();
    shared.localSettings = m_localSettings.get();
    shared.defaults = m_defaults;
    // Nothing fetched for the story viewer under one sign-in stays for another.
    shared.storyMediaReset = [auth = &auth()](QObject* receiver, std::function<void()> action) {
        QObject::connect(auth, &AuthSession::statusChanged, receiver, [action] { action(); });
        QObject::connect(auth, &AuthSession::userChanged, receiver, std::move(action));
    };
    return shared;
}

std::unique_ptr<VoiceAudioInput> AppServices::makeVoiceInput()
{
    return m_options.voiceInput ? m_options.voiceInput() : std::make_unique<SystemVoiceAudioInput>();
}

std::unique_ptr<CallCenter> AppServices::makeCallCenter(ChatListPort& list, VoicePlayerPort& voice,
                                                     AccountLifetime account)
{
    if (!m_n.callMedia)
        return nullptr;
    // The container outlives each account's call center.
    CallCenterServices services{auth(), api(), socket(), events(), net(), settings(), localSettings(), defaults(),
                                firstFrame(), textScale(), callReturnState(), theme(), wallpaperMaker()};
    services.rejectsCall = [this](const std::optional<QString>& userId) { return safety().rejectsCall(userId); };
    services.notices = [this] { return notifier().notificationCenter(); };
    services.showMainWindow = [this] { showMainWindow(); };
    // The account's voice player outlives its call center.
    services.pauseVoice = [&voice] { voice.pause(); };
    services.openChat = [this](const ChatRoute& route) { mainState().open(route); };
    services.writeInOpenChat = [this] { mainState().writeInOpenChat(); };
    services.showProfile = [this](const QString& userId) { userCardRouter().setUserId(userId); };
    services.directChat = [this](AccountLifetime lifetime) { return ChatSearchWiring::directChat(*this, std::move(lifetime)); };
    services.roomList = [](ChatListPort& chats, std::function<std::optional<QString>()> myId) {
        auto* store = dynamic_cast<StoreChatList*>(&chats);
        return store ? std::make_shared<StoreRoomChatList>(store->store(), std::move(myId)) : nullptr;
    };
    services.openRoom = [this](std::shared_ptr<StoreRoomChatList> rooms, const ChatRoute& route) {
        return ChatPaneWiring::openRoom(*this, std::move(rooms), route);
    };
    return std::make_unique<CallCenter>(std::move(services), list, std::move(account), m_n.callMedia(), m_n.callWindows);
}

namespace {

// Marks the chat read everywhere for `owner`, the account that received the notice: at
// once on this device (the list's row and the badge), then on the server, then the
// list is refreshed. Nothing is marked for a sign-in that is no longer the owner's.
QCoro::Task<void> markNoticeRead(AppServices* s, QString owner, QString chatId)
{
    const APIRequestSession session = s->chatsAPI().frame.requestSession();
    QPointer<ChatListPort> list = s->chatList();
    if (!list || list->myId() != std::optional<QString>(owner))
        co_return;
    try {
        auto local = list->markLocalRead(chatId, session, owner);
        co_await std::move(local);
    } catch (const std::exception&) {
        // The server's mark below still settles the row with the refresh.
    }
    if (!list || list->myId() != std::optional<QString>(owner))
        co_return;
    try {
        auto marking = s->chatsAPI().messages.markRead(chatId, TaskContext().binding(session));
        co_await std::move(marking);
    } catch (const std::exception&) {
        // The refresh shows what the server kept.
    }
    if (list && list->myId() == std::optional<QString>(owner))
        list->refreshSoon();
}

// A reply typed into a notice, queued as the chat's pending message under `owner`'s sign-in.
QCoro::Task<bool> queueNoticeReply(AppServices* s, QString owner, QString chatId, QString text)
{
    ChatStore* store = s->chatStore();
    AccountScope* account = s->accountScope();
    ChatOutbox* outbox = account ? &account->outbox() : nullptr;
    if (!store || !outbox)
        co_return false;
    auto signedIn = [s]() -> std::optional<NotificationReply::Sender> {
        const std::optional<User> user = s->auth().user();
        if (s->auth().status() != AuthSession::Status::authenticated || !user)
            return std::nullopt;
        return NotificationReply::Sender{user->id, user->firstName, user->avatarUrl};
    };
    auto queueing = NotificationReply::queue(*store, *outbox, signedIn, owner, chatId, text, Date::now());
    const std::optional<ChatMessage> queued = co_await std::move(queueing);
    co_return queued.has_value();
}

} // namespace

void AppServices::attachNotifier()
{
    // The container outlives its notifier.
    DesktopNotifierServices services{defaults(), localSettings(), desktopPrefs(), firstFrame(), events(), safety()};
    services.user = [this]() -> std::optional<User> {
        const std::optional<User> user = auth().user();
        if (auth().status() != AuthSession::Status::authenticated || !user)
            return std::nullopt;
        return user;
    };
    services.subscribeOwner = [this](QObject* context, std::function<void(std::optional<QString>)> handler) {
        auth().subscribeStatus(context, [this, handler = std::move(handler)](AuthSession::Status status) {
            if (status == AuthSession::Status::unknown)
                return;
            const std::optional<User> user = auth().user();
            handler(status == AuthSession::Status::authenticated && user ? std::optional<QString>(user->id)
                                                                         : std::nullopt);
        });
    };
    services.accountStarted = [this](QObject* context, std::function<void()> handler) {
        connect(this, &AppServices::accountStarted, context, std::move(handler));
    };
    services.accountEnding = [this](QObject* context, std::function<void()> handler) {
        connect(this, &AppServices::accountEnding, context, std::move(handler));
    };
    services.chats = [this]() -> const std::vector<ChatSummary>& {
        static const std::vector<ChatSummary> none;
        return chatList() ? chatList()->chats() : none;
    };
    services.chat = [this](const QString& chatId) { return chatList() ? chatList()->chat(chatId) : nullptr; };
    services.followChats = [this, followed = std::make_shared<QPointer<ChatListPort>>()](
                               QObject* context, std::function<void()> changed) {
        ChatListPort* list = chatList();
        if (!list || list == *followed)
            return false;
        *followed = list;
        connect(list, &ChatListPort::chatsChanged, context, std::move(changed));
        return true;
    };
    services.markRead = [this](QString owner, QString chatId) {
        return markNoticeRead(this, std::move(owner), std::move(chatId));
    };
    services.queueReply = [this](QString owner, QString chatId, QString text) {
        return queueNoticeReply(this, std::move(owner), std::move(chatId), std::move(text));
    };
    services.makeDevices = [this](PushDeviceRegistration::Links links) {
        return std::make_unique<PushDeviceRegistration>(api(), std::move(links));
    };
    services.inCall = [this] { return account() && account()->hasActiveCall(); };
    services.sound = [this]() -> MacNotificationAudio& { return ChatPaneWiring::messageSound(*this); };
    services.contactName = [](const QString& userId, const QString& fallback) {
        return MacContacts::shared().name(userId, fallback);
    };
    m_n.notifier->attach(std::move(services));
}

void AppServices::setContactNames(ContactNamesStore* store) { m_n.contacts->setStore(store); }

QCoro::Task<void> AppServices::settleOwedWipe()
{
    if (!m_wipeOwed)
        co_return;
    QPointer<AppServices> self(this);
    auto clearing = wipeDiskCopy();
    const bool cleared = co_await std::move(clearing);
    if (self && cleared) {
        m_wipeOwed = false;
        setProblem(m_wipeProblem, std::nullopt);
    }
}

void AppServices::connectRealtime(AccountLifetime account) { readTokenAndConnect(std::move(account)); }

void AppServices::reconnectRealtime(AccountLifetime account)
{
    // Without a token the socket has nothing to reconnect with: read it again.
    if (m_socketHasToken)
        m_socket->ensureConnected();
    else
        readTokenAndConnect(std::move(account));
}

QCoro::Task<void> AppServices::signOut()
{
    auto running = runSignOut(SignOutCause::user);
    co_await std::move(running);
}

QCoro::Task<void> AppServices::runSignOut(SignOutCause cause)
{
    // One sign-out at a time: a second one waits for the first and adds nothing.
    if (m_signingOut) {
        co_await qCoro(this, &AppServices::signOutFinished);
        co_return;
    }
    m_signingOut = true;
    QPointer<AppServices> self(this);
    // The account ends before anything is awaited: its views, its calls, its rooms and
    // its stores, while its tokens are still stored.
    const std::shared_ptr<InstallationServices> installation = endSignIn();
    // Ended by the server (its tokens going as this runs) or found ended: nothing is
    // left to unregister, forget or wipe.
    if (cause == SignOutCause::user) {
        auto beginning = m_auth->beginLogout();
        const std::optional<AuthSession::Leaving> leaving = co_await std::move(beginning);
        if (!self)
            co_return;
        if (leaving) {
            // The device's registration goes while the tokens are still stored (within a
            // bound; what cannot go now stays for the account's next sign-in).
            if (leaving->tokensStored) {
                if (installation) {
                    auto retiring = installation->retireAtSignOut();
                    co_await std::move(retiring);
                    if (!self)
                        co_return;
                }
                auto unregistering = m_n.notifier->unregisterPushDevice();
                co_await std::move(unregistering);
                if (!self)
                    co_return;
            }
            auto forgetting = m_auth->forgetTokens(*leaving);
            const std::optional<quint64> left = co_await std::move(forgetting);
            if (!self)
                co_return;
            if (left) {
                auto wiping = wipeLocalData(m_auth->signedOutSince(*left));
                co_await std::move(wiping);
                if (!self)
                    co_return;
            }
            m_auth->finishLogout(left);
        }
    }
    // Its tasks still running send and write nothing more for the account.
    if (installation)
        installation->end();
    m_signingOut = false;
    Q_EMIT signOutFinished();
}

QCoro::Task<AuthSession::DeleteAccountOutcome> AppServices::deleteAccount()
{
    QPointer<AppServices> self(this);
    // The account ends as the session tells it is ending, before its tokens go.
    auto deleting = m_auth->deleteAccount();
    AuthSession::DeleteAccountOutcome outcome = co_await std::move(deleting);
    // What the user asked to delete goes from this computer too, unless someone has
    // signed in meanwhile.
    if (self && outcome.as<AuthSession::DeleteAccountOutcome::Deleted>()
        && m_auth->status() == AuthSession::Status::unauthenticated) {
        auto wiping = wipeLocalData(m_auth->signedOutSinceNow());
        co_await std::move(wiping);
    }
    co_return outcome;
}

QCoro::Task<bool> AppServices::clearDatabaseWithRetries()
{
    QPointer<AppServices> self(this);
    for (int attempt = 0; attempt < wipeAttempts; ++attempt) {
        bool cleared = false;
        try {
            if (m_options.clearDatabase) {
                cleared = co_await m_options.clearDatabase(*m_chatStore);
            } else {
                auto clearing = m_chatStore->clear();
                cleared = co_await std::move(clearing);
            }
        } catch (...) {
            cleared = false;
        }
        if (!self)
            co_return false;
        if (cleared)
            co_return true;
        if (attempt + 1 < wipeAttempts) {
            co_await pause(attempt);
            if (!self)
                co_return false;
        }
    }
    co_return false;
}

QCoro::Task<bool> AppServices::wipeDiskCopy()
{
    QPointer<AppServices> self(this);
    auto clearing = clearDatabaseWithRetries();
    const bool cleared = co_await std::move(clearing);
    if (!self)
        co_return false;
    // What waited to be sent, what was opened from a chat or exported from it: copies of
    // the account's messages and files that go with the database.
    const QStringList folders{tempMediaPath(), AttachmentFileOpener::defaultFolder(), ChatExportFile::folder(),
                              CrestImage::temporaryFolderPath()};
    auto emptying = onChatMediaWorker<bool>([folders] {
        bool empty = true;
        for (const QString& folder : folders) {
            if (!AppPaths::emptyFolder(folder)) {
                qCWarning(lcServices) << "emptying" << folder << "failed";
                empty = false;
            }
        }
        return empty;
    });
    const bool emptied = co_await std::move(emptying);
    co_return cleared && emptied;
}

QCoro::Task<void> AppServices::wipeLocalData(AuthSession::StillWanted stillWanted)
{
    QPointer<AppServices> self(this);
    if (!stillWanted || !stillWanted() || !m_chatStore)
        co_return;
    m_chatsAPI->frame.forgetUploads();
    Q_EMIT wipingLocalData();
    if (!self || !stillWanted())
        co_return;
    auto clearing = wipeDiskCopy();
    const bool cleared = co_await std::move(clearing);
    if (!self)
        co_return;
    if (cleared) {
        m_wipeOwed = false;
        setProblem(m_wipeProblem, std::nullopt);
    } else {
        // Never reported as done: told now, tried again at the next sign-in.
        qCWarning(lcServices) << "wiping this computer's copy of the account failed";
        m_wipeOwed = true;
        setProblem(m_wipeProblem, kWipeFailed);
    }
    // The list and the badge went when the sign-out started, the cache with the tokens.
    m_n.safety->wipe();
}

void AppServices::didBecomeActive()
{
    m_theme->refreshSystemDark(); // also the palette and the dark schedule
    m_connectivity->setForeground(true);
    refreshRuntime();
    QPointer<AppServices> self(this);
    m_n.mediaDownloads->setForeground(true);
    m_presence->setActive(true);
    m_peerPresence->setActive(true);
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (self)
            co_await self->m_n.contacts->refresh(false);
    }(self);
    m_localSettings->reload();
    if (!m_started || !m_opened || m_auth->status() != AuthSession::Status::authenticated || !m_account)
        return;
    m_account->becameActive();
}

void AppServices::refreshRuntime()
{
    [](QPointer<AppServices> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->m_n.runtime->refreshFeatures();
        if (self)
            co_await self->m_n.runtime->reportClientVersion();
    }(QPointer<AppServices>(this));
}

void AppServices::didResignActive()
{
    m_appIsActive = false;
    m_connectivity->setForeground(false);
    m_n.mediaDownloads->setForeground(false);
    m_presence->setActive(false);
    m_peerPresence->setActive(false);
    if (m_account)
        m_account->resignedActive();
}

void AppServices::endForQuit()
{
    // Before the account ends, which empties the chat list the share program is left.
    if (ShareHub* share = ShareHub::shared())
        share->quitting();
    endAccount();
    // What the account handed to the write lane is written now, the main thread waiting
    // for it: no later turn comes.
    ChatPersistQueue::shared().drain();
}

void AppServices::handleWake()
{
    Q_EMIT woke();
    if (!m_started || !m_opened || m_auth->status() != AuthSession::Status::authenticated || !m_account)
        return;
    m_account->woke();
}

} // namespace qelt
