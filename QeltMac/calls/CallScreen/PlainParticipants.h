#pragma once
// A plain participant stage: one participant tile per person on the call's grid, each
// given its values on every change (the tiles repaint only what moved). It stands where
// the full participant stage (roles, focus, strip) goes until that is given. Main thread.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

namespace qelt {

class CallScreenControls;
class CallTileView;
class StageArea;

class PlainParticipants final : public QWidget {
    Q_OBJECT
public:
    // The controls outlive it; the area is its parent.
    PlainParticipants(CallScreenControls& controls, StageArea& area);

    const std::vector<CallTileView*>& tileViews() const { return m_views; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QPointer<CallScreenControls> m_controls;
    QPointer<StageArea> m_area;
    std::vector<CallTileView*> m_views;
};

} // namespace qelt
