// The ring's arcs (angles, colours, pixels), the people rows' clicks, hover and selection,
// and the own row's texts and actions.

#include "StatusesPane/StatusRingAvatar.h"
#include "StatusesPane/StatusRows.h"

#include "Dates/DartDateTime.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/ViewTheme.h"
#include "../../foundation/ViewKit/SymbolWeight.h"

#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QMenu>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

namespace qelt {
namespace {

// Each case holds an arc's index and count with the start and span expected of it, in degrees from
// the x axis with y down, so -90 is the top. A share is 360 / count, and each share loses a
// 10-degree gap, half of it at either end. Arc 1 of 3 therefore starts at -90 + 120 + 5 = 35 and
// spans 120 - 10 = 110. A lone arc has no gap and closes the circle.
TEST(StatusRingArcTest, ArcsSplitTheCircleClockwiseFromTheTop)
{
    const struct {
        int index, count;
        double start, span;
    } cases[] = {
        {0, 1, -90, 360}, {0, 2, -85, 170}, {1, 2, 95, 170}, {0, 3, -85, 110}, {1, 3, 35, 110},
        {2, 3, 155, 110}, {3, 4, 185, 80},  {0, 30, -85, 2}, {0, 35, -85, 360.0 / 35 - 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.count));
        const StatusRingArc arc{c.index, c.count};
        EXPECT_NEAR(arc.startDegrees(), c.start, 1e-9);
        EXPECT_NEAR(arc.spanDegrees(), c.span, 1e-9);
    }
}

// At 36 arcs the share is exactly 10 degrees, so a fixed 10-degree gap would leave a span of zero,
// and more arcs would turn it negative and draw it backwards. From here on the gap has to shrink
// with the share, while span and gap still add up to 360 / n.
TEST(StatusRingArcTest, ManyStatusesStillGiveShortClockwiseArcs)
{
    for (int n : {36, 40, 100, 400}) {
        SCOPED_TRACE(n);
        const StatusRingArc arc{0, n};
        EXPECT_GT(arc.spanDegrees(), 0);
        EXPECT_NEAR(arc.spanDegrees() + arc.gap(), 360.0 / n, 1e-9);
        // The path stays within its own share of the circle.
        const QRectF box = StatusRingArc{1, n}.path(QRectF(0, 0, 54, 54)).boundingRect();
        // 54 * pi / n is the length of one share along a circle 54 wide, and a short arc's box
        // cannot be wider than that; the 2 is slack. For 36 arcs the limit is about 6.7. A path
        // that went the long way round would have a box almost as wide as the ring.
        EXPECT_LT(box.width(), 54 * M_PI / n + 2);
    }
}

// The arguments are index, count and unseen, so the first count - unseen arcs are the seen ones.
// With 3 arcs and 1 unseen, 0 and 1 fade and 2 keeps the primary colour.
TEST(StatusRingArcTest, SeenArcsComeFirstAndFade)
{
    KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    EXPECT_EQ(StatusRingPainter::arcColor(0, 3, 1, colors), withOpacity(colors.textSecondary, 0.45));
    EXPECT_EQ(StatusRingPainter::arcColor(1, 3, 1, colors), withOpacity(colors.textSecondary, 0.45));
    EXPECT_EQ(StatusRingPainter::arcColor(2, 3, 1, colors), colors.primary);
    // More unseen than there are arcs makes count - unseen negative; the first arc must then still
    // count as unseen.
    EXPECT_EQ(StatusRingPainter::arcColor(0, 2, 5, colors), colors.primary);
}

// The ring painted at 2x; a pixel on the ring at `degrees` (clockwise, y down).
QColor ringPixel(const QImage& image, double degrees)
{
    const double side = 54;
    // The sample is taken 1.5 points in from the square's edge, which is on the ring's stroke. At
    // 0 degrees the point is (52.5, 27), read from pixel (105, 54) of the doubled image.
    const double radius = side / 2 - 1.5;
    const double rad = degrees * M_PI / 180;
    const QPointF p(side / 2 + radius * std::cos(rad), side / 2 + radius * std::sin(rad));
    return image.pixelColor(int(p.x() * 2), int(p.y() * 2));
}

QImage paintRing(int segments, int unseen, const KitColors& colors)
{
    // 108 pixels at a ratio of 2 make 54 logical points, the size of the rectangle handed to the
    // painter below. The transparent fill is what lets a test read alpha 0 as "nothing was painted
    // here".
    QImage image(108, 108, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StatusRingPainter ring;
    ring.paint(painter, QRectF(0, 0, 54, 54), segments, unseen, colors);
    painter.end();
    return image;
}

TEST(StatusRingPainterTest, PaintsEachArcItsColourAndLeavesTheGapsEmpty)
{
    KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    const QImage three = paintRing(3, 1, colors);
    // With three arcs the last runs from 155 to 265 degrees, so 210 is its middle, and the first
    // runs from -85 to 25 with its middle at -30. Sampling the middles keeps the softened ends of
    // the arcs out of the comparison.
    EXPECT_EQ(ringPixel(three, 210).rgb(), colors.primary.rgb());
    EXPECT_GT(ringPixel(three, -30).alpha(), 0);
    // The seen arc is recognised by its alpha: an opacity of 0.45 is about 115 of 255, well under
    // 200 yet above zero.
    EXPECT_LT(ringPixel(three, -30).alpha(), 200);
    // 30 degrees is the centre of the gap between the first arc's end at 25 and the second's start
    // at 35.
    EXPECT_EQ(ringPixel(three, 30).alpha(), 0);
    const QImage one = paintRing(1, 1, colors);
    // A single status has no gap, so even the top, where the arc begins and ends, must be filled.
    for (double at : {-90.0, 0.0, 90.0, 180.0})
        EXPECT_EQ(ringPixel(one, at).rgb(), colors.primary.rgb()) << at;
    const QImage none = paintRing(0, 0, colors);
    EXPECT_EQ(ringPixel(none, 0).alpha(), 0);
}

// The cache is counted by look: fifty paints with the same size, segments, unseen count and
// colours add one entry, and changing unseen from 1 to 2 adds the second. A count of 51 would mean
// that every paint made a new entry.
TEST(StatusRingPainterTest, OneLookIsPaintedOnceAndReused)
{
    KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    QImage image(108, 108, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    StatusRingPainter ring;
    for (int i = 0; i < 50; ++i)
        ring.paint(painter, QRectF(0, 0, 54, 54), 3, 1, colors);
    ring.paint(painter, QRectF(0, 0, 54, 54), 3, 2, colors);
    EXPECT_EQ(ring.cachedLooks(), 2);
}

TEST(StatusRowTextTest, SubtitlesReadAsTheRowShowsThem)
{
    // The time zone and the current moment are passed in, so the expected texts depend neither on
    // the machine's zone nor on the day of the run.
    const QTimeZone zone = QTimeZone::utc();
    const Date now = DartDateTime::utc(2026, 3, 5, 18, 0)->date();
    const Date at1405 = DartDateTime::utc(2026, 3, 5, 14, 5)->date();
    // The noun follows the Russian plural rules (1 статус, 3 статуса, 5 статусов), while the views
    // are written as a label and a number, which needs no agreement. A status of the same day is
    // stamped with its time alone.
    EXPECT_EQ(StatusRowText::ownSubtitle(3, at1405, 12, now, zone), "3 статуса · 14:05 · просмотров: 12");
    EXPECT_EQ(StatusRowText::ownSubtitle(1, std::nullopt, 0, now, zone), "1 статус ·  · просмотров: 0");
    EXPECT_EQ(StatusRowText::ownSubtitle(5, at1405, 1, now, zone), "5 статусов · 14:05 · просмотров: 1");
    // The lifetime is put in the middle of a sentence, so its capital is lowered: "24 Часа"
    // becomes "24 часа". An empty lifetime gives an empty hint instead of half a sentence.
    EXPECT_EQ(StatusRowText::ownHint(QStringLiteral("24 Часа")), "Исчезнет через 24 часа");
    EXPECT_EQ(StatusRowText::ownHint(QString()), "");
    EXPECT_EQ(StatusRowText::stamp(std::nullopt, now, zone), "");
}

// Three people in a shown list of 320 by 400. The ids a, b and c stand at rows 0, 1 and 2, and the
// tests recognise a row by the id carried in viewRequested.
class StatusRowListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setRows({row("a", "Анна", 2, 1), row("b", "Борис", 1, 0), row("c", "Вера", 21, 0)});
        list = std::make_unique<StatusRowList>(&model);
        list->resize(320, 400);
        list->show();
        // The tests read row rectangles, send clicks and grab pixels, so the list has to be on
        // screen first. A failed assertion here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    static StatusRow row(const char* id, const char* name, int segments, int unseen)
    {
        StatusRow r;
        r.authorId = QString::fromLatin1(id);
        r.name = QString::fromUtf8(name);
        r.segments = segments;
        r.unseen = unseen;
        return r;
    }
    // Gives a point in viewport coordinates: the caller's x at the vertical middle of the row.
    // Only the horizontal position is therefore under test in the clicks.
    QPoint inRow(int row, int x) const
    {
        return QPoint(x, list->visualRect(model.index(row)).center().y());
    }

    // The list holds a pointer to the model, so the model is declared first and destroyed last.
    StatusRowModel model;
    std::unique_ptr<StatusRowList> list;
};

TEST_F(StatusRowListTest, AClickRunsTheRowUnlessItFallsInTheMargin)
{
    QSignalSpy viewed(list.get(), &StatusRowList::viewRequested);
    // The two clicks 3 points from either edge come first and must leave the count at zero; the
    // one 20 points from the right edge is then the only signal the spy holds.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inRow(1, 3));
    EXPECT_EQ(viewed.count(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inRow(1, list->viewport()->width() - 3));
    EXPECT_EQ(viewed.count(), 0);
    // The empty space right of the texts belongs to the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inRow(1, list->viewport()->width() - 20));
    ASSERT_EQ(viewed.count(), 1);
    EXPECT_EQ(viewed.at(0).at(0).toString(), "b");
}

TEST_F(StatusRowListTest, TheKeyboardsRowIsOutlinedAndSpaceOrReturnOpensIt)
{
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    QSignalSpy viewed(list.get(), &StatusRowList::viewRequested);
    // Just inside the row's button, at its middle.
    const auto edge = [&](int row) {
        // The grabbed image may have more pixels than the widget has points, so the logical
        // position is multiplied by the image's ratio before the pixel is read.
        const QImage image = list->viewport()->grab().toImage();
        return image.pixelColor(inRow(row, int(StatusListRow::inset) + 1) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    // Activating the window may already have given the list the focus, and setting it again would
    // then send no focus event. Clearing it first makes sure that the list receives one with the
    // Tab reason.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(edge(0), accent);
    // The outline has to move and not just appear: row 0 loses the accent as row 1 gains it. Space
    // then opens b, and one more Down followed by Return opens c.
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_NE(edge(0), accent);
    EXPECT_EQ(edge(1), accent);
    QTest::keyClick(list.get(), Qt::Key_Space);
    QTest::keyClick(list.get(), Qt::Key_Down);
    QTest::keyClick(list.get(), Qt::Key_Return);
    ASSERT_EQ(viewed.count(), 2);
    EXPECT_EQ(viewed.at(0).at(0).toString(), "b");
    EXPECT_EQ(viewed.at(1).at(0).toString(), "c");
}

// The menu key, as the window system sends it (a menu asked at the view's middle), opens
// the menu of the row the arrows are on.
TEST_F(StatusRowListTest, TheMenuKeyOpensTheMenuOfTheKeyboardsRow)
{
    QSignalSpy viewed(list.get(), &StatusRowList::viewRequested);
    // The current row is set apart from the row at the view's middle, and the assertion below
    // confirms that they differ. Without that, a menu chosen by the event's position would pass
    // too.
    list->setCurrentIndex(model.index(0));
    const QPoint middle = list->viewport()->rect().center();
    ASSERT_NE(list->indexAt(middle).row(), 0);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, middle, list->viewport()->mapToGlobal(middle));
    // The event goes straight to the viewport and the call must come back with the menu still
    // open, since the menu is looked up among the list's children and its first action triggered
    // afterwards.
    QCoreApplication::sendEvent(list->viewport(), &menuKey);
    QMenu* menu = list->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().front()->trigger();
    ASSERT_EQ(viewed.count(), 1);
    EXPECT_EQ(viewed.at(0).at(0).toString(), "a");
}

// A plain list view says its current row is focused wherever the keys are; while the own
// row or the viewer holds them, a person's row must not claim them.
TEST_F(StatusRowListTest, ARowReadsFocusedOnlyWhileTheKeysAreOnTheListAndAPressOpensIt)
{
    QWidget window;
    // The window becomes the list's parent, and a parent deletes its children, while the fixture's
    // unique_ptr owns the list too. The guard is declared after the window, so it runs before the
    // window is destroyed, even when an assertion leaves early, and detaches the list in time.
    list->setParent(&window);
    struct GiveBack {
        StatusRowList* list;
        ~GiveBack() { list->setParent(nullptr); }
    } giveBack{list.get()};
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 410);
    window.resize(320, 440);
    window.show();
    // Changing a widget's parent hides it, so the list has to be shown again.
    list->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy viewed(list.get(), &StatusRowList::viewRequested);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(model.index(1));
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->childCount(), 3);
    EXPECT_TRUE(rows->child(1)->text(QAccessible::Name).startsWith(QStringLiteral("Борис")));
    EXPECT_TRUE(rows->child(1)->state().focused);

    elsewhere->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->hasFocus(); }, 2000));
    // The current row is still 1 here; only the keyboard focus has moved to the line edit. The
    // row's focused state must follow the focus, not the current index alone.
    EXPECT_FALSE(rows->child(1)->state().focused);

    // The press is sent to row 2 while row 1 is current and the focus is elsewhere, so the signal
    // must name the pressed row, c.
    rows->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(viewed.count(), 1);
    EXPECT_EQ(viewed.at(0).at(0).toString(), "c");
}

