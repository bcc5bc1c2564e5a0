#include "ChatMedia/SendPreviewStrip.h"
#include "../../foundation/ViewKit/SymbolWeight.h"
#include "Harness/InkHeight.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

SendDraft::Item photoItem(int id)
{
    return {SendDraft::Photo{id}};
}

SendDraft::Item videoItem()
{
    PickedFile f;
    f.url = QUrl::fromLocalFile(QStringLiteral("/v/clip.mp4"));
    f.name = QStringLiteral("clip.mp4");
    return {SendDraft::Video{f}};
}

QPixmap wide()
{
    // Not square: it fills the square and is cut.
    QPixmap pixmap(200, 100);
    pixmap.fill(Qt::red);
    return pixmap;
}

struct StripRig {
    SendPreviewStrip strip;
    std::vector<int> selected, removed;
    int added = 0;
    StripRig()
    {
        strip.onSelect = [this](int i) { selected.push_back(i); };
        strip.onRemove = [this](int i) { removed.push_back(i); };
        strip.onAddMore = [this] { ++added; };
        strip.setTiles({{photoItem(1), true, wide()}, {photoItem(2), false, {}}, {videoItem(), false, {}}});
        strip.resize(strip.sizeHint());
        // On black, as in the sheet.
        QPalette black = strip.palette();
        black.setColor(QPalette::Window, Qt::black);
        strip.setPalette(black);
        strip.setAutoFillBackground(true);
        strip.show();
    }
    QImage shot() { return strip.grab().toImage(); }
};

} // namespace

TEST(SendPreviewStrip, TilesLieInARowWithTheAddMoreTileLast)
{
    StripRig rig;
    EXPECT_EQ(rig.strip.sizeHint(), QSize(2 * 2 + 4 * 56 + 3 * 8, 6 * 2 + 56));
    EXPECT_EQ(rig.strip.tileRect(1), QRect(2 + 64, 6, 56, 56));
    EXPECT_EQ(rig.strip.addMoreRect(), rig.strip.tileRect(3));
    // The remove button stands 5 points out of the tile's top-right corner.
    EXPECT_EQ(rig.strip.removeRect(0).right(), rig.strip.tileRect(0).right() + 5);
    EXPECT_EQ(rig.strip.removeRect(0).top(), rig.strip.tileRect(0).top() - 5);
}

// The add-more tile's «+» is the kit's 20-point medium symbol, in white on the black.
TEST(SendPreviewStrip, TheAddMoreTilesPlusIsMedium)
{
    StripRig rig;
    const test::ClosestWeight plus = test::closestWeight(rig.shot(), QRectF(rig.strip.addMoreRect()).center(),
                                                         QStringLiteral("plus"), 20, Qt::black, Qt::white);
    EXPECT_EQ(plus.weight, KitIcons::Weight::medium);
    EXPECT_LT(plus.meanDiff, 1.0);
}

TEST(SendPreviewStrip, PicturesFillTheirSquareAndSelectionChangesOnlyTheOutline)
{
    StripRig rig;
    const QImage shot = rig.shot();
    const QRect first = rig.strip.tileRect(0);
    // The wide picture covers the whole square (cut at the sides), corners excepted.
    EXPECT_EQ(QColor(shot.pixel(first.center())), QColor(Qt::red));
    // The 2-point outline is centred on the square's edge: one point out, one point in.
    EXPECT_GT(qGray(shot.pixel(first.left() - 1, first.center().y())), 200) << "the outline, outside";
    EXPECT_GT(qGray(shot.pixel(first.left(), first.center().y())), 200) << "the outline, inside";
    EXPECT_EQ(QColor(shot.pixel(first.left() + 2, first.center().y())), QColor(Qt::red));
    // Without a picture: the faint square; not selected: no outline over it.
    const QRect second = rig.strip.tileRect(1);
    EXPECT_LT(qGray(shot.pixel(second.left(), second.center().y())), 60);
    EXPECT_LT(qGray(shot.pixel(second.left() - 1, second.center().y())), 60);
    // The video's play mark sits in its middle, white.
    const QRect video = rig.strip.tileRect(2);
    EXPECT_GT(qGray(shot.pixel(video.center() + QPoint(-6, 0))), 200);
    // The photo tiles have no mark.
    EXPECT_LT(qGray(shot.pixel(second.center() + QPoint(-6, 0))), 60);

    rig.strip.setTiles({{photoItem(1), false, wide()}, {photoItem(2), true, {}}, {videoItem(), false, {}}});
    const QImage after = rig.shot();
    EXPECT_GT(qRed(after.pixel(first.left(), first.center().y())), 200);
    EXPECT_LT(qGreen(after.pixel(first.left(), first.center().y())), 60);
    EXPECT_LT(qGray(after.pixel(first.left() - 1, first.center().y())), 60);
    EXPECT_GT(qGray(after.pixel(second.left() - 1, second.center().y())), 200);
}

