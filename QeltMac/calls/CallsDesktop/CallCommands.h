#pragma once
// The "Звонок" menu: the running call controlled from any window by keyboard. It follows
// the return state and forwards every item to the state's target, the presenter of the
// running call; with no call every item is disabled, and an item chosen after the target
// went does nothing. Main thread only.

#include <QtCore/QObject>

#include <array>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qelt {

class CallReturnState;

class CallCommands final : public QObject {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Звонок");
    enum class Item { returnToCall, microphone, camera, screenShare, endCall };

    explicit CallCommands(CallReturnState& state, QObject* parent = nullptr);

    // Adds the menu before "Справка" and its shortcuts to the window and to every call window.
    void attach(QWidget& window, QMenuBar& bar);
    // Gives the shortcuts to each call window that takes the focus.
    void followCallWindows();
    QMenu* menu() const { return m_menu; }
    QAction* action(Item item) const { return m_actions[size_t(item)]; }

private:
    void update();
    void choose(Item item);

    CallReturnState& m_state;
    QMenu* m_menu = nullptr;
    std::array<QAction*, 5> m_actions{};
};

} // namespace qelt
