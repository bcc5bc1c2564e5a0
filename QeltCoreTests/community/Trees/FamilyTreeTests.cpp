/*
 * Checks how a family tree is read from JSON and how its persons are laid out as cards in rows,
 * with parent lines and spouse dashes between them. Small trees have their coordinates written
 * out, while random and grown trees are compared with recursiveReference, a second, recursive
 * statement of the placement rules. Both sides must agree exactly, so a change to a rule in the
 * layout needs the same change in the reference, and usually new numbers in the tables. The shared
 * helpers build persons and relations from short ids.
 */
#include "Trees/FormalTreeLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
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
    // A new id for each call, so two relations with the same ends still differ in id. Tests that
    // expect a certain relation back keep it in a variable and reuse it.
    static int next = 0;
    return {QStringLiteral("r%1").arg(++next), type, from, to};
}

} // namespace

TEST(FamilyTree, ReadsPersonsAndRelationsLeniently)
{
    const FamilyTree tree = FamilyTree::fromJSON(parse(R"({
        "persons":[{"id":42,"firstName":null,"middleName":null,"gender":"Male"},{"id":""},{"firstName":"x"},
                   {"id":"b","birthYearOnly":"TRUE","lastName":"иванов","firstName":"пётр"}],
        "relations":[{"id":"r1","type":"parent","fromId":"ghost","toId":"b"},{"id":"r2","type":"spouse","fromId":"a","toId":""}]})"));
    // Four entries give two persons: an empty id and a missing id are both dropped, while the
    // number 42 becomes the text "42". Of the relations, the one with an empty end goes, but one
    // naming an unknown person stays.
    ASSERT_EQ(tree.persons.size(), 2u);
    EXPECT_EQ(tree.persons[0].id, QStringLiteral("42"));
    EXPECT_EQ(tree.persons[0].firstName, QString());
    EXPECT_EQ(tree.persons[0].middleName, std::nullopt);
    // Gender is matched with its case: "Male" gives no colour here, though "male" does in the next
    // test.
    EXPECT_EQ(tree.persons[0].accentColor(), std::nullopt);
    EXPECT_TRUE(tree.persons[1].birthYearOnly);
    EXPECT_EQ(tree.persons[1].initials(), QStringLiteral("ИП"));
    EXPECT_EQ(tree.persons[1].shortName(), QStringLiteral("пётр\nиванов"));
    ASSERT_EQ(tree.relations.size(), 1);
    EXPECT_EQ(tree.relations[0].fromId, QStringLiteral("ghost"));

    // A persons value that is not a list counts as no persons and does not stop the relations from
    // being read.
    const FamilyTree noList =
        FamilyTree::fromJSON(parse(R"({"persons":{"id":"a"},"relations":[{"id":"r","type":"x","fromId":"a","toId":"b"}]})"));
    EXPECT_TRUE(noList.persons.empty());
    EXPECT_EQ(noList.relations.size(), 1);
    EXPECT_EQ(FamilyTree::fromJSON(parse("[]")), FamilyTree{});
}

