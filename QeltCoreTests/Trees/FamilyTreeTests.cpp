/*
 * Checks how a family tree is read from JSON and how it is laid out as cards, parent lines and
 * spouse dashes. Small builders make persons and relations by id, the tests put them into a
 * FamilyTree, and the positions from FormalTreeLayout::compute are compared with numbers worked
 * out by hand. For random trees the expected positions come from recursiveReference, which states
 * the same placement rules a second time, so a changed rule has to change in both. The numbers
 * share one grid: columns 160 apart, rows 166 apart, a margin of 60 and cards 132 wide.
 */
#include "Trees/FormalTreeLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace qelt {

namespace {

JSONValue parse(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

TreePerson person(const QString& id)
{
    TreePerson p;
    p.id = id;
    return p;
}

TreeRelation relation(const QString& type, const QString& from, const QString& to)
{
    // The counter runs through the whole test program, so two calls with the same ends give
    // relations with different ids. A test that compares a relation for equality therefore keeps
    // the one it put into the tree instead of building it again.
    static int next = 0;
    return {QStringLiteral("r%1").arg(++next), type, from, to};
}

} // namespace

TEST(FamilyTree, ReadsPersonsAndRelationsLeniently)
{
    // A person needs a non-empty id: the second and third entries are dropped, which leaves 2 of
    // 4. The number 42 becomes the text "42", and the text "TRUE" counts as true. A relation needs
    // both ends to be named but not to exist, so the one from "ghost" stays and the one with an
    // empty toId goes.
    const FamilyTree tree = FamilyTree::fromJSON(parse(R"({
        "persons":[{"id":42,"firstName":null,"middleName":null,"gender":"Male"},{"id":""},{"firstName":"x"},
                   {"id":"b","birthYearOnly":"TRUE","lastName":"иванов","firstName":"пётр"}],
        "relations":[{"id":"r1","type":"parent","fromId":"ghost","toId":"b"},{"id":"r2","type":"spouse","fromId":"a","toId":""}]})"));
    ASSERT_EQ(tree.persons.size(), 2u);
    EXPECT_EQ(tree.persons[0].id, QStringLiteral("42"));
    EXPECT_EQ(tree.persons[0].firstName, QString());
    // A null middle name stays absent, while a null first name reads as empty text. The gender
    // "Male" gives no accent colour because the match is case-sensitive; the lower-case "male"
    // gets one in the next test.
    EXPECT_EQ(tree.persons[0].middleName, std::nullopt);
    EXPECT_EQ(tree.persons[0].accentColor(), std::nullopt);
    EXPECT_TRUE(tree.persons[1].birthYearOnly);
    // The initials take the last name first and are upper-cased. The short name puts the first
    // name first, on its own line, and keeps the case as stored.
    EXPECT_EQ(tree.persons[1].initials(), QStringLiteral("ИП"));
    EXPECT_EQ(tree.persons[1].shortName(), QStringLiteral("пётр\nиванов"));
    ASSERT_EQ(tree.relations.size(), 1u);
    EXPECT_EQ(tree.relations[0].fromId, QStringLiteral("ghost"));

    // A "persons" value that is not a list reads as no persons and does not stop the relations
    // from being read; the unknown type "x" is kept as well. A document that is itself a list
    // gives an empty tree.
    const FamilyTree noList =
        FamilyTree::fromJSON(parse(R"({"persons":{"id":"a"},"relations":[{"id":"r","type":"x","fromId":"a","toId":"b"}]})"));
    EXPECT_TRUE(noList.persons.empty());
    EXPECT_EQ(noList.relations.size(), 1u);
    EXPECT_EQ(FamilyTree::fromJSON(parse("[]")), FamilyTree{});
}

TEST(FamilyTree, YearsTextReadsWallClockAndUtc)
{
    struct Case {
        const char* json;
        std::optional<QString> years;
    };
    // A time without a zone is read and shown in the same zone, so its year does not shift. A bare
    // date keeps its written year too: 2001-01-01 stays 2001 in Los Angeles, where midnight UTC
    // would still be 2000. A number such as 20010101 is taken by its digits, and a death without a
    // birth starts with the dash.
    const std::vector<Case> cases = {
        {R"({"id":"a"})", std::nullopt},
        {R"({"id":"a","birthDate":"1950-12-31T23:30:00"})", QStringLiteral("1950")},
        // 23:30 UTC on 31 December is already January in Tokyo: the UTC year is shown.
        {R"({"id":"a","birthDate":"1950-12-31T23:30:00Z","deathDate":"2001-01-01"})", QStringLiteral("1950–2001")},
        {R"({"id":"a","deathDate":20010101})", QStringLiteral("–2001")},
    };
    // One zone lies ahead of UTC and one behind it, so a year that slips over midnight in either
    // direction shows up.
    for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles"}) {
        for (const Case& c : cases) {
            const auto p = TreePerson::fromJSON(parse(c.json), QTimeZone(zone));
            ASSERT_TRUE(p);
            EXPECT_EQ(p->yearsText(QTimeZone(zone)), c.years) << zone << " " << c.json;
        }
    }
    TreePerson male = person("m");
    male.gender = QStringLiteral("male");
    EXPECT_EQ(male.accentColor(), 0xFF9FC1E8u);
}