// Grabs the row before and after Tab brings the focus to it, comparing the pixel just inside the
// button's edge. The first reading must not be the accent, or the second would prove nothing.
TEST(StatusOwnRowTest, ReachedByTabItIsOutlined)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    auto* own = new StatusOwnRow(&window);
    own->setState({}, std::nullopt, QStringLiteral("24 часа"));
    own->setFixedHeight(70);
    column->addWidget(own);
    window.resize(320, 120);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto edge = [&] {
        const QImage image = own->grab().toImage();
        return image.pixelColor(QPoint(int(StatusListRow::inset) + 1, own->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    EXPECT_NE(edge(), accent);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), own);
    EXPECT_EQ(edge(), accent);
}

// The selection is kept as an author id and read back per row through SelectedRole, so choosing
// another id, or none, has to clear the earlier row. Row 2 with 21 segments must be as tall as row
// 0 with 2.
TEST_F(StatusRowListTest, RowsAreOfOneHeightAndTheViewersGroupIsSelected)
{
    EXPECT_GE(list->visualRect(model.index(0)).height(), 70);
    EXPECT_EQ(list->visualRect(model.index(0)).height(), list->visualRect(model.index(2)).height());
    model.setSelectedAuthor(QStringLiteral("c"));
    EXPECT_TRUE(model.index(2).data(StatusRowModel::SelectedRole).toBool());
    EXPECT_FALSE(model.index(0).data(StatusRowModel::SelectedRole).toBool());
    model.setSelectedAuthor(std::nullopt);
    EXPECT_FALSE(model.index(2).data(StatusRowModel::SelectedRole).toBool());
}

