/*
 * Keeps an anchor and a cursor in the text of one row and answers what lies between them. start()
 * and selectWord() set both ends, drag() moves the cursor alone, and the readers put the two in
 * order, so a backward drag gives the same range. The static helpers use no selection state:
 * cursorNear() turns a point into a position, rangeRects() turns positions into rectangles.
 */
#include "ViewKit/PaintedTextSelection.h"

#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace qelt {

void PaintedTextSelection::start(const QString& rowId, int at, std::optional<QPointF> pressedAt)
{
    m_rowId = rowId;
    m_anchor = m_cursor = at;
    m_dragging = true;
    m_pressedAt = pressedAt;
}

bool PaintedTextSelection::drag(int at, std::optional<QPointF> point)
{
    if (!m_dragging || !m_rowId)
        return false;
    // Moves are ignored until the pointer has gone the drag distance from the press. The first
    // that does drops the press point, so coming back near it still moves the end.
    if (m_pressedAt && point) {
        if ((*point - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_pressedAt.reset();
    }
    if (at == m_cursor)
        return false;
    m_cursor = at;
    return true;
}

void PaintedTextSelection::selectWord(const QString& rowId, const QString& text, int at)
{
    int a = std::clamp(at, 0, int(text.size()));
    int b = a;
    const auto inWord = [&](int i) { return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_'); };
    // In "ab cd" with at = 2, the left walk reaches 0 and the right one stays at 2, taking "ab".
    // Between two non-word characters neither moves, and the selection is empty.
    while (inWord(a - 1))
        --a;
    while (inWord(b))
        ++b;
    m_rowId = rowId;
    m_anchor = a;
    m_cursor = b;
    m_dragging = false;
}

bool PaintedTextSelection::clear()
{
    const bool had = !isEmpty();
    m_rowId.reset();
    m_anchor = m_cursor = 0;
    m_dragging = false;
    return had;
}

std::optional<std::pair<int, int>> PaintedTextSelection::range(const QString& rowId) const
{
    if (isEmpty() || *m_rowId != rowId)
        return std::nullopt;
    return std::pair(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

QString PaintedTextSelection::selectedText(const QString& text) const
{
    if (isEmpty())
        return {};
    // The text passed in may be shorter than the one selected in, so both ends are held within it.
    const int a = std::clamp(std::min(m_anchor, m_cursor), 0, int(text.size()));
    const int b = std::clamp(std::max(m_anchor, m_cursor), 0, int(text.size()));
    QString part = text.mid(a, b - a);
    part.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return part;
}

int PaintedTextSelection::cursorNear(const QTextLayout& layout, const QPointF& point)
{
    const int count = layout.lineCount();
    if (count == 0 || point.y() < layout.lineAt(0).y())
        return 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (point.y() < line.y() + line.height())
            return line.xToCursor(std::max(0.0, point.x()), QTextLine::CursorBetweenCharacters);
    }
    const QTextLine last = layout.lineAt(count - 1);
    return last.textStart() + last.textLength();
}

QList<QRectF> PaintedTextSelection::rangeRects(const QTextLayout& layout, int from, int to)
{
    QList<QRectF> rects;
    if (from >= to)
        return rects;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const double x1 = line.cursorToX(start), x2 = line.cursorToX(end);
        // In right-to-left text the end lies left of the start, hence the smaller x and the
        // absolute width.
        rects.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()));
    }
    return rects;
}

} // namespace qelt
