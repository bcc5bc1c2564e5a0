#pragma once
// The owner of one signed-in account's calls: the coordinator with the desktop's media,
// audio, sound and system-call ports and its application port (the bridge), the call
// windows' presenter, the incoming-call gate that decides whether the socket's
// "call:ongoing" shows the incoming panel, and outgoing calls from chats, person cards
// and the calls log. Made with the account's session and destroyed with it: the
// destruction closes the call windows and leaves every call. Main thread only.

#include "Services/MacCallBridge.h"
#include "Services/ServicePorts.h"

#include "Api/AccountLifetime.h"
#include "CallEngine/CallCoordinator.h"
#include "CallEngine/IncomingCallGate.h"
#include "CallHistory/IncomingCallModel.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallPorts/CallUI.h"
#include "CallWindows/CallSnapshot.h"
#include "Notifications/NotificationCenterPort.h"
#include "Settings/ChatWallpaperChoice.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class AppServices;
class CallReturnState;
class DirectChatPort;
class LocalSettingsStore;
class MacCallDevices;
class CallPeopleSource;
class MissedCallsStore;
class TextScaleSetting;
class ThemeController;
class UserDefaults;

// The gate the call center and the incoming panels share, on the call clock.
class IncomingCallGateBox {
public:
    explicit IncomingCallGateBox(std::shared_ptr<CallClock> clock) : m_clock(std::move(clock)) {}
    IncomingCallGate gate;
    bool wasCancelled(const QString& key) const { return gate.wasCancelled(key, m_clock->now()); }
    void markCancelled(const QString& key) { gate.markCancelled(key, m_clock->now()); }
    Date now() const { return m_clock->now(); }

private:
    std::shared_ptr<CallClock> m_clock;
};

// What the call windows need of the rest of the application.
struct CallPresenterDependencies {
    TextScaleSetting* textScale = nullptr;
    ThemeController* theme = nullptr;
    InviteDirectory inviteDirectory;
    std::function<std::optional<QString>()> myId;
    std::function<std::optional<QString>(const QString& chatId)> chatAvatar;
    // The other person of the list's direct chat of that id; none when the list has none.
    std::function<std::optional<QString>(const QString& chatId)> directPeer;
    std::shared_ptr<CallPeopleSource> people;
    IncomingCallActions incomingActions;
    std::function<void(const QString& chatId, const QString& title)> openChat;
    std::function<void(const QString& userId, const QString& name)> writeTo;
    std::function<void(const QString& userId)> showProfile;
    // The account's microphones, outputs and cameras; none lists nothing.
    std::shared_ptr<MacCallDevices> devices;
    // The device's preferences: the call window's frame and the count of the controls' hint.
    UserDefaults* defaults = nullptr;
    // The account's side of the call's snapshots (its session, chats and rooms); the
    // windows add the rest.
    CallSnapshots::Ports snapshots;
    // The chat wallpaper chosen on this device, under the call screen's tint; none: the theme's.
    std::function<ChatWallpaperChoice()> wallpaperChoice;
    // The chat wallpaper's view under that tint (the container's); none: the call colour.
    std::function<QWidget*()> wallpaper;
    // The desktop's notification service the message notices use; none posts no call notice.
    QPointer<NotificationCenterPort> notices;
    // Whether the program is the active application; none: the application's state.
    std::function<bool()> appActive;
    // The process's running call as the return bar and the call menu follow it.
    CallReturnState* returnState = nullptr;
    // The device's settings: which way back a minimised call offers.
    LocalSettingsStore* localSettings = nullptr;
};

// The call windows as the call center drives them: the call window, the incoming panel,
// toasts. The presenter of the application's windows implements it.
class CallWindowPresenter {
public:
    virtual ~CallWindowPresenter() = default;
    // Opens or raises the call window for the route.
    virtual void open(const CallUI::Route& route) = 0;
    virtual void showIncoming(const IncomingCallInfo& info) = 0;
    // The sign-out's end: every call window and panel closes.
    virtual void closeAll() = 0;
    virtual void showToast(const QString& text) = 0;
};

// The desktop's call ports of one account, and whatever they need kept alive beside them.
struct CallCenterMedia {
    std::shared_ptr<CallMediaPort> media;
    std::shared_ptr<CallAudioPort> audio;
    std::shared_ptr<CallSoundPort> sound;
    std::shared_ptr<VoIPPort> voip;
    // None: the system's.
    std::shared_ptr<CallClock> clock;
    // None: the call log.
    std::function<void(const QString&)> log;
    // The device choices the call screen's device menu shows; none lists nothing.
    std::shared_ptr<MacCallDevices> devices;
    // Destroyed with the call center, after the coordinator.
    std::shared_ptr<void> keep;
};

class CallCenter final : public QObject, public CallCenterPort {
    Q_OBJECT
public:
    // Over the coordinator and the account's media port.
    using MakePresenter = std::function<std::unique_ptr<CallWindowPresenter>(
        CallCoordinator&, CallPresenterDependencies, const std::shared_ptr<CallMediaPort>&)>;

    // The container, the account's list and its voice player outlive the call center.
    CallCenter(AppServices& services, ChatListPort& chatList, VoicePlayerPort& voice, AccountLifetime account,
               CallCenterMedia media, const MakePresenter& makePresenter);
    ~CallCenter() override;

    CallCoordinator& coordinator() const { return *m_coordinator; }
    const std::shared_ptr<CallCoordinator>& sharedCoordinator() const { return m_coordinator; }
    MacCallBridge& bridge() const { return *m_bridge; }
    CallWindowPresenter* presenter() const { return m_presenter.get(); }
    MissedCallsStore& missedCalls() const { return *m_missed; }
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

    AppServices& m_services;
    ChatListPort& m_chatList;
    VoicePlayerPort& m_voice;
    const AccountLifetime m_account;
    CallCenterMedia m_media;
    std::shared_ptr<IncomingCallGateBox> m_gate;
    std::shared_ptr<MacCallBridge> m_bridge;
    std::shared_ptr<CallCoordinator> m_coordinator;
    MissedCallsStore* m_missed = nullptr;
    std::shared_ptr<CallPeopleSource> m_people;
    std::unique_ptr<CallWindowPresenter> m_presenter;
    // The one road to a direct chat the other sections take too.
    DirectChatPort* m_directChat = nullptr;
    bool m_wasActive = false;
    // Rooms of calls whose one-to-one answer the list is reading from the device.
    QSet<QString> m_askingDirect;
};

} // namespace qelt