// An empty Own means that the user has no statuses: the row shows the invitation, a ring with no
// arcs and the add badge, and a click on it asks to publish. A click at x = 3 falls in the margin
// and does nothing.
TEST(StatusOwnRowTest, WithoutStatusesItInvitesAndPublishes)
{
    StatusOwnRow own;
    own.setState({}, std::nullopt, QStringLiteral("24 часа"));
    own.resize(320, 70);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    EXPECT_EQ(own.title(), "Добавить статус");
    EXPECT_EQ(own.subtitle(), "Исчезнет через 24 часа");
    EXPECT_EQ(own.avatar()->segments(), 0);
    EXPECT_TRUE(own.avatar()->hasAddBadge());
    {
        // The badge's «+» is the kit's 10-point bold symbol on the primary disc.
        StatusRingAvatar* ring = own.avatar();
        const QImage avatar = ring->grab().toImage();
        // The badge's 18-point disc sits in the corner of the ring's square, centred in the widget.
        const double frame = ring->sizeHint().width();
        // From the widget's centre, half the square leads to its corner, and 9, half of the
        // 18-point disc, leads back to the disc's centre. A 54-point square in a widget of the
        // same size would give 27 + 27 - 9 = 45 on both axes.
        const QPointF centre(ring->width() / 2.0 + frame / 2 - 9, ring->height() / 2.0 + frame / 2 - 9);
        const KitColors& colors = ViewTheme::current().colors();
        const test::ClosestWeight plus =
            test::closestWeight(avatar, centre, QStringLiteral("plus"), 10, colors.primary, colors.onPrimary);
        EXPECT_EQ(plus.weight, KitIcons::Weight::bold);
        // The box's corners take in the disc's outline; the stroke is what tells the weights apart.
        EXPECT_LT(plus.meanDiff, 10.0);
    }
    QSignalSpy published(&own, &StatusOwnRow::publishRequested);
    QSignalSpy viewed(&own, &StatusOwnRow::viewRequested);
    QTest::mouseClick(&own, Qt::LeftButton, {}, QPoint(3, 35));
    EXPECT_EQ(published.count(), 0);
    QTest::mouseClick(&own, Qt::LeftButton, {}, QPoint(150, 35));
    EXPECT_EQ(published.count(), 1);
    // Without a known lifetime nothing trails "Исчезнет через ".
    own.setState({}, std::nullopt, QString());
    EXPECT_EQ(own.subtitle(), "");
}

