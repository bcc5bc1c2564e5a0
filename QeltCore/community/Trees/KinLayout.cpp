/*
 * Computes the positions of a family's cards and the edges from parents to children. Generations
 * are found by walking the links from ego, persons are grouped into units of one or two, and each
 * unit is placed over the span of its child units along one cursor that moves right. Only then are
 * units turned into cards, shifted to the left margin and written out, once keyed by id and once
 * by index. The steps of compute build on each other's arrays, so their order matters; cardRect
 * reads the finished map.
 */
#include "Trees/KinLayout.h"

#include "Trees/KinIndex.h"

#include <algorithm>
#include <span>
#include <limits>

namespace qelt {

namespace {

constexpr int none = -1;

// "u" and the unit's number, written at once: a number and an append cost ten times more
// for every unit of a large tree.
QString unitName(int unit)
{
    // Filled from the back: 42 writes '2', '4', then 'u', and the string starts at the last place
    // written. Ten digits and the letter fit in twelve places, and the do loop makes 0 come out as
    // "u0".
    char16_t digits[12];
    int at = 12;
    unsigned value = unsigned(unit);
    do {
        digits[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    digits[--at] = u'u';
    return QString(reinterpret_cast<const QChar*>(digits + at), 12 - at);
}

} // namespace

// With asReference the walk from ego does not follow spouse links, persons it misses get
// generation 0, and placement neither shifts subtrees nor makes room for a parent wider than its
// children.
KinLayout KinLayout::compute(const KinTree& tree, bool asReference)
{
    // Persons of `order` as indices; links resolved once.
    const KinIndex ix(tree);
    const int n = ix.size();
    const auto& person = ix.person;
    const auto& father = ix.father;
    const auto& mother = ix.mother;
    const auto& spouse = ix.spouse;

    // 1. Generations by breadth-first walks.
    constexpr qint64 unset = std::numeric_limits<qint64>::min();
    std::vector<qint64> gen(n, unset);
    std::vector<int> queue;
    queue.reserve(n);
    // Parents get one generation less than the person, children one more, a spouse the same. The
    // first value reached stays, so each person is queued at most once per walk and a cycle of
    // links ends by itself.
    auto walk = [&](int start, bool followSpouse) {
        queue.clear();
        gen[start] = 0;
        queue.push_back(start);
        for (size_t q = 0; q < queue.size(); ++q) {
            const int id = queue[q];
            if (!person[id])
                continue;
            const qint64 g = gen[id];
            if (father[id] != none && gen[father[id]] == unset) {
                gen[father[id]] = g - 1;
                queue.push_back(father[id]);
            }
            if (mother[id] != none && gen[mother[id]] == unset) {
                gen[mother[id]] = g - 1;
                queue.push_back(mother[id]);
            }
            for (int c : ix.children(id))
                if (gen[c] == unset) {
                    gen[c] = g + 1;
                    queue.push_back(c);
                }
            if (followSpouse && spouse[id] != none && gen[spouse[id]] == unset) {
                gen[spouse[id]] = g;
                queue.push_back(spouse[id]);
            }
        }
    };
    const auto egoIt = ix.at.constFind(tree.egoId);
    if (egoIt != ix.at.cend())
        walk(*egoIt, !asReference);
    // Whoever ego's walk did not reach starts a walk of their own at generation 0, so such groups
    // share ego's numbering without being related to it.
    for (int i = 0; i < n; ++i) {
        if (gen[i] != unset)
            continue;
        if (asReference)
            gen[i] = 0;
        else
            walk(i, true);
    }
    auto genOf = [&](int i) { return i == none || gen[i] == unset ? 0 : gen[i]; };

    // 2. Units: couples first, then singles.
    const std::vector<std::pair<int, int>> couples = ix.couples();
    const std::vector<char> hidden = ix.hiddenCoParents(couples);
    // One or two members held in place: a vector each would be an allocation per unit.
    struct Members {
        std::array<int, 2> at{none, none};
        size_t count = 0;
        size_t size() const { return count; }
        int operator[](size_t k) const { return at[k]; }
        const int* begin() const { return at.data(); }
        const int* end() const { return at.data() + count; }
    };
    struct Unit {
        Members members;
        qint64 gen = 0;
    };
    std::vector<Unit> units;
    units.reserve(size_t(n));
    std::vector<int> unitOfPerson(n, none);
    // Couples take the lowest unit numbers. The row of a couple comes from its first member, even
    // if the walk gave the second another generation.
    for (const auto& [a, b] : couples) {
        if (unitOfPerson[a] != none || unitOfPerson[b] != none)
            continue;
        unitOfPerson[a] = unitOfPerson[b] = int(units.size());
        units.push_back({{{a, b}, 2}, genOf(a)});
    }
    for (int i = 0; i < n; ++i) {
        // A hidden co-parent keeps no unit, and hence gets no card and no edge. An id without a
        // record does get a single unit.
        if (unitOfPerson[i] != none || hidden[size_t(i)])
            continue;
        unitOfPerson[i] = int(units.size());
        units.push_back({{{i, none}, 1}, genOf(i)});
    }
    const int u = int(units.size());
    auto unitHas = [&](int unit, int p) {
        if (unit == none || p == none)
            return false;
        const auto& m = units[unit].members;
        return std::find(m.begin(), m.end(), p) != m.end();
    };

    // 3. Parent unit of each person.
    auto parentUnit = [&](int i) -> int {
        const int f = father[i] == none ? none : unitOfPerson[father[i]];
        const int m = mother[i] == none ? none : unitOfPerson[mother[i]];
        if (f != none && units[f].members.size() == 2 && unitHas(f, mother[i]))
            return f;
        if (m != none && units[m].members.size() == 2 && unitHas(m, father[i]))
            return m;
        return f != none ? f : m;
    };
    // Parent ids that name nobody give no unit either way, so the index form holds.
    std::vector<int> parentOf(n, none);
    for (int i = 0; i < n; ++i)
        if (person[i])
            parentOf[i] = parentUnit(i);

    // 4. Child unit lists, in order of first appearance, in one flat array: a slot per
    // linked person is counted first, the repeats of a couple's child unit left unused.
    auto childOf = [&](int i) {
        const int p = person[i] ? parentOf[i] : none;
        const int c = unitOfPerson[i];
        return p == none || c == none || p == c ? none : p;
    };
    std::vector<int> childStart(size_t(u) + 1, 0);
    for (int i = 0; i < n; ++i)
        if (const int p = childOf(i); p != none)
            ++childStart[size_t(p) + 1];
    for (int unit = 0; unit < u; ++unit)
        childStart[size_t(unit) + 1] += childStart[size_t(unit)];
    std::vector<int> childList(static_cast<size_t>(childStart[size_t(u)]));
    // Ends start at the offsets and grow as units are added, so slots of skipped repeats stay
    // outside the span that childUnits returns.
    std::vector<int> childEnd(childStart.begin(), childStart.end() - 1);
    for (int i = 0; i < n; ++i) {
        const int p = childOf(i);
        if (p == none)
            continue;
        const int c = unitOfPerson[i];
        const auto first = childList.begin() + childStart[size_t(p)];
        const auto last = childList.begin() + childEnd[size_t(p)];
        // Two partners with the same parent unit would otherwise enter their shared unit twice.
        // Partners with different parents put it in two lists, and the first to reach it places
        // it.
        if (std::find(first, last, c) == last)
            childList[size_t(childEnd[size_t(p)]++)] = c;
    }
    auto childUnits = [&](int unit) {
        return std::span<const int>(childList.data() + childStart[size_t(unit)], childList.data() + childEnd[size_t(unit)]);
    };

    // 5. Placement, on an explicit stack.
    auto half = [&](int unit) { return units[unit].members.size() == 2 ? 161.0 : 75.0; };
    auto advance = [&](int unit) { return units[unit].members.size() == 2 ? 348.0 : 176.0; };
    std::vector<char> placed(u, 0);
    std::vector<double> centre(u, 0);
    std::vector<int> finished;
    finished.reserve(u);
    // The left edge of the next free space, shared by all roots so that their trees follow one
    // another.
    double cursor = 0;
    // A frame's kids lie at [kidsFrom, kidsTo) of `kidStack`, dropped with the frame.
    struct Frame {
        int unit;
        size_t kidsFrom, kidsTo;
        size_t next;
        double entry;
        size_t first;
    };
    std::vector<Frame> stack;
    std::vector<int> kidStack;
    // Starts a placement; a leaf (or a unit already placed) ends at once.
    auto enter = [&](int unit) {
        if (placed[unit])
            return;
        // Marked before its children are looked at, so a unit that is its own descendant is not
        // entered again.
        placed[unit] = 1;
        const size_t from = kidStack.size();
        for (int c : childUnits(unit))
            if (!placed[c])
                kidStack.push_back(c);
        // No child left to place: the unit stands at the cursor. The first single gets centre 75
        // and moves the cursor to 176.
        if (kidStack.size() == from) {
            centre[unit] = cursor + half(unit);
            finished.push_back(unit);
            cursor += advance(unit);
            return;
        }
        stack.push_back({unit, from, kidStack.size(), from, cursor, finished.size()});
    };
    auto place = [&](int root) {
        enter(root);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.kidsTo) {
                const int kid = kidStack[top.next++];
                enter(kid); // may push: `top` is not used past here
                continue;
            }
            double least = std::numeric_limits<double>::infinity();
            double greatest = -std::numeric_limits<double>::infinity();
            // Every kid has its centre by now, including one that a sibling's subtree placed
            // before its turn.
            for (size_t k = top.kidsFrom; k < top.kidsTo; ++k) {
                least = std::min(least, centre[kidStack[k]]);
                greatest = std::max(greatest, centre[kidStack[k]]);
            }
            // The middle between the outermost children, not the average of all: singles at 75 and
            // 251 put the parent at 163.
            double c = (least + greatest) / 2;
            const int unit = top.unit;
            if (!asReference) {
                // How far the parent would reach left of its entry. A couple over one single child
                // at 75 would begin at 75 - 161 = -86, so the subtree moves right by 86 and both
                // centres become 161.
                const double shift = top.entry - (c - half(unit));
                if (shift > 0) {
                    for (size_t f = top.first; f < finished.size(); ++f)
                        centre[finished[f]] += shift;
                    c += shift;
                    cursor += shift;
                }
                // A parent wider than its children needs room on the right too: in that case the
                // cursor goes from 262 to 161 + 161 + 26 = 348.
                cursor = std::max(cursor, c + half(unit) + 26);
            }
            centre[unit] = c;
            finished.push_back(unit);
            // Deeper frames have dropped their kids already, so this frame's are the last on the
            // stack. `top` dies with the pop, so it must be read first.
            kidStack.resize(top.kidsFrom);
            stack.pop_back();
        }
    };
    // Units in which nobody has a parent link go first, so that descendants are placed below their
    // forebears and not as trees of their own. The flag counts even a link that resolved to
    // nobody.
    for (int unit = 0; unit < u; ++unit) {
        bool root = true;
        for (int m : units[unit].members)
            if (person[m] && (ix.has(m, KinIndex::hasFather) || ix.has(m, KinIndex::hasMother))) {
                root = false;
                break;
            }
        if (root)
            place(unit);
    }
    // Picks up what no root reached, such as units in a cycle or with a parent link that names
    // nobody; a unit already placed returns at once.
    for (int unit = 0; unit < u; ++unit)
        place(unit);

