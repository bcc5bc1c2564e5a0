#include "Trees/KinScene.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <functional>

#include <cmath>
#include <limits>
#include <random>

namespace qelt {

namespace {

KinPerson p(const QString& id, const QString& gender, std::optional<QString> father = {},
            std::optional<QString> mother = {}, std::optional<QString> spouse = {})
{
    KinPerson person = KinPerson::blank(id);
    person.gender = gender;
    person.fatherId = std::move(father);
    person.motherId = std::move(mother);
    person.spouseId = std::move(spouse);
    return person;
}


// The scene's rules written out plainly, every card, unit and parent looked up by its id.
KinScene keyedScene(const KinLayout& layout, const KinTree& tree, double scale)
{
    KinScene scene;
    scene.scale = scale;
    scene.detail = KinZoom::detail(scale);
    const bool compact = scene.detail == 3;
    const QSizeF size = compact ? QSizeF(46, 46) : QSizeF(150, 66);
    const double f = KinZoom::compactFactor(scale, scene.detail);
    for (auto it = layout.topLeft.cbegin(); it != layout.topLeft.cend(); ++it) {
        const QPointF centre = (it.value() + QPointF(75, 33) - layout.egoCenter) * f + layout.egoCenter;
        scene.boxes.insert(it.key(), QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                                            size.width(), size.height()));
    }
    const double margin = compact ? 4 : KinLayout::framePad;
    auto genderOf = [&](const QString& id) {
        const KinPerson* person = tree.get(id);
        return person ? person->gender : KinGender::unspecified;
    };
    for (const KinUnit& unit : layout.units) {
        if (unit.members.size() != 2 || !scene.boxes.contains(unit.members[0]) || !scene.boxes.contains(unit.members[1]))
            continue;
        const QRectF a = scene.boxes.value(unit.members[0]), b = scene.boxes.value(unit.members[1]);
        KinCoupleFrame frame;
        frame.unitId = unit.id;
        const QPointF least(std::min(a.left(), b.left()), std::min(a.top(), b.top()));
        const QPointF most(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
        frame.rect = QRectF(least - QPointF(margin, margin),
                            QSizeF(most.x() - least.x() + 2 * margin, most.y() - least.y() + 2 * margin));
        frame.cornerRadius = compact ? 9 : 14;
        const bool firstLeft = a.left() <= b.left();
        frame.leftGender = genderOf(unit.members[firstLeft ? 0 : 1]);
        frame.rightGender = genderOf(unit.members[firstLeft ? 1 : 0]);
        frame.isOwner = unit.members.contains(tree.egoId);
        frame.borderWidth = frame.isOwner ? KinZoom::nonScalingWidth(scale) : 1.5;
        frame.borderColor = frame.isOwner ? KinStyle::accountColor : 0x803a2f26u;
        scene.frames.push_back(frame);
    }
    QSet<QString> origins;
    for (const KinEdge& edge : layout.edges) {
        if (!layout.unitById.contains(edge.parentUnitId) || !scene.boxes.contains(edge.childId))
            continue;
        QPointF start(0, 0);
        if (edge.viaParentId) {
            if (scene.boxes.contains(*edge.viaParentId)) {
                const QRectF via = scene.boxes.value(*edge.viaParentId);
                start = QPointF(via.center().x(), via.top());
            }
        } else {
            double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX;
            for (const QString& m : layout.unitById.value(edge.parentUnitId).members)
                if (scene.boxes.contains(m)) {
                    minX = std::min(minX, scene.boxes.value(m).left());
                    maxX = std::max(maxX, scene.boxes.value(m).right());
                    minY = std::min(minY, scene.boxes.value(m).top());
                }
            if (std::isfinite(minX))
                start = QPointF((minX + maxX) / 2, minY);
        }
        const QRectF child = scene.boxes.value(edge.childId);
        const QPointF end(child.center().x(), child.bottom());
        const double w = (end.y() - start.y()) * 0.45;
        scene.branches.push_back({start, QPointF(start.x(), start.y() + w), QPointF(end.x(), end.y() - w), end});
        const QString key = edge.viaParentId ? *edge.viaParentId : edge.parentUnitId;
        if (!origins.contains(key)) {
            origins.insert(key);
            scene.dots.push_back(start);
        }
    }
    return scene;
}

void expectSameScene(const KinScene& made, const KinScene& expected, const std::string& where)
{
    EXPECT_EQ(made.detail, expected.detail) << where;
    EXPECT_EQ(made.boxes, expected.boxes) << where;
    EXPECT_EQ(made.frames, expected.frames) << where;
    EXPECT_EQ(made.branches, expected.branches) << where;
    EXPECT_EQ(made.dots, expected.dots) << where;
}

// Random small families; `prefix` "u" gives ids that read like unit ids ("u3").
KinTree randomTree(std::mt19937& random, const QString& prefix)
{
    const int n = 1 + int(random() % 16);
    auto someone = [&]() -> std::optional<QString> {
        const int pick = int(random() % (n + 4));
        if (pick >= n + 2)
            return std::nullopt;
        return prefix + QString::number(pick); // may name nobody
    };
    std::vector<KinPerson> persons;
    for (int i = 0; i < n; ++i) {
        KinPerson person = KinPerson::blank(prefix + QString::number(i));
        person.gender = random() % 3 == 0 ? KinGender::male : random() % 2 ? KinGender::female : QStringLiteral("x");
        if (random() % 2 == 0)
            person.fatherId = someone();
        if (random() % 2 == 0)
            person.motherId = someone();
        if (random() % 3 == 0)
            person.spouseId = someone();
        persons.push_back(person);
    }
    return KinTree::make(persons, prefix + QString::number(random() % (n + 1)));
}

} // namespace

TEST(KinZoom, Rules)
{
    struct Case {
        double scale;
        int detail;
        double compact;
        double width;
    };
    for (const Case& c : {Case{1, 0, 1, 3.5}, Case{0.95, 0, 1, 3.5 / 0.95}, Case{0.7, 1, 1, 5}, Case{0.5, 2, 1, 7},
                          Case{0.49, 3, 1 - 0.6 * 0.05, 3.5 / 0.49}, Case{0.4, 3, 0.7, 8.75}, Case{0.3, 3, 0.4, 3.5 / 0.3},
                          Case{0.1, 3, 0.4, 16}, Case{2.5, 0, 1, 2}, Case{0, 3, 0.4, 3.5}}) {
        EXPECT_EQ(KinZoom::detail(c.scale), c.detail) << c.scale;
        EXPECT_NEAR(KinZoom::compactFactor(c.scale, KinZoom::detail(c.scale)), c.compact, 1e-12) << c.scale;
        EXPECT_NEAR(KinZoom::nonScalingWidth(c.scale), c.width, 1e-12) << c.scale;
    }
    EXPECT_EQ(KinZoom::detail(std::nan("")), 3);
    EXPECT_EQ(KinZoom::compactFactor(0.1, 2), 1);
    EXPECT_EQ(KinZoom::backgroundScale(0.5), 1);
    EXPECT_EQ(KinZoom::backgroundScale(2), 2);
    EXPECT_FALSE(KinZoom::isSignificant(1.0, 1.01));
    EXPECT_TRUE(KinZoom::isSignificant(1.0, 1.03));
    EXPECT_EQ(KinZoom::initialOffset({274, 153}, {800, 600}), QPointF(126, 147));
}

TEST(KinScene, FramesBranchesAndDots)
{
    const KinTree tree = KinTree::make({p("f", KinGender::male, {}, {}, "m"), p("m", KinGender::female, {}, {}, "f"),
                                        p("e", KinGender::female, "f", "m"), p("s", KinGender::male, "f", "m")},
                                       QStringLiteral("e"));
    const KinLayout layout = KinLayout::compute(tree, false);
    const KinScene scene = KinScene::make(layout, tree, 1);
    ASSERT_EQ(scene.frames.size(), 1u);
    const KinCoupleFrame& frame = scene.frames[0];
    EXPECT_EQ(frame.rect.size(), QSizeF(322, 80));
    EXPECT_EQ(frame.rect.topLeft(), layout.topLeft.value("f") - QPointF(7, 7));
    EXPECT_EQ(frame.cornerRadius, 14);
    EXPECT_EQ(frame.leftGender, KinGender::male);
    EXPECT_FALSE(frame.isOwner);
    EXPECT_EQ(frame.borderColor, 0x803a2f26u);
    EXPECT_EQ(frame.borderWidth, 1.5);
    ASSERT_EQ(scene.branches.size(), 2u); // two children of one couple
    EXPECT_EQ(scene.dots.size(), 1u);
    const QRectF child = scene.boxes.value("e");
    EXPECT_EQ(scene.branches[0].to, QPointF(child.center().x(), child.bottom()));
    EXPECT_EQ(scene.branches[0].from.y(), layout.topLeft.value("f").y());
    EXPECT_LT(scene.branches[0].control1.y(), scene.branches[0].from.y()); // the curve rises

    // Compact: the ego keeps its centre and becomes a 46-point square.
    const KinScene far = KinScene::make(layout, tree, 0.3);
    EXPECT_EQ(far.detail, 3);
    EXPECT_EQ(far.boxes.value("e").size(), QSizeF(46, 46));
    EXPECT_EQ(far.boxes.value("e").center(), layout.egoCenter);
    EXPECT_EQ(far.frames[0].cornerRadius, 9);
}

TEST(KinScene, WorkedExampleFrame)
{
    const KinTree tree = KinTree::make({p("f", KinGender::male, {}, {}, "m"), p("m", KinGender::female, {}, {}, "f"),
                                        p("e", KinGender::female, "f", "m")},
                                       QStringLiteral("e"));
    const KinScene scene = KinScene::make(KinLayout::compute(tree, false), tree, 1);
    EXPECT_EQ(scene.frames[0].rect, QRectF(113, 243, 322, 80));
    // A partner missing from the tree reads as "unspecified"; a missing child box gives nothing.
    KinLayout broken = KinLayout::compute(tree, false);
    broken.topLeft.remove("e");
    KinTree without = tree;
    without.byId.remove("m");
    const KinScene odd = KinScene::make(broken, without, 1);
    EXPECT_EQ(odd.frames[0].rightGender, KinGender::unspecified);
    EXPECT_TRUE(odd.branches.empty());
    EXPECT_TRUE(odd.dots.empty());
}

TEST(KinScene, MatchesTheKeyedRulesOnRandomTreesAtEveryDetail)
{
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const QString prefix = round % 3 == 0 ? QStringLiteral("u") : QStringLiteral("p");
        const KinTree tree = randomTree(random, prefix);
        for (bool asReference : {false, true}) {
            const KinLayout layout = KinLayout::compute(tree, asReference);
            for (double scale : {1.0, 0.8, 0.6, 0.45, 0.3}) {
                const std::string where = std::to_string(round) + " " + std::to_string(asReference) + " " +
                                          std::to_string(scale);
                expectSameScene(KinScene::make(layout, tree, scale), keyedScene(layout, tree, scale), where);
            }
        }
    }
}

