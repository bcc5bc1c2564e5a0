/*
 * Turns a KinLayout and a zoom scale into plain drawing data: card boxes, couple frames, branch
 * curves and the dots where branches start. KinScene::make first derives the detail level from the
 * scale, then the boxes from both, and frames and branches are measured from those boxes rather
 * than from the layout, so they follow the compact form too. Card contents are made apart from the
 * scene, from one person and the same detail and scale. Colours are 32-bit values with alpha in
 * the top byte.
 */
#include "Trees/KinScene.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

// Runs from 0, the fullest, to 3, the compact form. The tests go from the largest scale down, so
// each bound belongs to the fuller level: 0.7 gives 1.
int KinZoom::detail(double scale)
{
    if (scale >= 0.95)
        return 0;
    if (scale >= 0.7)
        return 1;
    if (scale >= 0.5)
        return 2;
    return 3; // a NaN too
}

// Shrinks the distances between cards at detail 3, from 1 at scale 0.5 down to 0.4 at 0.3 and
// below. At scale 0.4, t is 0.5 and the factor 0.7. A NaN scale ends at 0.4, because std::min with
// 1.0 as its first argument returns 1.0 for it.
double KinZoom::compactFactor(double scale, int detail)
{
    if (detail < 3)
        return 1;
    const double t = (0.5 - scale) / 0.2;
    if (t <= 0)
        return 1;
    return 1 - 0.6 * std::min(1.0, t);
}

// Dividing by the scale keeps the drawn line at 3.5 after zooming, within 2 to 16 before it: scale
// 0.5 gives 7, scale 2 gives 2 instead of 1.75, and 0.1 gives 16 instead of 35. The test for zero
// or less avoids the division.
double KinZoom::nonScalingWidth(double scale)
{
    const double width = scale <= 0 ? 3.5 : std::max(3.5 / scale, 2.0);
    return std::min(width, 16.0);
}

// Puts the ego card in the middle of the viewport at scale 1: a centre of (500, 200) in an 800 by
// 600 viewport gives (-100, 100).
QPointF KinZoom::initialOffset(QPointF egoCenter, QSizeF viewport)
{
    return {viewport.width() * 0.5 - egoCenter.x(), viewport.height() * 0.5 - egoCenter.y()};
}

bool KinZoom::isSignificant(double from, double to)
{
    return std::abs(to - from) > scaleEpsilon;
}

namespace {

quint32 byGender(QStringView gender, quint32 male, quint32 female, quint32 other)
{
    return gender == u"male" ? male : gender == u"female" ? female : other;
}

} // namespace

quint32 KinStyle::cardBorder(QStringView g) { return byGender(g, 0xff2f6ea0, 0xffb25089, 0xff9a8a6f); }
quint32 KinStyle::cardFill(QStringView g) { return byGender(g, 0xffdce9f5, 0xfff5dde9, 0xffede7db); }
quint32 KinStyle::nameColor(QStringView g) { return byGender(g, 0xff17283a, 0xff3a1826, 0xff17283a); }
quint32 KinStyle::frameHalf(QStringView g) { return byGender(g, 0x80dce9f5, 0x80f5dde9, 0x80ede7db); }
quint32 KinStyle::editorTint(QStringView g) { return byGender(g, 0xff2f6ea0, 0xffb25089, 0xff8a7a5f); }

quint32 KinStyle::withAlpha(quint32 color, double alpha)
{
    // The negated test also catches NaN, which must not reach the integer conversion. An alpha of
    // 0.5 gives 127.5, rounded to 128, or 0x80.
    const quint32 byte = !(alpha > 0) ? 0 : quint32(std::round(std::min(1.0, alpha) * 255));
    return (color & 0x00ffffffu) | (byte << 24);
}

KinCardContent KinCardContent::make(const KinPerson& person, int detail, double scale, bool isEgo,
                                    const QTimeZone& timeZone)
{
    KinCardContent c;
    const QStringList lines = person.treeNameLines();
    // Levels 0 and 1 show all name lines and, if the person allows it, the birth year; from 2 on
    // the first line alone remains.
    if (detail < 2) {
        c.nameLines = lines;
        if (person.showBirthYearInTree)
            if (const auto year = person.birthYear(timeZone))
                c.yearText = QString::number(*year);
    } else if (!lines.isEmpty()) {
        c.nameLines = QStringList{lines.front()};
    }
    c.initial = person.initial();
    c.gender = person.gender;
    c.avatarUrl = person.avatarUrl;
    c.isEgo = isEgo;
    c.isAccount = person.matchedUserId.has_value();
    c.isCompact = detail >= 3;
    // This width lasts for account cards alone; the two other branches below replace it. An ego
    // with an account gets the account look, since that test comes first.
    c.borderWidth = KinZoom::nonScalingWidth(scale);
    if (c.isAccount) {
        c.borderColor = KinStyle::accountColor;
    } else if (isEgo) {
        c.borderColor = KinStyle::cardBorder(person.gender);
        c.borderWidth = 2;
    } else {
        c.borderColor = (KinStyle::cardBorder(person.gender) & 0x00ffffffu) | 0x8c000000u;
        c.borderWidth = 1;
    }
    // The masks swap the opaque alpha of the style colour for a fixed one: 0xe6 is 230 of 255,
    // about 0.9.
    c.fillColor = (KinStyle::cardFill(person.gender) & 0x00ffffffu) | 0xe6000000u;
    c.nameColor = KinStyle::nameColor(person.gender);
    return c;
}

