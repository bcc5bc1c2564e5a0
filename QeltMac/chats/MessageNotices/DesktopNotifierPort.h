#pragma once
// The desktop notifier as the container drives it, and what it takes of the application:
// the launch attaches it to those services, a sign-out unregisters this computer's push
// device, a sign-in asks for remote notifications.

#include "Account/User.h"
#include "Chats/ChatSummary.h"
#include "MessageSounds/PushDeviceRegistration.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class BlockListSource;
class DesktopPrefs;
class FirstFrameGate;
class LocalSettingsPort;
class MacNotificationAudio;
class NotificationCenterPort;
class SocketEventRouter;
class UserDefaults;

// Filled by the wiring; all of it outlives the notifier.
struct DesktopNotifierServices {
    UserDefaults& defaults;
    LocalSettingsPort& localSettings;
    // The notification switches the tray and the settings share.
    DesktopPrefs& desktopPrefs;
    FirstFrameGate& firstFrame;
    SocketEventRouter& events;
    // The people the user blocked: their messages ring no notice.
    BlockListSource& blocked;
    // The signed-in user; none while nobody is.
    std::function<std::optional<User>()> user;
    // The session as it is now, then each settled change: the signed-in user's id, none
    // once signed out; while the context lives.
    std::function<void(QObject* context, std::function<void(std::optional<QString> owner)>)> subscribeOwner;
    // Each account's start (its list made) and the start of its end, while the context lives.
    std::function<void(QObject* context, std::function<void()>)> accountStarted;
    std::function<void(QObject* context, std::function<void()>)> accountEnding;
    // The chats of the signed-in account's list, read in place until it changes; none while
    // signed out.
    std::function<const std::vector<ChatSummary>&()> chats;
    // The first row of a chat in that list, valid as long; null for a chat not listed.
    std::function<const ChatSummary*(const QString& chatId)> chat;
    // Follows the signed-in account's list, made at its start: `changed` at each change of
    // its chats while the context lives; false without a list, or with one followed already.
    std::function<bool(QObject* context, std::function<void()> changed)> followChats;
    // Marks the chat read everywhere for `owner`, the account that received the notice: on
    // this device, then on the server, then the list refreshed; nothing for a sign-in that
    // is no longer the owner's.
    std::function<QCoro::Task<void>(QString owner, QString chatId)> markRead;
    // A reply queued as the chat's pending message of `owner`'s sign-in; false when nothing
    // was queued (another account signed in, no chat store).
    std::function<QCoro::Task<bool>(QString owner, QString chatId, QString text)> queueReply;
    // This computer's push device registration, over the account's client.
    std::function<std::unique_ptr<PushDeviceRegistration>(PushDeviceRegistration::Links)> makeDevices;
    // A call goes on: message sounds keep quiet.
    std::function<bool()> inCall;
    // The player of message sounds.
    std::function<MacNotificationAudio&()> sound;
    // A person's name as the desktop's phone book has it, else `fallback`.
    std::function<QString(const QString& userId, const QString& fallback)> contactName;
};

class DesktopNotifierPort {
public:
    virtual ~DesktopNotifierPort() = default;
    virtual void attach(DesktopNotifierServices services) = 0;
    virtual QCoro::Task<void> unregisterPushDevice() = 0;
    virtual void registerForRemoteNotifications() = 0;
    // The notification service the notices go through; null until attached, or without one.
    virtual NotificationCenterPort* notificationCenter() const { return nullptr; }
};

} // namespace qelt
