#pragma once
// Widget tests: whether every wrapped text under a widget gets the height it needs, at
// every width of a sweep. Header only; for tests that link Qt Widgets.

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <string>
#include <vector>

namespace qelt::test {

// A text that does not fit: the label's name and text, its size and the height it needs.
struct ClippedText {
    int windowWidth = 0;
    QString name;
    QString text;
    QRect box;
    int needed = 0;

    std::string describe() const
    {
        return QStringLiteral("at %1 px: %2 \"%3\" has %4x%5 at (%6,%7), needs %8 high")
            .arg(windowWidth)
            .arg(name, text.left(40))
            .arg(box.width())
            .arg(box.height())
            .arg(box.x())
            .arg(box.y())
            .arg(needed)
            .toStdString();
    }
};

// The height a label's text takes at the width it has now, as the label lays it out
// to paint it (its own measure: font metrics' bounding box of wrapped text counts the
// leading under the last line too, one pixel the text does not use).
inline int neededTextHeight(const QLabel& label)
{
    return label.wordWrap() ? label.heightForWidth(label.width()) : label.sizeHint().height();
}

// Lets the layouts of every window follow their last changes.
inline void settleLayout()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Every shown label under `window` with text that is cut: lower than its text needs, or
// (outside a scrolling area) reaching past the window's edges.
inline std::vector<ClippedText> clippedTexts(QWidget& window)
{
    std::vector<ClippedText> out;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // A label capped in height on purpose (a title of at most two lines) is left out.
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->maximumHeight() < QWIDGETSIZE_MAX)
            continue;
        bool scrolled = false;
        for (QWidget* up = label->parentWidget(); up && up != &window; up = up->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(up);
        const QRect box(label->mapTo(&window, QPoint(0, 0)), label->size());
        const int needed = neededTextHeight(*label);
        if (label->height() < needed || (!scrolled && !window.rect().contains(box)))
            out.push_back({window.width(), label->objectName(), label->text(), box, needed});
    }
    return out;
}

// Sweeps `window` from `fromWidth` to `toWidth` at `height`, every `step` pixels, and
// answers the clipped texts met (the first few widths where any is).
inline std::vector<ClippedText> clippedAcrossWidths(QWidget& window, int fromWidth, int toWidth, int height,
                                                    int step = 10)
{
    std::vector<ClippedText> out;
    for (int width = fromWidth; width <= toWidth && out.size() < 8; width += step) {
        window.resize(width, height);
        settleLayout();
        for (ClippedText& clipped : clippedTexts(window))
            out.push_back(std::move(clipped));
    }
    return out;
}

} // namespace qelt::test