// On a white picture the white play mark shows only by its shadow: a soft one, blurred a
// few points out from the mark and fading, not a thin solid ring.
TEST(SendPreviewStrip, TheVideosPlayMarkCastsASoftShadow)
{
    SendPreviewStrip strip;
    QPixmap white(56, 56);
    white.fill(Qt::white);
    strip.setTiles({{videoItem(), false, white}});
    strip.resize(strip.sizeHint());
    strip.show();
    const QImage shot = strip.grab().toImage();
    const QRect tile = strip.tileRect(0);
    int shaded = 0, darkest = 255;
    for (int x = tile.center().x(); x > tile.left() + 2; --x) {
        const int gray = qGray(shot.pixel(x, tile.center().y()));
        if (gray < 252)
            ++shaded;
        darkest = std::min(darkest, gray);
    }
    EXPECT_GE(shaded, 4) << "blurred over a few points";
    EXPECT_GT(darkest, 180) << "fading, never the full 33 % of black";
    EXPECT_LT(darkest, 245) << "yet there";
}

// The play mark (20 points) and the remove button's symbol (16 points) are text: they grow
// with the text scale while the tile's square keeps its 56 points.
TEST(SendPreviewStrip, ThePlayMarkAndTheRemoveButtonFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto measure = [&](double scale, int& play, QRect& remove) {
        theme.setTextScale(scale);
        StripRig rig;
        const QRect video = rig.strip.tileRect(2);
        play = test::inkHeight(rig.shot(), video.adjusted(2, 2, -2, -2), Qt::white);
        QTest::mouseMove(&rig.strip, video.center());
        remove = rig.strip.removeRect(2);
        EXPECT_EQ(video.size(), QSize(56, 56));
        EXPECT_EQ(remove.right(), video.right() + 5);
        EXPECT_EQ(remove.top(), video.top() - 5);
    };
    int plainPlay = 0, largePlay = 0;
    QRect plainRemove, largeRemove;
    measure(1.0, plainPlay, plainRemove);
    measure(1.5, largePlay, largeRemove);
    ASSERT_GT(plainPlay, 10);
    EXPECT_GE(largePlay, plainPlay * 1.35);
    EXPECT_EQ(plainRemove.width(), 18);
    EXPECT_EQ(largeRemove.width(), 27);
}