// Centres are pulled towards the ego by the compact factor while the boxes keep their size, so the
// ego card's centre stays put. With a factor of 0.7, a card 100 to the right of the ego moves to
// 70.
QHash<QString, QRectF> KinScene::boxesFor(const KinLayout& layout, int detail, double scale)
{
    QHash<QString, QRectF> out;
    out.reserve(layout.topLeft.size());
    const QSizeF size = detail > 2 ? QSizeF(KinZoom::compactBox, KinZoom::compactBox)
                                   : QSizeF(KinLayout::cardW, KinLayout::cardH);
    const double f = KinZoom::compactFactor(scale, detail);
    const QPointF ego = layout.egoCenter;
    const QPointF half(KinLayout::cardW / 2, KinLayout::cardH / 2);
    for (auto it = layout.topLeft.cbegin(); it != layout.topLeft.cend(); ++it) {
        const QPointF centre = (it.value() + half - ego) * f + ego;
        out.insert(it.key(), QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                                    size.height()));
    }
    return out;
}

KinScene KinScene::make(const KinLayout& layout, const KinTree& tree, double scale)
{
    KinScene scene;
    scene.scale = scale;
    scene.detail = KinZoom::detail(scale);
    scene.boxes = boxesFor(layout, scene.detail, scale);
    const bool compact = scene.detail == 3;
    const double margin = compact ? 4 : KinLayout::framePad;
    const double radius = compact ? 9 : 14;
    auto genderOf = [&](const QString& id) {
        const auto it = tree.byId.constFind(id);
        return it == tree.byId.cend() ? KinGender::unspecified : it->gender;
    };
    scene.frames.reserve(layout.units.size());
    for (const KinUnit& unit : layout.units) {
        if (unit.members.size() != 2)
            continue;
        const auto a = scene.boxes.constFind(unit.members[0]);
        const auto b = scene.boxes.constFind(unit.members[1]);
        if (a == scene.boxes.cend() || b == scene.boxes.cend())
            continue;
        KinCoupleFrame frame;
        frame.unitId = unit.id;
        const QPointF least(std::min(a->left(), b->left()), std::min(a->top(), b->top()));
        const QPointF most(std::max(a->right(), b->right()), std::max(a->bottom(), b->bottom()));
        frame.rect = QRectF(least - QPointF(margin, margin),
                            QSizeF(most.x() - least.x() + 2 * margin, most.y() - least.y() + 2 * margin));
        frame.cornerRadius = radius;
        // Members may be placed in either order, so the genders for the two halves follow the
        // boxes' real positions.
        const bool firstLeft = a->left() <= b->left();
        frame.leftGender = genderOf(unit.members[firstLeft ? 0 : 1]);
        frame.rightGender = genderOf(unit.members[firstLeft ? 1 : 0]);
        frame.isOwner = unit.members.contains(tree.egoId);
        frame.borderWidth = frame.isOwner ? KinZoom::nonScalingWidth(scale) : 1.5;
        frame.borderColor = frame.isOwner ? KinStyle::accountColor : KinStyle::withAlpha(KinStyle::edgeColor, 0.5);
        scene.frames.push_back(std::move(frame));
    }
    QSet<QString> origins;
    scene.branches.reserve(layout.edges.size());
    for (const KinEdge& edge : layout.edges) {
        const auto unit = layout.unitById.constFind(edge.parentUnitId);
        const auto child = scene.boxes.constFind(edge.childId);
        if (unit == layout.unitById.cend() || child == scene.boxes.cend())
            continue;
        QPointF start(0, 0);
        if (!edge.viaParentId) {
            // The infinities mark that no member box was met yet; the isfinite test below keeps
            // them out of the start point. Otherwise the branch leaves the middle of the unit's
            // top edge.
            double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX;
            for (const QString& m : unit->members) {
                const auto box = scene.boxes.constFind(m);
                if (box == scene.boxes.cend())
                    continue;
                minX = std::min(minX, box->left());
                maxX = std::max(maxX, box->right());
                minY = std::min(minY, box->top());
            }
            if (std::isfinite(minX))
                start = QPointF((minX + maxX) / 2, minY);
        } else if (const auto via = scene.boxes.constFind(*edge.viaParentId); via != scene.boxes.cend()) {
            start = QPointF(via->center().x(), via->top());
        }
        const QPointF end(child->center().x(), child->bottom());
        // Ancestors lie lower with y downward, so w is negative for a child above: from y 300 to
        // 200 it is -45, and the control points sit at 255 and 245. Both stay straight above or
        // below their ends, so the curve leaves and arrives vertically.
        const double w = (end.y() - start.y()) * 0.45;
        scene.branches.push_back({start, QPointF(start.x(), start.y() + w), QPointF(end.x(), end.y() - w), end});
        // Branches to siblings share a start, so one dot is drawn per via parent, or per unit when
        // no parent is named.
        const QString& key = edge.viaParentId ? *edge.viaParentId : edge.parentUnitId;
        if (!origins.contains(key)) {
            origins.insert(key);
            scene.dots.push_back(start);
        }
    }
    return scene;
}

} // namespace qelt
