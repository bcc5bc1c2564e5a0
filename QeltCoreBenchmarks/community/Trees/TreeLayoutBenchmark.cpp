// Laying out and reading family trees of 5,000 persons, each timed in the same iteration
// against a bare baseline ("ratio"): interning the ids into int indices with int adjacency
// and one point per person for the layouts, a bare JSONValue parse of the same bytes for
// the reader.

#include "Trees/FormalTreeLayout.h"
#include "Trees/KinLayout.h"
#include "Trees/KinScene.h"

#include <QtCore/QPointF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

// Couples with two or three children, two thirds of the children married to newcomers.
FamilyTree bushyFamily(int wanted)
{
    // Grows the family breadth first: couples is a queue to which married children are appended,
    // so ids rise roughly generation by generation. The seed is fixed, so the same size gives the
    // same tree in each run.
    FamilyTree tree;
    std::mt19937 random(11);
    int next = 0;
    int relation = 0;
    auto add = [&](const char* gender) {
        TreePerson p;
        p.id = QStringLiteral("t%1").arg(next++);
        p.firstName = QStringLiteral("Имя");
        p.lastName = QStringLiteral("Петров");
        p.gender = QString::fromLatin1(gender);
        tree.persons.push_back(p);
        return p.id;
    };
    auto link = [&](const char* type, const QString& a, const QString& b) {
        tree.relations.push_back({QStringLiteral("r%1").arg(relation++), QString::fromLatin1(type), a, b});
    };
    std::vector<std::pair<QString, QString>> couples;
    const QString a = add("male"), b = add("female");
    link("spouse", a, b);
    couples.emplace_back(a, b);
    // The size is checked before each person is added, so the tree stops at the wanted size, even
    // in the middle of a couple's children. The first couple is added regardless, so the smallest
    // result is two persons.
    for (size_t c = 0; c < couples.size() && next < wanted; ++c) {
        const int kids = 2 + int(random() % 2);
        for (int k = 0; k < kids && next < wanted; ++k) {
            const QString kid = add(k % 2 ? "female" : "male");
            // The couple is looked up by index each time because emplace_back below may move the
            // vector's storage, which would leave a reference to the couple dangling.
            link("parent", couples[c].first, kid);
            link("parent", couples[c].second, kid);
            // The remainder is non-zero in two cases of three, which gives the share of married
            // children. The partner gets the opposite gender, so each couple has one male and one
            // female, whichever comes first; kinFamily relies on that to tell father from mother.
            if (random() % 3 && next < wanted) {
                const QString partner = add(k % 2 ? "male" : "female");
                link("spouse", kid, partner);
                couples.emplace_back(kid, partner);
            }
        }
    }
    return tree;
}

// The same family as a kin tree: spouse links, fathers and mothers; 50 hidden co-parents
// and three unlinked groups; the ego in a middle generation.
KinTree kinFamily(const FamilyTree& formal)
{
    std::vector<KinPerson> persons;
    // Maps an id to its position in persons, so that a relation finds both its ends without a
    // search.
    QHash<QString, int> at;
    for (const TreePerson& t : formal.persons) {
        KinPerson p = KinPerson::blank(t.id);
        p.firstName = t.firstName;
        p.lastName = t.lastName;
        p.gender = t.gender;
        at.insert(t.id, int(persons.size()));
        persons.push_back(p);
    }
    for (const TreeRelation& r : formal.relations) {
        // These references stay valid because nothing is appended to persons during this loop.
        // Both ids must belong to the formal tree: value() returns 0 for an unknown id, and the
        // link would then land on the first person.
        KinPerson& to = persons[at.value(r.toId)];
        KinPerson& from = persons[at.value(r.fromId)];
        if (r.type == u"spouse") {
            // A formal tree has one relation per couple, while a kin person carries the link
            // itself, so it is written on both sides.
            from.spouseId = r.toId;
            to.spouseId = r.fromId;
        } else if (from.gender == u"male") {
            // A parent relation does not say which parent it is, so the gender of its source
            // decides between the father and mother fields.
            to.fatherId = r.fromId;
        } else {
            to.motherId = r.fromId;
        }
    }
    // Each added man is tied to the family only through a shared child. For i = 0, co0 and t10 are
    // the parents of cokid0, with no spouse link between them.
    for (int i = 0; i < 50; ++i) {
        KinPerson co = KinPerson::blank(QStringLiteral("co%1").arg(i));
        co.gender = QStringLiteral("male");
        KinPerson kid = KinPerson::blank(QStringLiteral("cokid%1").arg(i));
        kid.fatherId = co.id;
        // The index runs from 10 to 353, so the formal tree must have at least 354 persons for
        // these to be members of the family.
        kid.motherId = persons[size_t(10 + i * 7)].id;
        persons.push_back(co);
        persons.push_back(kid);
    }
    // Each group is a father and one child with no link to the rest, such as g0 and gk0.
    for (int g = 0; g < 3; ++g) {
        KinPerson root = KinPerson::blank(QStringLiteral("g%1").arg(g));
        KinPerson kid = KinPerson::blank(QStringLiteral("gk%1").arg(g));
        kid.fatherId = root.id;
        persons.push_back(root);
        persons.push_back(kid);
    }
    // With 5,000 formal persons the list holds 5,106: 100 come from the co-parents and 6 from the
    // groups. A third of that is index 1702, which is t1702, well inside the main family.
    return KinTree::make(persons, persons[persons.size() / 3].id);
}

