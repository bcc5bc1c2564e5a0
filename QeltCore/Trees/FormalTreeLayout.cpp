/*
 * Lays out a family tree as cards in rows of generations, and gives the lines between them. The
 * compute method numbers the people, collects their relations, derives a row for each from the
 * parents and a column from the children, then moves overlapping cards apart. Both walks use
 * explicit stacks instead of recursion, so a long line of descent cannot exhaust the call stack.
 * The line methods read the finished nodes, so they need a computed layout.
 */
#include "Trees/FormalTreeLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

namespace qelt {

namespace {

bool isType(const QString& type, std::u16string_view name)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(type.constData()), size_t(type.size())) == name;
}

// Lists per person in one flat array: counted first, then filled in the order added.
struct Lists {
    // List i occupies items from start[i] up to end[i]. The calls must come in order: count for
    // each entry, counted once, then fill for the same entries. Counts of 2, 0 and 1 leave start
    // as 0, 2, 0, 1; counted sums it to 0, 2, 2, 3 and makes room for 3 items.
    std::vector<int> start, items, end;
    void count(int i) { ++start[size_t(i) + 1]; }
    void fill(int i, int item) { items[size_t(end[size_t(i)]++)] = item; }
    explicit Lists(int n) : start(size_t(n) + 1, 0) {}
    void counted()
    {
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        items.resize(size_t(start.back()));
        // Each end begins at its list's start and moves on with every fill, so a list reads as
        // empty until it is filled.
        end.assign(start.begin(), start.end() - 1);
    }
    std::span<const int> of(int i) const { return {items.data() + start[size_t(i)], items.data() + end[size_t(i)]}; }
};

} // namespace

