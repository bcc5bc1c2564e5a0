/*
 * Drives a RelativeCard on its own, outside a page, and checks what clicks, hover, the context
 * menu and a screen reader get from it. One helper builds the person and another the card, whose
 * two callbacks only count, so a click is proved by which counter moved. Colour, size and the cut
 * of a long name are read back from the live widget. The theme is one shared object, so a test
 * that changes the text scale has to put the old value back.
 */
#include "Relatives/RelativeCard.h"

#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

// Starts from a blank person with the fixed id p1, so a field not set here keeps its blank
// default.
KinPerson named(QString gender, QString first, QString last = QStringLiteral("Петров"))
{
    KinPerson p = KinPerson::blank(QStringLiteral("p1"));
    p.gender = std::move(gender);
    p.firstName = std::move(first);
    p.lastName = std::move(last);
    return p;
}

// Declare it before the card: the card's callbacks hold a reference to it, so it has to be
// destroyed after them.
struct Counts {
    int opens = 0;
    int edits = 0;
};

std::unique_ptr<RelativeCard> makeCard(Counts& counts, const KinPerson& person, const QString& subtitle)
{
    auto card = std::make_unique<RelativeCard>(person, subtitle, [&counts] { ++counts.opens; },
                                               [&counts] { ++counts.edits; });
    card->resize(480, 60);
    card->show();
    return card;
}

} // namespace

TEST(RelativeCard, TheMainAreaOpensThePencilEditsAndTheChevronDoesNothing)
{
    Counts counts;
    auto card = makeCard(counts, named(KinGender::male, QStringLiteral("Иван")), QStringLiteral("Отец · р. 1955"));
    QTest::qWait(1);
    QTest::mouseClick(card->openArea(), Qt::LeftButton, {}, QPoint(30, 30)); // the avatar
    // Six pixels short of the right edge: together with the click on the avatar this shows that
    // both ends of the area open the person.
    QTest::mouseClick(card->openArea(), Qt::LeftButton, {}, QPoint(card->openArea()->width() - 6, 30));
    EXPECT_EQ(counts.opens, 2);
    QTest::mouseClick(card->editButton(), Qt::LeftButton);
    EXPECT_EQ(counts.edits, 1);
    EXPECT_EQ(counts.opens, 2);
    QTest::mouseClick(card->chevron(), Qt::LeftButton);
    EXPECT_EQ(counts.opens, 2);
    EXPECT_EQ(counts.edits, 1);
    EXPECT_EQ(card->editButton()->toolTip(), QStringLiteral("Изменить: Иван Петров"));
}

