#include "ViewKit/ElidedLabel.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>

#include <cmath>

namespace qelt {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Names come from people: a "<b>" in them is text, not markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The advance of a text is fractional: rounded down, the whole text no longer fits the
    // width it asked for, and the label cut it there.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        elide();
}

void ElidedLabel::elide()
{
    const QFontMetricsF metrics(font());
    const double width = contentsRect().width();
    const QString shown = metrics.horizontalAdvance(m_full) <= width ? m_full
                                                                      : metrics.elidedText(m_full, Qt::ElideRight, width);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

} // namespace qelt
