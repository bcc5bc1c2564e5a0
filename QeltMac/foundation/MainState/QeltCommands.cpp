/*
 * Builds one list of menu actions, each paired with a command kind, and shares it between the menu
 * bar and the window. The constructor creates the actions and ties their enabled state to two
 * signals of the main state. A later attach sorts the same action objects into menus by their
 * kind, so a state change reaches menu item and shortcut together. Choosing an item runs its
 * closure, which calls the main state, the window, the URL opener or the quit callback.
 */
#include "MainState/QeltCommands.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

namespace qelt {

namespace {

// Matches the exact menu text, so a menu already on the bar is shared instead of doubled;
// otherwise a new one goes to the end.
QMenu* menuNamed(QMenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return bar.addMenu(title);
}

QKeySequence ctrl(int key, bool shift = false)
{
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

} // namespace

// Closing a chat depends on the open chat alone, while searching in it also needs a sign-in. The
// switch has no default, so a value outside the enumerators falls through to false.
bool QeltCommands::enabled(Command command, bool signedIn, bool chatOpen)
{
    switch (command) {
    case Command::searchInChat: return signedIn && chatOpen;
    case Command::closeChat: return chatOpen;
    case Command::closeWindow:
    case Command::quit:
    case Command::help: return true;
    case Command::newChat:
    case Command::searchChats:
    case Command::archive:
    case Command::previousChat:
    case Command::nextChat:
    case Command::section: return signedIn;
    }
    return false;
}

// The order of the make calls is the order of items within each menu, because attach walks the
// list as it was filled. The state is held by reference and must outlive this object.
QeltCommands::QeltCommands(MainState& state, std::function<LegalLinks()> links, OpenURL open, Quit quit,
                           QObject* parent)
    : QObject(parent), m_state(state), m_links(std::move(links)),
      m_open(open ? std::move(open) : OpenURL([](const QUrl& url) { QDesktopServices::openUrl(url); })),
      m_quit(quit ? std::move(quit) : Quit([] { QCoreApplication::quit(); }))
{
    make(QStringLiteral("Новый чат"), Command::newChat, ctrl(Qt::Key_N),
         [this] { m_state.send(MainState::Request::newChat); });
    // The window the user is in closes as its close button would (to the tray, when there is one).
    QAction* closeWindow = make(QStringLiteral("Закрыть окно"), Command::closeWindow, ctrl(Qt::Key_W), [] {
        // There is no active window while another program has the focus, so the null check
        // matters.
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    m_quitAction = make(QStringLiteral("Выйти"), Command::quit, ctrl(Qt::Key_Q), [this] { m_quit(); });
    m_quitAction->setMenuRole(QAction::QuitRole);
    // A held key acts once: its repeats go to whichever window takes the focus next,
    // another program's too, and would close or quit that one as well.
    closeWindow->setAutoRepeat(false);
    m_quitAction->setAutoRepeat(false);
    make(QStringLiteral("Поиск чатов"), Command::searchChats, ctrl(Qt::Key_F),
         [this] { m_state.send(MainState::Request::focusSearch); });
    make(QStringLiteral("Поиск в чате"), Command::searchInChat, ctrl(Qt::Key_F, true),
         [this] { m_state.send(MainState::Request::searchInChat); });
    make(QStringLiteral("Архив"), Command::archive, ctrl(Qt::Key_E),
         [this] { m_state.send(MainState::Request::archive); });
    make(QStringLiteral("Предыдущий чат"), Command::previousChat, ctrl(Qt::Key_Up), [this] { m_state.step(-1); });
    make(QStringLiteral("Следующий чат"), Command::nextChat, ctrl(Qt::Key_Down), [this] { m_state.step(1); });
    make(QStringLiteral("Закрыть чат"), Command::closeChat, ctrl(Qt::Key_W, true),
         [this] { m_state.send(MainState::Request::closeChat); });
    int digit = 1;
    for (const MainState::Section section : allCases<MainState::Section>) {
        // Qt's digit keys have consecutive codes: the first section gets Key_0 + 1, Ctrl+1, the
        // second Ctrl+2. This holds for up to nine sections.
        QAction* item = make(title(section), Command::section, ctrl(Qt::Key_0 + digit++),
                             [this, section] { m_state.setSection(section); });
        item->setObjectName(QStringLiteral("section.") + rawValue(section));
    }
    // Takes a pointer to a member, so one closure serves all three links and reads the chosen
    // field only at the click.
    auto help = [this](QString LegalLinks::*field) {
        return [this, field] {
            const LegalLinks links = m_links ? m_links() : LegalLinks{};
            m_open(QUrl(links.*field));
        };
    };
    make(QStringLiteral("Правила VAMO"), Command::help, {}, help(&LegalLinks::terms));
    make(QStringLiteral("Политика конфиденциальности"), Command::help, {}, help(&LegalLinks::privacy));
    make(QStringLiteral("Поддержка"), Command::help, {}, help(&LegalLinks::support));

    connect(&m_state, &MainState::openChatChanged, this, &QeltCommands::refresh);
    connect(&m_state, &MainState::signedInChanged, this, &QeltCommands::refresh);
    // The signals report later changes only, so the starting state is applied here.
    refresh();
}

// The new action is a child of this object, which therefore owns it. An empty shortcut, as the
// Help items pass, leaves the item without a key.
QAction* QeltCommands::make(const QString& title, Command command, const QKeySequence& shortcut,
                            std::function<void()> run)
{
    auto* item = new QAction(title, this);
    item->setShortcut(shortcut);
    // The action's parent is no widget, so this context takes effect through the window that
    // attach adds the action to.
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.push_back(item);
    m_commands.emplace_back(item, command);
    return item;
}

// Sets only the enabled flag, so an in-chat search hidden by setInChatSearchAvailable stays
// hidden.
void QeltCommands::refresh()
{
    const bool signedIn = m_state.signedIn();
    const bool chatOpen = m_state.openChat().has_value();
    for (const auto& [item, command] : m_commands)
        item->setEnabled(enabled(command, signedIn, chatOpen));
}

// Titles must match exactly; the first match wins and an unknown title gives null.
QAction* QeltCommands::action(const QString& title) const
{
    for (QAction* item : m_actions)
        if (item->text() == title)
            return item;
    return nullptr;
}

void QeltCommands::setInChatSearchAvailable(bool available)
{
    // A hidden action's shortcut does not fire either.
    for (const auto& [item, command] : m_commands)
        if (command == Command::searchInChat)
            item->setVisible(available);
}

void QeltCommands::attach(QWidget& window, QMenuBar& bar)
{
    QMenu* file = menuNamed(bar, QStringLiteral("Файл"));
    QMenu* edit = menuNamed(bar, QStringLiteral("Правка"));
    QMenu* view = menuNamed(bar, QStringLiteral("Вид"));
    QMenu* help = menuNamed(bar, QStringLiteral("Справка"));
    // On Linux help comes last, whoever made its menu first.
    bar.removeAction(help->menuAction());
    // Removing and adding the menu's action moves the menu to the end; the menu itself is not
    // deleted.
    bar.addAction(help->menuAction());
    // The Help links lead the menu, before what the shell put there.
    QAction* shellHelp = help->actions().value(0);
    edit->addSeparator();
    std::optional<Command> last;
    // Menus take the actions without owning them, so the same objects can go to the window below.
    for (const auto& [item, command] : m_commands) {
        switch (command) {
        case Command::newChat:
        case Command::closeWindow: file->addAction(item); break;
        case Command::quit:
            file->addSeparator();
            file->addAction(item);
            break;
        case Command::searchChats:
        case Command::searchInChat: edit->addAction(item); break;
        case Command::archive:
        case Command::previousChat:
        case Command::nextChat:
        case Command::closeChat: view->addAction(item); break;
        case Command::section:
            // Separates the run of sections once: after closeChat the kinds differ and a line is
            // added, while from the second section on they are equal.
            if (last != Command::section)
                view->addSeparator();
            view->addAction(item);
            break;
        // Inserting each link before the same action keeps their order: terms, privacy, support.
        // With an empty menu that action is null and the insert appends. It is read before the
        // loop, since afterwards the first entry would be a link.
        case Command::help: help->insertAction(shellHelp, item); break;
        }
        last = command;
    }
    view->addSeparator();
    if (shellHelp)
        help->insertSeparator(shellHelp);
    // The window holds them too, so the shortcuts work while the menus are closed.
    window.addActions(QList<QAction*>(m_actions.begin(), m_actions.end()));
    // Only the first attach installs the filter, which then sees the events of the whole
    // application.
    if (!std::exchange(m_watchingModals, true))
        qApp->installEventFilter(this);
}

// Without a modal widget the ordinary shortcut does the work, so the filter stays out of it.
bool QeltCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A modal sheet over a window takes the keys, and the window's shortcuts do not match
    // there: the quit still answers, so that no sheet keeps the program from ending.
    if (event->type() == QEvent::KeyPress && m_quitAction && m_quitAction->isEnabled()
        && QApplication::activeModalWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == m_quitAction->shortcut()) {
            m_quitAction->trigger();
            // Consuming the press keeps it from travelling on to the focused widget, where this
            // filter would see it again.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qelt