TEST(FormalTreeLayout, EdgeCaseTrees)
{
    struct Case {
        const char* name;
        FamilyTree tree;
        QHash<QString, QPointF> positions;
        QSizeF canvas;
    };
    // A position is 60 plus the column offset and 60 plus 166 for each row above. The canvas is
    // the largest x plus 192 (card 132, margin 60) by 120 plus 166 for each row: two cards give
    // 220 + 192 = 412 by 286. The empty tree keeps the height of one row. In "couple and two
    // children" the children take columns 0 and 160, parent "a" sits between them at 80, and
    // spouse "b" takes the next free column, 320, hence x = 380.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {192, 286}},
        {"one", {{person("a")}, {}}, {{"a", {60, 60}}}, {252, 286}},
        {"two apart", {{person("a"), person("b")}, {}}, {{"a", {60, 60}}, {"b", {220, 60}}}, {412, 286}},
        {"parent over two",
         {{person("p"), person("c1"), person("c2")}, {relation("parent", "p", "c1"), relation("parent", "p", "c2")}},
         {{"p", {140, 60}}, {"c1", {60, 226}}, {"c2", {220, 226}}},
         {412, 452}},
        {"couple and two children",
         {{person("a"), person("b"), person("c1"), person("c2")},
          {relation("parent", "a", "c1"), relation("parent", "b", "c1"), relation("parent", "a", "c2"),
           relation("parent", "b", "c2"), relation("spouse", "a", "b")}},
         {{"a", {140, 60}}, {"b", {380, 60}}, {"c1", {60, 226}}, {"c2", {220, 226}}},
         {572, 452}},
        {"mutual parents",
         {{person("a"), person("b")}, {relation("parent", "a", "b"), relation("parent", "b", "a")}},
         {{"a", {60, 392}}, {"b", {60, 226}}},
         {252, 618}},
        {"parent not a person",
         {{person("root"), person("kid")}, {relation("parent", "ghost", "kid")}},
         {{"root", {60, 60}}, {"kid", {220, 226}}},
         {412, 452}},
    };
    for (const Case& c : cases) {
        const FormalTreeLayout layout = FormalTreeLayout::compute(c.tree);
        // The positions are gathered into a map and compared whole, so a surplus or missing card
        // fails as well as a misplaced one.
        QHash<QString, QPointF> positions;
        for (auto it = layout.nodes.cbegin(); it != layout.nodes.cend(); ++it)
            positions.insert(it.key(), it->pos);
        EXPECT_EQ(positions, c.positions) << c.name;
        EXPECT_EQ(layout.canvasSize, c.canvas) << c.name;
    }
}