    // 6.-8. Units, rows, cards and the shift.
    KinLayout layout;
    qint64 minGen = 0, maxGen = 0;
    for (const Unit& unit : units) {
        minGen = std::min(minGen, unit.gen);
        maxGen = std::max(maxGen, unit.gen);
    }
    std::vector<QPointF> card(n);
    std::vector<char> hasCard(n, 0);
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    for (int unit = 0; unit < u; ++unit) {
        // The highest generation takes the top row, so children stand above their parents: with
        // generations -1 to 1, generation 1 lies at pad and -1 two rows lower.
        const double y = double(maxGen - units[unit].gen) * rowStep + pad;
        const auto& m = units[unit].members;
        if (m.size() == 2) {
            // The cards of a couple leave 8 between them, 4 on each side of the centre.
            card[m[0]] = QPointF(centre[unit] - 4 - cardW, y);
            card[m[1]] = QPointF(centre[unit] + 4, y);
        } else {
            card[m[0]] = QPointF(centre[unit] - 75, y);
        }
        for (int p : m) {
            hasCard[p] = 1;
            minX = std::min(minX, card[p].x());
            maxX = std::max(maxX, card[p].x() + cardW);
        }
    }
    // Without units the limits are still infinite, which would spoil the canvas width.
    if (u == 0) {
        minX = 0;
        maxX = 150;
    }
    // Moves the leftmost card to x = pad, wherever placement began; it also takes up negative
    // positions, which can arise with asReference.
    const double dx = pad - minX;
    layout.topLeft.reserve(n);
    for (int i = 0; i < n; ++i)
        if (hasCard[i])
            layout.topLeft.insert(tree.order[i], QPointF(card[i].x() + dx, card[i].y()));

