#pragma once

#include <QtWidgets/QMainWindow>

#include <functional>

namespace qelt {

// The application's main window. Empty until the shell fills it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1100, 740};
    static constexpr QSize kMinimumSize{380, 480};

    explicit MainWindow(QWidget* parent = nullptr);

    // Run when the window is closed (its close accepted). Empty, closing only hides it:
    // the program stays, and the tray or a new launch brings the window back.
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

    // Shown, out of the task bar if minimised, raised and asked to take the focus; a
    // maximised or full-screen window stays so.
    void bringForward();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_onClosed;
};

} // namespace qelt
