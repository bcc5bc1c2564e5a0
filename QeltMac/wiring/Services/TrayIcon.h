#pragma once
// The tray icon: shows the tray menu where the desktop has a tray host.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace qelt {

class AppServices;

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // Shown while the desktop preference asks for it (off unless chosen) and the desktop
    // has a tray host; it follows the preference's changes at once. A tray host that goes
    // away for a while (a panel restart) changes no preference: the icon comes back with it.
    TrayIcon(AppServices& services, QObject* parent = nullptr);
    ~TrayIcon() override;

    bool isShown() const;
    // Rebuilds the menu and the tooltip from the current list and session.
    void refresh();
    QMenu* menu() const { return m_menu.get(); }
    // A chat of the menu: the window comes forward, then shows that chat.
    void openChat(const QString& chatId);

Q_SIGNALS:
    void openRequested();

private:
    void follow(bool shown);

    AppServices& m_services;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QString m_iconName;
};

} // namespace qelt
