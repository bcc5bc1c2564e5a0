#include "ViewKit/FocusChain.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

namespace qelt::FocusChain {

namespace {

void widgetsOf(const QLayout& layout, std::vector<QWidget*>& out)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget())
            out.push_back(widget);
        else if (const QLayout* inner = item->layout())
            widgetsOf(*inner, out);
    }
}

} // namespace

// `widget` and its descendants that follow it in the chain, those Tab reaches (Qt orders
// no other).
static std::vector<QWidget*> focusablesOf(QWidget* widget)
{
    std::vector<QWidget*> out;
    if (widget->focusPolicy() & Qt::TabFocus)
        out.push_back(widget);
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget && widget->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            out.push_back(w);
    return out;
}

void placeByLayout(QWidget* made)
{
    QWidget* parent = made ? made->parentWidget() : nullptr;
    if (!parent || !parent->layout())
        return;
    std::vector<QWidget*> order;
    widgetsOf(*parent->layout(), order);
    const auto at = std::find(order.begin(), order.end(), made);
    const std::vector<QWidget*> block = at == order.end() ? std::vector<QWidget*>() : focusablesOf(made);
    if (block.empty())
        return;
    // After the last that Tab reaches of those laid out before it; else before the first
    // of those after it, after whatever precedes that one (past the end of the window's
    // chain, which is its start: the chain is a ring).
    QWidget* anchor = nullptr;
    for (auto before = at; !anchor && before != order.begin();) {
        const std::vector<QWidget*> theirs = focusablesOf(*--before);
        if (!theirs.empty())
            anchor = theirs.back();
    }
    for (auto after = at + 1; !anchor && after != order.end(); ++after) {
        const std::vector<QWidget*> theirs = focusablesOf(*after);
        if (theirs.empty())
            continue;
        for (QWidget* w = theirs.front()->previousInFocusChain(); w && w != theirs.front(); w = w->previousInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w != made && !made->isAncestorOf(w)) {
                anchor = w;
                break;
            }
        break;
    }
    if (!anchor)
        return;
    for (QWidget* w : block) {
        QWidget::setTabOrder(anchor, w);
        anchor = w;
    }
}

} // namespace qelt::FocusChain
