#pragma once
// How painted widgets show to assistive technology: one factory for the application,
// asked by class name, and the plain element most of them need.

#include <QtWidgets/QAccessibleWidget>

#include <functional>

class QAbstractButton;
class QSlider;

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

// This one widget shows as `make` builds it: for a widget of a class the application does not
// own (a list view whose rows are painted). Called before anything asks for its element.
void setAccessibleElement(QWidget* widget, AccessibleMaker make);

// This one widget is decoration to a reader: skipped with all it holds (a HiddenAccessible).
// An element made for it before is dropped.
void setAccessibleHidden(QWidget* widget);

// A painted button as a push button: Qt calls a checkable button a check box, which a lit
// call control or the current page's row is not. Checked reads as selected; the press is a
// click. For a QAbstractButton only.
QAccessibleInterface* makeButtonAccessible(QWidget* button);

// A slider whose value a reader hears as `valueText` of its position (a step's name, a
// percentage), not as the bare number. Called before anything asks for its element.
void setAccessibleSliderValue(QSlider* slider, std::function<QString(int position)> valueText);

// A combo box named by the label it stands under (its accessible name), its choice as its
// value: on Linux Qt reads a combo box's choice as its name, and a reader then never says
// what is being chosen. The list that opens is its child; press and show-menu open it. For
// a QComboBox only, through setAccessibleElement.
QAccessibleInterface* makeNamedComboAccessible(QWidget* comboBox);

class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    QAbstractButton* button() const;
};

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