    layout.units.reserve(u);
    layout.unitById.reserve(u);
    layout.unitOf.reserve(n);
    std::vector<QString> unitIds(u);
    for (int unit = 0; unit < u; ++unit) {
        KinUnit value;
        value.id = unitName(unit);
        unitIds[unit] = value.id;
        value.members.reserve(qsizetype(units[unit].members.size()));
        for (int m : units[unit].members)
            value.members.append(tree.order[m]);
        value.gen = units[unit].gen;
        // Still the placement's own coordinate: dx is added to card positions only.
        value.cx = centre[unit];
        for (int m : units[unit].members)
            layout.unitOf.insert(tree.order[m], value.id);
        // The map is given its copy before the list moves the value away.
        layout.unitById.insert(value.id, value);
        layout.units.push_back(std::move(value));
    }

    // 9. Edges, in the order of the tree's persons.
    layout.edges.reserve(size_t(n));
    layout.cards.edges.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (!person[i])
            continue;
        // One edge per person, not per unit, so partners with different parents each get a line to
        // their own parent unit.
        const int p = parentOf[i];
        const int c = unitOfPerson[i];
        if (p == none || c == none || p == c)
            continue;
        KinEdge edge{unitIds[p], tree.order[i], std::nullopt};
        // With both parents in the unit the edge belongs to the couple and names no parent.
        // Otherwise it names the one it comes from, the father if he is in the unit, else the
        // mother.
        const bool both = units[p].members.size() == 2 && ix.has(i, KinIndex::hasFather) && ix.has(i, KinIndex::hasMother) &&
                          unitHas(p, father[i]) && unitHas(p, mother[i]);
        int via = none;
        if (!both) {
            // The parent's own id text (the same text as the link): the scene tells it by its storage.
            if (ix.has(i, KinIndex::hasFather) && unitHas(p, father[i])) {
                via = father[i];
                edge.viaParentId = tree.order[size_t(via)];
            } else if (ix.has(i, KinIndex::hasMother) && unitHas(p, mother[i])) {
                via = mother[i];
                edge.viaParentId = tree.order[size_t(via)];
            }
        }
        // The two edge lists grow together, so the same place in each describes the same edge.
        layout.cards.edges.push_back({p, i, via});
        layout.edges.push_back(std::move(edge));
    }

