#pragma once
// The container's desktop notifier: the notification service of the session bus and
// the notifier over it, fed by the socket's events, the session, the open chat and
// the chat list, and answering clicks, replies and read marks in the signed-in account.
// The device registration follows a push token source, which a Linux desktop lacks.

#include "MessageNotices/MacNotifier.h"
#include "MessageNotices/DesktopNotifierPort.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace qelt {

class MainState;
class NotificationPermission;
class NotificationSettingsPage;
class PushDeviceRegistration;
class SerialQueue;
class UserDefaults;
struct ChatSummary;

class DesktopNotifier final : public QObject, public DesktopNotifierPort {
    Q_OBJECT
public:
    // The notification preferences the device keeps.
    static MacNotifier::Prefs prefs(const UserDefaults& defaults);

    struct Setup {
        // The notification service's bus name; tests give one of their own.
        QString service;
        // The desktop portal's notifications instead of the notification service;
        // unset: when running in a sandbox.
        std::optional<bool> portal;
        // The first-run question (true: "Разрешить"); absent: never asked.
        std::function<QCoro::Task<bool>()> prompt;
        // The device's push token (hexadecimal); none on a Linux desktop, which no
        // vendor push reaches, so nothing is registered.
        std::function<std::optional<QString>()> pushToken;
    };

    // `bringForward` shows and raises the main window.
    DesktopNotifier(MainState& mainState, std::function<void()> bringForward, Setup setup = {},
                    QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void setMainWindow(QWidget* window) { m_window = window; }
    // Null until attached.
    NotificationPermission* permission() const { return m_permission.get(); }
    // The notification settings over this notifier; null until attached.
    NotificationSettingsPage* settingsPage(QWidget* parent);
    // The window-modal question over `window`.
    static QCoro::Task<bool> askInWindow(QPointer<QWidget> window);

    void attach(DesktopNotifierServices services) override;
    QCoro::Task<void> unregisterPushDevice() override;
    void registerForRemoteNotifications() override;
    NotificationCenterPort* notificationCenter() const override { return m_centre.get(); }
    // Null until attached.
    PushDeviceRegistration* devices() const { return m_devices.get(); }

private:
    bool appActive() const;
    // With the desktop's activation token of the answer, when it sent one.
    void bringForward();
    std::optional<QString> openChatId() const;
    // Tells the notifier the list's read chats; from then on its rows are looked up in it.
    void indexChats();
    // The first row of a chat in the account's list once it was indexed, else null.
    const ChatSummary* listedChat(const QString& chatId);
    // A list change not indexed yet (the index waits for the window's first frame) is
    // indexed before anything reads the index.
    void indexIfStale();
    // The notification policy's record of the signed-in account (none signed in: removed).
    void writeSnapshot();

    MainState& m_mainState;
    std::function<void()> m_bringForward;
    Setup m_setup;
    QString m_activationToken;
    QPointer<QWidget> m_window;
    std::optional<DesktopNotifierServices> m_services;
    std::unique_ptr<SerialQueue> m_worker;
    std::unique_ptr<NotificationCenterPort> m_centre;
    std::unique_ptr<NotificationPermission> m_permission;
    std::unique_ptr<PushDeviceRegistration> m_devices;
    std::unique_ptr<MacNotifier> m_notifier;
    bool m_indexStale = false;
    // Whether rows are looked up in the account's list: not before its first index nor after its end.
    bool m_listed = false;
    QSet<QString> m_blocked;
};

} // namespace qelt
