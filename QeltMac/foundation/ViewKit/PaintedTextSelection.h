#pragma once
// Selecting in the painted texts of a list (no widget per row): one selection at a time,
// in one row's text, as character positions of the text shown there. A press in the text
// starts it, a drag moves its end, a double click takes the word under the pointer, and
// the owner copies selectedText() on Ctrl+C.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>
#include <utility>

class QTextLayout;

namespace qelt {

class PaintedTextSelection {
public:
    // `pressedAt`, where the press was: a move that stays within the drag distance of it
    // selects nothing, so a click that wobbles stays a click.
    void start(const QString& rowId, int at, std::optional<QPointF> pressedAt = std::nullopt);
    // While the button is held after start(); true when the end moved.
    bool drag(int at, std::optional<QPointF> point = std::nullopt);
    void release() { m_dragging = false; }
    void selectWord(const QString& rowId, const QString& text, int at);
    // True when something was selected.
    bool clear();

    bool isDragging() const { return m_dragging; }
    bool isEmpty() const { return !m_rowId || m_anchor == m_cursor; }
    std::optional<QString> rowId() const { return m_rowId; }
    // The selected characters [from, to) in that row; none when it holds none.
    std::optional<std::pair<int, int>> range(const QString& rowId) const;
    // The selected part of the row's text, its line breaks as new lines.
    QString selectedText(const QString& text) const;

    // The gap between characters of a laid-out text nearest to a point relative to its top
    // left: 0 above the text, its length below it.
    static int cursorNear(const QTextLayout& layout, const QPointF& point);
    // The rectangles the characters from..to cover, one per line, relative to the top left.
    static QList<QRectF> rangeRects(const QTextLayout& layout, int from, int to);

private:
    std::optional<QString> m_rowId;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
    std::optional<QPointF> m_pressedAt;
};

} // namespace qelt
