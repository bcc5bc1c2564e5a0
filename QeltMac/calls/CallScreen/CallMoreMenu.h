#pragma once
// The call's more menu: sharing the screen, adding a participant, the device menu,
// switching the camera, the two snapshots and the link-quality diagram. A chosen row only
// hands its action to the controller, which closes the menu and runs it a moment later.
// The rows are made once and follow the controller and the call. Main thread only.

#include <QtWidgets/QWidget>

#include <array>

namespace qelt {

class CallScreenControls;
class MenuRow;

class CallMoreMenu final : public QWidget {
    Q_OBJECT
public:
    enum Row { share, addPerson, devices, switchCamera, saveSnapshot, snapshotToChat, link };
    static constexpr int rowCount = 7;

    // The controls outlive it.
    explicit CallMoreMenu(CallScreenControls& controls, QWidget* parent = nullptr);

    MenuRow* row(Row which) const { return m_rows[which]; }
    // The rows shown now, in their order.
    QList<MenuRow*> shownRows() const;
    // Its fixed width, and the height its rows take at that width.
    QSize sizeHint() const override;

    // Reads the controller and the call again; the device list is read only here.
    void refresh();
    // Lists the devices anew and reads again; the menu does it each time it shows.
    void menuShown();

private:
    CallScreenControls& m_controls;
    std::array<MenuRow*, rowCount> m_rows{};
};

} // namespace qelt