// The trailing chevron is set at a fixed size: it keeps its size and its column when the
// text scale changes, while the card's texts grow.
TEST(RelativeCard, TheChevronKeepsItsSizeAcrossTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    Counts counts;
    auto card = makeCard(counts, named(KinGender::male, QStringLiteral("Иван")), QStringLiteral("Отец"));
    // Paints the chevron on white and measures how tall the pixels in its text colour stand. It
    // asks the card for the chevron on each call, so one lambda serves both before and after the
    // scale change.
    const auto inkHeight = [&] {
        QWidget* chevron = card->chevron();
        const QColor ink = theme.colors().textSecondary;
        QImage drawn(chevron->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        // The empty flags leave out the window background and child widgets, so the white fill
        // stays behind the glyph.
        chevron->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        return test::inkHeight(drawn, drawn.rect(), ink);
    };
    const int base = inkHeight();
    const int baseWidth = card->chevron()->width();
    theme.setTextScale(1.5);
    QApplication::processEvents();
    const int grown = inkHeight();
    const int grownWidth = card->chevron()->width();
    // Restored before the checks, because a failed ASSERT returns at once and would leave 1.5 to
    // the tests that follow.
    theme.setTextScale(before);
    // Two blank images would also be equal in height, so there has to be some ink first.
    ASSERT_GT(base, 0);
    EXPECT_EQ(grown, base);
    // The box may be fractional, so it is rounded up to a whole pixel before the fixed 4 and 12
    // are added.
    EXPECT_EQ(baseWidth, 4 + int(std::ceil(KitIcons::boxFor(12))) + 12);
    EXPECT_EQ(grownWidth, baseWidth);
}

TEST(RelativeCard, TheOutlineFollowsTheGenderTint)
{
    struct Case {
        QString gender;
        QColor tint;
    };
    // An empty gender has to give the same tint as the unspecified one, so both are listed.
    for (const Case& c : {Case{KinGender::male, QColor(0x2F, 0x6E, 0xA0)}, Case{KinGender::female, QColor(0xB2, 0x50, 0x89)},
                          Case{KinGender::unspecified, QColor(0x8A, 0x7A, 0x5F)}, Case{QString(), QColor(0x8A, 0x7A, 0x5F)}}) {
        Counts counts;
        auto card = makeCard(counts, named(c.gender, QStringLiteral("Аня")), QString());
        const QColor outline = card->outline();
        // rgb() drops the alpha, so the tint and its 0.4 opacity are checked apart.
        EXPECT_EQ(outline.rgb(), c.tint.rgb()) << c.gender.toStdString();
        EXPECT_NEAR(outline.alphaF(), 0.4, 0.01);
    }
}

TEST(RelativeCard, ANamelessPersonIsADashAndAnEmptySubtitleIsHidden)
{
    Counts counts;
    auto card = makeCard(counts, KinPerson::blank(QStringLiteral("x")), QString());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("—"));
    EXPECT_FALSE(card->subtitleLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(card->editButton()->toolTip(), QStringLiteral("Изменить: —"));
    // A long name stays on one line, cut at its end.
    auto longer = makeCard(counts, named(KinGender::female, QStringLiteral("Александра-Виктория-Елизавета"),
                                         QStringLiteral("Константинопольская-Преображенская")),
                           QStringLiteral("р. 1990"));
    longer->resize(260, 60);
    QTest::qWait(1);
    EXPECT_TRUE(longer->titleLabel()->text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(longer->subtitleLabel()->isVisibleTo(longer.get()));
}

TEST(RelativeCard, APencilsHelpShowsAMarkupLikeNameAsWritten)
{
    Counts counts;
    auto card = makeCard(counts, named(KinGender::male, QStringLiteral("<b>Иван</b>")), QString());
    // The tooltip is read as rich text when it looks like markup; the name must stay text.
    QTextDocument shown;
    // setHtml parses whatever it is given, so the tags come back as text only if the tooltip had
    // them escaped. The accessible name is compared directly, and there the name stands unescaped.
    shown.setHtml(card->editButton()->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Изменить: <b>Иван</b> Петров"));
    EXPECT_EQ(card->editButton()->accessibleName(), QStringLiteral("Изменить: <b>Иван</b> Петров"));
}

TEST(RelativeCard, HoverFillsTheCardAndTheMenuEdits)
{
    Counts counts;
    auto card = makeCard(counts, named(KinGender::male, QStringLiteral("Иван")), QString());
    EXPECT_FALSE(card->isHovered());
    // The enter and leave events are sent by hand, so the test needs no real pointer over the
    // card.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(card.get(), &enter);
    EXPECT_TRUE(card->isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card.get(), &leave);
    EXPECT_FALSE(card->isHovered());

    // The context menu's one item is "Изменить", which edits.
    std::unique_ptr<QMenu> menu(card->makeMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Изменить"));
    // trigger() runs the item without the menu being shown.
    menu->actions()[0]->trigger();
    EXPECT_EQ(counts.edits, 1);
    EXPECT_EQ(counts.opens, 0);
}

TEST(RelativeCard, AScreenReaderHearsOneButtonAndThePencilButNoChevron)
{
    Counts counts;
    auto card = makeCard(counts, named(KinGender::male, QStringLiteral("Иван")), QStringLiteral("Отец"));
    QAccessibleInterface* open = QAccessible::queryAccessibleInterface(card->openArea());
    ASSERT_TRUE(open);
    EXPECT_EQ(open->role(), QAccessible::Button);
    EXPECT_EQ(open->text(QAccessible::Name), QStringLiteral("Иван Петров, Отец"));
    // The button's name already joins title and subtitle with a comma; children of its own would
    // let a reader come across the same words again.
    EXPECT_EQ(open->childCount(), 0);
    QAccessibleInterface* chevron = QAccessible::queryAccessibleInterface(card->chevron());
    ASSERT_TRUE(chevron);
    EXPECT_TRUE(chevron->state().invisible);
    QAccessibleInterface* pencil = QAccessible::queryAccessibleInterface(card->editButton());
    EXPECT_EQ(pencil->text(QAccessible::Name), QStringLiteral("Изменить: Иван Петров"));
    test::expectReadable(card.get());
}

} // namespace qelt
