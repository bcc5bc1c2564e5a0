#pragma once
// How painted widgets show to assistive technology: one factory for the application,
// asked by class name, and the plain element most of them need.

#include <QtWidgets/QAccessibleWidget>

namespace qelt {

using AccessibleMaker = QAccessibleInterface* (*)(QWidget*);

// From now on a widget of the class `className` (as its meta-object names it,
// "qelt::NetStatusLabel"), or of a class derived from it that names none of its own,
// shows as `make` builds it. Qt keeps an object's element once made, so the class's
// constructor calls this before anything can ask for one.
void setAccessibleMaker(const char* className, AccessibleMaker make);

// This one widget shows as a LeafAccessible of `role`: for painted widgets of no class of
// their own. Called before anything asks for its element (first in its constructor).
void setAccessibleLeaf(QWidget* widget, QAccessible::Role role);

// A painted element read as one piece: of `role`, named by the widget's accessible name,
// with whatever it is built of not exposed.
class LeafAccessible : public QAccessibleWidget {
public:
    LeafAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

} // namespace qelt