TEST(FormalTreeLayout, DuplicateIdsLinesAndDashes)
{
    TreePerson later = person("a");
    later.firstName = QStringLiteral("Later");
    const TreeRelation ghostLine = relation("parent", "ghost", "a");
    const TreeRelation spouse = relation("spouse", "a", "b");
    // The repeated id "a" gives one card, with the data of the last person who has it. The line
    // from "ghost" stays in the list of parent edges but has no polyline, since one of its ends
    // has no card. The "friend" relation goes into neither list.
    const FamilyTree tree{{person("a"), person("b"), later}, {ghostLine, spouse, relation("friend", "a", "b")}};
    const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
    ASSERT_EQ(layout.nodes.size(), 2);
    EXPECT_EQ(layout.nodes.value("a").person.firstName, QStringLiteral("Later"));
    EXPECT_EQ(layout.parentEdges, std::vector<TreeRelation>{ghostLine});
    EXPECT_EQ(layout.spouseEdges, std::vector<TreeRelation>{spouse});
    EXPECT_EQ(layout.parentPolyline(ghostLine), std::nullopt);

    // The child sits right below the parent, at (60, 226), so both centres have x = 60 + 66 = 126.
    // The line leaves the parent's lower edge at 130, bends halfway at (130 + 226) / 2 = 178 and
    // ends at the child's upper edge. The relation asked for is a fresh one with another id, so
    // the line has to be found by its ends.
    const FormalTreeLayout family = FormalTreeLayout::compute(
        {{person("p"), person("c")}, {relation("parent", "p", "c"), relation("spouse", "p", "c")}});
    const auto line = family.parentPolyline(relation("parent", "p", "c"));
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)[0], QPointF(126, 130));
    EXPECT_EQ((*line)[1], QPointF(126, 178));
    EXPECT_EQ((*line)[3], QPointF(126, 226));
    // Centres 166 apart vertically: dashes 7 long starting at 0, 12, ..., 156.
    const auto dashes = family.spouseDashes(relation("spouse", "p", "c"));
    // The dashes start at 95, the centre of the upper card. The fourteenth starts at 95 + 156 =
    // 251 and ends at 258; another would start 168 along, beyond the 166 between the centres.
    ASSERT_EQ(dashes.size(), 14u);
    EXPECT_EQ(dashes.front(), std::pair(QPointF(126, 95), QPointF(126, 102)));
    EXPECT_EQ(dashes.back().second, QPointF(126, 258));
    // Both ends are the same point, so there is no length to put a dash on.
    EXPECT_TRUE(layout.spouseDashes(relation("spouse", "a", "a")).empty());
}

