// A post's photos in their sheet: the counter and the buttons follow the photo shown,
// Escape closes, the arrows do nothing, a photo without an address shows no picture;
// and a click on a card's tile opens the sheet at that photo.

#include "FeedViewFixture.h"

#include "FeedPane/FeedPane.h"
#include "FeedStore/FeedSectionModel.h"
#include "FeedParts/FeedPhotoViewer.h"
#include "FeedParts/FeedPostList.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The addresses are numbered from one while the viewer's index starts at zero, so index 3 is
// 4.jpg. Each photo is 1200 by 800, a ratio of 1.5, which the proportions test below relies on.
std::vector<PostPhoto> fivePhotos()
{
    std::vector<PostPhoto> photos;
    for (int i = 1; i <= 5; ++i)
        photos.push_back({QStringLiteral("https://example.org/%1.jpg").arg(i), 1200, 800});
    return photos;
}

// Stands in for the network: it records each address asked for and answers within the same call,
// so a test can read the picture's state without waiting. The loader captures this object's
// address, so declare an Asked before the viewer that uses it.
struct Asked {
    QList<QUrl> urls;
    MacPublicImage::Loader loader(bool fail = false)
    {
        return [this, fail](const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) {
            urls << url;
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            // A null image is how a failed load is reported.
            deliver(fail ? QImage() : image);
        };
    }
};

} // namespace

TEST(FeedPhotoViewer, TheCounterAndButtonsFollowThePhotoShown)
{
    Asked asked;
    FeedPhotoViewer viewer(fivePhotos(), 3, asked.loader());
    EXPECT_EQ(viewer.size(), QSize(FeedPhotoViewer::contentWidth, FeedPhotoViewer::contentHeight));
    EXPECT_EQ(viewer.counter()->text(), QStringLiteral("4 из 5"));
    EXPECT_EQ(viewer.picture()->state(), MacPublicImage::State::shown);
    viewer.nextButton()->click();
    EXPECT_EQ(viewer.counter()->text(), QStringLiteral("5 из 5"));
    EXPECT_FALSE(viewer.nextButton()->isEnabled());
    EXPECT_EQ(asked.urls.back(), QUrl(QStringLiteral("https://example.org/5.jpg")));
    // Four clicks lead from index 4 to 0; the other two land on a disabled button, where click()
    // does nothing, so the index must not pass zero.
    for (int i = 0; i < 6; ++i)
        viewer.previousButton()->click();
    EXPECT_EQ(viewer.selected(), 0);
    EXPECT_FALSE(viewer.previousButton()->isEnabled());
    EXPECT_TRUE(viewer.nextButton()->isEnabled());
}

TEST(FeedPhotoViewer, EscapeClosesTheArrowsDoNothingAndAFailedPhotoShowsItsMark)
{
    Asked asked;
    std::vector<PostPhoto> photos = fivePhotos();
    // Only the scheme differs, and that is enough for the photo to be passed over: the loader is
    // not asked for it, though it keeps its place among the five.
    photos[1].url = QStringLiteral("ftp://example.org/2.jpg");
    FeedPhotoViewer viewer(photos, 0, asked.loader(true));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.picture()->state(), MacPublicImage::State::failed);
    QTest::keyClick(&viewer, Qt::Key_Right);
    EXPECT_EQ(viewer.selected(), 0);
    // An address that resolves to nothing: no picture, but it counts.
    viewer.nextButton()->click();
    EXPECT_EQ(viewer.counter()->text(), QStringLiteral("2 из 5"));
    EXPECT_FALSE(viewer.picture()->isVisible());
    // The single request is the one for photo 0.
    EXPECT_EQ(asked.urls.size(), 1);
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(viewer.result(), QDialog::Rejected);
}

// The picture stands in a frame of the photo's proportions (4:3 without them), as large as
// the space under the buttons lets it and centred there; the plate of a loading photo too.
TEST(FeedPhotoViewer, ThePhotosFrameKeepsItsProportionsFittedInTheSheet)
{
    Asked asked;
    std::vector<PostPhoto> photos = fivePhotos();
    // Dropping just the width leaves the proportions unknown, though the height is still there.
    photos[1].width.reset();
    FeedPhotoViewer viewer(photos, 0, asked.loader());
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The first pass measures photo 0, 1200 / 800 = 1.5; the click at the end of the loop moves on
    // to photo 1, which has no width, for the 4:3 pass.
    for (const double ratio : {1.5, 4.0 / 3.0}) {
        const QRect frame = viewer.picture()->geometry();
        const QSize area = viewer.picture()->parentWidget()->size();
        ASSERT_GT(frame.height(), 0);
        EXPECT_NEAR(double(frame.width()) / frame.height(), ratio, 0.01);
        // Being as large as possible means touching the area on at least one axis. The centre
        // checks allow one pixel for integer rounding.
        EXPECT_TRUE(frame.width() == area.width() || frame.height() == area.height());
        EXPECT_LE(std::abs(frame.center().x() - QRect(QPoint(), area).center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - QRect(QPoint(), area).center().y()), 1);
        EXPECT_LE(frame.bottom() + viewer.picture()->parentWidget()->y(), viewer.height() - FeedPhotoViewer::padding);
        viewer.nextButton()->click();
    }
}

TEST_F(FeedViewTest, AClickOnACardsPhotoOpensTheSheetAtThatPhoto)
{
    // The fragment starts with a comma because it continues the fields of the post's JSON object.
    const QByteArray media = R"(, "media": [{"url": "https://example.org/1.jpg", "width": 1200, "height": 800},
        {"url": "https://example.org/2.jpg", "width": 800, "height": 800}])";
    answer(QStringLiteral("/feed"), 200, "[" + postJSON("p1", "a1", media.constData()) + "]");
    // The sources below refer to the store, so it is declared before the pane and destroyed after
    // it.
    std::unique_ptr<FeedStore> store = makeStore();
    FeedPaneModel::Sources sources;
    sources.allFamilies = [&]() -> FeedSection* { return &FeedSectionModel::of(*store); };
    sources.family = [](const QString&) -> FeedPaneModel::FamilyFeed { return {}; };
    sources.attach = [](FeedSection&) {};
    sources.myFamilies = [](QObject*, std::function<void(std::vector<FeedFamily>)> done) { done({}); };
    FeedPaneLinks paneLinks;
    paneLinks.views = links;
    auto pane = std::make_unique<FeedPane>(sources, paneLinks);
    pane->resize(1000, 700);
    pane->show();
    ASSERT_TRUE(settle([&] {
        return pane->columns() && pane->columns()->list()->layoutOf(QStringLiteral("p1"));
    }));
    FeedColumns& columns = *pane->columns();
    FeedPostList* list = columns.list();
    const FeedPostCardLayout* card = list->layoutOf(QStringLiteral("p1"));
    ASSERT_EQ(card->collage().tiles.size(), 2u);
    // A tile's frame is relative to the collage and the collage to the card, so both offsets, then
    // the card's place in the viewport, are added to get the point to click.
    const QRectF second = card->collage().tiles[1].frame.translated(card->collageRect().topLeft());
    const QPoint at = (list->itemRect(0).topLeft() + second.center()).toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(columns.photoViewer(), nullptr);
    EXPECT_EQ(columns.photoViewer()->counter()->text(), QStringLiteral("2 из 2"));
    columns.photoViewer()->closeButton()->click();
    // The viewer may go away only once events have run, so its absence is waited for.
    ASSERT_TRUE(settle([&] { return columns.photoViewer() == nullptr; }));
}
