#include "CallScreen/LinkStripGeometry.h"

#include <algorithm>

namespace qelt::CallUI {

std::array<double, 4> LineSegment::fadeAlphas() const
{
    return {fadeStart ? fadeAlpha : 1, 1, 1, fadeEnd ? fadeAlpha : 1};
}

double LineSegment::lineWidth(double stroke) const
{
    return grade == LinkGrade::unknown ? 0.85 * stroke : stroke;
}

std::optional<Dash> LineSegment::dash(double stroke) const
{
    switch (grade) {
    case LinkGrade::unknown: return Dash{0.35 * stroke, 1.2 * stroke};
    case LinkGrade::ringing: return Dash{2.2 * stroke, 1.4 * stroke};
    case LinkGrade::weak: return Dash{1.3 * stroke, 1.2 * stroke};
    case LinkGrade::good:
    case LinkGrade::broken: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<BreakGeometry> LineSegment::breakGeometry(double stroke) const
{
    if (grade != LinkGrade::broken || isEmpty())
        return std::nullopt;
    const double gapLength = (x1 - x0) * 0.3;
    const double mid = (x0 + x1) / 2;
    return BreakGeometry{mid - gapLength / 2, mid + gapLength / 2, mid, 0.32 * gapLength, 0.7 * stroke};
}

std::optional<Dash> ringDash(LinkGrade grade, double width)
{
    switch (grade) {
    case LinkGrade::unknown: return Dash{0.7 * width, 2 * width};
    case LinkGrade::good: return std::nullopt;
    case LinkGrade::ringing: return Dash{2.5 * width, 1.6 * width};
    case LinkGrade::weak: return Dash{2.7 * width, 2 * width};
    case LinkGrade::broken: return Dash{4 * width, 3 * width};
    }
    return std::nullopt;
}

RGBAColor LinkColors::of(LinkGrade grade)
{
    return RGBAColor::fromARGB(argb(grade));
}

RGBAColor LinkColors::nodeFillFor(LinkGrade grade, const RGBAColor& ring)
{
    if (grade == LinkGrade::good)
        return nodeFill;
    return ring.withAlpha(0.18).blended(nodeFill);
}

LinkStripGeometry LinkStripGeometry::make(qint64 peers)
{
    LinkStripGeometry strip;
    strip.peers = peers;
    if (peers < 2)
        return strip;
    const double n = double(peers);
    // The size at which n nodes and n - 1 gaps of 0.3 node fill the column.
    strip.dot = std::clamp(maxHeight / ((1 + gapRatio) * n - gapRatio), minDot, maxDot);
    const double wanted = gapRatio * strip.dot;
    const double room = (maxHeight - n * strip.dot) / (n - 1);
    strip.gap = wanted > room ? std::min(std::max(room, 1.0), wanted) : wanted;
    return strip;
}

double LinkStripGeometry::column() const
{
    return double(peers) * dot + (peers < 2 ? 0 : double(peers - 1) * gap);
}

double LinkStripGeometry::height() const { return std::max(column(), dot); }
double LinkStripGeometry::totalHeight() const { return std::max(glyphSize, height()) + 2 * paddingV; }
double LinkStripGeometry::leg() const { return (stripWidth - 3 * dot) / 2; }
double LinkStripGeometry::serverLeft() const { return dot + leg(); }
double LinkStripGeometry::peersLeft() const { return stripWidth - dot; }
double LinkStripGeometry::stroke() const { return std::clamp(0.15 * dot, 1.2, 3.0); }
double LinkStripGeometry::ring() const { return std::clamp(0.075 * dot, 1.0, 1.5); }
double LinkStripGeometry::selfCenterY() const { return height() / 2; }
double LinkStripGeometry::letterSize() const { return 0.55 * dot; }
double LinkStripGeometry::serverIconSize() const { return 0.6 * dot; }

Rect LinkStripGeometry::serverFrame() const
{
    // As tall as the whole participant column.
    return {serverLeft(), (height() - column()) / 2, dot, column()};
}

Rect LinkStripGeometry::selfFrame() const
{
    return {0, height() / 2 - dot / 2, dot, dot};
}

double LinkStripGeometry::centerOf(qint64 index) const
{
    return dot / 2 + (dot + gap) * double(index) + (height() - column()) / 2;
}

Rect LinkStripGeometry::peerFrame(qint64 index) const
{
    return {peersLeft(), centerOf(index) - dot / 2, dot, dot};
}

double LinkStripGeometry::ringWidth(LinkGrade grade) const
{
    return grade == LinkGrade::broken ? ring() * 1.35 : ring();
}

std::vector<LineSegment> LinkStripGeometry::segments(const CallLinkReport& report) const
{
    // While the server relays no voice the lines run into its centre.
    const bool idle = report.serverIdle;
    std::vector<LineSegment> lines;
    lines.reserve(report.nodes.size() + 1);
    lines.push_back({dot, idle ? serverLeft() + dot / 2 : serverLeft(), selfCenterY(), report.signalNear, false, true});
    for (size_t i = 0; i < report.nodes.size(); ++i)
        lines.push_back({idle ? serverLeft() + dot / 2 : serverLeft() + dot, peersLeft(), centerOf(qint64(i)),
                         report.nodes[i].line, true, false});
    return lines;
}

QString rawValue(NetGlyph glyph)
{
    switch (glyph) {
    case NetGlyph::none: return QStringLiteral("none");
    case NetGlyph::wifi: return QStringLiteral("wifi");
    case NetGlyph::mobile: return QStringLiteral("mobile");
    case NetGlyph::vpn: return QStringLiteral("vpn");
    case NetGlyph::other: return QStringLiteral("other");
    case NetGlyph::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

LinkGrade grade(NetGlyph glyph)
{
    switch (glyph) {
    case NetGlyph::none: return LinkGrade::broken;
    case NetGlyph::wifi:
    case NetGlyph::mobile:
    case NetGlyph::vpn:
    case NetGlyph::other: return LinkGrade::good;
    case NetGlyph::unknown: return LinkGrade::unknown;
    }
    return LinkGrade::unknown;
}

namespace DiagramLayout {

QString rawValue(Badge badge)
{
    switch (badge) {
    case Badge::cross: return QStringLiteral("cross");
    case Badge::exclamation: return QStringLiteral("exclamation");
    case Badge::question: return QStringLiteral("question");
    case Badge::bell: return QStringLiteral("bell");
    }
    return QStringLiteral("question");
}

double nodeWidth(double total, qint64 nodes)
{
    const double n = double(nodes);
    const double width = nodes >= 2 ? (total - (n - 1) * minLink) / n : total + (1 - n) * minLink;
    return std::clamp(width, 40.0, 74.0);
}

double circle(double nodeWidth)
{
    return nodeWidth < 56 ? nodeWidth - 4 : 52;
}

double lineTop(double nodeWidth)
{
    return std::clamp(nodeWidth < 56 ? (nodeWidth - 4) / 2 - 12 : 14.0, 0.0, 40.0);
}

double maxHeight(double stageHeight)
{
    return std::clamp(stageHeight - 96, 140.0, 520.0);
}

double maxHeight(double stageHeight, bool direct, bool waiting)
{
    return std::clamp(direct && !waiting ? stageHeight - 16 : stageHeight - 96, 140.0, 520.0);
}

std::optional<Badge> badge(LinkGrade grade)
{
    switch (grade) {
    case LinkGrade::unknown: return Badge::question;
    case LinkGrade::good: return std::nullopt;
    case LinkGrade::ringing: return Badge::bell;
    case LinkGrade::weak: return Badge::exclamation;
    case LinkGrade::broken: return Badge::cross;
    }
    return std::nullopt;
}

double lineOpacity(LinkGrade grade)
{
    return grade == LinkGrade::unknown ? 0.45 : 1;
}

} // namespace DiagramLayout

} // namespace qelt::CallUI
