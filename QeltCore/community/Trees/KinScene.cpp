/*
 * Turns a layout and a zoom scale into what is drawn: card boxes, couple frames, branches and
 * their dots. The scale first picks a detail level, which sets the box size and how far cards are
 * pulled towards the ego's centre. KinScene::make() computes the boxes, then tries fromCards(),
 * which works by index, and falls back to looking up ids when the layout or tree has changed since
 * it was computed. Both paths share BoxRule, coupleFrame() and branch(), so a change to the
 * geometry belongs there. KinCardContent::make() separately decides the text and colours of one
 * card for the same detail level.
 */
#include "Trees/KinScene.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

// Level 0 is the closest view and 3 the compact one; each bound belongs to the more detailed
// level, so exactly 0.5 is still level 2.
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

double KinZoom::compactFactor(double scale, int detail)
{
    if (detail < 3)
        return 1;
    // Below 0.5 the factor falls evenly from 1 to 0.4, which it reaches at 0.3 and keeps. At 0.4,
    // t is 0.5 and the factor is 0.7.
    const double t = (0.5 - scale) / 0.2;
    if (t <= 0)
        return 1;
    return 1 - 0.6 * std::min(1.0, t);
}

double KinZoom::nonScalingWidth(double scale)
{
    // Dividing by the scale keeps the line about equally wide on screen, within 2 to 16 layout
    // units. Scale 1 gives 3.5, scale 2 gives 2 instead of 1.75, and scale 0.1 gives 16 instead of
    // 35. A zero or negative scale skips the division.
    const double width = scale <= 0 ? 3.5 : std::max(3.5 / scale, 2.0);
    return std::min(width, 16.0);
}

QPointF KinZoom::initialOffset(QPointF egoCenter, QSizeF viewport)
{
    // No scale enters here, so the ego lands in the middle of the viewport only at scale 1.
    return {viewport.width() * 0.5 - egoCenter.x(), viewport.height() * 0.5 - egoCenter.y()};
}

bool KinZoom::isSignificant(double from, double to)
{
    return std::abs(to - from) > scaleEpsilon;
}

namespace {

quint32 byGender(QStringView gender, quint32 male, quint32 female, quint32 other)
{
    // Text other than the two exact words, an empty one included, takes the third colour.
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
    // The negated test sends NaN to 0 along with negative values, before the conversion to an
    // integer. An alpha of 0.5 gives 127.5, rounded to 128.
    const quint32 byte = !(alpha > 0) ? 0 : quint32(std::round(std::min(1.0, alpha) * 255));
    return (color & 0x00ffffffu) | (byte << 24);
}

KinCardContent KinCardContent::make(const KinPerson& person, int detail, double scale, bool isEgo,
                                    const QTimeZone& timeZone)
{
    KinCardContent c;
    const QStringList lines = person.treeNameLines();
    // Levels 0 and 1 show all name lines and, if the person allows it, the birth year; from level
    // 2 only the first name line remains.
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
    c.borderWidth = KinZoom::nonScalingWidth(scale);
    // The account border wins over the ego's, and it alone keeps the width that follows the zoom;
    // the other two cases overwrite it.
    if (c.isAccount) {
        c.borderColor = KinStyle::accountColor;
    } else if (isEgo) {
        c.borderColor = KinStyle::cardBorder(person.gender);
        c.borderWidth = 2;
    } else {
        c.borderColor = (KinStyle::cardBorder(person.gender) & 0x00ffffffu) | 0x8c000000u;
        c.borderWidth = 1;
    }
    c.fillColor = (KinStyle::cardFill(person.gender) & 0x00ffffffu) | 0xe6000000u;
    c.nameColor = KinStyle::nameColor(person.gender);
    return c;
}

namespace {

// One card's box at a detail and scale, the same arithmetic for the keyed and the indexed path.
struct BoxRule {
    QSizeF size;
    double f;
    QPointF ego;
    QPointF half;

