#pragma once
// What the call center and the call windows share: the incoming-call gate, what the
// windows need of the rest of the application, the windows' presenter as the center
// drives it, and the desktop's call ports of one account. Main thread only.

#include "CallEngine/CallCoordinator.h"
#include "CallEngine/IncomingCallGate.h"
#include "CallHistory/IncomingCallModel.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallPorts/CallUI.h"
#include "CallWindows/CallSnapshot.h"
#include "Notifications/NotificationCenterPort.h"
#include "Settings/ChatWallpaperChoice.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

class CallReturnState;
class LocalSettingsStore;
class MacCallDevices;
class CallPeopleSource;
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

// Makes the windows' presenter over the coordinator and the account's media port.
using MakeCallPresenter = std::function<std::unique_ptr<CallWindowPresenter>(
    CallCoordinator&, CallPresenterDependencies, const std::shared_ptr<CallMediaPort>&)>;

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

} // namespace qelt
