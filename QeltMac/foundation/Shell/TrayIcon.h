#pragma once
// The tray icon: shows the tray menu where the desktop has a tray host.

#include "Chats/ChatSummary.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace qelt {

class DesktopPrefs;
class FirstFrameGate;

// What the icon shows and where a chat chosen in its menu goes: the signed-in account's
// list, served by the wiring over the session and each account's list.
class TrayIconSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Empty and none while signed out.
    virtual std::vector<ChatSummary> chats() const = 0;
    virtual std::optional<qint64> badge() const = 0;
    virtual bool signedIn() const = 0;
    // Shows the chat of the list with that id; nothing for one not in it.
    virtual void openChat(const QString& chatId) = 0;

Q_SIGNALS:
    // The sign-in, the account or its list changed.
    void changed();
};

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // Shown while the desktop preference asks for it (off unless chosen) and the desktop
    // has a tray host; it follows the preference's changes at once. A tray host that goes
    // away for a while (a panel restart) changes no preference: the icon comes back with it.
    TrayIcon(TrayIconSource& source, DesktopPrefs& prefs, FirstFrameGate& firstFrame, QObject* parent = nullptr);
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

    TrayIconSource& m_source;
    DesktopPrefs& m_prefs;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QString m_iconName;
};

} // namespace qelt
