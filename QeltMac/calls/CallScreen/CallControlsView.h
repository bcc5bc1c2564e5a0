#pragma once
// The call's control bar: camera, sound, microphone, more, hold and end, the same six in
// every call with their states and texts read from the call, and the three popovers it
// hosts (the device menu, the more menu and the screen source picker), each open while
// its controller flag is. Clicks go to the call or the controller. The buttons are made
// once; every change of the call or the controller only sets their looks. Main thread.

#include "CallScreen/CallControlButton.h"

#include <QtWidgets/QWidget>

#include <array>

namespace qelt {

class CallDevicesView;
class CallMoreMenu;
class CallPopover;
class CallScreenControls;
class CallScreenState;
class ScreenSourcePicker;

class CallControlsView final : public QWidget {
    Q_OBJECT
public:
    enum Button { camera, sound, microphone, more, hold, end };
    static constexpr int buttonCount = 6;
    static constexpr double rowSpacing = 8;
    static constexpr double rowsSpacing = 12;
    static constexpr double cornerRadius = 28;
    // Around the panel: left and right, top, bottom.
    static constexpr double outerSide = 14, outerTop = 8, outerBottom = 12;

    // The six looks for the call as it is now.
    static std::array<CallControlButton::Look, buttonCount> looks(const CallScreenState& call);
    // The panel's widest for a screen of that width.
    static double maxPanelWidth(double screenWidth);

    // The controls outlive it.
    explicit CallControlsView(CallScreenControls& controls, QWidget* parent = nullptr);

    CallControlButton* button(Button which) const { return m_buttons[which]; }
    CallPopover* devicePopover() const { return m_devicePopover; }
    CallPopover* morePopover() const { return m_morePopover; }
    CallPopover* sourcePopover() const { return m_sourcePopover; }

    // The width of the whole call screen, which caps the panel's.
    void setScreenWidth(double width);
    double screenWidth() const { return m_screenWidth; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CallScreenControls& m_controls;
    std::array<CallControlButton*, buttonCount> m_buttons{};
    CallPopover* m_devicePopover = nullptr;
    CallPopover* m_morePopover = nullptr;
    CallPopover* m_sourcePopover = nullptr;
    double m_screenWidth = 0;
};

} // namespace qelt