// The bare baseline: ids interned once, int adjacency of the links, one point each.
double baselineMs(const std::vector<QString>& ids, const std::vector<std::pair<QString, QString>>& links)
{
    const auto t0 = Clock::now();
    QHash<QString, int> index;
    index.reserve(qsizetype(ids.size()));
    // The size is read before the insertion, so distinct ids are numbered 0, 1, 2 in list order
    // and can index the adjacency table.
    for (const QString& id : ids)
        index.insert(id, int(index.size()));
    std::vector<std::vector<int>> adjacency(ids.size());
    for (const auto& [a, b] : links) {
        const int from = index.value(a, -1);
        const int to = index.value(b, -1);
        // A link with an end missing from ids gives -1 and is skipped, since a negative index
        // would become a huge size_t.
        if (from >= 0 && to >= 0)
            adjacency[size_t(from)].push_back(to);
    }
    QHash<QString, QPointF> points;
    points.reserve(qsizetype(ids.size()));
    // The point's y is the number of outgoing links, so the adjacency table is really read and its
    // construction belongs to the result.
    for (size_t i = 0; i < ids.size(); ++i)
        points.insert(ids[i], QPointF(double(i), double(adjacency[i].size())));
    benchmark::DoNotOptimize(points);
    // The clock is read before the local containers are destroyed, so freeing them is not counted.
    // The layout benchmarks likewise stop their clock while the layout is still alive.
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_FormalTreeLayout(benchmark::State& state)
{
    const FamilyTree tree = bushyFamily(int(state.range(0)));
    std::vector<QString> ids;
    for (const auto& p : tree.persons)
        ids.push_back(p.id);
    std::vector<std::pair<QString, QString>> links;
    for (const auto& r : tree.relations)
        links.emplace_back(r.fromId, r.toId);
    // Both sums grow over the same iterations, so the ratio compares total times and a slow
    // iteration weighs more than a fast one. The ids and links are copied out beforehand, so the
    // baseline is not charged for collecting them.
    double layoutMs = 0, bareMs = 0;
    for (auto _ : state) {
        bareMs += baselineMs(ids, links);
        const auto t0 = Clock::now();
        FormalTreeLayout layout = FormalTreeLayout::compute(tree);
        layoutMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["layout_ms"] = layoutMs / double(state.iterations());
    state.counters["baseline_ms"] = bareMs / double(state.iterations());
    state.counters["ratio"] = layoutMs / bareMs; // bound: 3
    state.counters["bound"] = 3;
}
BENCHMARK(BM_FormalTreeLayout)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_FormalTreeLayoutChain(benchmark::State& state)
{
    FamilyTree chain;
    for (int i = 0; i < int(state.range(0)); ++i) {
        TreePerson p;
        p.id = QStringLiteral("c%1").arg(i);
        chain.persons.push_back(p);
        // The first person has no parent, so n persons give n - 1 links: c0 to c1, c1 to c2, and
        // so on. The 20,000 persons registered below make 20,000 generations of one.
        if (i > 0)
            chain.relations.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("parent"),
                                       QStringLiteral("c%1").arg(i - 1), p.id});
    }
    std::vector<QString> ids;
    for (const auto& p : chain.persons)
        ids.push_back(p.id);
    std::vector<std::pair<QString, QString>> links;
    for (const auto& r : chain.relations)
        links.emplace_back(r.fromId, r.toId);
    double layoutMs = 0, bareMs = 0;
    for (auto _ : state) {
        bareMs += baselineMs(ids, links);
        const auto t0 = Clock::now();
        FormalTreeLayout layout = FormalTreeLayout::compute(chain);
        layoutMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["layout_ms"] = layoutMs / double(state.iterations());
    state.counters["baseline_ms"] = bareMs / double(state.iterations());
    // A chain of only children is the deepest tree: each generation's contour is taken over,
    // never copied (copying made it quadratic, seconds for 20,000).
    state.counters["ratio"] = layoutMs / bareMs;
    state.counters["bound"] = 6;
}
BENCHMARK(BM_FormalTreeLayoutChain)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_KinLayout(benchmark::State& state)
{
    const KinTree tree = kinFamily(bushyFamily(int(state.range(0))));
    std::vector<std::pair<QString, QString>> links;
    for (const KinPerson& p : tree.all()) {
        // Absent links are skipped. A marriage is stored on both spouses and so gives two entries
        // here, one in each direction.
        for (const auto& link : {p.fatherId, p.motherId, p.spouseId})
            if (link)
                links.emplace_back(*link, p.id);
    }
    double layoutMs = 0, bareMs = 0;
    for (auto _ : state) {
        bareMs += baselineMs(tree.order, links);
        const auto t0 = Clock::now();
        KinLayout layout = KinLayout::compute(tree, false);
        layoutMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["layout_ms"] = layoutMs / double(state.iterations());
    state.counters["baseline_ms"] = bareMs / double(state.iterations());
    state.counters["ratio"] = layoutMs / bareMs; // bound: 4
    state.counters["bound"] = 4;
}
BENCHMARK(BM_KinLayout)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_KinTreeFromJSON(benchmark::State& state)
{
    const KinTree tree = kinFamily(bushyFamily(int(state.range(0))));
    // The input is the tree's own JSON, encoded once before the loop, so both sides read identical
    // bytes.
    const QByteArray bytes = tree.json().encoded();
    double readMs = 0, parseMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        JSONValue bare = JSONValue::fromData(bytes);
        const auto t1 = Clock::now();
        // This span contains a full parse of its own as well as building the tree, and the
        // temporary JSONValue is gone before t2 is taken. A ratio of 2 therefore means that
        // building the tree costs about as much as the parse.
        KinTree read = KinTree::fromJSON(JSONValue::fromData(bytes));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(bare);
        benchmark::DoNotOptimize(read);
        parseMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        readMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["read_ms"] = readMs / double(state.iterations());
    state.counters["parse_ms"] = parseMs / double(state.iterations());
    state.counters["ratio"] = readMs / parseMs; // bound: 2
    state.counters["bound"] = 2;
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_KinTreeFromJSON)->Arg(5000)->Unit(benchmark::kMillisecond);

// A scene at 20 scales against a bare loop making one QRectF per card from its corner.
void BM_KinSceneMake(benchmark::State& state)
{
    const KinTree tree = kinFamily(bushyFamily(int(state.range(0))));
    // The layout is computed once, outside the loop, so only turning it into a scene is measured.
    const KinLayout layout = KinLayout::compute(tree, false);
    double sceneMs = 0, bareMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // The scales run from 0.3 to 2.39 in steps of 0.11. The bare loop below scales the
            // width of a card but leaves its height at 66.
            const double scale = 0.3 + i * 0.11;
            const auto t0 = Clock::now();
            QHash<QString, QRectF> rects;
            rects.reserve(layout.topLeft.size());
            for (auto it = layout.topLeft.cbegin(); it != layout.topLeft.cend(); ++it)
                rects.insert(it.key(), QRectF(it.value(), QSizeF(150 * scale, 66)));
            benchmark::DoNotOptimize(rects);
            const auto t1 = Clock::now();
            KinScene scene = KinScene::make(layout, tree, scale);
            benchmark::DoNotOptimize(scene);
            const auto t2 = Clock::now();
            bareMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            sceneMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
    }
    // Each iteration makes 20 scenes, so dividing by 20 as well reports the time of one scene.
    state.counters["scene_ms"] = sceneMs / double(state.iterations() * 20);
    state.counters["baseline_ms"] = bareMs / double(state.iterations() * 20);
    state.counters["ratio"] = sceneMs / bareMs; // bound: 2
    state.counters["bound"] = 2;
}
BENCHMARK(BM_KinSceneMake)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
