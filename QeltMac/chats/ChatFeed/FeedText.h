#pragma once
// Laid-out text of the feed's painted rows (no widget per message), and the few small
// glyphs the rows paint themselves.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <memory>

class QPainter;

namespace qelt {

// One text laid out at one width; maxLines 0 means no limit, else a text that goes on
// past its last line ends that line with an ellipsis.
class FeedTextBlock {
public:
    // What laying the text out gave: the widest line and the lines' height, and their count.
    struct Measure {
        QSizeF size;
        int lines = 0;
        friend bool operator==(const Measure&, const Measure&) = default;
    };

    FeedTextBlock() = default;
    FeedTextBlock(const QString& text, const QFont& font, double width, int maxLines = 0,
                  const QList<QTextLayout::FormatRange>& formats = {});
    // The same text, measured by a twin laid out elsewhere (a worker's, with a copy of the
    // font): shaped on this thread only when first drawn or hit-tested.
    static FeedTextBlock measured(const QString& text, const QFont& font, double width,
                                  const QList<QTextLayout::FormatRange>& formats, const Measure& measure);

    // The widest line and the height of the lines kept.
    QSizeF size() const { return m_size; }
    int lineCount() const { return m_lines; }
    Measure measure() const { return {m_size, m_lines}; }
    bool isEmpty() const { return !m_text || m_lines == 0; }
    // Whether its lines are laid out on this thread yet.
    bool isShaped() const { return m_text && m_text->layout; }
    void draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const;
    // The character under a point relative to the block's top left, or -1.
    int cursorAt(const QPointF& point) const;
    // The gap between characters nearest to a point (for selecting): 0 above the text,
    // its length below it.
    int cursorNear(const QPointF& point) const;
    // The rectangles the characters from..to cover, one per line, relative to the top left.
    QList<QRectF> rangeRects(int from, int to) const;
    QString text() const;
    const QTextLayout* layout() const { return shaped(); }

private:
    // Shared by the copies of a block: one laid out later is laid out once for all of them.
    struct Lines {
        QString shown;
        QFont font;
        double width = 0;
        int maxLines = 0;
        QList<QTextLayout::FormatRange> formats;
        std::unique_ptr<QTextLayout> layout;
    };
    static Measure layOut(Lines& lines);
    const QTextLayout* shaped() const;
    std::shared_ptr<Lines> m_text;
    QSizeF m_size;
    int m_lines = 0;
};

// A short text on one line, laid out once and kept by its text and font: the times and
// words of every row's footer. Measured as feedTextWidth measures it and drawn as
// painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text) draws it, without
// shaping it again on every row. A line is used on the thread that made it.
class FeedLine {
public:
    // The main thread's kept lines.
    static std::shared_ptr<const FeedLine> of(const QString& text, const QFont& font);
    FeedLine(const QString& text, const QFont& font);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    double width() const { return m_width; }
    void draw(QPainter& painter, const QRectF& rect) const;

private:
    QString m_text;
    QFont m_font;
    double m_width = 0;
    bool m_rightToLeft = false;
    // None for a text the painter's own drawing treats specially (tabs, breaks, mnemonics).
    std::unique_ptr<QTextLayout> m_layout;
};

// Lines kept by their text and font, a few hundred of them (started again past those).
// The main thread keeps one set (FeedLine::of); a worker drawing rows keeps its own, as
// a line holds text shaped with its thread's font engines.
class FeedLines {
public:
    std::shared_ptr<const FeedLine> of(const QString& text, const QFont& font);
    void clear() { m_lines.clear(); }

private:
    struct Key {
        QString text;
        QFont font;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font); }
    };
    QHash<Key, std::shared_ptr<const FeedLine>> m_lines;
};

// `top` composited over the opaque `bottom`. Translucent fills of large areas cost the
// raster engine several times an opaque one, so the rows paint what a translucent
// colour would look like on the surface below it.
QColor feedOver(const QColor& top, const QColor& bottom);
// Fills `outer` in `ring` and `inner` in `fill`, both made opaque over `backdrop`: a
// border of the gap between the two, without stroking.
void feedFillWithBorder(QPainter& painter, const QPainterPath& outer, const QPainterPath& inner, const QColor& ring,
                        const QColor& fill, const QColor& backdrop);

// The runs of emoji (pictographs with their joiners, variation selectors and skin
// tones), as UTF-16 ranges, which the text then draws from the colour emoji font.
QList<QPair<qsizetype, qsizetype>> feedEmojiRuns(const QString& text);

// Measures a text on one line.
double feedTextWidth(const QString& text, const QFont& font);
double feedLineHeight(const QFont& font);

namespace FeedGlyphs {
void videoCamera(QPainter& painter, const QRectF& box, const QColor& color);
void forwardArrow(QPainter& painter, const QRectF& box, const QColor& color);
// A ring of twelve spokes, the brightest at `phase` (0 up to 12).
void spinner(QPainter& painter, const QRectF& box, const QColor& color, int phase);
} // namespace FeedGlyphs

} // namespace qelt
