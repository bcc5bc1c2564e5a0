#include "Trees/FormalTreeLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory_resource>
#include <optional>
#include <utility>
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
    std::vector<int> start, items, end;
    void count(int i) { ++start[size_t(i) + 1]; }
    void fill(int i, int item) { items[size_t(end[size_t(i)]++)] = item; }
    explicit Lists(int n) : start(size_t(n) + 1, 0) {}
    void counted()
    {
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        items.resize(size_t(start.back()));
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
    std::vector<const QString*> ids; // into the tree, which outlives the work
    std::vector<const TreePerson*> data;
    auto intern = [&](const QString& id) {
        // One look-up: a fresh slot is told by the grown size.
        const qsizetype before = index.size();
        int& slot = index[id];
        if (index.size() == before)
            return slot;
        slot = int(ids.size());
        ids.push_back(&id);
        data.push_back(nullptr);
        return slot;
    };
    index.reserve(qsizetype(tree.persons.size()));
    for (const TreePerson& p : tree.persons)
        data[intern(p.id)] = &p;
    const int personCount = int(ids.size());
    // A relation's ends are mostly persons already interned: a plain look-up first.
    const auto known = [&](const QString& id) {
        const auto it = index.constFind(id);
        return it != index.cend() ? *it : intern(id);
    };

    // 2.-3. Edges and adjacency: the links interned in one pass, the lists filled in the next.
    struct Link {
        bool parent;
        int from, to;
    };
    std::vector<Link> links;
    links.reserve(size_t(tree.relations.size()));
    std::vector<qsizetype> parentEdges, spouseEdges;
    for (qsizetype i = 0; i < tree.relations.size(); ++i) {
        const TreeRelation& r = tree.relations[i];
        const bool parent = isType(r.type, u"parent");
        if (!parent && !isType(r.type, u"spouse"))
            continue;
        (parent ? parentEdges : spouseEdges).push_back(i);
        const int from = known(r.fromId);
        const int to = known(r.toId);
        links.push_back({parent, from, to});
    }
    layout.parentEdges = Edges(tree.relations, std::move(parentEdges));
    layout.spouseEdges = Edges(tree.relations, std::move(spouseEdges));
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
    auto generation = [&](int start) {
        auto begin = [&](int id) -> std::optional<qint64> {
            if (memo[id] >= 0)
                return memo[id];
            const std::span<const int> parents = parentsOf.of(id);
            if (!parents.empty() && !onPath[id]) {
                // Parents listed before their children are known already: no walk to take.
                qint64 best = std::numeric_limits<qint64>::min();
                for (int parent : parents) {
                    if (memo[parent] < 0) {
                        best = -1;
                        break;
                    }
                    best = std::max(best, memo[parent]);
                }
                if (best >= 0)
                    return memo[id] = 1 + best;
                onPath[id] = 1;
                stack.push_back({id, 0, std::numeric_limits<qint64>::min()});
                return std::nullopt;
            }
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

    // A person without parents married into the family stands in the row of the partner, beside
    // the partner, and the children below follow: passes over the relations in their order until
    // nothing moves (at most one per person). Only what a spouse lifted moves, so a tree without
    // in-laws keeps its generations, a cycle's too; a parent married to its child stays above it.
    const auto parentless = [&](int i) { return parentsOf.of(i).empty(); };
    {
        // Heights over the descendants, from the childless up, for whoever descends into no cycle: an
        // ancestor stands higher than each of its descendants, so a person no higher than another is
        // not its forebear, and most walks up the partner's ancestry need not be taken.
        std::vector<int> height(total, -1), unplaced(total), ready;
        for (int i = 0; i < total; ++i) {
            unplaced[i] = int(childrenOf.of(i).size());
            if (unplaced[i] == 0) {
                height[i] = 0;
                ready.push_back(i);
            }
        }
        while (!ready.empty()) {
            const int id = ready.back();
            ready.pop_back();
            for (int parent : parentsOf.of(id)) {
                height[parent] = std::max(height[parent], height[id] + 1);
                if (--unplaced[parent] == 0)
                    ready.push_back(parent);
            }
        }
        std::vector<int> stamp(total, -1), walk;
        int walks = 0;
        const auto forebear = [&](int who, int of) {
            if (childrenOf.of(who).empty())
                return false; // no one descends from a childless person
            if (unplaced[who] == 0 && (unplaced[of] != 0 || height[who] <= height[of]))
                return false; // a descendant of `who` would have its height, and a lower one
            ++walks;
            walk.assign(1, of);
            stamp[of] = walks;
            while (!walk.empty()) {
                const int id = walk.back();
                walk.pop_back();
                for (int parent : parentsOf.of(id)) {
                    if (parent == who)
                        return true;
                    if (stamp[parent] != walks) {
                        stamp[parent] = walks;
                        walk.push_back(parent);
                    }
                }
            }
            return false;
        };
        std::vector<char> raised(total, 0);
        for (int pass = 0; pass <= total; ++pass) {
            bool moved = false;
            const auto beside = [&](int inLaw, int partner) {
                if (parentless(inLaw) && memo[inLaw] < memo[partner] && !forebear(inLaw, partner)) {
                    memo[inLaw] = memo[partner];
                    raised[inLaw] = 1;
                    moved = true;
                }
            };
            for (const Link& l : links) {
                if (!l.parent) {
                    beside(l.from, l.to);
                    beside(l.to, l.from);
                } else if (raised[l.from] && memo[l.to] < memo[l.from] + 1) {
                    memo[l.to] = memo[l.from] + 1;
                    raised[l.to] = 1;
                    moved = true;
                }
            }
            if (!moved)
                break;
        }
    }
    const auto rowOf = [&](int i) { return memo[i] < 0 ? 0 : memo[i]; };

    // 6. Columns. Each person heads a block, itself and its spouses without parents side by side,
    // centred over the children that it is the first to reach; the subtrees of the children stand
    // side by side, each as close to the one before as their rows allow. Separate families stand
    // apart. Worked on an explicit stack, each subtree in its own coordinates, moved into place last.
    constexpr double pitch = nodeW + hGap;
    // Per row, the left edges of the leftmost and the rightmost card, stored less `shift`: moving a
    // subtree costs nothing, and a merge walks the smaller contour into the larger one, so a deep
    // chain of only children is not copied level by level. The rows of every contour come from one
    // arena, given back at once when the layout is done.
    std::pmr::monotonic_buffer_resource arena;
    struct Contour {
        std::pmr::map<qint64, std::pair<double, double>> rows;
        double shift = 0;
        explicit Contour(std::pmr::memory_resource* from) : rows(from) {}
        std::optional<std::pair<double, double>> at(qint64 row) const
        {
            const auto it = rows.find(row);
            if (it == rows.end())
                return std::nullopt;
            return std::pair(it->second.first + shift, it->second.second + shift);
        }
        void take(qint64 row, std::pair<double, double> span)
        {
            span = {span.first - shift, span.second - shift};
            auto [it, fresh] = rows.try_emplace(row, span);
            if (!fresh)
                it->second = {std::min(it->second.first, span.first), std::max(it->second.second, span.second)};
        }
    };
    const auto merge = [](Contour& into, Contour&& from, double offset) {
        from.shift += offset;
        if (from.rows.size() > into.rows.size())
            std::swap(into, from);
        for (const auto& [row, span] : from.rows)
            into.take(row, {span.first + from.shift, span.second + from.shift});
    };
    std::vector<char> placed(total, 0);
    std::vector<double> local(total, 0);   // a block member's place in its subtree's coordinates
    std::vector<int> head(total, -1);      // the head of the block a person stands in
    std::vector<double> offset(total, 0);  // a subtree's place in its parent subtree's coordinates
    std::vector<int> parentHead(total, -1);
    std::vector<int> finished;             // subtree heads, each after the subtrees below it
    // The blocks and the kids of the frames on the stack, each frame's above the one's below it.
    std::vector<int> members;
    struct PlaceFrame {
        int id;
        size_t block, kids, end; // members[block, kids) stand in the block, members[kids, end) are the kids
        size_t next;
        Contour contour;
        bool any = false;
        double first = 0, last = 0;
    };
    std::vector<PlaceFrame> frames;
    // The subtree just finished: its contour and where its head stands.
    Contour done(&arena);
    double doneX = 0;
    const auto begin = [&](int id) {
        placed[id] = 1;
        const size_t block = members.size();
        members.push_back(id);
        for (size_t k = block; k < members.size(); ++k)
            for (int s : spousesOf.of(members[k]))
                if (s < personCount && !placed[s] && parentless(s)) {
                    placed[s] = 1;
                    members.push_back(s);
                }
        const size_t kids = members.size();
        for (size_t k = block; k < kids; ++k)
            for (int c : childrenOf.of(members[k]))
                if (c < personCount && !placed[c]
                    && std::find(members.begin() + qsizetype(kids), members.end(), c) == members.end())
                    members.push_back(c);
        frames.push_back({id, block, kids, members.size(), kids, Contour(&arena)});
    };
    const auto finish = [&]() {
        PlaceFrame& f = frames.back();
        const std::span<const int> block(members.data() + f.block, f.kids - f.block);
        const double span = double(block.size() - 1) * pitch;
        double left = f.any ? (f.first + f.last) / 2 - (block.size() > 1 ? span / 2 : 0) : 0;
        // A member whose row the subtree below already holds moves past it (cycles, odd rows).
        for (size_t k = 0; k < block.size(); ++k) {
            const auto taken = f.contour.at(rowOf(block[k]));
            if (taken && left + double(k) * pitch < taken->second + pitch
                && left + double(k) * pitch + nodeW > taken->first)
                left = taken->second + pitch - double(k) * pitch;
        }
        for (size_t k = 0; k < block.size(); ++k) {
            const int member = block[k];
            local[member] = left + double(k) * pitch;
            head[member] = f.id;
            f.contour.take(rowOf(member), {local[member], local[member]});
        }
        done = std::move(f.contour);
        doneX = local[f.id];
        finished.push_back(f.id);
        members.resize(f.block);
        frames.pop_back();
    };
    // Places the subtree at `start`; the result is in `done` and `doneX`.
    const auto place = [&](int start) {
        begin(start);
        while (true) {
            PlaceFrame& top = frames.back();
            if (top.next < top.end) {
                const int kid = members[top.next++];
                if (placed[kid])
                    continue; // reached first from a subtree before it
                begin(kid);
                continue;
            }
            const int id = top.id;
            finish();
            if (frames.empty())
                return;
            // Into the parent's subtree: to the right of its earlier children, as close as the rows allow.
            PlaceFrame& parent = frames.back();
            double shift = 0;
            if (parent.any) {
                shift = parent.last + pitch - doneX;
                // Over the shorter of the two contours: only shared rows matter.
                const bool doneShorter = done.rows.size() <= parent.contour.rows.size();
                const Contour& walked = doneShorter ? done : parent.contour;
                const Contour& looked = doneShorter ? parent.contour : done;
                for (const auto& [row, stored] : walked.rows) {
                    const auto other = looked.at(row);
                    if (!other)
                        continue;
                    const double walkedFirst = stored.first + walked.shift;
                    const double walkedLast = stored.second + walked.shift;
                    shift = doneShorter ? std::max(shift, other->second + pitch - walkedFirst)
                                        : std::max(shift, walkedLast + pitch - other->first);
                }
            }
            offset[id] = shift;
            parentHead[id] = parent.id;
            merge(parent.contour, std::move(done), shift);
            done = Contour(&arena);
            if (!parent.any)
                parent.first = doneX + shift;
            parent.last = doneX + shift;
            parent.any = true;
        }
    };
    // Whoever is married into the family waits for the partner's block.
    std::vector<char> marriedIn(total, 0);
    {
        std::vector<int> reach;
        for (int i = 0; i < personCount; ++i)
            if (!parentless(i))
                reach.push_back(i);
        while (!reach.empty()) {
            const int id = reach.back();
            reach.pop_back();
            for (int s : spousesOf.of(id))
                if (s < personCount && parentless(s) && !marriedIn[s]) {
                    marriedIn[s] = 1;
                    reach.push_back(s);
                }
        }
    }
    // The families side by side, each wholly right of the ones before.
    double forestRight = 0;
    bool anyFamily = false;
    std::vector<double> system(total, 0);
    const auto plant = [&](int root) {
        place(root);
        double minX = doneX, maxX = doneX;
        for (const auto& [row, span] : done.rows) {
            minX = std::min(minX, span.first + done.shift);
            maxX = std::max(maxX, span.second + done.shift);
        }
        const double shift = anyFamily ? forestRight + pitch - minX : -minX;
        offset[root] = shift;
        forestRight = maxX + shift;
        anyFamily = true;
    };
    for (int i = 0; i < personCount; ++i)
        if (!placed[i] && parentless(i) && !marriedIn[i])
            plant(i);
    for (int i = 0; i < personCount; ++i)
        if (!placed[i])
            plant(i);
    // Parents' subtrees before their children's: each subtree's coordinates from its parent's.
    for (auto it = finished.rbegin(); it != finished.rend(); ++it)
        system[*it] = (parentHead[*it] >= 0 ? system[parentHead[*it]] : 0) + offset[*it];
    std::vector<double> column(total, 0);
    std::vector<char> hasColumn(total, 0);
    for (int i = 0; i < personCount; ++i)
        if (head[i] >= 0) {
            column[i] = system[head[i]] + local[i];
            hasColumn[i] = 1;
        }

    // 7.-8. Cards and canvas. Whatever the subtrees could not keep apart (a person reached again
    // through an odd row of a cycle) is kept apart here: in each row, from the left and in the order
    // of the persons, a card that would cover the one before it moves right to the next column after it.
    std::vector<double> xs(static_cast<size_t>(personCount));
    // Sorted by row, column and then person: the keys side by side, not looked up per comparison.
    struct Card {
        qint64 row;
        double x;
        int id;
        bool operator<(const Card& other) const
        {
            return row != other.row ? row < other.row : x != other.x ? x < other.x : id < other.id;
        }
    };
    std::vector<Card> byRow(static_cast<size_t>(personCount));
    for (int i = 0; i < personCount; ++i) {
        xs[size_t(i)] = hasColumn[i] ? column[i] : 0;
        byRow[size_t(i)] = {rowOf(i), xs[size_t(i)], i};
    }
    std::sort(byRow.begin(), byRow.end());
    for (size_t k = 1; k < byRow.size(); ++k) {
        const int before = byRow[k - 1].id, at = byRow[k].id;
        if (byRow[k - 1].row == byRow[k].row && xs[size_t(at)] < xs[size_t(before)] + nodeW)
            xs[size_t(at)] = xs[size_t(before)] + pitch;
    }
    double maxX = 0;
    qint64 maxGen = 0;
    layout.nodes.reserve(personCount);
    for (int i = 0; i < personCount; ++i) {
        const double x = xs[size_t(i)] + pad;
        const qint64 g = rowOf(i);
        const double y = double(g) * (nodeH + vGap) + pad;
        layout.nodes.emplace(*ids[i], *data[i], QPointF(x, y)); // made in place: one copy of the person
        maxX = std::max(maxX, x);
        maxGen = std::max(maxGen, g);
    }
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
    if (!(length > 0))
        return dashes;
    for (double s = 0; s < length; s += 12)
        dashes.emplace_back(a + d * (s / length), a + d * (std::min(s + 7, length) / length));
    return dashes;
}

} // namespace qelt
