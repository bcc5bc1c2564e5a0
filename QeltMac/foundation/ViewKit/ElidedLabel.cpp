#include "ViewKit/ElidedLabel.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>

#include <algorithm>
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

void ElidedLabel::setMinimumScale(double scale)
{
    m_base = font();
    m_fullHeight = QLabel::sizeHint().height();
    m_minScale = std::clamp(scale, 0.1, 1.0);
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFont full = m_minScale < 1.0 ? m_base : font();
    // The advance of a text is fractional: rounded down, the whole text no longer fits the
    // width it asked for, and the label cut it there.
    // Shrunk or not, it keeps the height of its full size.
    return {int(std::ceil(QFontMetricsF(full).horizontalAdvance(m_full))) + margins.left() + margins.right(),
            m_minScale < 1.0 ? m_fullHeight : QLabel::sizeHint().height()};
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
    // A font set from outside is the new full size.
    if (event->type() == QEvent::FontChange && !m_shrinking) {
        m_base = font();
        m_fullHeight = QLabel::sizeHint().height();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        elide();
}

void ElidedLabel::elide()
{
    const double width = contentsRect().width();
    if (m_minScale < 1.0 && !m_shrinking) {
        QFont fitted = m_base;
        const double wide = QFontMetricsF(m_base).horizontalAdvance(m_full);
        if (wide > width && wide > 0 && width > 0) {
            // Glyph widths do not scale exactly with the size: step down until it fits.
            double scale = std::max(m_minScale, width / wide);
            fitted.setPointSizeF(m_base.pointSizeF() * scale);
            while (scale > m_minScale && QFontMetricsF(fitted).horizontalAdvance(m_full) > width) {
                scale = std::max(m_minScale, scale - 0.01);
                fitted.setPointSizeF(m_base.pointSizeF() * scale);
            }
        }
        if (fitted != font()) {
            m_shrinking = true;
            setFont(fitted);
            m_shrinking = false;
        }
    }
    const QFontMetricsF metrics(font());
    const QString shown = metrics.horizontalAdvance(m_full) <= width ? m_full
                                                                      : metrics.elidedText(m_full, Qt::ElideRight, width);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : plainToolTip(m_full));
}

} // namespace qelt
