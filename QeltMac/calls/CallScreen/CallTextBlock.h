#pragma once
// One text of a painted call view: its font, colour and line limit. It measures the
// height it needs at a width (wrapping at word breaks) and paints itself there; a
// text may shrink to a share of its size before it is cut with "…".

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;

namespace qelt {

struct CallTextBlock {
    QString text;
    QFont font;
    QColor color = Qt::white;
    // 0: as many lines as the text needs.
    int maxLines = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    // The text shrinks down to this share of its size before it is cut.
    double minScale = 1.0;

    // The font the text is painted in at `width`.
    QFont fittedFont(double width) const;
    // The lines at `width`, the last one cut with "…" past the limit.
    QStringList lines(double width) const;
    double height(double width) const;
    // The width of the longest line when nothing wraps.
    double idealWidth() const;
    // Paints from the top of `area`.
    void paint(QPainter& painter, const QRectF& area) const;
    // Paints `first` above `second`, `gap` apart, the two centred on `centreY`.
    static void paintColumn(QPainter& painter, const CallTextBlock& first, const CallTextBlock& second, double gap,
                            double x, double width, double centreY);
};

} // namespace qelt
