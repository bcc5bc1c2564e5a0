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
    // The slot's colour; the grade-unknown colour when its four values are not all there.
    RGBAColor slot(std::size_t index) const;
    friend bool operator==(const ColorVector&, const ColorVector&) = default;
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
    bool m_open = false;
    ColorVector m_from, m_to;
    CallUI::NetGlyph m_glyphFrom = CallUI::NetGlyph::unknown;
    CallUI::NetGlyph m_glyph = CallUI::NetGlyph::unknown;
    QVariantAnimation* m_fade;
};

} // namespace qelt
