/*
 * Wraps the text itself and paints it line by line in place of QLabel's own painting. The height
 * asked for and the lines drawn come from the same WrappedLines call with the same font and limit,
 * so the two agree at a given width.
 */
#include "ViewKit/LineLimitedLabel.h"

#include "ViewKit/WrappedLines.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace qelt {

LineLimitedLabel::LineLimitedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Inside a button a label would take the button's text role and lose its colour.
    setForegroundRole(QPalette::WindowText);
}

QStringList LineLimitedLabel::shownLines() const
{
    return WrappedLines::of(text(), font(), std::max(1, contentsRect().width()), m_maxLines).lines;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const int lines = int(WrappedLines::of(text(), font(), std::max(1, width), m_maxLines).lines.size());
    // Keeps one line's height even when no line comes back.
    return std::max(1, lines) * QFontMetrics(font()).lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const
{
    // QLabel's hint knows nothing of the limit, so its height is capped: with a line spacing of 16
    // and a limit of 2 it never exceeds 32.
    const QSize hint = QLabel::sizeHint();
    return {hint.width(), std::min(hint.height(), m_maxLines * QFontMetrics(font()).lineSpacing())};
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QStringList lines = shownLines();
    const int step = QFontMetrics(font()).lineSpacing();
    const QRect box = contentsRect();
    // Centred in its height as a label's text is.
    int y = box.top() + std::max(0, (box.height() - int(lines.size()) * step) / 2);
    for (const QString& line : lines) {
        p.drawText(QRect(box.left(), y, box.width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

} // namespace qelt
