#include "SettingsViews/SettingsTopWindow.h"

#include "ViewKit/KitAccessible.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>

namespace qelt {

SettingsTopWindow::SettingsTopWindow() : QWidget(nullptr, Qt::Window)
{
    // A window to a screen reader, as the main window is, not a plain filler.
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* {
        return new QAccessibleWidget(w, QAccessible::Window);
    });
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    // Once for a held key: its repeats would close the window that takes the focus next.
    close->setAutoRepeat(false);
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
