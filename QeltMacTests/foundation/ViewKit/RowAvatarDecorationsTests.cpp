#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/RowPictures.h"

#include "FakeAvatarDecorations.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QStringListModel>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {
using S = AvatarStoryState115;
} // namespace

TEST(AvatarDecorationLook, WhatAnAvatarWearsFollowsItsPersonAndMotion)
{
    FakeAvatarDecorations source;
    source.states.insert(QStringLiteral("online"), {true, S::none});
    source.states.insert(QStringLiteral("unseen"), {false, S::unseen});
    source.states.insert(QStringLiteral("viewed"), {false, S::viewed});
    source.states.insert(QStringLiteral("both"), {true, S::unseen});
    source.states.insert(QString(), {true, S::unseen}); // never asked: an empty id is nobody
    struct Case {
        const char* name;
        std::optional<QString> userID;
        bool withSource;
        bool reduceMotion;
        AvatarDecorationLook look;
    };
    const std::vector<Case> cases{
        {"no person", std::nullopt, true, false, {}},
        {"an empty person", QString(), true, false, {}},
        {"no source", QStringLiteral("both"), false, false, {}},
        {"offline, no statuses", QStringLiteral("stranger"), true, false, {}},
        {"online", QStringLiteral("online"), true, false, {true, S::none, false, false}},
        {"unseen", QStringLiteral("unseen"), true, false, {false, S::unseen, true, true}},
        {"unseen, reduced motion", QStringLiteral("unseen"), true, true, {false, S::unseen, false, false}},
        {"viewed", QStringLiteral("viewed"), true, false, {false, S::viewed, false, false}},
        {"online and unseen", QStringLiteral("both"), true, false, {true, S::unseen, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AvatarDecorationLook look =
            AvatarDecorationLook::of(c.userID, c.withSource ? &source : nullptr, c.reduceMotion);
        EXPECT_EQ(look.glow, c.look.glow);
        EXPECT_EQ(look.ring, c.look.ring);
        EXPECT_EQ(look.ringGlow, c.look.ringGlow);
        EXPECT_EQ(look.sparkles, c.look.sparkles);
        EXPECT_EQ(look.isBare(), !c.look.glow && c.look.ring == S::none);
    }
}

namespace {

// Rows 40 points high, each recording that it painted; the avatar's circle (radius 8)
// at the left, centred.
class RecordingRows final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 40}; }
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        painted.insert(index.row());
    }
    mutable QSet<int> painted;
};

QRectF circleOf(const QRect& row)
{
    return {row.left() + 10.0, QRectF(row).center().y() - 8, 16, 16};
}

class RowAvatarDecorationsTest : public ::testing::Test {
protected:
    RowAvatarDecorationsTest()
    {
        // Thirty rows, five on screen; the fourth shows nobody, the fifth the first's person again.
        QStringList ids;
        for (int i = 0; i < 30; ++i)
            ids << QStringLiteral("p%1").arg(i);
        ids[3] = QString();
        ids[4] = QStringLiteral("p0");
        model.setStringList(ids);
        view = std::make_unique<QListView>();
        view->setModel(&model);
        view->setItemDelegate(rows);
        rows->setParent(view.get());
        view->setUniformItemSizes(true);
        view->setFrameShape(QFrame::NoFrame);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(200, 200);
        AvatarDecorationSource::handTo(*view, &source);
        decorations = RowAvatarDecorations::forView(
            *view, [this](const QModelIndex& index) { return std::optional<QString>(model.data(index).toString()); },
            &circleOf);
    }
    ~RowAvatarDecorationsTest() override
    {
        view.reset();
        settle();
        SparkleClock::shared().setReduceMotion(false);
    }
    // The scan and the registry's push of this pass have happened, and the repaints.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return (!decorations || !decorations->hasPendingScan())
                       && !AvatarViewportRegistry::shared().hasPendingPush();
            },
            10000));
        QCoreApplication::processEvents();
    }
    void showSettled()
    {
        view->show();
        settle();
        rows->painted.clear();
    }
    QSet<int> paintedAfter(const std::function<void()>& change)
    {
        rows->painted.clear();
        change();
        QCoreApplication::processEvents();
        return rows->painted;
    }

    FakeAvatarDecorations source;
    QStringListModel model;
    RecordingRows* rows = new RecordingRows;
    std::unique_ptr<QListView> view;
    QPointer<RowAvatarDecorations> decorations;
};

} // namespace

