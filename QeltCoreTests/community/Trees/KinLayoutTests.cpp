#include "Trees/KinLayout.h"

#include <gtest/gtest.h>

#include <random>

namespace qelt {

namespace {

KinPerson p(const QString& id, const QString& gender = KinGender::unspecified, std::optional<QString> father = {},
            std::optional<QString> mother = {}, std::optional<QString> spouse = {})
{
    KinPerson person = KinPerson::blank(id);
    person.gender = gender;
    person.fatherId = std::move(father);
    person.motherId = std::move(mother);
    person.spouseId = std::move(spouse);
    return person;
}

} // namespace

TEST(KinLayout, WorkedExampleParentsOverTheEgo)
{
    const KinTree tree = KinTree::make({p("f", KinGender::male, {}, {}, "m"), p("m", KinGender::female, {}, {}, "f"),
                                        p("e", KinGender::female, "f", "m")},
                                       QStringLiteral("e"));
    const KinLayout layout = KinLayout::compute(tree, false);
    EXPECT_EQ(layout.topLeft.value("f"), QPointF(120, 250));
    EXPECT_EQ(layout.topLeft.value("m"), QPointF(278, 250));
    EXPECT_EQ(layout.topLeft.value("e"), QPointF(199, 120));
    ASSERT_EQ(layout.edges.size(), 1u);
    EXPECT_EQ(layout.edges[0], (KinEdge{"u0", "e", std::nullopt}));
    EXPECT_EQ(layout.canvasSize, QSizeF(548, 500));
    EXPECT_EQ(layout.egoCenter, QPointF(274, 153));
    ASSERT_EQ(layout.units.size(), 2u);
    EXPECT_EQ(layout.units[0].cx, 161);
    EXPECT_EQ(layout.units[1].cx, 161);
    EXPECT_EQ(layout.units[0].gen, -1);
    EXPECT_EQ(layout.unitById.value("u1").members, QStringList{"e"});
    EXPECT_EQ(layout.cardRect("e"), QRectF(199, 120, 150, 66));
    EXPECT_EQ(layout.cardRect("nobody"), std::nullopt);
}

TEST(KinLayout, SmallTrees)
{
    struct Case {
        const char* name;
        KinTree tree;
        QHash<QString, QPointF> topLeft;
        QSizeF canvas;
        QPointF ego;
    };
    KinTree noUnits;
    noUnits.egoId = QStringLiteral("ego");
    const std::vector<Case> cases = {
        {"no units", noUnits, {}, {390, 370}, {0, 0}},
        {"ego alone", KinTree::make({}, "ego"), {{"ego", {120, 120}}}, {390, 370}, {195, 153}},
        {"ego and spouse",
         KinTree::make({p("ego", KinGender::male, {}, {}, "s"), p("s", KinGender::female, {}, {}, "ego")}, "ego"),
         {{"ego", {120, 120}}, {"s", {278, 120}}},
         {548, 370},
         {195, 153}},
    };
    for (const Case& c : cases) {
        const KinLayout layout = KinLayout::compute(c.tree, false);
        EXPECT_EQ(layout.topLeft, c.topLeft) << c.name;
        EXPECT_EQ(layout.canvasSize, c.canvas) << c.name;
        EXPECT_EQ(layout.egoCenter, c.ego) << c.name;
    }
}

TEST(KinLayout, EdgesNameTheParentTheChildDescendsThrough)
{
    // "x" is a hidden co-parent: no card; its child hangs from the mother's couple via her.
    const KinTree tree = KinTree::make({p("ego", KinGender::female, {}, {}, "h"), p("h", KinGender::male, {}, {}, "ego"),
                                        p("x", KinGender::male), p("c1", {}, "x", "ego"), p("c2", {}, "h", "ego"),
                                        p("c3", {}, "lonely")},
                                       QStringLiteral("ego"));
    const KinLayout layout = KinLayout::compute(tree, false);
    EXPECT_FALSE(layout.topLeft.contains("x"));
    const QString couple = layout.unitOf.value("ego");
    std::vector<KinEdge> expected = {{couple, "c1", QStringLiteral("ego")}, {couple, "c2", std::nullopt}};
    EXPECT_EQ(layout.edges, expected);
}

TEST(KinLayout, SeparateGroupsAndTheReferenceMode)
{
    // The ego's mother's later partner is tied only by a spouse link.
    const KinTree tree = KinTree::make({p("ego", {}, {}, "m"), p("m", KinGender::female, {}, {}, "z"),
                                        p("z", KinGender::male, {}, {}, "m"), p("other"), p("otherKid", {}, "other")},
                                       QStringLiteral("ego"));
    const KinLayout normal = KinLayout::compute(tree, false);
    const KinLayout reference = KinLayout::compute(tree, true);
    auto genOf = [](const KinLayout& l, const QString& id) { return l.unitById.value(l.unitOf.value(id)).gen; };
    EXPECT_EQ(genOf(normal, "m"), -1);
    EXPECT_EQ(genOf(normal, "other"), 0);
    EXPECT_EQ(genOf(normal, "otherKid"), 1);
    EXPECT_EQ(genOf(reference, "otherKid"), 0);
    // In reference mode the couple stands in the row of its first member, the man, put in generation 0.
    EXPECT_EQ(genOf(reference, "z"), 0);
    for (const KinUnit& u : normal.units)
        for (const QString& m : u.members)
            EXPECT_EQ(normal.topLeft.value(m).y(), double(1 - u.gen) * 130 + 120) << m.toStdString();
}

TEST(KinLayout, ParentWiderThanChildPushesTheChildRight)
{
    const KinTree tree = KinTree::make({p("f", KinGender::male, {}, {}, "m"), p("m", KinGender::female, {}, {}, "f"),
                                        p("e", {}, "f", "m"), p("sib", {}, "f", "m")},
                                       QStringLiteral("e"));
    const KinLayout layout = KinLayout::compute(tree, false);
    // Two children side by side (176 apart), the couple centred over them.
    EXPECT_EQ(layout.topLeft.value("sib").x() - layout.topLeft.value("e").x(), 176);
    const double coupleCentre = (layout.topLeft.value("f").x() + layout.topLeft.value("m").x() + 150) / 2;
    const double kidsCentre = (layout.topLeft.value("e").x() + layout.topLeft.value("sib").x() + 150) / 2;
    EXPECT_EQ(coupleCentre, kidsCentre);
    EXPECT_GE(layout.topLeft.value("f").x(), 120);
}

TEST(KinLayout, DeepChainDoesNotExhaustTheStack)
{
    std::vector<KinPerson> persons;
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        persons.push_back(p(QStringLiteral("p%1").arg(i), {}, i > 0 ? std::optional(QStringLiteral("p%1").arg(i - 1))
                                                                       : std::nullopt));
    const KinLayout layout = KinLayout::compute(KinTree::make(persons, "p0"), false);
    EXPECT_EQ(layout.topLeft.size(), depth);
    EXPECT_EQ(layout.canvasSize.height(), double(depth) * 130 + 240);
    EXPECT_EQ(layout.topLeft.value("p0").y(), double(depth - 1) * 130 + 120);
    // Units are named by their number, five digits too, and the edges name them so.
    ASSERT_EQ(layout.units.size(), size_t(depth));
    for (int unit : {0, 9, 10, 99, 100, 1234, 19999}) {
        EXPECT_EQ(layout.units[size_t(unit)].id, QStringLiteral("u%1").arg(unit));
        EXPECT_TRUE(layout.unitById.contains(QStringLiteral("u%1").arg(unit))) << unit;
    }
    EXPECT_EQ(layout.edges.back().parentUnitId, layout.unitOf.value(QStringLiteral("p%1").arg(depth - 2)));
    // A cycle of fathers ends too.
    const KinLayout cycle =
        KinLayout::compute(KinTree::make({p("a", {}, "b"), p("b", {}, "a")}, QStringLiteral("a")), false);
    EXPECT_EQ(cycle.topLeft.size(), 2);
}

} // namespace qelt
