#pragma once
// A window's first showing polishes every widget, activates each layout and hands each
// widget its first size (a widget whose content depends on its width builds it then).
// Done ahead, while the window waits to be shown, that work is off the showing's path;
// the showing then finds every size delivered and lays nothing out again.

#include <future>

class QWidget;

namespace qelt {

// Does for a hidden window what its showing would do before it maps it: polishes it,
// activates the layouts and delivers the pending move and resize events, top down, to
// every widget that shows with it. Nothing becomes visible, and a window already shown
// is left as it is.
void layOutAhead(QWidget& window);

// Makes a hidden window's backing store at the window's size and has a thread of its own fault
// the store's pages in, writable, without writing them: the first paint's fill of a new
// shared-memory image took a page fault a page on the GUI thread (1.7 ms for the main window).
// A store made again at another size is only faulted in by its paint, as without this. Ready
// once the pages are in, at once when there is nothing to do.
std::shared_future<void> faultInBackingStore(QWidget& window);

} // namespace qelt
