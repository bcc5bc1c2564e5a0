#pragma once
// Widget tests: a control reached by Tab, as a keyboard user reaches it, and the pixels that
// tell its focus mark from the pointer's hover. Header only; for tests that link Qt Widgets.

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace qelt::test {

// Tabs from the focus of `target`'s window (its first stop when none) until `target` has it,
// at most `most` presses; whether it got there. The window must be active. A target that
// already has the focus (the window's first stop takes it as the window opens) is left
// and come back to: only a focus the keyboard moved shows the mark.
inline bool tabTo(QWidget* target, int most = 60)
{
    QWidget* window = target->window();
    if (QApplication::focusWidget() == target)
        target->clearFocus();
    for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from && from->window() == window ? from : window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// A control's pixels just inside its left edge halfway down, where the view kit's focus
// outline runs, and inside its top edge in the middle, clear of that outline but inside the
// style's hover fill.
struct FocusPixels {
    QColor edge;
    QColor inside;
};
inline FocusPixels focusPixels(QWidget* control)
{
    const QImage image = control->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return {image.pixelColor(QPoint(1, control->height() / 2) * ratio),
            image.pixelColor(QPoint(control->width() / 2, 3) * ratio)};
}

// Whether `control`, reached by Tab from its window's focus, wears an outline of `accent` and
// inside it looks as at rest, not filled as under the pointer.
inline ::testing::AssertionResult outlinedOnceTabbedTo(QWidget* control, const QColor& accent)
{
    if (control->hasFocus())
        control->clearFocus();
    const FocusPixels rest = focusPixels(control);
    if (!tabTo(control))
        return ::testing::AssertionFailure() << "Tab never reached it";
    const FocusPixels focused = focusPixels(control);
    if (focused.edge == accent && rest.edge != accent && focused.inside == rest.inside)
        return ::testing::AssertionSuccess();
    const auto name = [](const QColor& color) { return color.name(QColor::HexArgb).toStdString(); };
    return ::testing::AssertionFailure() << "the accent " << name(accent) << "; edge at rest " << name(rest.edge)
                                         << ", focused " << name(focused.edge) << "; inside at rest "
                                         << name(rest.inside) << ", focused " << name(focused.inside);
}

} // namespace qelt::test
