// The kin layout against its rules written out plainly, with a recursive placement, on
// random small trees: the explicit-stack form must give the same cards and centres.

#include "Trees/KinLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

namespace qelt {

namespace {

struct Reference {
    QHash<QString, QPointF> topLeft;
    std::map<QString, double> cx;
};

Reference reference(const KinTree& tree, bool asReference)
{
    const std::vector<KinPerson> all = tree.all();
    auto exists = [&](const std::optional<QString>& id) { return id && tree.byId.contains(*id); };
    std::map<QString, qint64> gen;
    auto walk = [&](const QString& start, bool followSpouse) {
        gen[start] = 0;
        std::vector<QString> queue{start};
        for (size_t q = 0; q < queue.size(); ++q) {
            const QString id = queue[q];
            const KinPerson* p = tree.get(id);
            if (!p)
                continue;
            const qint64 g = gen[id];
            for (const auto& parent : {p->fatherId, p->motherId})
                if (exists(parent) && !gen.count(*parent)) {
                    gen[*parent] = g - 1;
                    queue.push_back(*parent);
                }
            for (const KinPerson& c : tree.childrenOf(id))
                if (!gen.count(c.id)) {
                    gen[c.id] = g + 1;
                    queue.push_back(c.id);
                }
            if (followSpouse && exists(p->spouseId) && !gen.count(*p->spouseId)) {
                gen[*p->spouseId] = g;
                queue.push_back(*p->spouseId);
            }
        }
    };
    walk(tree.egoId, !asReference);
    for (const QString& id : tree.order)
        if (!gen.count(id)) {
            if (asReference)
                gen[id] = 0;
            else
                walk(id, true);
        }
    std::vector<QStringList> units;
    std::vector<qint64> unitGen;
    std::map<QString, int> unitOf;
    for (const KinCouple& c : tree.couples()) {
        if (unitOf.count(c.first) || unitOf.count(c.second))
            continue;
        unitOf[c.first] = unitOf[c.second] = int(units.size());
        units.push_back({c.first, c.second});
        unitGen.push_back(gen.count(c.first) ? gen[c.first] : 0);
    }
    const QSet<QString> hidden = tree.hiddenCoParents();
    for (const QString& id : tree.order) {
        if (unitOf.count(id) || hidden.contains(id))
            continue;
        unitOf[id] = int(units.size());
        units.push_back({id});
        unitGen.push_back(gen.count(id) ? gen[id] : 0);
    }
    auto unitFor = [&](const std::optional<QString>& id) { return id && unitOf.count(*id) ? unitOf[*id] : -1; };
    auto parentUnit = [&](const KinPerson& p) {
        const int f = unitFor(p.fatherId), m = unitFor(p.motherId);
        if (f >= 0 && units[f].size() == 2 && p.motherId && units[f].contains(*p.motherId))
            return f;
        if (m >= 0 && units[m].size() == 2 && p.fatherId && units[m].contains(*p.fatherId))
            return m;
        return f >= 0 ? f : m;
    };
    std::vector<std::vector<int>> kids(units.size());
    for (const KinPerson& p : all) {
        const int pu = parentUnit(p), cu = unitFor(p.id);
        if (pu >= 0 && cu >= 0 && pu != cu && std::find(kids[pu].begin(), kids[pu].end(), cu) == kids[pu].end())
            kids[pu].push_back(cu);
    }
    std::set<int> placed;
    std::map<int, double> centre;
    std::vector<int> finished;
    double cursor = 0;
    auto half = [&](int u) { return units[u].size() == 2 ? 161.0 : 75.0; };
    std::function<void(int)> place = [&](int u) {
        if (placed.count(u))
            return;
        placed.insert(u);
        std::vector<int> todo;
        for (int c : kids[u])
            if (!placed.count(c))
                todo.push_back(c);
        if (todo.empty()) {
            centre[u] = cursor + half(u);
            finished.push_back(u);
            cursor += units[u].size() == 2 ? 348 : 176;
            return;
        }
        const double entry = cursor;
        const size_t first = finished.size();
        for (int c : todo)
            place(c);
        double least = 1e300, greatest = -1e300;
        for (int c : todo) {
            least = std::min(least, centre[c]);
            greatest = std::max(greatest, centre[c]);
        }
        double c = (least + greatest) / 2;
        if (!asReference) {
            const double shift = entry - (c - half(u));
            if (shift > 0) {
                for (size_t f = first; f < finished.size(); ++f)
                    centre[finished[f]] += shift;
                c += shift;
                cursor += shift;
            }
            cursor = std::max(cursor, c + half(u) + 26);
        }
        centre[u] = c;
        finished.push_back(u);
    };
    for (int u = 0; u < int(units.size()); ++u) {
        bool root = true;
        for (const QString& m : units[u]) {
            const KinPerson* p = tree.get(m);
            if (p && (p->fatherId || p->motherId))
                root = false;
        }
        if (root)
            place(u);
    }
    for (int u = 0; u < int(units.size()); ++u)
        place(u);
    qint64 maxGen = 0;
    for (qint64 g : unitGen)
        maxGen = std::max(maxGen, g);
    Reference out;
    double minX = 1e300;
    for (int u = 0; u < int(units.size()); ++u) {
        const double y = double(maxGen - unitGen[u]) * 130 + 120;
        if (units[u].size() == 2) {
            out.topLeft[units[u][0]] = QPointF(centre[u] - 154, y);
            out.topLeft[units[u][1]] = QPointF(centre[u] + 4, y);
        } else {
            out.topLeft[units[u][0]] = QPointF(centre[u] - 75, y);
        }
        out.cx[QStringLiteral("u%1").arg(u)] = centre[u];
    }
    for (const QPointF& p : out.topLeft)
        minX = std::min(minX, p.x());
    for (auto& p : out.topLeft)
        p.setX(p.x() + 120 - minX);
    return out;
}

} // namespace

TEST(KinLayout, MatchesTheRecursiveRulesOnRandomTrees)
{
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + int(random() % 14);
        std::vector<KinPerson> persons;
        auto someone = [&]() -> std::optional<QString> {
            const int pick = int(random() % (n + 4));
            if (pick >= n + 2)
                return std::nullopt;
            return QStringLiteral("p%1").arg(pick); // may name nobody
        };
        for (int i = 0; i < n; ++i) {
            KinPerson p = KinPerson::blank(QStringLiteral("p%1").arg(i));
            p.gender = random() % 2 ? KinGender::male : KinGender::female;
            if (random() % 3 == 0)
                p.fatherId = someone();
            if (random() % 3 == 0)
                p.motherId = someone();
            if (random() % 4 == 0)
                p.spouseId = someone();
            persons.push_back(p);
        }
        const KinTree tree = KinTree::make(persons, QStringLiteral("p%1").arg(random() % n));
        for (bool asReference : {false, true}) {
            const KinLayout layout = KinLayout::compute(tree, asReference);
            const Reference expected = reference(tree, asReference);
            ASSERT_EQ(layout.topLeft, expected.topLeft) << round << " " << asReference;
            for (const KinUnit& unit : layout.units)
                ASSERT_EQ(unit.cx, expected.cx.at(unit.id)) << round;
        }
    }
}

} // namespace qelt
