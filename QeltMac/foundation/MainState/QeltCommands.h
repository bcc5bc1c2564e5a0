#pragma once
// The main window's menu commands: a new chat, quitting, the two searches, the archive,
// stepping through the chat list, closing the chat, the seven sections, and the Help
// links. Each only drives the main window state or opens an address; the panes do
// the work. The actions belong to the main window (window-wide shortcuts, Ctrl where
// the design has Command) and follow the state's sign-in and open chat at once.

#include "MainState/MainState.h"
#include "Session/LegalLinks.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace qelt {

class QeltCommands final : public QObject {
    Q_OBJECT

public:
    enum class Command {
        newChat, closeWindow, quit, searchChats, searchInChat, archive, previousChat, nextChat, closeChat, section, help
    };

    // Whether a command can be chosen now.
    static bool enabled(Command command, bool signedIn, bool chatOpen);

    using OpenURL = std::function<void(const QUrl&)>;
    using Quit = std::function<void()>;

    // `links` is read when a Help item is chosen; without `open` the desktop opens it.
    // Without `quit` "Выйти" ends the application's event loop.
    QeltCommands(MainState& state, std::function<LegalLinks()> links, OpenURL open = {},
                 Quit quit = {}, QObject* parent = nullptr);

    // Fills the window's menu bar: "Файл", "Правка", "Вид", "Справка", in that order
    // (menus already there, such as the shell's "Справка", are reused, and help comes
    // last), and gives the window the actions so that their shortcuts work wherever
    // its focus is. "Выйти" answers its shortcut over a modal sheet too, which blocks
    // the window's own shortcuts.
    void attach(QWidget& window, QMenuBar& bar);

    // Whether a view takes the in-chat search; without one its item and its shortcut
    // are hidden. The chat pane's search takes it from the start.
    void setInChatSearchAvailable(bool available);

    // The action of a menu item by its title.
    QAction* action(const QString& title) const;
    const std::vector<QAction*>& actions() const { return m_actions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* make(const QString& title, Command command, const QKeySequence& shortcut, std::function<void()> run);
    void refresh();

    MainState& m_state;
    std::function<LegalLinks()> m_links;
    OpenURL m_open;
    Quit m_quit;
    std::vector<QAction*> m_actions;
    std::vector<std::pair<QAction*, Command>> m_commands;
    QAction* m_quitAction = nullptr;
    bool m_watchingModals = false;
};

} // namespace qelt