TEST(FamilyTree, YearsTextReadsWallClockAndUtc)
{
    struct Case {
        const char* json;
        std::optional<QString> years;
    };
    const std::vector<Case> cases = {
        {R"({"id":"a"})", std::nullopt},
        {R"({"id":"a","birthDate":"1950-12-31T23:30:00"})", QStringLiteral("1950")},
        // 23:30 UTC on 31 December is already January in Tokyo: the UTC year is shown.
        {R"({"id":"a","birthDate":"1950-12-31T23:30:00Z","deathDate":"2001-01-01"})", QStringLiteral("1950–2001")},
        {R"({"id":"a","deathDate":20010101})", QStringLiteral("–2001")},
    };
    // The zones lie on either side of UTC, so a wrong conversion shows in at least one of them.
    // Midnight of 2001-01-01 taken as UTC, for example, would still be 2000 in Los Angeles.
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
    // Columns are 160 apart and rows 166, starting at 60,60. The canvas is the largest x plus 192
    // wide and 166 per row plus 120 high: two cards side by side give 220 + 192 = 412 and 166 +
    // 120 = 286. Rows count from the top even when the first is empty, so the mutual parents in
    // the second and third rows need 3 * 166 + 120 = 618.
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
         {{"a", {60, 60}}, {"b", {220, 60}}, {"c1", {60, 226}}, {"c2", {220, 226}}},
         {412, 452}},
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
    const FamilyTree tree{{person("a"), person("b"), later}, {ghostLine, spouse, relation("friend", "a", "b")}};
    const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
    // The repeated id gives one card, which carries the data of the later person.
    ASSERT_EQ(layout.nodes.size(), 2);
    EXPECT_EQ(layout.nodes.value("a").person.firstName, QStringLiteral("Later"));
    EXPECT_EQ(layout.parentEdges.toVector(), std::vector<TreeRelation>{ghostLine});
    EXPECT_EQ(layout.spouseEdges.toVector(), std::vector<TreeRelation>{spouse});
    // The line is kept among the edges although its parent is nobody in the tree, but without a
    // card at that end there is no path to draw.
    EXPECT_EQ(layout.parentPolyline(ghostLine), std::nullopt);

    const FormalTreeLayout family = FormalTreeLayout::compute(
        {{person("p"), person("c")}, {relation("parent", "p", "c"), relation("spouse", "p", "c")}});
    // The lines outlive the tree they came from, and a tree changed later leaves them as they were.
    ASSERT_EQ(family.parentEdges.size(), 1u);
    EXPECT_EQ(family.parentEdges[0].fromId, QStringLiteral("p"));
    EXPECT_EQ(family.spouseEdges.begin()->toId, QStringLiteral("c"));
    FamilyTree changing = tree;
    const FormalTreeLayout before = FormalTreeLayout::compute(changing);
    changing.relations[0].fromId = QStringLiteral("b");
    changing.relations.clear();
    EXPECT_EQ(before.parentEdges.toVector(), std::vector<TreeRelation>{ghostLine});
    EXPECT_EQ(before.spouseEdges[0], spouse);
    // Built afresh, this relation has an id the layout has not seen, so the path is found by the
    // two ends.
    const auto line = family.parentPolyline(relation("parent", "p", "c"));
    ASSERT_TRUE(line);
    // From the middle of the parent's lower edge, 60 + 70 = 130, to the child's upper edge at 226,
    // with the bend halfway at 178.
    EXPECT_EQ((*line)[0], QPointF(126, 130));
    EXPECT_EQ((*line)[1], QPointF(126, 178));
    EXPECT_EQ((*line)[3], QPointF(126, 226));
    // Centres 166 apart vertically: dashes 7 long starting at 0, 12, ..., 156.
    const auto dashes = family.spouseDashes(relation("spouse", "p", "c"));
    ASSERT_EQ(dashes.size(), 14u);
    EXPECT_EQ(dashes.front(), std::pair(QPointF(126, 95), QPointF(126, 102)));
    EXPECT_EQ(dashes.back().second, QPointF(126, 258));
    // Both ends share one centre, so there is no length to put dashes on.
    EXPECT_TRUE(layout.spouseDashes(relation("spouse", "a", "a")).empty());
}

