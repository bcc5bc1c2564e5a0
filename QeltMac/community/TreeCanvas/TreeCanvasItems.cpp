/*
 * Carries a chosen menu item or a screen reader's press on a card to the handler its creator set.
 * TreeMenuItem connects its own triggered signal to run(), while TreeCardElement computes place
 * and state from its canvas each time it is asked.
 */
#include "TreeCanvas/TreeCanvasItems.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QWidget>

namespace qelt {

TreeMenuItem::TreeMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), m_handler(std::move(handler))
{
    connect(this, &QAction::triggered, this, &TreeMenuItem::run);
}

QIcon TreeMenuItem::symbolIcon(const QString& systemImage)
{
    return KitIcons::drawnIcon(systemImage, 13, QSizeF(16, 16), ViewTheme::current().colors().text);
}

void TreeMenuItem::setSymbol(const QString& systemImage)
{
    setIcon(symbolIcon(systemImage));
}

void TreeMenuItem::run()
{
    if (m_handler)
        m_handler();
}

TreeCardElement::TreeCardElement(QWidget* canvas, QAccessibleInterface* parent) : m_canvas(canvas), m_parent(parent) {}

QWindow* TreeCardElement::window() const
{
    // The canvas is held by a QPointer, so an element that outlives it answers null here, an empty
    // rectangle and an invisible state.
    return m_canvas ? m_canvas->window()->windowHandle() : nullptr;
}

QString TreeCardElement::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? label : QString();
}

QRect TreeCardElement::rect() const
{
    if (!m_canvas)
        return {};
    const QRect local = rect_.toAlignedRect();
    return QRect(m_canvas->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TreeCardElement::state() const
{
    QAccessible::State s;
    s.focusable = true;
    if (!m_canvas || !m_canvas->isVisible())
        s.invisible = true;
    // The card the keys are on is what a screen reader names, not the canvas around it.
    else if (m_canvas->hasFocus() && m_parent && m_parent->focusChild() == this)
        s.focused = true;
    return s;
}

void* TreeCardElement::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void TreeCardElement::doAction(const QString& name)
{
    // Names other than the press action are ignored.
    if (name == pressAction() && press)
        press();
}

} // namespace qelt