FormalTreeLayout FormalTreeLayout::compute(const FamilyTree& tree)
{
    FormalTreeLayout layout;
    // 1. Person index: first place fixed, last data wins.
    QHash<QString, int> index;
    std::vector<QString> ids;
    std::vector<const TreePerson*> data;
    // Gives an id its index on first sight and the same one afterwards; ids and data grow
    // together. An id met first in a relation keeps a null data pointer.
    auto intern = [&](const QString& id) {
        const auto it = index.constFind(id);
        if (it != index.cend())
            return *it;
        const int i = int(ids.size());
        index.insert(id, i);
        ids.push_back(id);
        data.push_back(nullptr);
        return i;
    };
    index.reserve(qsizetype(tree.persons.size()));
    for (const TreePerson& p : tree.persons)
        data[intern(p.id)] = &p;
    // Taken before the relations add their ids. Indexes from here up belong to people known from
    // relations alone: they take part in rows and columns but get no card.
    const int personCount = int(ids.size());

    // 2.-3. Edges and adjacency: the links interned in one pass, the lists filled in the next.
    struct Link {
        bool parent;
        int from, to;
    };
    std::vector<Link> links;
    links.reserve(tree.relations.size());
    size_t parents = 0;
    for (const TreeRelation& r : tree.relations) {
        const bool parent = isType(r.type, u"parent");
        if (!parent && !isType(r.type, u"spouse"))
            continue;
        parents += parent;
        const int from = intern(r.fromId);
        const int to = intern(r.toId);
        links.push_back({parent, from, to});
    }
    layout.parentEdges.reserve(parents);
    layout.spouseEdges.reserve(links.size() - parents);
    for (const TreeRelation& r : tree.relations) {
        if (isType(r.type, u"parent"))
            layout.parentEdges.push_back(r);
        else if (isType(r.type, u"spouse"))
            layout.spouseEdges.push_back(r);
    }
    // Created once all links are interned, because the lists cannot grow to take in a later index.
    Lists childrenOf(int(ids.size())), parentsOf(int(ids.size())), spousesOf(int(ids.size()));
    for (const Link& l : links) {
        if (l.parent) {
            childrenOf.count(l.from);
            parentsOf.count(l.to);
        } else {
            spousesOf.count(l.from);
            spousesOf.count(l.to);
        }
    }
    childrenOf.counted();
    parentsOf.counted();
    spousesOf.counted();
    for (const Link& l : links) {
        if (l.parent) {
            childrenOf.fill(l.from, l.to);
            parentsOf.fill(l.to, l.from);
        } else {
            spousesOf.fill(l.from, l.to);
            spousesOf.fill(l.to, l.from);
        }
    }
    // The edges are already filled at this point, so a tree without persons can still carry
    // relations, though no cards.
    if (personCount == 0) {
        layout.canvasSize = QSizeF(192, 286);
        return layout;
    }
    const int total = int(ids.size());

    // 5. Generations: memoised, a cycle's member counted 0 until its outer walk ends.
    std::vector<qint64> memo(total, -1);
    std::vector<char> onPath(total, 0);
    struct GenFrame {
        int id;
        size_t next;
        qint64 best;
    };
    std::vector<GenFrame> stack;
    // A person without parents is in row 0, others one row below their lowest parent: a
    // grandparent gets 0, the parent 1, the child 2. If A and B are each other's parents, the walk
    // from A counts A as 0 for B, which gives B 1 and then A 2.
    auto generation = [&](int start) {
        auto begin = [&](int id) -> std::optional<qint64> {
            if (memo[id] >= 0)
                return memo[id];
            if (!parentsOf.of(id).empty() && !onPath[id]) {
                onPath[id] = 1;
                stack.push_back({id, 0, std::numeric_limits<qint64>::min()});
                return std::nullopt;
            }
            // Reached without parents or on meeting a person still on the path. In the second case
            // the 0 is provisional and is overwritten when that person's own frame ends.
            memo[id] = 0;
            return 0;
        };
        if (auto done = begin(start))
            return;
        while (!stack.empty()) {
            GenFrame& top = stack.back();
            if (top.next < parentsOf.of(top.id).size()) {
                const int parent = parentsOf.of(top.id)[top.next++];
                if (auto g = begin(parent)) {
                    // Fetched again because begin may push a frame and move the stack's storage,
                    // which would leave top dangling. An answer means nothing was pushed, so this
                    // is still the same frame.
                    GenFrame& again = stack.back();
                    again.best = std::max(again.best, *g);
                }
                continue;
            }
            const qint64 g = 1 + top.best;
            const int id = top.id;
            onPath[id] = 0;
            memo[id] = g;
            stack.pop_back();
            if (!stack.empty())
                stack.back().best = std::max(stack.back().best, g);
        }
    };
    for (int i = 0; i < personCount; ++i)
        generation(i);

    // 6. Columns.
    constexpr double pitch = nodeW + hGap;
    // The x of the next free column. All walks share it, so separate families stand side by side.
    double cursor = 0;
    std::vector<char> placed(total, 0);
    std::vector<double> column(total, 0);
    std::vector<char> hasColumn(total, 0);
    auto record = [&](int id, double x) {
        column[id] = x;
        hasColumn[id] = 1;
    };
    // Fixes a person's column and gives each spouse not yet placed the next free one. For a person
    // with children the cursor is already past the whole branch, so the spouse lands to the right
    // of it.
    auto finish = [&](int id, double x) {
        record(id, x);
        for (int s : spousesOf.of(id)) {
            if (placed[s])
                continue;
            placed[s] = 1;
            record(s, cursor);
            cursor += pitch;
        }
        return x;
    };
    // A frame's kids lie at [kidsFrom, kidsTo) of `kidStack`, dropped with the frame.
    struct PlaceFrame {
        int id;
        size_t kidsFrom, kidsTo;
        size_t next;
        double first;
        double last;
        bool any;
    };
    std::vector<PlaceFrame> frames;
    std::vector<int> kidStack;
    auto place = [&](int start) {
        // Answers a placement that ends at once; else leaves a frame to run.
        auto begin = [&](int id) -> std::optional<double> {
            if (placed[id])
                return hasColumn[id] ? column[id] : cursor;
            placed[id] = 1;
            const size_t from = kidStack.size();
            // Children already placed through another parent are skipped, so a parent left with
            // none takes a column like a childless person.
            for (int c : childrenOf.of(id))
                if (!placed[c])
                    kidStack.push_back(c);
            if (kidStack.size() == from) {
                const double x = cursor;
                cursor += pitch;
                return finish(id, x);
            }
            frames.push_back({id, from, kidStack.size(), from, 0, 0, false});
            return std::nullopt;
        };
        auto collect = [&](double x) {
            PlaceFrame& f = frames.back();
            if (!f.any)
                f.first = x;
            f.last = x;
            f.any = true;
        };
        if (begin(start))
            return;
        while (!frames.empty()) {
            PlaceFrame& top = frames.back();
            if (top.next < top.kidsTo) {
                const int kid = kidStack[top.next++];
                if (auto x = begin(kid))
                    collect(*x);
                continue;
            }
            // Centres the parent between the first and last child; those between have no
            // influence. Children at 0, 1 and 2 pitches put the parent at 1 pitch.
            const double x = (top.first + top.last) / 2;
            // Copied out before the pop, since top refers to the frame being removed.
            const int id = top.id;
            kidStack.resize(top.kidsFrom);
            frames.pop_back();
            const double done = finish(id, x);
            if (!frames.empty())
                collect(done);
        }
    };
    // Starts from people without parents, so that branches are walked from the top down.
    for (int i = 0; i < personCount; ++i)
        if (parentsOf.of(i).empty())
            place(i);
    // Picks up those the first pass did not reach, such as members of a cycle or children whose
    // only parent was placed as a spouse and so never walked.
    for (int i = 0; i < personCount; ++i)
        if (!placed[i])
            place(i);

    // 7.-8. Cards and canvas. A parent centred over its children can land on a card of its row
    // placed in a column of its own (an in-law without parents sits in the first row): in each
    // row, from the left and in the order of the persons, a card that would cover the one before
    // it moves right to the next column after it.
    std::vector<double> xs(static_cast<size_t>(personCount));
    std::vector<int> byRow(static_cast<size_t>(personCount));
    for (int i = 0; i < personCount; ++i) {
        xs[size_t(i)] = hasColumn[i] ? column[i] : 0;
        byRow[size_t(i)] = i;
    }
    const auto rowOf = [&](int i) { return memo[i] < 0 ? 0 : memo[i]; };
    // Sorting by row and then by x makes neighbours in the row neighbours in the list, which the
    // sweep below relies on.
    std::stable_sort(byRow.begin(), byRow.end(), [&](int a, int b) {
        return rowOf(a) != rowOf(b) ? rowOf(a) < rowOf(b) : xs[size_t(a)] < xs[size_t(b)];
    });
    // Each card is compared with its neighbour's already corrected place, so one shift can push on
    // the next: cards at 2, 2 and 3 pitches end at 2, 3 and 4. Parents are not centred again
    // afterwards.
    for (size_t k = 1; k < byRow.size(); ++k) {
        const int before = byRow[k - 1], at = byRow[k];
        if (rowOf(before) == rowOf(at) && xs[size_t(at)] < xs[size_t(before)] + nodeW)
            xs[size_t(at)] = xs[size_t(before)] + pitch;
    }
    double maxX = 0;
    qint64 maxGen = 0;
    layout.nodes.reserve(personCount);
    for (int i = 0; i < personCount; ++i) {
        const double x = xs[size_t(i)] + pad;
        const qint64 g = rowOf(i);
        const double y = double(g) * (nodeH + vGap) + pad;
        // The person is copied into the node, so the layout does not depend on the tree's
        // lifetime. The pointer is set for every index below personCount.
        layout.nodes.insert(ids[i], Node{*data[i], QPointF(x, y)});
        maxX = std::max(maxX, x);
        maxGen = std::max(maxGen, g);
    }
    // The x already includes the left padding, so only the right one is added here.
    layout.canvasSize = QSizeF(maxX + nodeW + pad, double(maxGen + 1) * (nodeH + vGap) + 2 * pad);
    return layout;
}

