#pragma once
// Keeps the display awake while a video call or the media viewer is on screen and the
// program is in front: it follows the application's state, the main window, the running
// call (its return state) and the media viewer's list, and tells the holder each time the
// answer of the awake rule changes. Main thread only.

#include "CallEngine/ScreenAwakePolicy.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;

namespace qelt {

class CallReturnState;
class ViewerState;

class ScreenAwake final : public QObject {
    Q_OBJECT
public:
    // `hold(true)` keeps the display awake, `hold(false)` lets it sleep again.
    ScreenAwake(CallReturnState& calls, std::function<void(bool)> hold, QObject* parent = nullptr);

    // The viewer's list; nothing shown without one.
    void followViewer(ViewerState* viewer);
    void followShell(QWidget* window);

    const ScreenAwakePolicy& policy() const { return m_policy; }
    void setSceneActive(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readCall();
    void apply(const ScreenAwakePolicy& next);

    CallReturnState& m_calls;
    const std::function<void(bool)> m_hold;
    QPointer<ViewerState> m_viewer;
    ScreenAwakePolicy m_policy;
};

} // namespace qelt
