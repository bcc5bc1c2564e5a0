#pragma once
// A widget made after the widgets around it (a bar made at its first use) joins the end
// of its window's focus chain, after everything made before it: Tab would reach it last.
// This puts it where its place in its parent's layout says.

class QWidget;

namespace qelt::FocusChain {

// After the widget laid out before `made` (nested layouts walked in order), or before
// the one after it when it comes first; nothing outside a layout of its parent.
void placeByLayout(QWidget* made);

} // namespace qelt::FocusChain