TEST(KinScene, FollowsALayoutOrTreeChangedAfterTheLayout)
{
    // Grandparents, parents, two children and a half-sibling through the father alone.
    const KinTree tree = KinTree::make({p("gf", KinGender::male, {}, {}, "gm"), p("gm", KinGender::female, {}, {}, "gf"),
                                        p("f", KinGender::male, "gf", "gm", "m"), p("m", KinGender::female, {}, {}, "f"),
                                        p("e", KinGender::female, "f", "m"), p("s", KinGender::male, "f", "m"),
                                        p("h", KinGender::male, "f", "x")},
                                       QStringLiteral("e"));
    const KinLayout computed = KinLayout::compute(tree, false);
    expectSameScene(KinScene::make(computed, tree, 1), keyedScene(computed, tree, 1), "as computed");

    struct Case {
        const char* name;
        std::function<void(KinLayout&, KinTree&)> change;
    };
    const std::vector<Case> cases{
        {"a card moved", [](KinLayout& l, KinTree&) { l.topLeft["f"] += QPointF(40, 0); }},
        {"a card gone", [](KinLayout& l, KinTree&) { l.topLeft.remove("gm"); }},
        {"a gender changed", [](KinLayout&, KinTree& t) { t.byId["m"].gender = KinGender::male; }},
        {"a record gone", [](KinLayout&, KinTree& t) { t.byId.remove("gf"); }},
        {"another ego", [](KinLayout&, KinTree& t) { t.egoId = QStringLiteral("f"); }},
        {"a unit's members swapped", [](KinLayout& l, KinTree&) { l.units[0].members.swapItemsAt(0, 1); }},
        {"a unit renamed", [](KinLayout& l, KinTree&) { l.units[0].id = QStringLiteral("other"); }},
        {"a unit's table emptied", [](KinLayout& l, KinTree&) { l.unitById.clear(); }},
        {"an edge's child changed", [](KinLayout& l, KinTree&) { l.edges[0].childId = QStringLiteral("gf"); }},
        {"an edge's parent named", [](KinLayout& l, KinTree&) { l.edges[0].viaParentId = QStringLiteral("gf"); }},
        {"an edge's parent unit", [](KinLayout& l, KinTree&) { l.edges.back().parentUnitId = l.units.back().id; }},
        {"an edge dropped", [](KinLayout& l, KinTree&) { l.edges.pop_back(); }},
    };
    for (const Case& c : cases) {
        KinLayout layout = computed;
        KinTree changed = tree;
        c.change(layout, changed);
        for (double scale : {1.0, 0.3})
            expectSameScene(KinScene::make(layout, changed, scale), keyedScene(layout, changed, scale), c.name);
    }
}

