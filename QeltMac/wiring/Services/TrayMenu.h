#pragma once
// The tray icon: the unread count, up to eight chats with unread messages, opening
// the window, do-not-disturb and quitting. The menu is a pure model, so that it is
// tested without a tray host; TrayIcon shows it where the desktop has one.

#include "Chats/ChatSummary.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace qelt {

class AppServices;
class UserDefaults;

struct TrayMenuItem {
    enum class Kind { text, separator, chat, open, doNotDisturb, quit };
    Kind kind = Kind::text;
    QString title;
    QString chatId;
    bool checked = false;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

namespace TrayMenu {
inline constexpr int maxChats = 8;
inline const QString menuBarIconKey = QStringLiteral("desktop.menuBarIcon");
inline const QString doNotDisturbKey = QStringLiteral("desktop.doNotDisturb");

std::vector<TrayMenuItem> items(const std::vector<ChatSummary>& chats, std::optional<qint64> badge, bool signedIn,
                                bool doNotDisturb);
// The count beside the icon: nothing below 1, "999+" from 1000.
QString label(std::optional<qint64> badge);
// The desktop theme's icon: read mail with nothing unread, unread mail from 1.
QString iconName(std::optional<qint64> badge);
} // namespace TrayMenu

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