// The title has no line limit: at a large text size in the narrowest list it wraps whole and
// the row grows; the summary under it keeps to one line.
TEST(StatusOwnRowTest, AtALargeTextSizeTheTitleWrapsAndTheRowGrows)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Restored at the end: the row follows the scale, and is checked at the large one.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(2.2);
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 0, 0, 0);
    auto* own = new StatusOwnRow(&list);
    column->addWidget(own);
    // The stretch takes the spare height of the 400-point list. The row then gets the height that
    // it asks for, which is what the test measures.
    column->addStretch();
    own->setState({}, std::nullopt, QStringLiteral("24 часа"));
    list.resize(280, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QLabel* title = own->titleLabel();
    const int line = title->fontMetrics().lineSpacing();
    const bool fitsOneLine = title->fontMetrics().horizontalAdvance(own->title()) <= title->width();
    // A title that fitted on one line would make the wrapping checks meaningless, so the test
    // stops here if the text is not wider than its label.
    ASSERT_FALSE(fitsOneLine);
    EXPECT_GE(title->height(), 2 * line);
    EXPECT_LE(title->geometry().bottom(), own->height());
    EXPECT_EQ(own->subtitleLabel()->height(), own->subtitleLabel()->sizeHint().height());
}

// The «+» lies over the whole row, the 6-point margins included: 14 in from its trailing edge.
TEST(StatusOwnRowTest, ThePlusStandsFourteenInFromTheRowsTrailingEdge)
{
    StatusOwnRow own;
    own.setState({}, std::nullopt, QStringLiteral("24 часа"));
    own.resize(320, 70);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    const QRect plus = own.publishButton()->geometry();
    // In a row 320 wide the button has to end at 306. The distance is taken from x + width,
    // because QRect::right() lies one less than that.
    EXPECT_EQ(own.width() - (plus.x() + plus.width()), 14);
    EXPECT_EQ(plus.y() + plus.height() / 2, own.height() / 2);
}

