/*
 * Names and titles the window and sets its smallest and first sizes.
 */
#include "Windows/MainWindow.h"

namespace qelt {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VAMO"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
}

} // namespace qelt