    // 10. The cards by index for the scene.
    Cards& cards = layout.cards;
    cards.ids = tree.order;
    cards.topLeft.resize(size_t(n));
    cards.gender.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (hasCard[i])
            cards.topLeft[size_t(i)] = QPointF(card[i].x() + dx, card[i].y());
        // Male and female point to the shared constants; any other gender points into the tree's
        // own record and is valid only as long as that record.
        cards.gender[size_t(i)] = ix.has(i, KinIndex::male)     ? &KinGender::male
                                  : ix.has(i, KinIndex::female) ? &KinGender::female
                                  : person[i]                   ? &person[i]->gender
                                                                : &KinGender::unspecified;
        const QString& id = tree.order[size_t(i)];
        // Notes whether a person's id could be taken for a unit's: with five units "u3" sets the
        // flag, "u7" does not.
        if (id.size() > 1 && id.front() == u'u') {
            bool number = false;
            const int at = QStringView(id).mid(1).toInt(&number);
            cards.idsLikeUnitIds = cards.idsLikeUnitIds || (number && at >= 0 && at < u);
        }
    }
    // Moved only now, as the edges above still read the names.
    cards.unitIds = std::move(unitIds);
    cards.unitCards.reserve(size_t(u));
    for (const Unit& unit : units)
        cards.unitCards.push_back({unit.members[0], unit.members.size() == 2 ? unit.members[1] : none});
    cards.rects.reserve(layout.topLeft.size());
    for (auto it = layout.topLeft.cbegin(); it != layout.topLeft.cend(); ++it)
        cards.rects.insert(it.key(), QRectF(it.value(), QSizeF(cardW, cardH)));
    cards.keyedTopLeft = layout.topLeft;
    cards.keyedUnits = layout.unitById;
    cards.records = tree.byId;

    layout.canvasSize = QSizeF(maxX - minX + 2 * pad, double(maxGen - minGen + 1) * rowStep + 2 * pad);
    const auto ego = layout.topLeft.constFind(tree.egoId);
    // The origin stands in when ego has no card.
    layout.egoCenter = ego == layout.topLeft.cend() ? QPointF(0, 0) : *ego + QPointF(cardW / 2, cardH / 2);
    return layout;
}

// Empty for an unknown id and for a person left without a card.
std::optional<QRectF> KinLayout::cardRect(const QString& personId) const
{
    const auto it = topLeft.constFind(personId);
    if (it == topLeft.cend())
        return std::nullopt;
    return QRectF(*it, QSizeF(cardW, cardH));
}

} // namespace qelt
