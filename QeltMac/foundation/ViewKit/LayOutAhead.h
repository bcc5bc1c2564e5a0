#pragma once
// A window's first showing polishes every widget, activates each layout and hands each
// widget its first size (a widget whose content depends on its width builds it then).
// Done ahead, while the window waits to be shown, that work is off the showing's path;
// the showing then finds every size delivered and lays nothing out again.

class QWidget;

namespace qelt {

// Does for a hidden window what its showing would do before it maps it: polishes it,
// activates the layouts and delivers the pending move and resize events, top down, to
// every widget that shows with it. Nothing becomes visible, and a window already shown
// is left as it is.
void layOutAhead(QWidget& window);

} // namespace qelt
