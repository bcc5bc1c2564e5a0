#include "ViewKit/WrappedLines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>

#include <algorithm>

namespace qelt {

namespace {

const QString ellipsis = QStringLiteral("…");

struct Laid {
    QStringList lines;
    qsizetype lastStart = 0; // where the last line kept starts
    bool more = false;       // text follows the last line kept
};

// The lines of `text` at `width`, at most `limit` of them (0: all).
Laid lay(const QString& text, const QFont& font, double width, int limit)
{
    Laid out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        if (limit > 0 && out.lines.size() == limit) {
            out.more = true;
            break;
        }
        out.lastStart = line.textStart();
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

WrappedLines WrappedLines::of(const QString& text, const QFont& font, double width, int maxLines,
                              Qt::TextElideMode elide)
{
    WrappedLines out;
    if (text.isEmpty() || width <= 0)
        return out;
    Laid laid = lay(text, font, width, maxLines);
    out.lines = laid.lines;
    if (!laid.more || elide == Qt::ElideNone)
        return out;
    out.cut = true;
    if (elide == Qt::ElideMiddle) {
        // The most characters, half from each end, that still fit the lines.
        const auto shortened = [&](qsizetype kept) { return text.left(kept - kept / 2) + ellipsis + text.right(kept / 2); };
        qsizetype low = 0, high = text.size() - 1;
        while (low < high) {
            const qsizetype kept = (low + high + 1) / 2;
            if (lay(shortened(kept), font, width, maxLines).more)
                high = kept - 1;
            else
                low = kept;
        }
        out.lines = lay(shortened(low), font, width, maxLines).lines;
        return out;
    }
    // The last line takes all that would have followed it, cut at its end.
    out.lines.last() = QFontMetricsF(font).elidedText(text.mid(laid.lastStart).simplified(), Qt::ElideRight, width);
    return out;
}

} // namespace qelt