TEST(StatusOwnRowTest, AScreenReaderMeetsAButtonWithItsPlusInside)
{
    StatusOwnRow own;
    own.setState({}, std::nullopt, QStringLiteral("24 часа"));
    own.resize(320, 70);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&own);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Button);
    // The row's accessible name joins title and subtitle with a comma, so both are read in one go.
    EXPECT_EQ(row->text(QAccessible::Name), "Добавить статус, Исчезнет через 24 часа");
    bool plus = false;
    for (int i = 0; i < row->childCount(); ++i)
        plus = plus || row->child(i)->text(QAccessible::Name) == "Выложить статус";
    EXPECT_TRUE(plus);
    // The ring and its badge are the row's picture: nothing a reader meets unnamed.
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface* child = row->child(i);
        // Children that report themselves invisible may stay unnamed; each of the others must have
        // a name.
        if (!child->state().invisible) {
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << child->role();
        }
    }
}

TEST(StatusOwnRowTest, WithStatusesItOpensTheViewerAndThePlusStillPublishes)
{
    StatusOwnRow own;
    // The fixed clock puts now on the same day as the status, so its stamp is a bare time whenever
    // the test runs. That 14:05 is in UTC, which is why the process's zone is set to UTC as well.
    own.setClock([] { return DartDateTime::utc(2026, 3, 5, 18, 0)->date(); });
    qputenv("TZ", "UTC");
    own.setState({}, StatusOwnRow::Own{QStringLiteral("me"), 3, 12, DartDateTime::utc(2026, 3, 5, 14, 5)->date()},
                 QStringLiteral("24 часа"));
    own.resize(320, 70);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    EXPECT_EQ(own.title(), "Мой статус");
    EXPECT_EQ(own.subtitle(), "3 статуса · 14:05 · просмотров: 12");
    EXPECT_EQ(own.avatar()->segments(), 3);
    EXPECT_EQ(own.avatar()->unseen(), 0);
    QSignalSpy published(&own, &StatusOwnRow::publishRequested);
    QSignalSpy viewed(&own, &StatusOwnRow::viewRequested);
    QTest::mouseClick(&own, Qt::LeftButton, {}, QPoint(150, 35));
    ASSERT_EQ(viewed.count(), 1);
    EXPECT_EQ(viewed.at(0).at(0).toString(), "me");
    // The plus is a child of a clickable row, so its click must not count for the row as well:
    // viewed stays at 1. That published is 1 at the end also shows that the earlier click on the
    // row did not publish.
    QTest::mouseClick(own.publishButton(), Qt::LeftButton);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(viewed.count(), 1);
}