namespace {

// The placement as its rules read, recursively: the reference for the explicit-stack form.
QHash<QString, QPointF> recursiveReference(const FamilyTree& tree)
{
    // Distinct ids in the order of their first appearance. That order decides who is placed first
    // and breaks ties, so a repeated id must not move its person to a later place.
    std::vector<QString> order;
    QHash<QString, std::vector<QString>> children, parents, spouses;
    for (const TreePerson& p : tree.persons)
        if (std::find(order.begin(), order.end(), p.id) == order.end())
            order.push_back(p.id);
    for (const TreeRelation& r : tree.relations) {
        if (r.type == u"parent") {
            children[r.fromId].push_back(r.toId);
            parents[r.toId].push_back(r.fromId);
        } else if (r.type == u"spouse") {
            spouses[r.fromId].push_back(r.toId);
            spouses[r.toId].push_back(r.fromId);
        }
    }
    QHash<QString, qint64> memo;
    // The ids whose generation is being worked out further up the call chain; meeting one of them
    // again means a cycle of parents.
    std::set<QString> path;
    std::function<qint64(const QString&)> gen = [&](const QString& id) -> qint64 {
        if (memo.contains(id))
            return memo[id];
        // An id without parents, or one met again on its own path, counts as generation 0. For a
        // and b as each other's parents: gen(a) asks gen(b), which asks gen(a) again and gets 0,
        // so b becomes 1 and a becomes 2. The outer result overwrites the 0 stored on the way.
        if (!parents[id].empty() && !path.count(id)) {
            path.insert(id);
            qint64 best = 0;
            bool any = false;
            for (const QString& parent : parents[id]) {
                const qint64 g = gen(parent);
                best = any ? std::max(best, g) : g;
                any = true;
            }
            path.erase(id);
            // One row below the lowest parent. A parent known only from a relation has no parents
            // itself and counts as 0, so its child still lands in row 1.
            return memo[id] = 1 + best;
        }
        return memo[id] = 0;
    };
    for (const QString& id : order)
        gen(id);
    double cursor = 0;
    std::set<QString> placed;
    QHash<QString, double> x;
    std::function<double(const QString&)> place = [&](const QString& id) -> double {
        if (placed.count(id))
            return x.contains(id) ? x[id] : cursor;
        // Marked before the descent, so that a cycle of parents does not lead back into this id.
        placed.insert(id);
        // The list is fixed before any child is placed. A child placed meanwhile, for example as
        // its sibling's spouse, still counts towards the middle with the x it already has.
        std::vector<QString> kids;
        for (const QString& c : children[id])
            if (!placed.count(c))
                kids.push_back(c);
        double pos;
        if (!kids.empty()) {
            std::vector<double> got;
            for (const QString& c : kids)
                got.push_back(place(c));
            // Midway between the first and the last child, whatever lies between them: children at
            // 0 and 160 put the parent at 80.
            pos = (got.front() + got.back()) / 2;
        } else {
            pos = cursor;
            cursor += 160;
        }
        x[id] = pos;
        // A spouse not placed yet takes the next free column, to the right of all the children
        // just placed. It is marked without a descent, so children that only the spouse has are
        // left to the last pass.
        for (const QString& s : spouses[id])
            if (!placed.count(s)) {
                placed.insert(s);
                x[s] = cursor;
                cursor += 160;
            }
        return pos;
    };
    // Persons without parents go first and pull their descendants along. The second pass picks up
    // the rest in the persons' order: members of a cycle, children of someone who is no person,
    // and children reached through a spouse alone.
    for (const QString& id : order)
        if (parents[id].empty())
            place(id);
    for (const QString& id : order)
        if (!placed.count(id))
            place(id);
    // No card covers another in its row: from the left, in the persons' order, a card on the one
    // before it moves to the next column after it.
    std::vector<QString> byRow = order;
    std::stable_sort(byRow.begin(), byRow.end(), [&](const QString& a, const QString& b) {
        return memo.value(a) != memo.value(b) ? memo.value(a) < memo.value(b) : x.value(a) < x.value(b);
    });
    // Each card is compared with its left neighbour after that one has moved, so a shift can push
    // on along the row. With 80 and 160, the second is less than 80 + 132 = 212 and goes to 240.
    for (size_t k = 1; k < byRow.size(); ++k)
        if (memo.value(byRow[k]) == memo.value(byRow[k - 1]) && x.value(byRow[k]) < x.value(byRow[k - 1]) + 132)
            x[byRow[k]] = x.value(byRow[k - 1]) + 160;
    QHash<QString, QPointF> out;
    // An id that appears only in relations may have used up a column, but it gets no entry here.
    for (const QString& id : order)
        out.insert(id, QPointF(x.value(id) + 60, double(memo.value(id)) * 166 + 60));
    return out;
}

} // namespace