TEST(SendPreviewStrip, TheRemoveButtonComesWithThePointerAndRemovesWithoutSelecting)
{
    StripRig rig;
    EXPECT_FALSE(rig.strip.hovered());
    const QRect tile = rig.strip.tileRect(1);
    QTest::mouseMove(&rig.strip, tile.center());
    ASSERT_EQ(rig.strip.hovered(), 1);
    const QPoint button = rig.strip.removeRect(1).center() + QPoint(0, 2);
    EXPECT_LT(qGray(rig.shot().pixel(button + QPoint(-5, 0))), 100) << "the dark disc";
    QTest::mouseClick(&rig.strip, Qt::LeftButton, {}, button);
    EXPECT_EQ(rig.removed, std::vector<int>{1});
    EXPECT_TRUE(rig.selected.empty());
    QTest::mouseClick(&rig.strip, Qt::LeftButton, {}, tile.center());
    EXPECT_EQ(rig.selected, std::vector<int>{1});
    QTest::mouseClick(&rig.strip, Qt::LeftButton, {}, rig.strip.addMoreRect().center());
    EXPECT_EQ(rig.added, 1);
    // Off the square, the button goes.
    QTest::mouseMove(&rig.strip, QPoint(tile.right() + 4, tile.center().y()));
    EXPECT_FALSE(rig.strip.hovered());
}

TEST(SendPreviewStrip, TheSameTilesAgainPaintNothing)
{
    StripRig rig;
    rig.shot();
    QCoreApplication::processEvents();
    const int paints = rig.strip.paints();
    rig.strip.setTiles(rig.strip.tiles());
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.strip.paints(), paints);
}

TEST(SendPreviewStrip, TheWheelMovesALongRowSideways)
{
    QScrollArea area;
    auto* strip = new SendPreviewStrip;
    std::vector<StripTile> tiles;
    for (int i = 0; i < 30; ++i)
        tiles.push_back({photoItem(i + 1), i == 0, {}});
    strip->setTiles(std::move(tiles));
    area.setWidget(strip);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(300, strip->sizeHint().height());
    area.show();
    ASSERT_GT(area.horizontalScrollBar()->maximum(), 0);
    QWheelEvent down(QPointF(20, 20), area.mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip, &down);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 64);
}

// A reader meets each tile as a button that selects it, the selected one marked, a photo
// as "Фото" and a video under its name, then the add-more button; a tile holds its remove button while the
// pointer shows it, and pressing that removes without selecting.
TEST(SendPreviewStrip, AReaderPressesTheTilesTheAddMoreButtonAndTheShownRemoveButton)
{
    StripRig rig;
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&rig.strip);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->childCount(), 4);
    const auto press = [](QAccessibleInterface* element) {
        ASSERT_NE(element->actionInterface(), nullptr);
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip->child(i)->role(), QAccessible::Button) << i;
    EXPECT_TRUE(strip->child(0)->state().selected);
    EXPECT_FALSE(strip->child(1)->state().selected);
    EXPECT_EQ(strip->child(0)->text(QAccessible::Name), QStringLiteral("Фото"));
    EXPECT_EQ(strip->child(2)->text(QAccessible::Name), QStringLiteral("clip.mp4"));
    EXPECT_EQ(strip->child(3)->text(QAccessible::Name), QStringLiteral("Добавить ещё фото"));
    const QRect tile = rig.strip.tileRect(1);
    EXPECT_EQ(strip->child(1)->rect(), QRect(rig.strip.mapToGlobal(tile.topLeft()), tile.size()));
    press(strip->child(1));
    EXPECT_EQ(rig.selected, std::vector<int>{1});
    press(strip->child(3));
    EXPECT_EQ(rig.added, 1);

    EXPECT_EQ(strip->child(1)->childCount(), 0);
    QTest::mouseMove(&rig.strip, tile.center());
    ASSERT_EQ(strip->child(1)->childCount(), 1);
    QAccessibleInterface* remove = strip->child(1)->child(0);
    EXPECT_EQ(remove->role(), QAccessible::Button);
    EXPECT_EQ(remove->text(QAccessible::Name), QStringLiteral("Убрать это фото"));
    press(remove);
    EXPECT_EQ(rig.removed, std::vector<int>{1});
    EXPECT_EQ(rig.selected, std::vector<int>{1});
    QTest::mouseMove(&rig.strip, QPoint(tile.right() + 4, tile.center().y()));
    EXPECT_EQ(strip->child(1)->childCount(), 0);
}
