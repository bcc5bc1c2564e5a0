#pragma once
// One short message at a time near the bottom of a window or of the screen, above every
// ordinary window, for six seconds; clicks pass through it. A new toast replaces the one
// shown and starts its own six seconds. Main thread only.

#include <QtCore/QRect>
#include <QtCore/QString>

#include <optional>

class QTimer;
class QWidget;

namespace qelt {

class FloatingPanel;

static constexpr int toastPanelMs = 6000;

// Over a call window, `clearance` is the room its controls take at the bottom: the toast
// stays above them.
void showToastPanel(const QString& message, QWidget* over, std::optional<double> clearance = std::nullopt);
void hideToastPanel();
// The toast on screen and its hiding timer; none when nothing is shown.
FloatingPanel* currentToastPanel();
QTimer* toastPanelTimer();

// Where a toast of `size` goes: centred on the reference, its bottom 150 above the
// window's bottom (12 above the clearance when that is higher), or 60 above the bottom of
// the screen's free area.
QPoint toastPanelOrigin(const QRect& reference, bool overWindow, QSize size,
                        std::optional<double> clearance = std::nullopt);

} // namespace qelt
