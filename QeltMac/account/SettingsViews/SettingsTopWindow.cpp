#include "SettingsViews/SettingsTopWindow.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>

namespace qelt {

SettingsTopWindow::SettingsTopWindow() : QWidget(nullptr, Qt::Window)
{
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsTopWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qelt
