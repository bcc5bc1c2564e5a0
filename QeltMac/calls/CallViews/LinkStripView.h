#pragma once
// The link-quality strip of the call's status line: the user's network glyph, then one
// painted canvas of the path from the user ("Я") through the server to every other
// participant, each circle and line in its grade's colour. A click toggles the link
// diagram; while it is open a faint highlight lies behind the strip. Grade changes
// cross-fade over 0.32 s (at once under reduce motion, or when the number of participants
// changes, so that lists of two lengths are never mixed). No widget per node or line.

#include "CallScreen/LinkStripGeometry.h"
#include "CallViews/PressDimStyle.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QStaticText>

#include <utility>
#include <vector>

class QVariantAnimation;

namespace qelt {

// The colours of all circles and lines, four doubles (red, green, blue, alpha) a slot:
// the user's line, each participant's line, the user's circle, the server, each
// participant's circle.
struct ColorVector {
    std::vector<double> values;

    static ColorVector of(const CallLinkReport& report);
    // Component by component over the longer list, a missing component counting as 0.
    static ColorVector interpolated(const ColorVector& from, const ColorVector& to, double progress);
    // The same into a vector kept between frames: once its list has the size, nothing is allocated.
    static void interpolate(const ColorVector& from, const ColorVector& to, double progress, ColorVector& into);
    // The slot's colour; the grade-unknown colour when its four values are not all there.
    RGBAColor slot(std::size_t index) const;
    friend bool operator==(const ColorVector&, const ColorVector&) = default;
};

// The drawing alone for one report, made when the report comes and kept while only its
// colours fade: every circle, ring, line and cross as an outline flattened once (dashes and
// caps included), and the letters laid out and measured once. Painted into a 128-wide
// rectangle at the origin.
class LinkStripCanvas {
public:
    static LinkStripCanvas of(const CallLinkReport& report);
    void paint(QPainter& painter, const ColorVector& colors) const;

private:
    struct Node {
        QPainterPath fill;
        QPainterPath ring;
        LinkGrade grade = LinkGrade::unknown;
        std::size_t slot = 0;
    };
    // A stroke filled with its colour: plain, or fading along the line from `from` to `to`.
    // A fading stroke is kept dash by dash: Qt hands a gradient fill of more than about a
    // hundred spans to its thread pool and waits for it, which cost a dashed line's frame
    // more than its drawing.
    struct Stroke {
        std::vector<QPainterPath> pieces;
        std::size_t slot = 0;
        bool shaded = false;
        QPointF from, to;
        std::vector<std::pair<double, double>> stops; // position, opacity
    };
    struct Letters {
        QStaticText text;
        QPointF centre;
        QPointF origin;
        double scale = 1;
    };

    void paintServer(QPainter& painter, const ColorVector& colors, double opacity) const;
    void paintNode(QPainter& painter, const Node& node, const ColorVector& colors) const;

    CallUI::LinkStripGeometry m_geometry;
    bool m_serverIdle = false;
    Node m_self, m_server;
    std::vector<Node> m_peers;
    std::vector<Stroke> m_strokes;
    std::vector<Letters> m_letters;
    QFont m_font;
    QRectF m_serverIcon;
};

class LinkStripView final : public PressDimButton {
    Q_OBJECT
public:
    static constexpr int fadeMs = 320;
    static constexpr int minHeight = 44;

    explicit LinkStripView(QWidget* parent = nullptr);

    const CallLinkReport& report() const { return m_report; }
    void setReport(const CallLinkReport& report);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // The colours drawn now (between two reports while they fade).
    ColorVector shownColors() const;
    bool isFading() const;
    CallUI::LinkStripGeometry geometry() const { return CallUI::LinkStripGeometry::make(qint64(m_report.nodes.size())); }
    static QString glyphSymbol(CallUI::NetGlyph glyph);
    static CallUI::NetGlyph glyphOf(const CallLinkReport& report);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints the canvas alone into a 128-wide rectangle at its origin.
    static void paintCanvas(QPainter& painter, const CallLinkReport& report, const ColorVector& colors);

protected:
    void paintLabel(QPainter& painter) override;

private:
    double progress() const;

    CallLinkReport m_report;
    LinkStripCanvas m_canvas;
    bool m_open = false;
    bool m_hasReport = false;
    ColorVector m_from, m_to, m_shown;
    CallUI::NetGlyph m_glyphFrom = CallUI::NetGlyph::unknown;
    CallUI::NetGlyph m_glyph = CallUI::NetGlyph::unknown;
    QVariantAnimation* m_fade;
};

} // namespace qelt
