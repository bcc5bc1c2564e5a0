#pragma once
// The picture of the call's links shared by the strip and the diagram card: the user,
// the server and the participants joined by lines whose colour, dash, fade and break
// tell each link's grade. Views only draw what these return.

#include "Appearance/RGBAColor.h"
#include "CallPorts/CallLinkReport.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt::CallUI {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

struct Dash {
    double on = 0;
    double off = 0;
    bool operator==(const Dash&) const = default;
};

struct BreakGeometry {
    double leftEnd = 0;
    double rightStart = 0;
    double mid = 0;
    double crossRadius = 0;
    double crossWidth = 0;
    bool operator==(const BreakGeometry&) const = default;
};

struct LineSegment {
    static constexpr double fadeAlpha = 0.28;
    static constexpr std::array<double, 4> fadeStops{0, 0.18, 0.82, 1};

    double x0 = 0;
    double x1 = 0;
    double y = 0;
    LinkGrade grade = LinkGrade::unknown;
    bool fadeStart = false;
    bool fadeEnd = false;

    bool isEmpty() const { return x0 >= x1; }
    std::array<double, 4> fadeAlphas() const;
    double lineWidth(double stroke) const;
    std::optional<Dash> dash(double stroke) const;
    // A broken line leaves a gap of 30 % of its length with a cross in it.
    std::optional<BreakGeometry> breakGeometry(double stroke) const;
    bool operator==(const LineSegment&) const = default;
};

std::optional<Dash> ringDash(LinkGrade grade, double width);

namespace LinkColors {
inline const RGBAColor nodeFill = RGBAColor::fromBytes(0x24, 0x1F, 0x31);
inline const RGBAColor nodeContent = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.7);
inline const RGBAColor openHighlight = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.1);

RGBAColor of(LinkGrade grade);
// A troubled node is tinted by its ring colour.
RGBAColor nodeFillFor(LinkGrade grade, const RGBAColor& ring);
} // namespace LinkColors

struct LinkStripGeometry {
    static constexpr double maxDot = 20;
    static constexpr double minDot = 8;
    static constexpr double stripWidth = 128;
    static constexpr double maxHeight = 56;
    static constexpr double gapRatio = 0.3;
    static constexpr double glyphSize = 21;
    static constexpr double glyphGap = 7;
    static constexpr double paddingH = 12;
    static constexpr double paddingV = 4;
    static constexpr double highlightRadius = 20;
    static constexpr double totalWidth = 180;
    static constexpr double idleServerOpacity = 0.32;

    qint64 peers = 0;
    double dot = maxDot;
    double gap = 0;

    static LinkStripGeometry make(qint64 peers);

    double column() const;
    double height() const;
    double totalHeight() const;
    double leg() const;
    double serverLeft() const;
    double peersLeft() const;
    double stroke() const;
    double ring() const;
    double selfCenterY() const;
    Rect serverFrame() const;
    Rect selfFrame() const;
    double letterSize() const;
    double serverIconSize() const;

    double centerOf(qint64 index) const;
    Rect peerFrame(qint64 index) const;
    double ringWidth(LinkGrade grade) const;
    std::vector<LineSegment> segments(const CallLinkReport& report) const;
    bool operator==(const LinkStripGeometry&) const = default;
};

enum class NetGlyph { none, wifi, mobile, vpn, other, unknown };
QString rawValue(NetGlyph glyph);
LinkGrade grade(NetGlyph glyph);

namespace DiagramLayout {
inline constexpr double minLink = 30;
inline const QString closeLabel = QStringLiteral("Закрыть");

enum class Badge { cross, exclamation, question, bell };
QString rawValue(Badge badge);

double nodeWidth(double total, qint64 nodes);
double circle(double nodeWidth);
double lineTop(double nodeWidth);
double maxHeight(double stageHeight);
double maxHeight(double stageHeight, bool direct, bool waiting);
std::optional<Badge> badge(LinkGrade grade);
double lineOpacity(LinkGrade grade);
} // namespace DiagramLayout

} // namespace qelt::CallUI

namespace qelt {
template <>
inline constexpr std::array<CallUI::NetGlyph, 6> allCases<CallUI::NetGlyph>{
    CallUI::NetGlyph::none, CallUI::NetGlyph::wifi,  CallUI::NetGlyph::mobile,
    CallUI::NetGlyph::vpn,  CallUI::NetGlyph::other, CallUI::NetGlyph::unknown};
template <>
inline constexpr std::array<CallUI::DiagramLayout::Badge, 4> allCases<CallUI::DiagramLayout::Badge>{
    CallUI::DiagramLayout::Badge::cross, CallUI::DiagramLayout::Badge::exclamation,
    CallUI::DiagramLayout::Badge::question, CallUI::DiagramLayout::Badge::bell};
} // namespace qelt
