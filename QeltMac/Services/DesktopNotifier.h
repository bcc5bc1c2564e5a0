#pragma once
// The container's desktop notifier: the notification service of the session bus and
// the notifier over it, fed by the socket's events, the session, the open chat and
// the chat list, and answering clicks, replies and read marks in the signed-in account.
// No push service reaches a Linux desktop: there is no device to register or remove.

#include "Notifications/MacNotifier.h"
#include "Services/ServicePorts.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace qelt {

class FreedesktopNotifications;
class MainState;
class SerialQueue;
class UserDefaults;
struct ChatSummary;

class DesktopNotifier final : public QObject, public DesktopNotifierPort {
    Q_OBJECT
public:
    // The device preferences of notifications.
    static inline const QString notificationsKey = QStringLiteral("desktop.notifications");
    static inline const QString previewKey = QStringLiteral("desktop.notificationPreview");

    // The notification preferences the device keeps.
    static MacNotifier::Prefs prefs(const UserDefaults& defaults);

    // `bringForward` shows and raises the main window.
    DesktopNotifier(MainState& mainState, std::function<void()> bringForward, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void setMainWindow(QWidget* window) { m_window = window; }

    void attach() override;
    QCoro::Task<void> unregisterPushDevice() override { co_return; }
    void registerForRemoteNotifications() override {}

private:
    bool appActive() const;
    std::optional<QString> openChatId() const;
    void indexChats();

    MainState& m_mainState;
    std::function<void()> m_bringForward;
    QPointer<QWidget> m_window;
    bool m_attached = false;
    std::unique_ptr<SerialQueue> m_worker;
    std::unique_ptr<FreedesktopNotifications> m_centre;
    std::unique_ptr<MacNotifier> m_notifier;
    QHash<QString, qsizetype> m_chatIndex;
    std::vector<ChatSummary> m_chats;
    QSet<QString> m_blocked;
};

} // namespace qelt