TEST_F(RowAvatarDecorationsTest, ThePeopleOfTheRowsOnScreenAreTrackedInOnePushAndFollowTheScroll)
{
    showSettled();
    ASSERT_EQ(source.tracked.size(), 1u);
    EXPECT_EQ(source.tracked.back(), people({"p0", "p1", "p2"}));
    EXPECT_EQ(decorations->visiblePeople(), people({"p0", "p1", "p2"}));

    // Scrolled by ten rows in several steps of one pass: one push with the rows now shown.
    for (int y = 100; y <= 400; y += 100)
        view->verticalScrollBar()->setValue(y);
    settle();
    ASSERT_EQ(source.tracked.size(), 2u);
    EXPECT_EQ(source.tracked.back(), people({"p10", "p11", "p12", "p13", "p14"}));

    // A row half shown counts; the list's end shows its last rows.
    view->verticalScrollBar()->setValue(420);
    settle();
    EXPECT_EQ(source.tracked.back(), people({"p10", "p11", "p12", "p13", "p14", "p15"}));

    // Rows that leave the list leave the set.
    model.removeRows(0, 12);
    settle();
    EXPECT_FALSE(source.tracked.back().contains(QStringLiteral("p10")));

    view->hide();
    settle();
    EXPECT_TRUE(source.tracked.back().isEmpty());
    EXPECT_TRUE(decorations->visiblePeople().isEmpty());
}

TEST_F(RowAvatarDecorationsTest, APersonLeavesTheSetWithTheListThatShowedThem)
{
    showSettled();
    ASSERT_FALSE(source.tracked.empty());
    view.reset();
    settle();
    EXPECT_TRUE(source.tracked.back().isEmpty());
}

TEST_F(RowAvatarDecorationsTest, OnlyTheAvatarsOfPeopleWhoseDecorationChangedPaintAgain)
{
    showSettled();
    EXPECT_EQ(paintedAfter([&] { source.set(QStringLiteral("p1"), {true, S::none}); }), QSet<int>{1});
    // The person of two rows: both (the list paints what lies between in the same pass).
    const QSet<int> both = paintedAfter([&] { source.set(QStringLiteral("p0"), {true, S::none}); });
    EXPECT_TRUE(both.contains(0) && both.contains(4));
    // Nothing changed for the people shown, or the change is someone's off screen.
    EXPECT_TRUE(paintedAfter([&] { source.set(QStringLiteral("p1"), {true, S::none}); }).isEmpty());
    EXPECT_TRUE(paintedAfter([&] { source.set(QStringLiteral("p20"), {true, S::viewed}); }).isEmpty());
    // Off screen, then scrolled to: painted with what is known now.
    view->verticalScrollBar()->setValue(800);
    settle();
    EXPECT_EQ(decorations->look(QStringLiteral("p20")).ring, S::viewed);
    EXPECT_EQ(paintedAfter([&] { source.set(QStringLiteral("p20"), {false, S::none}); }), QSet<int>{20});
}

