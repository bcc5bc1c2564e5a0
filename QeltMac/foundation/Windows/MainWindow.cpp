/*
 * Sets up the main window, brings it to the front on request and tells its owner of a close.
 */
#include "Windows/MainWindow.h"

#include <QtGui/QCloseEvent>

namespace qelt {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VAMO"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
}

void MainWindow::bringForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base handler runs first, so the check below sees its verdict on the event.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_onClosed)
        m_onClosed();
}

} // namespace qelt