TEST(KinStyle, CardContentColoursAndText)
{
    struct Case {
        QString gender;
        bool ego;
        bool account;
        double scale;
        quint32 border;
        double width;
    };
    for (const Case& c : {Case{"male", true, false, 1, 0xff2f6ea0, 2}, Case{"female", false, false, 1, 0x8cb25089, 1},
                          Case{"female", false, true, 0.5, 0xff2e9e4f, 7}, Case{"alien", true, false, 1, 0xff9a8a6f, 2},
                          Case{"unspecified", false, false, 1, 0x8c9a8a6f, 1}}) {
        KinPerson person = KinPerson::blank(QStringLiteral("p"));
        person.gender = c.gender;
        if (c.account)
            person.matchedUserId = QStringLiteral("u");
        const KinCardContent content = KinCardContent::make(person, KinZoom::detail(c.scale), c.scale, c.ego, QTimeZone::utc());
        EXPECT_EQ(content.borderColor, c.border) << c.gender.toStdString();
        EXPECT_EQ(content.borderWidth, c.width) << c.gender.toStdString();
    }
    KinPerson man = KinPerson::blank(QStringLiteral("p"));
    man.gender = KinGender::male;
    man.firstName = QStringLiteral("иван");
    man.middleName = QStringLiteral("Петрович");
    man.birthDate = QStringLiteral("1950-07-01T12:00:00.000Z");
    const KinCardContent full = KinCardContent::make(man, 1, 0.8, false, QTimeZone::utc());
    EXPECT_EQ(full.fillColor, 0xe6dce9f5u);
    EXPECT_EQ(full.nameColor, 0xff17283au);
    EXPECT_EQ(full.nameLines, (QStringList{"иван", "Петрович"}));
    EXPECT_EQ(full.yearText, QStringLiteral("1950"));
    EXPECT_EQ(full.initial, QStringLiteral("И"));
    man.showBirthYearInTree = false;
    EXPECT_EQ(KinCardContent::make(man, 1, 0.8, false, QTimeZone::utc()).yearText, std::nullopt);
    man.showBirthYearInTree = true;
    const KinCardContent reduced = KinCardContent::make(man, 2, 0.6, false, QTimeZone::utc());
    EXPECT_EQ(reduced.nameLines, QStringList{"иван"});
    EXPECT_EQ(reduced.yearText, std::nullopt);
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0.5), 0x803a2f26u);
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0) >> 24, 0u);
    EXPECT_EQ(KinStyle::withAlpha(0x113a2f26, -1) >> 24, 0u);
    EXPECT_EQ(KinStyle::withAlpha(0x003a2f26, 2) >> 24, 0xffu);
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0.55) >> 24, 0x8cu);
    EXPECT_EQ(KinStyle::editorTint(u"x"), 0xff8a7a5fu);
}

} // namespace qelt
