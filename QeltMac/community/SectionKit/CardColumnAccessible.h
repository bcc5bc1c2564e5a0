#pragma once
// What a screen reader meets in a painted card column: a list whose items are the cards
// (each named by its summary), and in each card its buttons, menus and options, named,
// with their enabled and selected states, pressed as a click would.

class QAccessibleInterface;
class QWidget;

namespace qelt {

// For a CardColumnView only.
QAccessibleInterface* makeCardColumnAccessible(QWidget* column);
// Tells a screen reader that the keys went to the column's focused button.
void tellCardColumnFocus(QWidget* column);

} // namespace qelt
