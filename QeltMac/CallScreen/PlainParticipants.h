#pragma once
// A plain participant stage: each person's avatar and name on a tile of the call's grid,
// the speaking ones outlined. It stands where the full participant stage goes until that
// is given. Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace qelt {

class CallScreenControls;
class StageArea;

class PlainParticipants final : public QWidget {
    Q_OBJECT
public:
    // The controls outlive it; the area is its parent.
    PlainParticipants(CallScreenControls& controls, StageArea& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CallScreenControls> m_controls;
    QPointer<StageArea> m_area;
};

} // namespace qelt