    // Past level 2 the box becomes a compact square, while half stays half a full card, because
    // the incoming corner is that of a full-size card.
    BoxRule(const KinLayout& layout, int detail, double scale)
        : size(detail > 2 ? QSizeF(KinZoom::compactBox, KinZoom::compactBox) : QSizeF(KinLayout::cardW, KinLayout::cardH)),
          f(KinZoom::compactFactor(scale, detail)), ego(layout.egoCenter), half(KinLayout::cardW / 2, KinLayout::cardH / 2)
    {
    }
    QRectF operator()(QPointF topLeft) const
    {
        // Each centre moves along the line to the ego's centre, which itself stays put. With f at
        // 0.4, a card 500 units away ends up 200 away. The box is then built around the new
        // centre, so its size is not scaled by f.
        const QPointF centre = (topLeft + half - ego) * f + ego;
        return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    }
};

struct FrameRule {
    double margin;
    double radius;
    double ownerWidth;
    quint32 otherColor;
};

KinCoupleFrame coupleFrame(const KinUnit& unit, const QRectF& a, const QRectF& b, const FrameRule& rule, bool owner,
                           const QString& firstGender, const QString& secondGender)
{
    // The frame is the smallest rectangle around both boxes, widened by the margin on each side.
    const QPointF least(std::min(a.left(), b.left()), std::min(a.top(), b.top()));
    const QPointF most(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
    // The two genders are ordered by where the boxes stand and not by member order, so each half
    // of the frame matches the card over it; on a tie the first member counts as left.
    const bool firstLeft = a.left() <= b.left();
    return {unit.id,
            QRectF(least - QPointF(rule.margin, rule.margin),
                   QSizeF(most.x() - least.x() + 2 * rule.margin, most.y() - least.y() + 2 * rule.margin)),
            rule.radius,
            firstLeft ? firstGender : secondGender,
            firstLeft ? secondGender : firstGender,
            owner,
            owner ? rule.ownerWidth : 1.5,
            owner ? KinStyle::accountColor : rule.otherColor};
}

KinBranch branch(QPointF start, const QRectF& child)
{
    // Ancestors lie lower, so a branch runs upward from the parent's top to the child's bottom and
    // w is negative. From a start at y 300 to a child bottom at 236, w is -28.8 and the control
    // points lie at 271.2 and 264.8, which makes the curve leave and arrive vertically.
    const QPointF end(child.center().x(), child.bottom());
    const double w = (end.y() - start.y()) * 0.45;
    return {start, QPointF(start.x(), start.y() + w), QPointF(end.x(), end.y() - w), end};
}

// The same text, seen by its storage first: the layout's fields share compute()'s strings.
inline bool same(const QString& a, const QString& b)
{
    // Matching storage and length settle equality without reading the characters; strings stored
    // apart are still compared by text.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Frames, branches and dots from the layout's cards by index; false (and nothing kept) as
// soon as a keyed field no longer names what compute() left.
bool fromCards(KinScene& scene, const KinLayout& layout, const KinTree& tree, const BoxRule& boxOf,
               const FrameRule& rule)
{
    const KinLayout::Cards& cards = layout.cards;
    // isSharedWith() compares storage, not content, so the test costs the same for a tree of any
    // size. The cards hold their own reference to each table, so writing to the layout's or tree's
    // table detaches it and the test fails.
    if (!cards.keyedTopLeft.isSharedWith(layout.topLeft) || !cards.keyedUnits.isSharedWith(layout.unitById) ||
        !cards.records.isSharedWith(tree.byId) || cards.idsLikeUnitIds ||
        cards.unitCards.size() != layout.units.size() || cards.edges.size() != layout.edges.size())
        return false;
    std::vector<QRectF> box(cards.topLeft.size());
    // Boxes are computed on first use and kept, since a person may appear in a frame and in
    // several branches. The vector is never resized afterwards, so references from boxAt() stay
    // valid while another box is filled in.
    std::vector<char> boxed(cards.topLeft.size(), 0);
    auto boxAt = [&](int i) -> const QRectF& {
        if (!boxed[size_t(i)]) {
            box[size_t(i)] = boxOf(cards.topLeft[size_t(i)]);
            boxed[size_t(i)] = 1;
        }
        return box[size_t(i)];
    };
    for (size_t k = 0; k < layout.units.size(); ++k) {
        const KinUnit& unit = layout.units[k];
        const auto& [first, second] = cards.unitCards[k];
        // The member count is checked first, so neither index into members can run past its end. A
        // mismatch may come after some frames were added; the caller clears them.
        if (unit.members.size() != (second < 0 ? 1 : 2) || !same(unit.members[0], cards.ids[size_t(first)]) ||
            (second >= 0 && !same(unit.members[1], cards.ids[size_t(second)])))
            return false;
        if (second < 0)
            continue;
        scene.frames.push_back(coupleFrame(unit, boxAt(first), boxAt(second), rule, unit.members.contains(tree.egoId),
                                           *cards.gender[size_t(first)], *cards.gender[size_t(second)]));
    }
    // The parent units' ids and members are compute()'s: `unitById` is still its table.
    std::vector<char> unitDot(layout.units.size(), 0), personDot(cards.ids.size(), 0);
    for (size_t e = 0; e < layout.edges.size(); ++e) {
        const KinEdge& edge = layout.edges[e];
        const KinLayout::Cards::Edge& at = cards.edges[e];
        if (!same(edge.childId, cards.ids[size_t(at.child)]) ||
            !same(edge.parentUnitId, cards.unitIds[size_t(at.unit)]) || edge.viaParentId.has_value() != (at.via >= 0) ||
            (at.via >= 0 && !same(*edge.viaParentId, cards.ids[size_t(at.via)])))
            return false;
        const auto& [first, second] = cards.unitCards[size_t(at.unit)];
        QPointF start;
        // Without a particular parent the branch starts at the middle of the unit's top edge,
        // spanning both cards of a couple; otherwise it starts at the top centre of that parent's
        // card.
        if (at.via < 0) {
            const QRectF& a = boxAt(first);
            double minX = a.left(), maxX = a.right(), minY = a.top();
            if (second >= 0) {
                const QRectF& b = boxAt(second);
                minX = std::min(minX, b.left());
                maxX = std::max(maxX, b.right());
                minY = std::min(minY, b.top());
            }
            start = QPointF((minX + maxX) / 2, minY);
        } else {
            const QRectF& via = boxAt(at.via);
            start = QPointF(via.center().x(), via.top());
        }
        scene.branches.push_back(branch(start, boxAt(at.child)));
        // Children with the same origin share one dot. Units and persons are marked in separate
        // tables because the same index means different things in each.
        char& dot = at.via < 0 ? unitDot[size_t(at.unit)] : personDot[size_t(at.via)];
        if (!dot) {
            dot = 1;
            scene.dots.push_back(start);
        }
    }
    return true;
}

} // namespace

QHash<QString, QRectF> KinScene::boxesFor(const KinLayout& layout, int detail, double scale)
{
    const BoxRule boxOf(layout, detail, scale);
    // The ready table is used only while the layout's positions are the ones it was made from and
    // it has a box for each of them.
    if (layout.cards.keyedTopLeft.isSharedWith(layout.topLeft) && layout.cards.rects.size() == layout.topLeft.size()) {
        // At full size every box is its card, bit for bit, at any scale that does not
        // shrink them: the table is then shared as it is.
        const QHash<QString, QRectF>& cards = layout.cards.rects;
        bool asCards = true;
        for (auto it = cards.cbegin(); asCards && it != cards.cend(); ++it) {
            const QRectF box = boxOf(it.value().topLeft());
            asCards = box.x() == it.value().x() && box.y() == it.value().y() && box.width() == it.value().width() &&
                      box.height() == it.value().height();
        }
        if (asCards)
            return cards;
        // Copying keeps the keys and their places in the table, so only the values are rewritten.
        // Each value still holds its full-size corner when it is read, just before being replaced.
        QHash<QString, QRectF> out = cards;
        for (auto it = out.begin(); it != out.end(); ++it)
            it.value() = boxOf(it.value().topLeft());
        return out;
    }
    QHash<QString, QRectF> out;
    out.reserve(layout.topLeft.size());
    for (auto it = layout.topLeft.cbegin(); it != layout.topLeft.cend(); ++it)
        out.insert(it.key(), boxOf(it.value()));
    return out;
}

// The boxes come first because the keyed path reads them; the indexed path computes its own from
// the same rule.
KinScene KinScene::make(const KinLayout& layout, const KinTree& tree, double scale)
{
    KinScene scene;
    scene.scale = scale;
    scene.detail = KinZoom::detail(scale);
    scene.boxes = boxesFor(layout, scene.detail, scale);
    const bool compact = scene.detail == 3;
    const FrameRule rule{compact ? 4.0 : KinLayout::framePad, compact ? 9.0 : 14.0, KinZoom::nonScalingWidth(scale),
                         KinStyle::withAlpha(KinStyle::edgeColor, 0.5)};
    scene.frames.reserve(layout.units.size());
    scene.branches.reserve(layout.edges.size());
    if (fromCards(scene, layout, tree, BoxRule(layout, scene.detail, scale), rule))
        return scene;
    // fromCards() may have added items before it met a mismatch, and keeping them would draw those
    // twice.
    scene.frames.clear();
    scene.branches.clear();
    scene.dots.clear();

    // The keyed path: every card, unit and parent looked up by its id.
    auto genderOf = [&](const QString& id) {
        const auto it = tree.byId.constFind(id);
        return it == tree.byId.cend() ? KinGender::unspecified : it->gender;
    };
    for (const KinUnit& unit : layout.units) {
        if (unit.members.size() != 2)
            continue;
        // A couple with a member that has no box gets no frame.
        const auto a = scene.boxes.constFind(unit.members[0]);
        const auto b = scene.boxes.constFind(unit.members[1]);
        if (a == scene.boxes.cend() || b == scene.boxes.cend())
            continue;
        scene.frames.push_back(coupleFrame(unit, *a, *b, rule, unit.members.contains(tree.egoId),
                                           genderOf(unit.members[0]), genderOf(unit.members[1])));
    }
    QSet<QString> origins;
    for (const KinEdge& edge : layout.edges) {
        const auto unit = layout.unitById.constFind(edge.parentUnitId);
        const auto child = scene.boxes.constFind(edge.childId);
        if (unit == layout.unitById.cend() || child == scene.boxes.cend())
            continue;
        QPointF start(0, 0);
        if (!edge.viaParentId) {
            double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX;
            for (const QString& m : unit->members) {
                const auto box = scene.boxes.constFind(m);
                if (box == scene.boxes.cend())
                    continue;
                minX = std::min(minX, box->left());
                maxX = std::max(maxX, box->right());
                minY = std::min(minY, box->top());
            }
            // If no member had a box the bounds are still infinite and their midpoint would be
            // NaN, so the start is set only from finite bounds.
            if (std::isfinite(minX))
                start = QPointF((minX + maxX) / 2, minY);
        } else if (const auto via = scene.boxes.constFind(*edge.viaParentId); via != scene.boxes.cend()) {
            start = QPointF(via->center().x(), via->top());
        }
        scene.branches.push_back(branch(start, *child));
        // Parents and units share one set of keys here, so a person id equal to a unit id shares
        // its dot; the indexed path declines such trees to give the same result.
        const QString& key = edge.viaParentId ? *edge.viaParentId : edge.parentUnitId;
        if (!origins.contains(key)) {
            origins.insert(key);
            scene.dots.push_back(start);
        }
    }
    return scene;
}

} // namespace qelt