TEST(FormalTreeLayout, MatchesTheRecursiveRulesOnRandomTrees)
{
    // The seed is fixed, so one build goes through the same trees on each run and a failing round
    // can be found again. Relation ends are drawn from one id more than the persons are, and may
    // repeat or be equal, so cycles, ghosts and self-relations come up too.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        FamilyTree tree;
        const int n = 1 + int(random() % 12);
        for (int i = 0; i < n; ++i)
            tree.persons.push_back(person(QStringLiteral("p%1").arg(random() % (n + 2)))); // duplicates too
        const int relations = int(random() % (2 * n + 1));
        for (int i = 0; i < relations; ++i)
            tree.relations.push_back(relation(random() % 3 ? "parent" : "spouse",
                                              QStringLiteral("p%1").arg(random() % (n + 3)),
                                              QStringLiteral("p%1").arg(random() % (n + 3))));
        const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
        const QHash<QString, QPointF> expected = recursiveReference(tree);
        // The loop below visits the expected ids and would not notice a surplus card; the count
        // does.
        ASSERT_EQ(layout.nodes.size(), expected.size()) << round;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            ASSERT_EQ(layout.nodes.value(it.key()).pos, it.value()) << round << " " << it.key().toStdString();
        // No card covers another.
        for (auto a = layout.nodes.cbegin(); a != layout.nodes.cend(); ++a)
            for (auto b = std::next(a); b != layout.nodes.cend(); ++b)
                ASSERT_FALSE(a->rect().intersects(b->rect()))
                    << round << " " << a.key().toStdString() << " " << b.key().toStdString();
    }
}

// An in-law without parents sits in the first row, in a column of its own; the root centred
// over its children came onto the same spot, and one card hid the other.
TEST(FormalTreeLayout, AParentCentredOverItsChildrenCoversNoInLawOfItsRow)
{
    // By the placement rules f3 gets 160 and f11 gets 800, so f1 is centred at 480, the very
    // column f8 took as the spouse of f6. Both are in row 0. f1 comes first in the persons' order
    // and stays, f8 moves to 640, and that pushes f4 from 640 to 800.
    FamilyTree tree;
    for (const char* id : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"})
        tree.persons.push_back(person(QString::fromLatin1(id)));
    const char* links[][3] = {{"spouse", "f1", "f2"}, {"parent", "f1", "f3"},  {"parent", "f2", "f3"},
                              {"spouse", "f3", "f4"}, {"parent", "f3", "f5"},  {"parent", "f4", "f5"},
                              {"parent", "f3", "f6"}, {"parent", "f4", "f6"},  {"spouse", "f5", "f7"},
                              {"spouse", "f6", "f8"}, {"parent", "f5", "f9"},  {"parent", "f7", "f9"},
                              {"parent", "f6", "f10"}, {"parent", "f8", "f10"}, {"parent", "f1", "f11"},
                              {"spouse", "f11", "f12"}};
    for (const auto& l : links)
        tree.relations.push_back(relation(l[0], QString::fromLatin1(l[1]), QString::fromLatin1(l[2])));
    const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
    const QRectF root = layout.nodes.value(u"f1"_qs).rect(), inLaw = layout.nodes.value(u"f8"_qs).rect();
    EXPECT_EQ(root.top(), inLaw.top());
    EXPECT_FALSE(root.intersects(inLaw));
    // The root stays centred over its children; the in-law moves.
    const double children = (layout.nodes.value(u"f3"_qs).pos.x() + layout.nodes.value(u"f11"_qs).pos.x()) / 2;
    EXPECT_EQ(layout.nodes.value(u"f1"_qs).pos.x(), children);
}

TEST(FormalTreeLayout, DeepChainDoesNotExhaustTheStack)
{
    FamilyTree chain;
    // Each generation depends on the one before, so a recursive walk would nest 20000 calls deep.
    // For that reason the recursive reference is not used here. An only child sits right below its
    // parent, so the last person keeps x = 60 with y = 19999 * 166 + 60.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) {
        chain.persons.push_back(person(QStringLiteral("p%1").arg(i)));
        if (i > 0)
            chain.relations.push_back(relation("parent", QStringLiteral("p%1").arg(i - 1), QStringLiteral("p%1").arg(i)));
    }
    const FormalTreeLayout layout = FormalTreeLayout::compute(chain);
    EXPECT_EQ(layout.nodes.value(QStringLiteral("p%1").arg(depth - 1)).pos, QPointF(60, double(depth - 1) * 166 + 60));
}

} // namespace qelt