std::optional<std::array<QPointF, 4>> FormalTreeLayout::parentPolyline(const TreeRelation& relation) const
{
    const auto parent = nodes.constFind(relation.fromId);
    const auto child = nodes.constFind(relation.toId);
    if (parent == nodes.cend() || child == nodes.cend())
        return std::nullopt;
    const QPointF p = parent->pos;
    const QPointF c = child->pos;
    // The bend lies halfway between the parent's lower edge and the child's upper edge: for 100
    // and 140 it is at 120. The line drops to it, runs across and drops to the child.
    const double m = (p.y() + nodeH + c.y()) / 2;
    return std::array<QPointF, 4>{QPointF(p.x() + nodeW / 2, p.y() + nodeH), QPointF(p.x() + nodeW / 2, m),
                                  QPointF(c.x() + nodeW / 2, m), QPointF(c.x() + nodeW / 2, c.y())};
}

std::vector<std::pair<QPointF, QPointF>> FormalTreeLayout::spouseDashes(const TreeRelation& relation) const
{
    std::vector<std::pair<QPointF, QPointF>> dashes;
    const auto from = nodes.constFind(relation.fromId);
    const auto to = nodes.constFind(relation.toId);
    if (from == nodes.cend() || to == nodes.cend())
        return dashes;
    const QPointF a = from->pos + QPointF(nodeW / 2, nodeH / 2);
    const QPointF b = to->pos + QPointF(nodeW / 2, nodeH / 2);
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Two equal centres, as for someone related to themselves, give no dashes; this also keeps the
    // division below from dividing by zero.
    if (!(length > 0))
        return dashes;
    // Dashes of 7 with gaps of 5, the last cut at the end: a length of 30 gives 0 to 7, 12 to 19
    // and 24 to 30.
    for (double s = 0; s < length; s += 12)
        dashes.emplace_back(a + d * (s / length), a + d * (std::min(s + 7, length) / length));
    return dashes;
}

} // namespace qelt
