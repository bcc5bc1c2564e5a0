#include "CallsDesktop/CallCenter.h"


#include "Account/AuthSession.h"
#include "Account/ProfileAPI.h"
#include "Api/APIClient.h"
#include "CallHistory/CallPeopleSource.h"
#include "CallHistory/MissedCallsStore.h"
#include "CallLog/CallLog.h"
#include "CallMedia/CallScreenState.h"
#include "CallMedia/CallDesktopMedia.h"
#include "CallModel/CallServerEvent.h"
#include "CallPorts/CallTexts.h"
#include "CallScreen/CallChrome.h"
#include "ChatList/StoreRoomChatList.h"
#include "ChatRoom/ChatRoomModel.h"
#include "Chats/ChatRoute.h"
#include "Realtime/NetWatch.h"
#include "Shell/FirstFrameGate.h"
#include "Realtime/SocketService.h"
#include "SocketRouting/RouterCallPort.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Recipients/SystemRecipient066.h"
#include "Account/LocalSettingsStore.h"
#include "Settings/LocalSettings.h"
#include "Support/Error.h"

#include <algorithm>

#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>
#include <QtCore/QTimer>

namespace qelt {

namespace {

std::optional<ChatSummary> firstChat(const ChatListPort& list, const QString& id)
{
    if (const ChatSummary* chat = list.chat(id))
        return *chat;
    return std::nullopt;
}

// Lets the calls of an ended account finish leaving, with their ports, before they go.
QCoro::Task<void> outliveTheLeave(SharedTask leaving, std::shared_ptr<CallCoordinator> coordinator,
                                  CallCenterMedia media)
{
    co_await leaving;
    coordinator.reset();
    media = {};
}

} // namespace

CallCenter::CallCenter(CallCenterServices services, ChatListPort& chatList, AccountLifetime account,
                       CallCenterMedia media, const MakePresenter& makePresenter)
    : m_services(std::move(services))
    , m_chatList(chatList)
    , m_account(std::move(account))
    , m_media(std::move(media))
{
    if (!m_media.clock)
        m_media.clock = std::make_shared<SystemCallClock>();
    m_gate = std::make_shared<IncomingCallGateBox>(m_media.clock);
    m_bridge = std::make_shared<MacCallBridge>(chatList, m_services.auth);

    CallCoordinator::Ports ports;
    ports.socket = std::make_shared<RouterCallPort>(m_services.socket, m_services.events);
    ports.media = m_media.media;
    ports.audio = m_media.audio;
    ports.sound = m_media.sound;
    ports.voip = m_media.voip;
    // The container's settings outlive every account.
    ports.settings = std::shared_ptr<CallSettingsSource>(&m_services.settings, [](CallSettingsSource*) {});
    ports.app = m_bridge;
    ports.clock = m_media.clock;
    ports.log = m_media.log ? m_media.log : [](const QString& line) { CallLog::shared().add(line); };
    APIClient* api = &m_services.api;
    // Asked once the window's first frame is out: no call of a start waits for it, and its
    // answer is the first line of the call log, whose writer is a thread of its own.
    ports.fetchIce = [api, gate = QPointer<FirstFrameGate>(&m_services.firstFrame)] {
        return [](APIClient* api, QPointer<FirstFrameGate> gate) -> QCoro::Task<JSONValue> {
            if (gate && !gate->isOpen()) {
                co_await gate->opened();
                // The gate goes with the container, and the client with it.
                if (!gate)
                    throw CancellationError();
            }
            co_return co_await api->get(QStringLiteral("/calls/ice"));
        }(api, gate);
    };
    ports.prefetchIce = true;
    ports.requestSession116 = [api] { return api->requestSession(); };
    ports.isCurrentSession116 = [api](const APIRequestSession& session) { return api->isCurrent(session); };
    NetWatch* net = &m_services.net;
    ports.netKinds = [net](QObject* context, std::function<void(std::optional<NetKind>)> handler) {
        net->subscribeKind(context, std::move(handler));
    };
    m_coordinator = CallCoordinator::create(std::move(ports));
    // A call that goes on hold stops sharing the screen; the camera comes back only when
    // it ran before the share and may be used.
    m_coordinator->prepareForHold = [media = m_media.media](std::shared_ptr<CallEngine> engine) {
        if (const auto desktop = std::dynamic_pointer_cast<CallDesktopMedia>(media); desktop && engine)
            EngineCallState(std::move(engine), CallScreenMedia::over(desktop)).stopScreenShare(false);
        return SharedTask::finished();
    };

    m_missed = MissedCallsStore::fromAPI(m_services.api, m_account, this);
    m_missed->refreshOnReconnect(m_services.events);

    AuthSession* auth = &m_services.auth;
    ChatListPort* list = &chatList;
    // The profile API lives as long as whoever still holds the source (a lookup a window
    // started); the account's list is read only while the account lasts.
    struct People {
        ProfileAPI profile;
        AppCallPeopleSource source;
        People(APIClient& api, AuthSession* auth, ChatListPort* list, AccountLifetime account)
            : profile{api},
              source(
                  profile,
                  [auth]() -> std::optional<QString> {
                      const auto user = auth->user();
                      return user ? user->avatarUrl : std::nullopt;
                  },
                  [list, account](const QString& chatId) -> std::optional<ChatSummary> {
                      return account.alive() ? firstChat(*list, chatId) : std::nullopt;
                  },
                  [](const QString&) -> std::optional<QString> { return std::nullopt; })
        {
        }
    };
    const auto people = std::make_shared<People>(m_services.api, auth, list, m_account);
    m_people = std::shared_ptr<CallPeopleSource>(people, &people->source);
    if (makePresenter)
        m_presenter = makePresenter(*m_coordinator, presenterDependencies(), m_media.media);
    m_directChat = new DirectChatPort(m_services.directChat(m_account), this);
    connect(m_directChat, &DirectChatPort::failed, this, [this](const QString& text) {
        if (m_presenter)
            m_presenter->showToast(CallUI::Chrome::chatFailed(text));
    });

    QPointer<CallCenter> self(this);
    m_bridge->onOpenCallScreen = [self](const QString& roomId, bool video, const QString& title) {
        if (self)
            self->openIncomingScreen(roomId, video, title);
    };
    // Of the router's call family, the incoming panel follows "call:ongoing" and "call:cancelled".
    m_services.events.subscribeCalls(this, [this](const SocketEvent&, const CallEvent& call) { handleCall(call); });
    connect(&chatList, &ChatListPort::chatsChanged, this, &CallCenter::markDirectRooms);
    connect(m_coordinator.get(), &CallCoordinator::changed, this, [this] {
        markDirectRooms();
        const bool active = hasActiveCall();
        if (active == std::exchange(m_wasActive, active))
            return;
        // Voice messages stop when a call begins.
        if (active)
            m_services.pauseVoice();
    });
    // The rail's count is no part of a start's first frame.
    m_refreshMissed = m_services.firstFrame.deferring(this, [this] {
        [](QPointer<CallCenter> self) -> QCoro::Task<void> {
            if (self)
                co_await self->m_missed->refresh();
        }(QPointer<CallCenter>(this));
    });
    // Made at the sign-in: its count is read now.
    refreshMissed();
}

void CallCenter::refreshMissed() { m_refreshMissed(); }

CallCenter::~CallCenter()
{
    m_bridge->detach();
    if (m_presenter)
        m_presenter->closeAll();
    m_presenter.reset();
    disconnect(m_coordinator.get(), nullptr, this, nullptr);
    if (hasActiveCall()) {
        // The peers are told now, while the socket is up; the ports go when the leave is done.
        outliveTheLeave(m_coordinator->leaveAll(), m_coordinator, m_media);
    }
}

bool CallCenter::authenticated() const { return m_services.auth.status() == AuthSession::Status::authenticated; }

std::optional<QString> CallCenter::myId() const
{
    const auto user = m_services.auth.user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

bool CallCenter::hasActiveCall() const
{
    const auto& held = m_coordinator->heldEngine();
    return m_coordinator->current()->active() || (held && held->active());
}

void CallCenter::applicationBecameActive()
{
    // A held call sends no video until it is resumed.
    m_coordinator->current()->resumeCameraPermission070();
}

void CallCenter::leaveAll() { m_coordinator->leaveAll(); }

// The engine asks at its join, and only the listed chats answer at once: a call joined
// before the list had its chat (an answer right after the sign-in) was taken for a group
// call. Once the list shows the room one-to-one, or the list's own answer (its row the
// device keeps) says so, the call is.
void CallCenter::markDirectRooms()
{
    for (const std::shared_ptr<CallEngine>& engine : {m_coordinator->current(), m_coordinator->heldEngine()}) {
        if (!engine || !engine->active() || engine->direct())
            continue;
        const std::optional<QString> room = engine->roomId();
        if (!room)
            continue;
        if (m_bridge->isDirectRoom(*room)) {
            engine->markDirectRoom();
            continue;
        }
        const std::vector<ChatSummary> listed = m_chatList.chats();
        const bool isListed = std::any_of(listed.begin(), listed.end(), [&](const ChatSummary& c) { return c.id == *room; });
        if (isListed || m_askingDirect.contains(*room))
            continue;
        m_askingDirect.insert(*room);
        [](QPointer<CallCenter> self, ChatListPort* list, std::weak_ptr<CallEngine> weak, QString room) -> QCoro::Task<void> {
            auto asking = list->isDirectRoom(room);
            const bool direct = co_await std::move(asking);
            if (!self)
                co_return;
            self->m_askingDirect.remove(room);
            const std::shared_ptr<CallEngine> engine = weak.lock();
            if (direct && engine && engine->active() && !engine->direct() && engine->roomId() == room)
                engine->markDirectRoom();
        }(QPointer<CallCenter>(this), &m_chatList, engine, *room);
    }
}

void CallCenter::closeAllWindows()
{
    if (m_presenter)
        m_presenter->closeAll();
}

void CallCenter::handleCall(const CallEvent& call)
{
    const CallServerEvent& parsed = call.server;
    if (std::holds_alternative<CallServerEvent::Ongoing>(parsed.value)) {
        if (!authenticated() || hasActiveCall())
            return;
        const auto info = CallOngoingRoute::route(parsed, myId(), false, false);
        // Someone the user blocked does not ring, whatever the server sends.
        if (!info || m_services.rejectsCall(info->callerId))
            return;
        const auto decision = m_gate->gate.decide(*info, false, m_gate->now());
        if (std::holds_alternative<IncomingCallGate::Show>(decision) && m_presenter)
            m_presenter->showIncoming(*info);
    } else if (const auto* cancelled = std::get_if<CallServerEvent::Cancelled>(&parsed.value)) {
        m_gate->markCancelled(IncomingCallGate::callKey(cancelled->callId, cancelled->roomId));
    }
}

void CallCenter::openIncomingScreen(const QString& roomId, bool video, const QString& title)
{
    if (!authenticated() || !m_presenter)
        return;
    m_presenter->open(CallUI::Route{roomId, title.isEmpty() ? CallTexts::defaultTitle : title, video, true,
                                    std::nullopt});
}

void CallCenter::startCall(const QString& chatId, bool video, const std::optional<QString>& title,
                           std::optional<bool> direct)
{
    if (!authenticated())
        return;
    if (!SystemRecipient066::canCall(chatId, std::nullopt, m_chatList.chats(), myId()) || !m_presenter)
        return;
    const auto chat = firstChat(m_chatList, chatId);
    QString shown = CallTexts::defaultTitle;
    if (title)
        shown = *title;
    else if (chat && chat->title && !chat->title->isEmpty())
        shown = *chat->title;
    m_presenter->open(CallUI::Route{chatId, shown, video, false, direct});
}

void CallCenter::openChat(const QString& chatId, const QString& title)
{
    const auto chat = firstChat(m_chatList, chatId);
    m_services.showMainWindow();
    m_services.openChat(chat ? ChatRoute::fromChat(*chat)
                             : ChatRoute::make(chatId, title, std::nullopt, QStringLiteral("group")));
    // Left for its chat, the call's screen gives the keys to the chat's composer, as a chat
    // opened from the list has them: the chat may be open already, its header's call button focused.
    m_services.writeInOpenChat();
}

void CallCenter::writeTo(const QString& userId, const QString& name)
{
    m_directChat->open(userId, name);
}

void CallCenter::showProfile(const QString& userId)
{
    m_services.showMainWindow();
    m_services.showProfile(userId);
}

IncomingCallActions CallCenter::incomingActions()
{
    IncomingCallActions actions;
    SocketService* socket = &m_services.socket;
    actions.emit = [socket](const QString& name, const JSONValue& payload) { socket->emitEvent(name, payload); };
    std::weak_ptr<CallSoundPort> sound = m_media.sound;
    actions.startRingtone = [sound] {
        if (const auto port = sound.lock())
            port->startRingtone();
    };
    actions.stopRingtone = [sound] {
        if (const auto port = sound.lock())
            port->stopRingtone();
    };
    // A panel closes only on a cancellation: the call family is all it needs to see.
    SocketEventRouter* events = &m_services.events;
    actions.callEvents = [events](QObject* context, std::function<void(const CallEvent&)> handler) {
        return events->subscribeCalls(context, [handler = std::move(handler)](const SocketEvent&,
                                                                              const CallEvent& call) { handler(call); });
    };
    std::weak_ptr<IncomingCallGateBox> gate = m_gate;
    actions.wasCancelled = [gate](const QString& key) {
        const auto box = gate.lock();
        return box && box->wasCancelled(key);
    };
    actions.markCancelled = [gate](const QString& key) {
        if (const auto box = gate.lock())
            box->markCancelled(key);
    };
    QPointer<CallCenter> self(this);
    actions.refreshMissed = [self] {
        if (self)
            self->refreshMissedLater();
    };
    actions.clock = m_media.clock;
    return actions;
}

void CallCenter::refreshMissedLater()
{
    // The server counts the call as missed a moment after the panel closes.
    QTimer::singleShot(3000, this, [this] { m_missed->refresh(); });
}

CallPresenterDependencies CallCenter::presenterDependencies()
{
    CallPresenterDependencies deps;
    deps.textScale = &m_services.textScale;
    deps.returnState = &m_services.callReturnState;
    deps.theme = &m_services.theme;
    LocalSettingsStore* settings = &m_services.localSettings;
    deps.localSettings = settings;
    deps.wallpaperChoice = [settings] { return settings->chatWallpaperChoice(); };
    deps.wallpaper = m_services.wallpaper;
    deps.inviteDirectory = InviteDirectory::fromAPI(m_services.api, m_account);
    QPointer<CallCenter> self(this);
    deps.myId = [self] { return self ? self->myId() : std::nullopt; };
    deps.chatAvatar = [self](const QString& chatId) -> std::optional<QString> {
        const auto chat = self ? firstChat(self->m_chatList, chatId) : std::nullopt;
        return chat ? chat->avatarURL : std::nullopt;
    };
    deps.directPeer = [self](const QString& chatId) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        for (const ChatSummary& chat : self->m_chatList.chats())
            if (chat.id == chatId && chat.isDirect())
                return chat.peerId;
        return std::nullopt;
    };
    deps.people = m_people;
    deps.devices = m_media.devices;
    deps.defaults = &m_services.defaults;
    deps.incomingActions = incomingActions();
    deps.notices = m_services.notices();
    deps.openChat = [self](const QString& chatId, const QString& title) {
        if (self)
            self->openChat(chatId, title);
    };
    deps.writeTo = [self](const QString& userId, const QString& name) {
        if (self)
            self->writeTo(userId, name);
    };
    deps.showProfile = [self](const QString& userId) {
        if (self)
            self->showProfile(userId);
    };
    APIClient* api = &m_services.api;
    deps.snapshots.session = [self, api]() -> std::optional<APIRequestSession> {
        if (!self || !self->authenticated())
            return std::nullopt;
        return api->requestSession();
    };
    deps.snapshots.isCurrent = [api](const APIRequestSession& session) { return api->isCurrent(session); };
    deps.snapshots.chats = [self] { return self ? self->m_chatList.chats() : std::vector<ChatSummary>(); };
    // The picture goes into the chat as the chat pane sends a photo, through a room of its own.
    std::shared_ptr<StoreRoomChatList> rooms = m_services.roomList(m_chatList, deps.myId);
    deps.snapshots.openRoom = [self, rooms](ChatSummary chat) -> QCoro::Task<AccountHeld<ChatPaneRoom>> {
        AccountHeld<ChatRoomModel> room;
        if (self)
            room = self->m_services.openRoom(rooms, ChatRoute::fromChat(chat));
        if (!room)
            co_return AccountHeld<ChatPaneRoom>();
        // A room sends only once it has read the database's generation.
        auto preparing = room->prepare();
        co_await std::move(preparing);
        co_return AccountHeld<ChatPaneRoom>(std::move(room));
    };
    return deps;
}

} // namespace qelt