// At the list's narrowest the summary keeps to one line, cut with «…», and is read whole;
// neither it nor the plus runs past the list.
TEST(StatusOwnRowTest, AtTheNarrowestListTheSummaryKeepsToOneLine)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* own = new StatusOwnRow(&column);
    layout->addWidget(own);
    layout->addStretch();
    own->setClock([] { return DartDateTime::utc(2026, 3, 5, 18, 0)->date(); });
    qputenv("TZ", "UTC");
    // Twelve statuses and a date in the year before the clock's make a summary too long for 280
    // points, so that it has to be cut.
    own->setState({}, StatusOwnRow::Own{QStringLiteral("me"), 12, 0, DartDateTime::utc(2025, 2, 1, 14, 5)->date()},
                  QStringLiteral("24 часа"));
    // The statuses list is never narrower than this.
    column.setFixedSize(280, 400);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    QLabel* label = own->subtitleLabel();
    const QFontMetrics metrics(label->font());
    EXPECT_FALSE(label->wordWrap());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
    // Only the label's visible text is shortened. The accessible name and subtitle() keep the
    // whole summary, as the checks on its beginning and end confirm.
    EXPECT_EQ(label->accessibleName(), own->subtitle());
    // Both right edges are mapped into the column's coordinates, because the label and the button
    // are placed relative to their own parents.
    EXPECT_LE(label->mapTo(&column, QPoint(label->width(), 0)).x(), column.width());
    EXPECT_LE(own->publishButton()->mapTo(&column, QPoint(own->publishButton()->width(), 0)).x(), column.width());
    EXPECT_TRUE(own->subtitle().startsWith(QStringLiteral("12 статусов · ")));
    EXPECT_TRUE(own->subtitle().endsWith(QStringLiteral(" · просмотров: 0")));
}

} // namespace
} // namespace qelt
