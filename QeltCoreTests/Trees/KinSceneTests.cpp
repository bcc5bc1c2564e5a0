/*
 * Checks what a kin tree looks like at a given zoom: the detail level, the frames round couples,
 * the curves to their children and the colours and texts of a card. KinTree::make takes the
 * persons and the ego, KinLayout::compute places them, and KinScene::make turns layout and tree
 * into shapes for one scale. The scale picks a detail level from 0 (full) to 3 (compact squares),
 * and the later steps go by that level.
 */
#include "Trees/KinScene.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

// Sets the links of this one person and does not mirror them, so a couple has to name each other
// on both sides, as f and m do below.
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

} // namespace

TEST(KinZoom, Rules)
{
    struct Case {
        double scale;
        int detail;
        double compact;
        double width;
    };
    // The width is 3.5 divided by the scale, held between 2 and 16: 0.4 gives 8.75, 0.1 would give
    // 35 and stops at 16, and a scale of 0 falls back to 3.5. The compact factor leaves 1 below a
    // scale of 0.5 and falls to 0.4 at 0.3, where it stays; at 0.4, halfway, it is 0.7.
    for (const Case& c : {Case{1, 0, 1, 3.5}, Case{0.95, 0, 1, 3.5 / 0.95}, Case{0.7, 1, 1, 5}, Case{0.5, 2, 1, 7},
                          Case{0.49, 3, 1 - 0.6 * 0.05, 3.5 / 0.49}, Case{0.4, 3, 0.7, 8.75}, Case{0.3, 3, 0.4, 3.5 / 0.3},
                          Case{0.1, 3, 0.4, 16}, Case{2.5, 0, 1, 2}, Case{0, 3, 0.4, 3.5}}) {
        EXPECT_EQ(KinZoom::detail(c.scale), c.detail) << c.scale;
        EXPECT_NEAR(KinZoom::compactFactor(c.scale, KinZoom::detail(c.scale)), c.compact, 1e-12) << c.scale;
        EXPECT_NEAR(KinZoom::nonScalingWidth(c.scale), c.width, 1e-12) << c.scale;
    }
    // A scale that is not a number gets the most reduced level. The compact factor follows the
    // level it is given, so level 2 keeps it at 1 even at a scale of 0.1.
    EXPECT_EQ(KinZoom::detail(std::nan("")), 3);
    EXPECT_EQ(KinZoom::compactFactor(0.1, 2), 1);
    EXPECT_EQ(KinZoom::backgroundScale(0.5), 1);
    EXPECT_EQ(KinZoom::backgroundScale(2), 2);
    EXPECT_FALSE(KinZoom::isSignificant(1.0, 1.01));
    EXPECT_TRUE(KinZoom::isSignificant(1.0, 1.03));
    // The offset brings the given point to the middle of the view: 800 / 2 - 274 = 126 and 600 / 2
    // - 153 = 147.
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
    // The frame reaches 7 beyond the two cards on each side, so the cards with the gap between
    // them measure 308 by 66.
    EXPECT_EQ(frame.rect.size(), QSizeF(322, 80));
    EXPECT_EQ(frame.rect.topLeft(), layout.topLeft.value("f") - QPointF(7, 7));
    EXPECT_EQ(frame.cornerRadius, 14);
    EXPECT_EQ(frame.leftGender, KinGender::male);
    EXPECT_FALSE(frame.isOwner);
    EXPECT_EQ(frame.borderColor, 0x803a2f26u);
    EXPECT_EQ(frame.borderWidth, 1.5);
    // Each child has its own curve, while the dot belongs to the couple.
    ASSERT_EQ(scene.branches.size(), 2u); // two children of one couple
    EXPECT_EQ(scene.dots.size(), 1u);
    const QRectF child = scene.boxes.value("e");
    // Parents stand below their children here, and y grows downwards: a curve leaves the top of
    // the couple's cards and ends at the child's lower edge.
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
    // The ego has a full-strength border of width 2, others one of width 1 at 0x8c, which is 0.55
    // of full. A matched account gets its own colour and the non-scaling width, 3.5 / 0.5 = 7. An
    // unknown gender such as "alien" gets the colour of "unspecified".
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
    // Level 1 shows first name, middle name and year; level 2, further down, keeps the first name
    // alone, even with the year switched on. The names keep their stored case, and the initial is
    // upper-cased.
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
    // The given alpha replaces the one in the colour, is held between 0 and 1 and is rounded: 0.5
    // * 255 = 127.5 gives 0x80, and 0.55 * 255 = 140.25 gives 0x8c.
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0.5), 0x803a2f26u);
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0) >> 24, 0u);
    EXPECT_EQ(KinStyle::withAlpha(0x113a2f26, -1) >> 24, 0u);
    EXPECT_EQ(KinStyle::withAlpha(0x003a2f26, 2) >> 24, 0xffu);
    EXPECT_EQ(KinStyle::withAlpha(0xff3a2f26, 0.55) >> 24, 0x8cu);
    EXPECT_EQ(KinStyle::editorTint(u"x"), 0xff8a7a5fu);
}

} // namespace qelt
