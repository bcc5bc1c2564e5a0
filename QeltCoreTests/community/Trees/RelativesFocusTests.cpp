/*
 * Checks how a family tree and an optional person id become a focus: the person at the centre, the
 * relatives found around them, and the texts shown for them. The first test builds one small tree
 * and asks for its focus without an id, with a member's id and with an unknown one. The second
 * needs no focus object, as the card and breadcrumb texts come from static helpers fed with a
 * person or a list of ids. Relatives are linked by id, so a link to an id that the tree does not
 * hold gives no relative.
 */
#include "Trees/RelativesFocus.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(RelativesFocus, FocusAndItsTexts)
{
    KinTree empty;
    empty.egoId = QStringLiteral("ego");
    // Without an id the focus falls on the ego, but nobody in this tree has the id "ego", so there
    // is no focus at all.
    EXPECT_FALSE(RelativesFocus::make(empty, std::nullopt));

    KinPerson ego = KinPerson::blank(QStringLiteral("ego"));
    ego.motherId = QStringLiteral("m");
    // The ids "nobody" and "ghost" belong to no person in the tree, so father and spouse must come
    // out empty below.
    ego.fatherId = QStringLiteral("nobody");
    ego.fatherAdopted = true;
    ego.spouseId = QStringLiteral("ghost");
    KinPerson half = KinPerson::blank(QStringLiteral("half"));
    // One shared parent is enough for a sibling: "half" and the ego have only the mother "m" in
    // common.
    half.motherId = QStringLiteral("m");
    half.firstName = QStringLiteral("Оля");
    KinPerson stranger = KinPerson::blank(QStringLiteral("x")); // no father either: not a sibling for that
    KinPerson mother = KinPerson::blank(QStringLiteral("m"));
    mother.lastName = QStringLiteral("Петрова");
    const KinTree tree = KinTree::make({half, stranger, ego, mother}, QStringLiteral("ego"));

    const auto focus = RelativesFocus::make(tree, std::nullopt);
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->isEgo);
    EXPECT_FALSE(focus->canDelete());
    EXPECT_EQ(focus->title(), QStringLiteral("Моя семья"));
    EXPECT_EQ(focus->headerName(), QStringLiteral("Вы"));
    EXPECT_FALSE(focus->spouse);
    EXPECT_FALSE(focus->father);
    ASSERT_TRUE(focus->mother);
    ASSERT_EQ(focus->siblings.size(), 1u);
    EXPECT_EQ(focus->siblings[0].id, QStringLiteral("half"));
    // The label follows the ego's fatherAdopted flag, even though the father himself was not
    // found.
    EXPECT_EQ(focus->fatherLabel(), QStringLiteral("Приёмный отец"));
    EXPECT_EQ(focus->motherLabel(), QStringLiteral("Мать"));

    const auto other = RelativesFocus::make(tree, QStringLiteral("m"));
    EXPECT_FALSE(other->isEgo);
    EXPECT_TRUE(other->canDelete());
    EXPECT_EQ(other->title(), QStringLiteral("Петрова"));
    // Both "ego" and "half" name "m" as their mother, so she has two children.
    EXPECT_EQ(other->children.size(), 2u);
    EXPECT_EQ(RelativesFocus::make(tree, QStringLiteral("x"))->headerName(), QStringLiteral("—"));
    EXPECT_FALSE(RelativesFocus::make(tree, QStringLiteral("gone")));
}

TEST(RelativesFocus, CardTextsAndBreadcrumbs)
{
    KinPerson p = KinPerson::blank(QStringLiteral("p"));
    EXPECT_EQ(RelativesFocus::cardSubtitle(p, std::nullopt), QString());
    EXPECT_EQ(RelativesFocus::cardTitle(p), QStringLiteral("—"));
    p.birthDate = QStringLiteral("1950-07-01T12:00:00.000Z");
    p.placeholder = true;
    EXPECT_EQ(RelativesFocus::cardSubtitle(p, QStringLiteral("Отец")), QStringLiteral("Отец · р. 1950 · нет данных"));
    // An empty label still counts as a label and keeps its separator, so the text starts with " ·
    // "; std::nullopt is the way to have no label part.
    EXPECT_EQ(RelativesFocus::cardSubtitle(p, QString()), QStringLiteral(" · р. 1950 · нет данных"));

    KinPerson named = KinPerson::blank(QStringLiteral("n"));
    named.firstName = QStringLiteral("Иван");
    const KinTree tree = KinTree::make({named}, QStringLiteral("ego"));
    // The tree holds "n" alone. "ego" still reads "Вы" without a person behind it, and the unknown
    // "gone" keeps its place in the path as a dash instead of being dropped.
    const auto crumbs = RelativesFocus::breadcrumbs(tree, {"ego", "gone", "n"});
    const std::vector<RelativesFocus::Crumb> expected = {
        {"ego", "Вы", false}, {"gone", "—", false}, {"n", "Иван", true}};
    EXPECT_EQ(crumbs, expected);
    EXPECT_TRUE(RelativesFocus::breadcrumbs(tree, {}).empty());
    EXPECT_TRUE(RelativesFocus::breadcrumbs(tree, {"n"})[0].isLast);
    // Begun at someone else, the walk's first crumb is that person's name, not "Вы".
    const std::vector<RelativesFocus::Crumb> fromCard = {{"n", "Иван", false}, {"gone", "—", true}};
    EXPECT_EQ(RelativesFocus::breadcrumbs(tree, {"n", "gone"}), fromCard);
}

} // namespace qelt
