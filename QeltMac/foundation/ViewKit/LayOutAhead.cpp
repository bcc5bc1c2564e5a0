#include "ViewKit/LayOutAhead.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <vector>

namespace qelt {

namespace {

// As a widget's showing goes: polished, its layout activated, its own pending events, then
// the children that show with it (those not hidden on their own, and no windows).
void layOut(QWidget& widget)
{
    widget.ensurePolished();
    if (QLayout* layout = widget.layout())
        layout->activate();
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent moved(widget.pos(), widget.pos());
        QCoreApplication::sendEvent(&widget, &moved);
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &resized);
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    // A resize may make children (a view building for its width) or drop them: the list
    // is taken after it, and a child gone meanwhile is passed over.
    std::vector<QPointer<QWidget>> children;
    for (QObject* object : widget.children())
        if (auto* child = qobject_cast<QWidget*>(object))
            children.emplace_back(child);
    for (const QPointer<QWidget>& child : children)
        if (child && !child->isWindow() && !child->isHidden())
            layOut(*child);
}

} // namespace

void layOutAhead(QWidget& window)
{
    if (window.isVisible())
        return;
    layOut(window);
}

} // namespace qelt