namespace {

// The placement as its rules read, recursively: the reference for the explicit-stack form.
QHash<QString, QPointF> recursiveReference(const FamilyTree& tree)
{
    // Persons in their first-seen order, without repeats. Rows, roots and ties all follow this
    // order, so it must not be sorted.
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
    // Rows worked out so far. An entry written to break a cycle is overwritten once the outer call
    // for the same person finishes.
    QHash<QString, qint64> memo;
    std::set<QString> path;
    // One row below the lowest parent, or row 0 without parents. Meeting a person who is still on
    // the path means a cycle, and it counts as 0 there. With a and b parents of each other and a
    // asked first, b asks for a, gets 0 and takes row 1, and a then takes row 2. The answer in a
    // cycle thus depends on who is asked first.
    std::function<qint64(const QString&)> gen = [&](const QString& id) -> qint64 {
        if (memo.contains(id))
            return memo[id];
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
            return memo[id] = 1 + best;
        }
        return memo[id] = 0;
    };
    for (const QString& id : order)
        gen(id);
    // Married in without parents: the partner's row, and the children below it.
    const auto parentless = [&](const QString& id) { return parents[id].empty(); };
    // Climbs from a person through the parents, looking for another. The seen set ends the climb
    // in a parent cycle, and the comparison comes before it so that a match is not skipped.
    std::function<bool(const QString&, const QString&, std::set<QString>&)> forebear =
        [&](const QString& who, const QString& of, std::set<QString>& seen) {
            for (const QString& parent : parents[of]) {
                if (parent == who)
                    return true;
                if (seen.insert(parent).second && forebear(who, parent, seen))
                    return true;
            }
            return false;
        };
    const auto rowOf = [&](const QString& id) { return memo.value(id, 0); };
    std::set<QString> raised;
    // Ghosts named by parent or spouse relations count too, since they take part in the raising
    // below. The number bounds the passes.
    std::set<QString> everyoneNamed(order.begin(), order.end());
    for (const TreeRelation& r : tree.relations)
        if (r.type == u"parent" || r.type == u"spouse")
            everyoneNamed.insert({r.fromId, r.toId});
    const int everyone = int(everyoneNamed.size());
    // Most trees settle and leave early, but some marriages keep lifting each other, so the passes
    // are capped at one more than the people named. In "an in-law married in two rows", five
    // people give six passes, and each lifts a by two rows. It ends in row 12, at y = 12 * 166 +
    // 60 = 2052, so the cap itself shows in the expected positions.
    for (int pass = 0; pass <= everyone; ++pass) {
        bool moved = false;
        const auto beside = [&](const QString& inLaw, const QString& partner) {
            std::set<QString> seen{partner};
            // A partner with parents of their own keeps their row. A forebear of the partner is
            // not moved either, or it would drop to the level of its own descendant. The default
            // of -1 lets a spouse who has no row yet be lifted even to row 0.
            if (parentless(inLaw) && memo.value(inLaw, -1) < memo.value(partner, -1) && !forebear(inLaw, partner, seen)) {
                memo[inLaw] = memo.value(partner, -1);
                raised.insert(inLaw);
                moved = true;
            }
        };
        for (const TreeRelation& r : tree.relations) {
            if (r.type == u"spouse") {
                beside(r.fromId, r.toId);
                beside(r.toId, r.fromId);
            } else if (r.type == u"parent" && raised.count(r.fromId)
                       && memo.value(r.toId, -1) < memo.value(r.fromId, -1) + 1) {
                // Pushes children down only below someone already raised. In a plain parent cycle
                // a parent may stand under its child, and without that condition each pass would
                // drive the two further down.
                memo[r.toId] = memo.value(r.fromId, -1) + 1;
                raised.insert(r.toId);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    const std::set<QString> persons(order.begin(), order.end());
    // A subtree: where each of its people stands, the left edges per row, where its head stands.
    struct Subtree {
        QHash<QString, double> x;
        std::map<qint64, std::pair<double, double>> rows;
        double head = 0;
    };
    // Merges one subtree into another, moved sideways by the given distance. Rows keep the
    // smallest and largest left edge, without the card's width, so whoever compares spans has to
    // add the 132 or the 160.
    const auto add = [](Subtree& into, const Subtree& from, double by) {
        for (auto it = from.x.cbegin(); it != from.x.cend(); ++it)
            into.x.insert(it.key(), it.value() + by);
        for (const auto& [row, span] : from.rows) {
            auto [at, fresh] = into.rows.try_emplace(row, span.first + by, span.second + by);
            if (!fresh)
                at->second = {std::min(at->second.first, span.first + by), std::max(at->second.second, span.second + by)};
        }
    };
    std::set<QString> placed;
    // Places a person, the partners who join them and everyone below, in coordinates of its own
    // where the first child's subtree is not moved. People are marked before the descent, which
    // ends cycles and gives each person one place even when two branches lead there.
    std::function<Subtree(const QString&)> place = [&](const QString& id) {
        placed.insert(id);
        std::vector<QString> block{id};
        // The block grows while it is walked, hence the index. It takes in partners of partners
        // too: k, w1 and w2 of "two in-laws married to each other" stand side by side as one
        // block.
        for (size_t k = 0; k < block.size(); ++k)
            for (const QString& s : spouses[block[k]])
                if (persons.count(s) && !placed.count(s) && parentless(s)) {
                    placed.insert(s);
                    block.push_back(s);
                }
        // Children of the first in the block come first, in the order of the relations. A child of
        // both partners is listed once.
        std::vector<QString> kids;
        for (const QString& member : block)
            for (const QString& c : children[member])
                if (persons.count(c) && !placed.count(c) && std::find(kids.begin(), kids.end(), c) == kids.end())
                    kids.push_back(c);
        Subtree tree;
        bool any = false;
        double first = 0, last = 0;
        for (const QString& kid : kids) {
            // Checked again here, because the subtree of an earlier child may have placed this one
            // since the list was made.
            if (placed.count(kid))
                continue;
            const Subtree sub = place(kid);
            double by = 0;
            if (any) {
                by = last + 160 - sub.head;
                // Heads 160 apart are not enough when partners or descendants reach further out.
                // In "an in-law's line married back into the family", k1 stands at -80 and its
                // partner w at 80, so k2 would land at 80, on w. The shared row moves it to 80 +
                // 160 = 240.
                for (const auto& [row, span] : sub.rows)
                    if (tree.rows.count(row))
                        by = std::max(by, tree.rows[row].second + 160 - span.first);
            }
            add(tree, sub, by);
            if (!any)
                first = sub.head + by;
            last = sub.head + by;
            any = true;
        }
        // Centres the block over the heads of its first and last child, not over their partners. A
        // block of n spans (n - 1) * 160, so half of that is taken off: for a couple over children
        // at 0 and 160 the middle is 80, less 80, and the couple starts at 0.
        double left = any ? (first + last) / 2 - double(block.size() - 1) * 80 : 0;
        // Raised or cyclic people can share a row with their own descendants. If a card of the
        // block would touch that span, the whole block moves right, so that this card stands one
        // column past it.
        for (size_t k = 0; k < block.size(); ++k) {
            const auto taken = tree.rows.find(rowOf(block[k]));
            if (taken != tree.rows.end() && left + double(k) * 160 < taken->second.second + 160
                && left + double(k) * 160 + 132 > taken->second.first)
                left = taken->second.second + 160 - double(k) * 160;
        }
        // Added one by one, since the members of a block may stand in different rows.
        for (size_t k = 0; k < block.size(); ++k) {
            Subtree own;
            own.x.insert(block[k], left + double(k) * 160);
            own.rows[rowOf(block[k])] = {left + double(k) * 160, left + double(k) * 160};
            add(tree, own, 0);
        }
        tree.head = left;
        return tree;
    };
    std::set<QString> marriedIn;
    // Follows marriages from people with parents to partners without. Those reached should come in
    // through their partner's block, not start a family of their own. The insert doubles as the
    // check that stops the recursion.
    std::function<void(const QString&)> marry = [&](const QString& id) {
        for (const QString& s : spouses[id])
            if (persons.count(s) && parentless(s) && marriedIn.insert(s).second)
                marry(s);
    };
    for (const QString& id : order)
        if (!parentless(id))
            marry(id);
    QHash<QString, double> x;
    double right = 0;
    bool anyFamily = false;
    // Puts a finished subtree to the right of the families before it, with its leftmost card one
    // column past their rightmost. The first family is moved to start at 0 instead: parents at -80
    // and 80 over a child at 0 all shift by 80.
    const auto plant = [&](const QString& root) {
        const Subtree family = place(root);
        double low = family.head, high = family.head;
        for (const auto& [row, span] : family.rows) {
            low = std::min(low, span.first);
            high = std::max(high, span.second);
        }
        const double by = anyFamily ? right + 160 - low : -low;
        for (auto it = family.x.cbegin(); it != family.x.cend(); ++it)
            x.insert(it.key(), it.value() + by);
        right = high + by;
        anyFamily = true;
    };
    // Real roots go first. Planting someone married in here would tear them from a partner who has
    // not been placed yet.
    for (const QString& id : order)
        if (!placed.count(id) && parentless(id) && !marriedIn.count(id))
            plant(id);
    // Whoever is left has no such root above: members of a parent cycle, children of a ghost, or
    // forebears also reached through a marriage. In "parent not a person", kid is planted here,
    // after root, and so stands at x = 220.
    for (const QString& id : order)
        if (!placed.count(id))
            plant(id);
    // No card covers another in its row: from the left, in the persons' order, a card on the one
    // before it moves to the next column after it.
    std::vector<QString> byRow = order;
    // The stable sort keeps cards with equal x in the persons' order, which decides who gives way.
    std::stable_sort(byRow.begin(), byRow.end(), [&](const QString& a, const QString& b) {
        return rowOf(a) != rowOf(b) ? rowOf(a) < rowOf(b) : x.value(a) < x.value(b);
    });
    // The previous card may itself just have moved, so a shift carries on along the row and one
    // pass is enough.
    for (size_t k = 1; k < byRow.size(); ++k)
        if (rowOf(byRow[k]) == rowOf(byRow[k - 1]) && x.value(byRow[k]) < x.value(byRow[k - 1]) + 132)
            x[byRow[k]] = x.value(byRow[k - 1]) + 160;
    QHash<QString, QPointF> out;
    // Adds the margin of 60 and turns rows into y, the same units as the layout's own positions.
    for (const QString& id : order)
        out.insert(id, QPointF(x.value(id) + 60, double(std::max<qint64>(0, rowOf(id))) * 166 + 60));
    return out;
}

} // namespace

TEST(FormalTreeLayout, MatchesTheRecursiveRulesOnRandomTrees)
{
    // The fixed seed repeats the same trees from run to run, so the round number in a failure
    // message is enough to find the tree again.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        FamilyTree tree;
        const int n = 1 + int(random() % 12);
        for (int i = 0; i < n; ++i)
            tree.persons.push_back(person(QStringLiteral("p%1").arg(random() % (n + 2)))); // duplicates too
        const int relations = int(random() % (2 * n + 1));
        // Ids are drawn from one more than the persons' range, so some ends name nobody.
        // Self-links, repeated links and cycles are possible as well.
        for (int i = 0; i < relations; ++i)
            tree.relations.push_back(relation(random() % 3 ? "parent" : "spouse",
                                              QStringLiteral("p%1").arg(random() % (n + 3)),
                                              QStringLiteral("p%1").arg(random() % (n + 3))));
        const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
        const QHash<QString, QPointF> expected = recursiveReference(tree);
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

// Families as they grow: couples with children, most children married to newcomers, and a few
// links across them (a second marriage, a child of two branches, a loop).
TEST(FormalTreeLayout, MatchesTheRecursiveRulesOnFamilies)
{
    std::mt19937 random(29);
    for (int round = 0; round < 40; ++round) {
        FamilyTree tree;
        // A limit for stopping, not an exact size. The couples can run out earlier, and the last
        // one can add up to six people, going five over the limit. The first round has a far
        // higher limit than the others.
        const int wanted = round == 0 ? 3000 : 20 + int(random() % 60);
        // Returns a copy of the id, as the next push may move the persons in memory.
        const auto add = [&] {
            tree.persons.push_back(person(QStringLiteral("f%1").arg(tree.persons.size())));
            return tree.persons.back().id;
        };
        std::vector<std::pair<QString, QString>> couples;
        couples.emplace_back(add(), add());
        tree.relations.push_back(relation("spouse", couples[0].first, couples[0].second));
        // Couples are added during the walk, so they are reached by index: a reference into the
        // vector would not survive its growth.
        for (size_t c = 0; c < couples.size() && int(tree.persons.size()) < wanted; ++c)
            for (int k = 0, kids = 1 + int(random() % 3); k < kids; ++k) {
                const QString kid = add();
                tree.relations.push_back(relation("parent", couples[c].first, kid));
                tree.relations.push_back(relation("parent", couples[c].second, kid));
                if (random() % 3) {
                    const QString partner = add();
                    const bool turned = random() % 2;
                    tree.relations.push_back(relation("spouse", turned ? partner : kid, turned ? kid : partner));
                    couples.emplace_back(kid, partner);
                }
            }
        const int n = int(tree.persons.size());
        // Up to three links between people picked at random, which may also join someone to
        // themselves.
        for (int extra = int(random() % 4); extra > 0; --extra) {
            const char* type = random() % 2 ? "parent" : "spouse";
            const QString from = QStringLiteral("f%1").arg(random() % n);
            tree.relations.push_back(relation(type, from, QStringLiteral("f%1").arg(random() % n)));
        }
        const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
        const QHash<QString, QPointF> expected = recursiveReference(tree);
        ASSERT_EQ(layout.nodes.size(), expected.size()) << round;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            ASSERT_EQ(layout.nodes.value(it.key()).pos, it.value()) << round << " " << it.key().toStdString();
    }
}

// The persons of each parent line whose path runs over a card other than its own two.
std::vector<QString> linesOverCards(const FormalTreeLayout& layout)
{
    std::vector<QString> crossing;
    for (const TreeRelation& r : layout.parentEdges) {
        const auto line = layout.parentPolyline(r);
        if (!line)
            continue;
        for (auto it = layout.nodes.cbegin(); it != layout.nodes.cend(); ++it) {
            if (it.key() == r.fromId || it.key() == r.toId)
                continue;
            const QRectF card = it->rect();
            for (size_t k = 0; k + 1 < line->size(); ++k) {
                // A straight segment has no area, and QRectF reports no intersection for an empty
                // rectangle, so half a unit is added on every side. Normalizing comes first, since
                // a segment drawn leftwards has a negative width that the adjustment would shrink.
                const QRectF segment = QRectF((*line)[k], (*line)[k + 1]).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
                if (segment.intersects(card))
                    crossing.push_back(r.fromId + u'>' + r.toId + u'@' + it.key());
            }
        }
    }
    return crossing;
}

// The demo's family: grandparents, their sons with wives married in, the grandchildren with their
// husbands and wives, the great-grandchildren. Each one married in stands in the partner's row
// beside the partner, so that no one hangs from a bar of another generation and no line runs
// over a card.
TEST(FormalTreeLayout, OneMarriedInStandsBesideThePartnerAndNoLineRunsOverACard)
{
    FamilyTree tree;
    for (const char* id : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"})
        tree.persons.push_back(person(QString::fromLatin1(id)));
    const char* links[][3] = {{"spouse", "f1", "f2"}, {"parent", "f1", "f3"},  {"parent", "f2", "f3"},
                              {"spouse", "f3", "f4"}, {"parent", "f3", "f5"},  {"parent", "f4", "f5"},
                              {"parent", "f3", "f6"}, {"parent", "f4", "f6"},  {"spouse", "f5", "f7"},
                              {"spouse", "f6", "f8"}, {"parent", "f5", "f9"},  {"parent", "f7", "f9"},
                              {"parent", "f6", "f10"}, {"parent", "f8", "f10"}, {"parent", "f1", "f11"},
                              {"parent", "f2", "f11"}, {"spouse", "f11", "f12"}};
    for (const auto& l : links)
        tree.relations.push_back(relation(l[0], QString::fromLatin1(l[1]), QString::fromLatin1(l[2])));
    const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
    // Turns y back into a row number: 392 gives (392 - 60) / 166 = 2.
    const auto row = [&](const char* id) { return int((layout.nodes.value(QString::fromLatin1(id)).pos.y() - 60) / 166); };
    const auto x = [&](const char* id) { return layout.nodes.value(QString::fromLatin1(id)).pos.x(); };
    struct Couple {
        const char* partner;
        const char* marriedIn;
        int row;
    };
    for (const Couple& c : {Couple{"f1", "f2", 0}, Couple{"f3", "f4", 1}, Couple{"f11", "f12", 1},
                            Couple{"f5", "f7", 2}, Couple{"f6", "f8", 2}}) {
        SCOPED_TRACE(c.marriedIn);
        EXPECT_EQ(row(c.partner), c.row);
        EXPECT_EQ(row(c.marriedIn), c.row);
        EXPECT_EQ(x(c.marriedIn) - x(c.partner), 160);
    }
    EXPECT_EQ(row("f9"), 3);
    EXPECT_EQ(row("f10"), 3);
    // Each couple centred over its children.
    EXPECT_EQ((x("f5") + x("f7")) / 2, x("f9"));
    // The grandparents are centred over the cards of their two sons, leaving the wives out: 220
    // and 380 have the same middle, 300, as 140 and 460.
    EXPECT_EQ((x("f1") + x("f2")) / 2, (x("f3") + x("f11")) / 2);
    EXPECT_EQ(linesOverCards(layout), std::vector<QString>{});
    for (auto a = layout.nodes.cbegin(); a != layout.nodes.cend(); ++a)
        for (auto b = std::next(a); b != layout.nodes.cend(); ++b)
            EXPECT_FALSE(a->rect().intersects(b->rect())) << a.key().toStdString() << " " << b.key().toStdString();
}

// Two families in one tree stand apart; a parent married to its own child stays above it.
TEST(FormalTreeLayout, SeparateFamiliesStandApartAndAParentStaysAboveItsChild)
{
    // The children of a stand at 60 and 220, so the next family starts at 220 + 160 = 380.
    const FormalTreeLayout apart = FormalTreeLayout::compute(
        {{person("a"), person("a1"), person("a2"), person("b"), person("b1")},
         {relation("parent", "a", "a1"), relation("parent", "a", "a2"), relation("parent", "b", "b1")}});
    EXPECT_EQ(apart.nodes.value(u"b"_qs).pos.x(), 380); // past a's children, not over them
    EXPECT_EQ(apart.nodes.value(u"b1"_qs).pos.x(), 380);

    // As a spouse without parents, p would be moved into the row of c, but being a forebear of c
    // it stays in the first row.
    const FormalTreeLayout odd = FormalTreeLayout::compute(
        {{person("p"), person("c")}, {relation("parent", "p", "c"), relation("spouse", "p", "c")}});
    EXPECT_EQ(odd.nodes.value(u"p"_qs).pos.y(), 60);
    EXPECT_EQ(odd.nodes.value(u"c"_qs).pos.y(), 226);
}

namespace {

// A tree written as "a b c" persons and "parent a b; spouse b c" relations.
FamilyTree written(const char* persons, const char* relations)
{
    FamilyTree tree;
    for (const QString& id : QString::fromLatin1(persons).split(u' ', Qt::SkipEmptyParts))
        tree.persons.push_back(person(id));
    for (const QString& link : QString::fromLatin1(relations).split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = link.split(u' ', Qt::SkipEmptyParts);
        // Each link needs exactly a type and two ids in this order.
        tree.relations.push_back(relation(words[0].toLatin1().constData(), words[1], words[2]));
    }
    return tree;
}

std::string positionsText(const FormalTreeLayout& layout, const FamilyTree& tree)
{
    QStringList out;
    for (const TreePerson& p : tree.persons) {
        const QPointF pos = layout.nodes.value(p.id).pos;
        const QString one = QStringLiteral("%1 %2,%3").arg(p.id).arg(pos.x()).arg(pos.y());
        // A person listed twice has one card, and is written once.
        if (!out.contains(one))
            out.push_back(one);
    }
    return out.join(u' ').toStdString();
}

} // namespace

// Trees whose layout turns on the odd rules: each card where it stands, and the canvas.
TEST(FormalTreeLayout, TrickyTreesKeepTheirPlaces)
{
    struct Case {
        const char* name;
        const char* persons;
        const char* relations;
        const char* positions;
        QSizeF canvas;
    };
    // Positions are written in the persons' order. In "a raised in-law's child pushes down a
    // grandchild", w is raised to row 1 beside k, which pushes c to row 2 and d to row 3, at y = 3
    // * 166 + 60 = 558. The relations are read in the order written and persons start the row
    // search in theirs, so reordering either text can change the result.
    const Case cases[] = {
        {"a parent cycle with a child below", "a b c d",
         "parent a b;parent b c;parent c a;parent c d",
         "a 220,558 b 60,226 c 60,392 d 60,558", {412, 784}},
        {"a cycle closed through a marriage", "a b c",
         "parent a b;parent b a;spouse a c;parent c b",
         "a 60,392 b 140,226 c 220,60", {412, 618}},
        {"a parent married to its child, with a partner", "p q c",
         "spouse p q;parent p c;parent q c;spouse p c",
         "p 60,60 q 220,60 c 140,226", {412, 452}},
        {"an in-law without children", "a b k w",
         "spouse a b;parent a k;parent b k;spouse k w",
         "a 60,60 b 220,60 k 140,226 w 300,226", {492, 452}},
        {"an in-law with children, one of them the partner's", "a b k w g h",
         "spouse a b;parent a k;parent b k;spouse k w;parent k g;parent w g;parent w h",
         "a 60,60 b 220,60 k 140,226 w 300,226 g 140,392 h 300,392", {492, 618}},
        {"an in-law who is the partner's forebear", "w x k",
         "parent w x;parent x k;spouse k w",
         "w 60,60 x 60,226 k 60,392", {252, 618}},
        {"an in-law married in two rows", "a b k g w",
         "spouse a b;parent a k;parent b k;parent k g;spouse g w;spouse a w",
         "a 60,2052 b 220,1720 k 220,1886 g 220,2052 w 380,2052", {572, 2278}},
        {"two in-laws married to each other", "a k w1 w2",
         "parent a k;spouse k w1;spouse w1 w2",
         "a 60,60 k 60,226 w1 220,226 w2 380,226", {572, 452}},
        {"a raised in-law's child pushes down a grandchild", "a b k w c d",
         "spouse a b;parent a k;parent b k;parent k d;spouse k w;parent w c;parent c d",
         "a 60,60 b 220,60 k 140,226 w 300,226 c 300,392 d 140,558", {492, 784}},
        {"an in-law's line married back into the family", "a b k1 k2 w x",
         "spouse a b;parent a k1;parent b k1;parent a k2;parent b k2;spouse k1 w;parent w x;spouse x k2",
         "a 140,60 b 300,60 k1 60,226 k2 380,226 w 220,226 x 140,392", {572, 618}},
        {"several roots, a ghost parent and a lone person", "r1 r1k r2 x lone",
         "parent r1 r1k;parent ghost x;parent r2 x;spouse lone ghost",
         "r1 60,60 r1k 60,226 r2 220,60 x 220,226 lone 380,60", {572, 452}},
        {"married to oneself, listed twice", "a a b",
         "spouse a a;parent a b;spouse b a",
         "a 60,60 b 60,226", {252, 452}},
    };
    for (const Case& c : cases) {
        const FamilyTree tree = written(c.persons, c.relations);
        const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
        EXPECT_EQ(positionsText(layout, tree), c.positions) << c.name;
        EXPECT_EQ(layout.canvasSize, c.canvas) << c.name;
    }
}

TEST(FormalTreeLayout, DeepChainDoesNotExhaustTheStack)
{
    FamilyTree chain;
    // One generation per person. The recursive reference is left out here, as it would go one call
    // deeper for each of them, and the last position is worked out directly: 19999 * 166 + 60.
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
