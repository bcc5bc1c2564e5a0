#pragma once

#include <QtWidgets/QMainWindow>

namespace qelt {

// The application's main window. Empty until the shell fills it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1100, 740};
    static constexpr QSize kMinimumSize{380, 480};

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace qelt
