#pragma once
// What a screen reader meets in a painted card column: a list whose items are the cards
// (each named by its summary), and in each card its buttons, menus and options, named,
// with their enabled and selected states, pressed as a click would.

class QAccessibleInterface;
class QWidget;

namespace qelt {

// For a CardColumnView only.
QAccessibleInterface* makeCardColumnAccessible(QWidget* column);

} // namespace qelt
