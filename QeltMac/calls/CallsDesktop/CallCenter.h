#pragma once
// The owner of one signed-in account's calls: the coordinator with the desktop's media,
// audio, sound and system-call ports and its application port (the bridge), the call
// windows' presenter, the incoming-call gate that decides whether the socket's
// "call:ongoing" shows the incoming panel, and outgoing calls from chats, person cards
// and the calls log. Made with the account's session and destroyed with it: the
// destruction closes the call windows and leaves every call. Main thread only.

#include "CallsDesktop/CallCenterPort.h"
#include "CallsDesktop/CallWindowPorts.h"
#include "CallsDesktop/MacCallBridge.h"

#include "Api/AccountLifetime.h"
#include "ChatList/ChatListPort.h"
#include "ChatSearch/DirectChatPort.h"
#include "Support/AccountHeld.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class APIClient;
class AuthSession;
class CallReturnState;
class CallSettingsSource;
class ChatRoomModel;
class FirstFrameGate;
class LocalSettingsStore;
class MacCallDevices;
class CallPeopleSource;
class MissedCallsStore;
class NetWatch;
class SocketEventRouter;
class SocketService;
class StoreRoomChatList;
class TextScaleSetting;
class ThemeController;
class UserDefaults;
struct ChatRoute;

// What the call center takes of the application, filled by the wiring: the session's
// clients, what the call windows show, and the roads into the main window and its chats.
// All of it outlives the call center.
struct CallCenterServices {
    AuthSession& auth;
    APIClient& api;
    SocketService& socket;
    SocketEventRouter& events;
    NetWatch& net;
    CallSettingsSource& settings;
    LocalSettingsStore& localSettings;
    UserDefaults& defaults;
    FirstFrameGate& firstFrame;
    TextScaleSetting& textScale;
    CallReturnState& callReturnState;
    ThemeController& theme;
    // The chat's wallpaper behind a call screen.
    std::function<QWidget*()> wallpaper;
    // Whether a call from that person is kept from ringing (the user blocked them).
    std::function<bool(const std::optional<QString>& userId)> rejectsCall;
    std::function<NotificationCenterPort*()> notices;
    std::function<void()> showMainWindow;
    // Voice messages stop while a call goes on.
    std::function<void()> pauseVoice;
    // The main window's chat.
    std::function<void(const ChatRoute&)> openChat;
    std::function<void()> writeInOpenChat;
    std::function<void(const QString& userId)> showProfile;
    // The direct chat with a person, for the account.
    std::function<DirectChatPort::Links(AccountLifetime)> directChat;
    // The rooms' list over the account's list (none for a list that is not the store's),
    // and a room of the chat as the panes open one.
    std::function<std::shared_ptr<StoreRoomChatList>(ChatListPort&, std::function<std::optional<QString>()> myId)>
        roomList;
    std::function<AccountHeld<ChatRoomModel>(std::shared_ptr<StoreRoomChatList>, const ChatRoute&)> openRoom;
};

class CallCenter final : public QObject, public CallCenterPort {
    Q_OBJECT
public:
    using MakePresenter = MakeCallPresenter;

    // The account's list outlives the call center.
    CallCenter(CallCenterServices services, ChatListPort& chatList, AccountLifetime account,
               CallCenterMedia media, const MakePresenter& makePresenter);
    ~CallCenter() override;

    CallCoordinator& coordinator() const { return *m_coordinator; }
    const std::shared_ptr<CallCoordinator>& sharedCoordinator() const { return m_coordinator; }
    MacCallBridge& bridge() const { return *m_bridge; }
    CallWindowPresenter* presenter() const { return m_presenter.get(); }
    MissedCallsStore& missedCalls() const { return *m_missed; }
    // Asks the server for the count of missed calls. While the window waits for its first
    // frame, one ask goes once it is out for every ask meanwhile.
    void refreshMissed();
    // The account's microphone and camera; none without call media.
    const std::shared_ptr<CallMediaPort>& mediaPort() const { return m_media.media; }
    IncomingCallGateBox& gate() const { return *m_gate; }

    // Opens the call window for a call into the chat; refused silently for the feedback
    // account, the user's own chat and chats the system account rules keep from calls.
    void startCall(const QString& chatId, bool video, const std::optional<QString>& title,
                   std::optional<bool> direct);
    void openChat(const QString& chatId, const QString& title);
    void writeTo(const QString& userId, const QString& name);
    void showProfile(const QString& userId);

    // Back in front of the user: a camera the call was refused while away is tried again.
    void applicationBecameActive();

    // The current or the held call is in progress.
    bool hasActiveCall() const override;
    void leaveAll() override;
    void closeAllWindows() override;

private:
    bool authenticated() const;
    std::optional<QString> myId() const;
    void handleCall(const CallEvent& call);
    void openIncomingScreen(const QString& roomId, bool video, const QString& title);
    IncomingCallActions incomingActions();
    CallPresenterDependencies presenterDependencies();
    void refreshMissedLater();
    void markDirectRooms();

    const CallCenterServices m_services;
    ChatListPort& m_chatList;
    const AccountLifetime m_account;
    CallCenterMedia m_media;
    std::shared_ptr<IncomingCallGateBox> m_gate;
    std::shared_ptr<MacCallBridge> m_bridge;
    std::shared_ptr<CallCoordinator> m_coordinator;
    MissedCallsStore* m_missed = nullptr;
    std::function<void()> m_refreshMissed;
    std::shared_ptr<CallPeopleSource> m_people;
    std::unique_ptr<CallWindowPresenter> m_presenter;
    // The one road to a direct chat the other sections take too.
    DirectChatPort* m_directChat = nullptr;
    bool m_wasActive = false;
    // Rooms of calls whose one-to-one answer the list is reading from the device.
    QSet<QString> m_askingDirect;
};

} // namespace qelt
