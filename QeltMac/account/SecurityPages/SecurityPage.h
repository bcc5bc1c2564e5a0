#pragma once
// "Безопасность" of the settings: the login and password rows with their sheets, the
// signed-in devices with a sign-out of one and of all, and the account's deletion.
// Every outcome is a notice on the page; the actions started here finish in their
// stores even when the page has gone (they hold the stores).

#include "SecurityPages/SecurityForms.h"
#include "Account/LinkedDevicesPort.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QLabel;
#include <QtWidgets/QMessageBox>
class QVBoxLayout;

namespace qelt {

class HubLinkRow;
class PaneNavigator;
class SecurityPort;
class Toast;

class SecurityPage final : public SecurityPageFrame {
    Q_OBJECT
public:
    static inline const QString devicesHeader = QStringLiteral("Связанные устройства");
    static inline const QString devicesFooter =
        QStringLiteral("Здесь все входы в ваш аккаунт: телефоны и компьютеры. Незнакомый вход — нажмите «Выйти».");
    static inline const QString noDevices = QStringLiteral("Нет активных входов");
    static inline const QString signOutOne = QStringLiteral("Выйти");
    static inline const QString signOutOneHelp = QStringLiteral("Выйти на этом устройстве");
    static inline const QString everywhereTitle = QStringLiteral("Выйти везде?");
    static inline const QString everywhereMessage = QStringLiteral("Возможно, потребуется повторный вход.");
    static inline const QString oneTitle = QStringLiteral("Выйти на этом устройстве?");
    static QString oneMessage(const QString& title);
    // Ending this computer's own session signs the application out.

    struct Links {
        // "@" and the signed-in user's login.
        std::function<QString()> loginLabel;
        // Calls `changed` for `context` whenever the signed-in user changes (a new login among them).
        std::function<void(QObject* context, std::function<void()> changed)> followUser;
        // The account's deletion view, shown in the page's sheet.
        std::function<QWidget*(QWidget* parent)> deletion;
    };

    SecurityPage(std::shared_ptr<SecurityPort> security, std::shared_ptr<LinkedDevicesPort> devices, Links links,
                 PaneNavigator* navigator, QWidget* parent = nullptr);

    // Tests and screenshots.
    LinkedDevicesPort& devices() const { return *m_devices; }
    QWidget* deviceList() const { return m_list; }
    HubLinkRow* loginRow() const { return m_login; }
    void reload();
    void editLogin();
    void editPassword();
    void confirmEverywhere();
    void confirmSignOut(const LinkedDevice& device);
    void showDeletion();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildDevices();
    void rebuildLoginRow();

    std::shared_ptr<SecurityPort> m_security;
    std::shared_ptr<LinkedDevicesPort> m_devices;
    Links m_links;
    QWidget* m_loginHolder = nullptr;
    HubLinkRow* m_login = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace qelt