TEST_F(RowAvatarDecorationsTest, SparklesTurnOnlyForAnUnseenRingOnScreenWithMotion)
{
    SparkleClock::shared().setActive(true);
    const auto restore = qScopeGuard([] {
        SparkleClock::shared().setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    });
    source.states.insert(QStringLiteral("p2"), {false, S::unseen});
    showSettled();
    EXPECT_TRUE(decorations->isSparkling());
    EXPECT_TRUE(SparkleClock::shared().isRunning());
    // A tick repaints the sparkling avatar alone.
    EXPECT_EQ(paintedAfter([&] { Q_EMIT SparkleClock::shared().ticked(); }), QSet<int>{2});

    // The application inactive: the clock stops and the sparkles are drawn once more, at rest.
    EXPECT_EQ(paintedAfter([&] { SparkleClock::shared().setActive(false); }), QSet<int>{2});
    EXPECT_FALSE(SparkleClock::shared().isRunning());
    EXPECT_EQ(SparkleClock::shared().phase(), 0);
    SparkleClock::shared().setActive(true);
    EXPECT_TRUE(SparkleClock::shared().isRunning());

    // Reduced motion: the ring loses its glow and sparkles, and the row paints again.
    EXPECT_EQ(paintedAfter([&] { SparkleClock::shared().setReduceMotion(true); }), QSet<int>{2});
    EXPECT_FALSE(decorations->isSparkling());
    EXPECT_FALSE(SparkleClock::shared().isRunning());
    EXPECT_TRUE(paintedAfter([&] { Q_EMIT SparkleClock::shared().ticked(); }).isEmpty());
    SparkleClock::shared().setReduceMotion(false);
    EXPECT_TRUE(decorations->isSparkling());

    // Scrolled away: nothing sparkles.
    view->verticalScrollBar()->setValue(400);
    settle();
    EXPECT_FALSE(decorations->isSparkling());
    EXPECT_FALSE(SparkleClock::shared().isRunning());
}

TEST_F(RowAvatarDecorationsTest, WithoutASourceNobodyIsTrackedOrDecorated)
{
    AvatarDecorationSource::handTo(*view, nullptr);
    showSettled();
    EXPECT_TRUE(decorations->visiblePeople().isEmpty());
    EXPECT_TRUE(decorations->look(QStringLiteral("p1")).isBare());
    // A source handed later is followed at once, and on from there.
    source.states.insert(QStringLiteral("p1"), {true, S::none});
    AvatarDecorationSource::handTo(*view, &source);
    settle();
    EXPECT_EQ(decorations->visiblePeople(), people({"p0", "p1", "p2"}));
    EXPECT_EQ(source.tracked.back(), people({"p0", "p1", "p2"}));
    EXPECT_TRUE(decorations->look(QStringLiteral("p1")).glow);
    view->verticalScrollBar()->setValue(1);
    settle();
    EXPECT_EQ(decorations->visiblePeople(), people({"p0", "p1", "p2", "p5"}));
}

// A list of sparkling rows draws the sparkles once per phase, not once per row: each row
// still shows them as if drawn over its own disc, and the next phase shows them moved.
TEST(RowPicturesSparkles, EachRowShowsTheSparklesOfTheCurrentPhase)
{
    SparkleClock::shared().setActive(false); // at rest: the phase is 0
    const auto restore = qScopeGuard([] {
        SparkleClock::shared().setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    });
    RowPictures pictures;
    UserAvatarInput input;
    input.firstName = QStringLiteral("Анна");
    input.lastName = QStringLiteral("Иванова");
    input.radius = 17;
    input.userID = QStringLiteral("u1");
    const QString key = QStringLiteral("u1|Анна|Иванова");
    const AvatarDecorationLook sparkling = AvatarDecorationLook::of({true, S::unseen}, false);
    AvatarDecorationLook still = sparkling;
    still.sparkles = false;
    ASSERT_TRUE(sparkling.sparkles);
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        // Three rows in a column, as a list paints them.
        const auto paint = [&](const AvatarDecorationLook& look, std::optional<double> directPhase) {
            QImage image(QSize(50, 150) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (int row = 0; row < 3; ++row) {
                const QRectF frame(0, 50.0 * row, 50, 50);
                pictures.paintAvatar(p, frame, input, key, look);
                if (directPhase)
                    AvatarDecorationPainter::paintSparkles(p, frame.center(), input.radius, *directPhase);
            }
            return image;
        };
        const QImage atRest = paint(sparkling, std::nullopt);
        EXPECT_EQ(atRest, paint(still, 0.0));
        EXPECT_NE(atRest, paint(still, std::nullopt));
        SparkleClock::shared().setActive(true);
        const QImage turned = paint(sparkling, std::nullopt);
        EXPECT_NE(turned, atRest);
        SparkleClock::shared().setActive(false);
        EXPECT_EQ(paint(sparkling, std::nullopt), atRest);
    }
}
