#pragma once
// The accessible element of a widget that is only decoration: present in the platform's
// tree but invisible and without children, so that screen readers skip it and what it
// contains.

#include <QtWidgets/QAccessibleWidget>

namespace qelt {

class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

} // namespace qelt
