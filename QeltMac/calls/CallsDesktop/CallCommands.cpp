/*
 * Builds the call menu and keeps it in step with the shared call state: signals from the state
 * refresh labels and enabling, and a chosen item goes to whatever target the state holds at that
 * moment. The menu sits in one menu bar, while its actions are also added to the main window and
 * to call windows, because a window shortcut fires only in a window that carries the action.
 */
#include "CallsDesktop/CallCommands.h"

#include "CallPorts/CallUI.h"
#include "CallWindows/CallReturnState.h"
#include "CallWindows/CallWindow.h"

#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace qelt {

CallCommands::CallCommands(CallReturnState& state, QObject* parent) : QObject(parent), m_state(state)
{
    m_menu = new QMenu(title);
    m_menu->setObjectName(QStringLiteral("callMenu"));
    // The menu has no parent here, so it is deleted with this object. The pointer is captured by
    // value because destroyed is emitted from the QObject destructor, when this class's own
    // members are gone. With the menu as context, the connection drops if the menu dies first,
    // which prevents a second delete.
    connect(this, &QObject::destroyed, m_menu, [menu = m_menu] { delete menu; });
    struct Entry {
        Item item;
        Qt::Key key;
    };
    // Table order is menu order, with separators before the microphone and the end item. Each enum
    // value needs a row: a missing one would leave a null in m_actions, which update()
    // dereferences.
    const std::array<Entry, 5> entries = {{{Item::returnToCall, Qt::Key_R},
                                           {Item::microphone, Qt::Key_M},
                                           {Item::camera, Qt::Key_V},
                                           {Item::screenShare, Qt::Key_S},
                                           {Item::endCall, Qt::Key_E}}};
    for (const Entry& entry : entries) {
        if (entry.item == Item::microphone || entry.item == Item::endCall)
            m_menu->addSeparator();
        QAction* action = m_menu->addAction(QString());
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | entry.key));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, item = entry.item] { choose(item); });
        m_actions[size_t(entry.item)] = action;
    }
    action(Item::returnToCall)->setText(CallUI::CallScreen::returnButtonLabel);
    action(Item::camera)->setText(QStringLiteral("Камера"));
    action(Item::endCall)->setText(QStringLiteral("Завершить звонок"));
    for (auto changed : {&CallReturnState::activeChanged, &CallReturnState::mutedChanged,
                         &CallReturnState::sharingChanged})
        connect(&m_state, changed, this, &CallCommands::update);
    // The microphone and screen share items have no text until this call, which also sets the
    // enabled state for a call already running.
    update();
}

void CallCommands::attach(QWidget& window, QMenuBar& bar)
{
    // If no menu has exactly this text, before stays null and insertMenu appends at the end of the
    // bar.
    QAction* before = nullptr;
    for (QAction* menu : bar.actions())
        if (menu->menu() && menu->text() == QStringLiteral("Справка"))
            before = menu;
    bar.insertMenu(before, m_menu);
    window.addActions(m_menu->actions());
    followCallWindows();
}

void CallCommands::followCallWindows()
{
    // The shortcuts work in the call windows too: each takes the actions as it comes to
    // the front (a window has each action once however often it is given it).
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* active) {
        // Focus moving to another application reports a null window.
        if (!active)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == active && qobject_cast<CallWindow*>(window))
                window->addActions(m_menu->actions());
    });
    // Call windows already open get the actions now, without waiting for a focus change.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<CallWindow*>(window))
            window->addActions(m_menu->actions());
}

void CallCommands::update()
{
    const bool active = m_state.active();
    for (QAction* item : m_actions)
        item->setEnabled(active);
    // The label names what a press will do, not the present state: muted shows "Включить
    // микрофон".
    action(Item::microphone)
        ->setText(m_state.muted() ? QStringLiteral("Включить микрофон") : QStringLiteral("Выключить микрофон"));
    action(Item::screenShare)
        ->setText(m_state.sharing() ? QStringLiteral("Остановить показ") : QStringLiteral("Показать экран"));
}

void CallCommands::choose(Item item)
{
    // The target is read at each choice and not kept, so a finished call's presenter is never held
    // here.
    CallMenuTarget* target = m_state.target();
    if (!target)
        return;
    switch (item) {
    case Item::returnToCall: target->returnToCall(); break;
    case Item::microphone: target->toggleMicrophone(); break;
    case Item::camera: target->toggleCamera(); break;
    case Item::screenShare: target->toggleScreenShare(); break;
    case Item::endCall: target->endCall(); break;
    }
}

} // namespace qelt
