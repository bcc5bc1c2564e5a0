/*
 * Checks the viewer from its plain rules up to whole windows: which items open, the layout
 * arithmetic, the buttons' looks, loading, favourites, file actions, captions, keys and the
 * pausing of videos. Many tests share a fixture in which a ViewerState drives a MediaViewerView:
 * the test calls show or step on the state and reads the result from the view. Pictures come from
 * a fake port whose table sets the image, error and delay for a path and whose log shows what was
 * asked for. Answers may arrive later through the event loop, so a test fills the table before it
 * shows an item, then waits for the outcome.
 */
#include "ChatInfo/MediaFavorites.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "Harness/MediaBackend.h"
#include "../../foundation/Media/VideoFixture.h"
#include "Media/TempMedia.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloads.h"
#include "MediaViewer/MediaFavoriteMarks.h"
#include "MediaViewer/MediaViewerView.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "MediaViewer/ViewerButton.h"
#include "MediaViewer/ViewerState.h"
#include "MediaViewer/ZoomImageView.h"
#include "VideoKit/MediaPlayer.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QCoro/QCoroTimer>
#include <cmath>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtGui/QClipboard>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <map>

namespace qelt {

namespace {

// The media port answering from a table, each answer after its delay.
class FakeMediaFiles final : public MediaFiles {
public:
    // An error wins over an image when both are set. With neither, the request ends in a null
    // QImage instead of an exception, which is also what a path missing from the table gets. A
    // delay of 0 answers without suspending.
    struct Answer {
        std::optional<QImage> image;
        std::optional<MediaFileError> error;
        int delayMs = 0;
    };
    // Keyed by the path of the address alone, such as /uploads/1.jpg. The cached map further down
    // is keyed by the whole address, host included, so the two need different keys for the same
    // file.
    std::map<QString, Answer> answers;
    // Requests in the order they came, in three forms: file() adds the whole address, image() the
    // path alone, and localImage() the path behind "local:". The other calls leave no trace here,
    // so an empty log says nothing about a cache lookup.
    QStringList asked;
    // Names a file that does not exist, so a video fails to play unless a test puts the path of a
    // real clip here first.
    QString videoPath = QStringLiteral("/nonexistent/video.mp4");
    int videoDelayMs = 0;

    std::optional<QUrl> address(const QString& text) const override
    {
        // Relative paths are resolved against one fixed host. Tests call this too, to get the
        // exact address that a progress signal must carry.
        return MediaAddress::resolve(text, QUrl(QStringLiteral("https://qelt.example")), {});
    }
    QCoro::Task<QString> file(QUrl address) override
    {
        asked << address.toString();
        if (videoDelayMs > 0) {
            // The timer lives in the coroutine's frame, so it survives the suspension. It fires
            // through the event loop: until the test waits with waitFor or qWait, the answer does
            // not come.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(videoDelayMs);
            co_await qCoro(timer).waitForTimeout();
        }
        co_return videoPath;
    }
    // An address without an entry counts as not kept. The value is a file path that the view then
    // passes to localImage(), which does not check that the file exists.
    std::map<QString, QString> cached; // address → file of the disk cache
    QCoro::Task<std::optional<QString>> cachedFile(QUrl address) override
    {
        const auto found = cached.find(address.toString());
        if (found == cached.end())
            co_return std::nullopt;
        co_return found->second;
    }
    QCoro::Task<QImage> image(QUrl address, int) override
    {
        asked << address.path();
        // Copied before the wait, so a test may change the table while an answer is on its way
        // without altering that answer. An unknown path also gains an empty entry here, as the
        // map's index operator creates one.
        const Answer answer = answers[address.path()];
        if (answer.delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(answer.delayMs);
            co_await qCoro(timer).waitForTimeout();
        }
        if (answer.error)
            throw *answer.error;
        co_return answer.image.value_or(QImage());
    }
    // Gives the same 10 by 10 yellow picture whatever the path, and does not touch the disk.
    // Yellow on screen therefore means the picture came by the local route, as a kept thumbnail or
    // the user's own unsent file does.
    QCoro::Task<QImage> localImage(QString path, int) override
    {
        asked << QStringLiteral("local:") + path;
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        co_return image;
    }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
};

// One colour throughout means that a single pixel is enough to tell which picture is on screen.
QImage solid(QColor colour, QSize size = {400, 300})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The item's id is the path, while its message's id is the path behind "m-". The difference shows
// which of the two a favourite is kept under. The time is fixed so that the date label has one
// expected text in UTC.
ViewerItem photo(const QString& path, const QString& author = QStringLiteral("Алиса"))
{
    ViewerItem item;
    item.id = path;
    item.attachment.kind = QStringLiteral("image");
    item.attachment.url = path;
    ChatMessage message;
    message.id = QStringLiteral("m-") + path;
    message.senderName = author;
    message.createdAt = Date::fromMilliseconds(1'700'000'000'000);
    item.message = message;
    return item;
}

// Paths count from 0, so photos(3) gives /uploads/0.jpg to /uploads/2.jpg and the number in a path
// is the item's index. Zero or a negative count gives an empty list.
std::vector<ViewerItem> photos(int n)
{
    std::vector<ViewerItem> out;
    for (int i = 0; i < n; ++i)
        out.push_back(photo(QStringLiteral("/uploads/%1.jpg").arg(i)));
    return out;
}

// Keeps the event loop running while it polls, which lets the fake's timers fire and the waiting
// coroutines go on. It returns false on a timeout, so the result has to be asserted.
bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

// With five photos the valid indexes are 0 to 4, so a start of -3 becomes 0 and a start of 9
// becomes 4. A step off either end returns false, and a step back from 4 lands on 3. An empty list
// is refused and leaves current() null, so a caller has to check it before use.
TEST(ViewerState, TheStartIsClampedAndStepsNeverWrap)
{
    ViewerState state;
    EXPECT_FALSE(state.show({}, 0));
    EXPECT_EQ(state.current(), nullptr);
    ASSERT_TRUE(state.show(photos(5), -3));
    EXPECT_EQ(state.index(), 0);
    EXPECT_FALSE(state.step(-1));
    ASSERT_TRUE(state.show(photos(5), 9));
    EXPECT_EQ(state.index(), 4);
    EXPECT_FALSE(state.step(1));
    EXPECT_TRUE(state.step(-1));
    EXPECT_EQ(state.current()->id, "/uploads/3.jpg");
}

// The arguments are the message, the index of the chosen attachment, the viewing user and the
// chat. An attachment that is neither photo nor video, or an index past the end, opens nothing. A
// sent one opens the chat's gallery, and a file still on this computer opens by itself.
TEST(ViewerOpening, TakesTheChatsPhotosAndVideosAndTrustsOnlyTheUsersOwnStagedFiles)
{
    const QString staged = tempMediaPath() + QStringLiteral("/abc/photo.jpg");
    const auto attachment = [](const char* kind, const QString& url) {
        Attachment a;
        a.kind = QString::fromLatin1(kind);
        a.url = url;
        return a;
    };
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderId = QStringLiteral("u2");
    // The checks below pick from these by index: 1 is a plain file, 2 is a sent video, and 3 has a
    // local address. The plain file and the local one are left out of the gallery, which leaves
    // a.jpg and c.mp4 from this message.
    message.attachments = {attachment("image", "/uploads/a.jpg"), attachment("file", "/uploads/b.pdf"),
                           attachment("video", "/uploads/c.mp4"), attachment("image", Attachment::localFileURL(staged))};
    ChatMessage earlier;
    earlier.id = QStringLiteral("m0");
    earlier.senderId = QStringLiteral("u1");
    earlier.createdAt = Date::fromMilliseconds(100'000);
    message.createdAt = Date::fromMilliseconds(200'000);
    earlier.attachments = {attachment("video", "/uploads/z.mp4")};
    const std::vector<ChatMessage> chat{earlier, message};
    EXPECT_FALSE(viewerOpening(message, 1, "u1", chat));
    EXPECT_FALSE(viewerOpening(message, 9, "u1", chat));
    // A sent video opens among every photo and video of the chat, with the way back.
    auto opening = viewerOpening(message, 2, "u1", chat);
    ASSERT_TRUE(opening);
    ASSERT_EQ(opening->items.size(), 3u);
    // The gallery holds z.mp4, a.jpg and c.mp4, so the chosen video is at 2. That this equals its
    // index among the attachments is chance: z.mp4 comes in before it and the pdf drops out.
    EXPECT_EQ(opening->index, 2);
    // An id joins the message's id and the address with a bar, so the same address sent in two
    // messages still gives two different ids.
    EXPECT_EQ(opening->items[0].id, "m0|/uploads/z.mp4");
    EXPECT_EQ(opening->items[1].id, "m1|/uploads/a.jpg");
    EXPECT_TRUE(opening->showsInChat);
    // An empty gallery opens nothing.
    EXPECT_FALSE(viewerOpening(message, 0, "u1", {}));
    // A file still on this computer shows alone, without the way back.
    auto local = viewerOpening(message, 3, "u1", chat);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->items.size(), 1u);
    EXPECT_EQ(local->index, 0);
    EXPECT_FALSE(local->showsInChat);

    // A local path is taken as the user's own file when three things hold together: the message's
    // id marks it as unsent, as local_1 does, the sender is the viewing user, and the path stays
    // inside the temporary media folder. Each refused row breaks one of them. The last one starts
    // in the folder and climbs out with "..", so comparing the beginning of the text is not
    // enough. A refused row still opens an item, but its localFile stays empty.
    struct Row {
        const char* id;
        const char* sender;
        QString path;
        bool trusted;
    };
    const Row rows[] = {
        {"m1", "u1", staged, false},                                        // sent: the server's address
        {"local_1", "u2", staged, false},                                   // someone else's
        {"local_1", "u1", staged, true},
        {"local_1", "u1", QStringLiteral("/home/user/.ssh/id_ed25519"), false},
        {"local_1", "u1", tempMediaPath() + QStringLiteral("/../../secret.jpg"), false},
    };
    for (const Row& row : rows) {
        ChatMessage m;
        m.id = QString::fromLatin1(row.id);
        m.senderId = QString::fromLatin1(row.sender);
        m.attachments = {attachment("image", Attachment::localFileURL(row.path))};
        const auto o = viewerOpening(m, 0, "u1", {});
        ASSERT_TRUE(o);
        EXPECT_EQ(o->items[0].localFile.has_value(), row.trusted) << row.id << " " << row.path.toStdString();
    }
}

// In a 1000 by 600 view the 44-point arrows stand 14 from the sides, the right one at 1000 - 14 -
// 44 = 942, and both at a height of (600 - 44) / 2 = 278. The caption ends 12 above the bottom, at
// 588. The position text turns an index from 0 into a count from 1 and is empty for a single item.
TEST(ViewerLayout, LeavesRoomForTheBarsAndCentresTheArrows)
{
    const ViewerLayout photoLayout = ViewerLayout::of({1000, 600}, false);
    // The bar is 52 high; the media start 56 down.
    EXPECT_EQ(photoLayout.topBar, QRect(0, 0, 1000, 52));
    EXPECT_EQ(photoLayout.previous, QRect(14, 278, 44, 44));
    EXPECT_EQ(photoLayout.next, QRect(942, 278, 44, 44));
    EXPECT_TRUE(photoLayout.controls.isNull());
    EXPECT_EQ(photoLayout.captionBottom, 588);
    EXPECT_EQ(viewerPositionText(2, 12), "3 из 12");
    EXPECT_EQ(viewerPositionText(0, 1), "");
}

// The media area starts at 56 and ends at 588 without a caption or at 544 with one; the layout is
// told just whether there is a caption, not how tall it is. For a video the controls fill the last
// 44 points, 544 to 588 or 500 to 544, and the stage stops 6 above them: 56 + 482 = 538 and 56 +
// 438 = 494.
TEST(ViewerLayout, ACaptionMovesTheMediaUpTo56WhateverItsHeight)
{
    struct Row {
        bool video, captioned;
        QRect stage, controls;
    };
    const Row rows[] = {
        {false, false, QRect(0, 56, 1000, 532), QRect()},
        {false, true, QRect(0, 56, 1000, 488), QRect()},
        // The controls sit along the media's lower edge, the picture above them.
        {true, false, QRect(0, 56, 1000, 482), QRect(12, 544, 976, 44)},
        {true, true, QRect(0, 56, 1000, 438), QRect(12, 500, 976, 44)},
    };
    for (const Row& row : rows) {
        const ViewerLayout layout = ViewerLayout::of({1000, 600}, row.video, row.captioned);
        EXPECT_EQ(layout.stage, row.stage) << row.video << row.captioned;
        EXPECT_EQ(layout.controls, row.controls) << row.video << row.captioned;
        // The arrows and the caption do not follow the media's insets.
        EXPECT_EQ(layout.previous.y(), 278);
        EXPECT_EQ(layout.captionBottom, 588);
    }
}

// The viewers' buttons are plain: the pointer over one neither draws a disc nor brightens
// the one it has. Both viewers' kinds: the media viewer's arrow and top bar button, and the
// status viewer's bare "more" and its arrow on a dark disc.
TEST(ViewerButton, ThePointerOverAButtonChangesNothing)
{
    struct Case {
        const char* symbol;
        bool disc;
        std::optional<QColor> discColor;
    };
    // A case without a colour keeps the button's default disc. The last one sets black at an alpha
    // of 89 out of 255, about 35 percent.
    const Case cases[] = {
        {"chevron.left", true, std::nullopt},
        {"xmark", false, std::nullopt},
        {"ellipsis", false, std::nullopt},
        {"chevron.right", true, QColor(0, 0, 0, 89)},
    };
    for (const Case& c : cases) {
        ViewerButton button(QString::fromLatin1(c.symbol), QStringLiteral("Помощь"), 15, c.disc);
        if (c.discColor)
            button.setDiscColor(*c.discColor);
        // grab() paints the button into a pixmap without putting it on screen, so whole images can
        // be compared. The enter and leave events are sent by hand, as no real pointer takes part.
        const QImage away = button.grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        EXPECT_TRUE(button.grab().toImage() == away) << c.symbol;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        EXPECT_TRUE(button.grab().toImage() == away) << c.symbol;
    }
}

// The media viewer's buttons are plain: held down they look as at rest. The status viewer's
// are borderless: there the symbol dims while held down.
TEST(ViewerButton, OnlyABorderlessButtonDimsWhilePressed)
{
    // Going through the four pairs of disc and borderless shows that the dimming follows
    // setDimsWhenPressed and not the disc.
    for (const bool disc : {true, false})
        for (const bool borderless : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(disc ? "disc" : "bare", borderless ? "borderless" : "plain")
                             .toStdString());
            ViewerButton button(QStringLiteral("xmark"), QStringLiteral("Помощь"), 15, disc);
            button.setDimsWhenPressed(borderless);
            button.resize(button.sizeHint());
            const QImage rest = button.grab().toImage();
            // setDown gives the pressed look without emitting pressed or clicked. The images must
            // then be equal for a plain button and differ for a borderless one, hence the
            // comparison with !borderless.
            button.setDown(true);
            EXPECT_EQ(button.grab().toImage() == rest, !borderless);
        }
}

// The window takes 86 percent of the screen's width and 90 percent of its height, rounded to whole
// points. For 1920 by 1080 that is 1651.2, so 1651, by 972, at x = (1920 - 1651) / 2 = 134 and y =
// 54. The second screen starts at 1920, 24, and its offset is added: 1920 + 70 = 1990 and 24 + 39
// = 63. With no screen the result is the one that 1280 by 800 would give.
TEST(MediaViewerWindow, IsCentredAtMostOfTheScreen)
{
    EXPECT_EQ(MediaViewerWindow::geometryFor(QRect(0, 0, 1920, 1080)), QRect(134, 54, 1651, 972));
    EXPECT_EQ(MediaViewerWindow::geometryFor(QRect(1920, 24, 1000, 776)), QRect(1990, 63, 860, 698));
    EXPECT_EQ(MediaViewerWindow::geometryFor(std::nullopt), QRect(89, 40, 1101, 720));
}

// Joins a state, the fake port, an in-memory favourites store and a visible view. Tests change the
// plain members to steer it: signedIn for the current user, storeFails for a failing write, files
// for the answers. closed counts the view's requests to close, and nothing is really closed, so
// the view can be used afterwards. A new fixture is made for each test, so marks and log entries
// do not carry over.
struct ViewerScreen : ::testing::Test {
    FakeMediaFiles files;
    ViewerState state;
    int closed = 0;
    QSet<QString> starred;
    bool storeFails = false;
    // Who is signed in; the viewer is opened for this user unless a test says otherwise.
    std::optional<QString> signedIn = QStringLiteral("me");
    // The container's notice that starred media changed.
    MediaFavoritesNotifier notice;
    // The first callback returns a copy of the stored ids. The second toggles one: remove()
    // returns true if the id was there, which means removed, and otherwise the id is inserted,
    // which means added. A failure is reported before the set is touched, so it leaves the marks
    // as they were. The callbacks read the fixture's members when called, so a test can change
    // those after the view is built.
    ViewerFavorites favorites{[this]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(starred); },
                              [this](QString id) -> QCoro::Task<MediaFavoriteToggle> {
                                  if (storeFails)
                                      co_return MediaFavoriteToggle::failed;
                                  if (starred.remove(id))
                                      co_return MediaFavoriteToggle::removed;
                                  starred.insert(id);
                                  co_return MediaFavoriteToggle::added;
                              },
                              &notice, [this] { return signedIn; }};
    // Declared after the members it refers to, so it is built last and destroyed first. Moving it
    // up would let it use a state, port or notifier that does not exist yet or is already gone.
    MediaViewerView view{state, files, [this] { ++closed; }, QTimeZone::utc(), favorites};
    ViewerScreen()
    {
        // Geometry checks in the tests count from this size, for example 600 - 56 for the lower
        // edge of a captioned picture.
        view.resize(1000, 600);
        view.show();
    }
};

// The middle photo has a neighbour on each side, so both arrows show. The step to the last photo
// hides the next arrow at once, without a wait for the new picture.
TEST_F(ViewerScreen, ShowsThePictureWithItsAuthorDateAndPosition)
{
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    EXPECT_EQ(view.picture()->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(view.authorText(), "Алиса");
    EXPECT_EQ(view.positionText(), "2 из 3");
    // The author in the headline style over the time in the footnote style, one point
    // apart; the position's digits keep one width.
    const ViewTheme& theme = ViewTheme::current();
    const auto* author = view.findChild<QLabel*>(QStringLiteral("viewerAuthor"));
    const auto* date = view.findChild<QLabel*>(QStringLiteral("viewerDate"));
    const auto* position = view.findChild<QLabel*>(QStringLiteral("viewerPosition"));
    ASSERT_TRUE(author && date && position);
    EXPECT_EQ(author->font(), theme.styleFont(KitTextStyle::headline));
    EXPECT_EQ(date->font(), theme.styleFont(KitTextStyle::footnote));
    // The author and the time share an inner layout that must stay the first item of their
    // parent's layout. Putting anything before it breaks this lookup, even if the bar looks the
    // same.
    const QLayout* titles = author->parentWidget()->layout()->itemAt(0)->layout();
    ASSERT_TRUE(titles && titles->indexOf(const_cast<QLabel*>(date)) >= 0);
    EXPECT_EQ(titles->spacing(), 1);
    // Equal widths for 1 and 8 show that the digits are tabular. With proportional digits the
    // position text could change its width while the user steps through the photos.
    EXPECT_EQ(QFontMetrics(position->font()).horizontalAdvance(QStringLiteral("1")),
              QFontMetrics(position->font()).horizontalAdvance(QStringLiteral("8")));
    EXPECT_TRUE(view.previousButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.nextButton()->isVisibleTo(&view));
    state.step(1);
    EXPECT_FALSE(view.nextButton()->isVisibleTo(&view));
}

// An author is a person's own name: markup in it is read and drawn as written.
// The top bar's texts follow a change of the text scale made while the viewer is open, the
// position's equal-width digits as the author and the time.
TEST_F(ViewerScreen, TheTopBarsTextsFollowATextScaleChangedWhileOpen)
{
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is one shared object, so a scale left behind would reach later tests. The guard
    // puts it back even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto* author = view.findChild<QLabel*>(QStringLiteral("viewerAuthor"));
    const auto* position = view.findChild<QLabel*>(QStringLiteral("viewerPosition"));
    ASSERT_TRUE(author && position);
    theme.setTextScale(1.0);
    // Measured at a scale of exactly 1.0, whatever the scale was before, so the size at 1.5 must
    // be this one times 1.5.
    const double small = position->font().pointSizeF();
    theme.setTextScale(1.5);
    EXPECT_EQ(author->font(), theme.styleFont(KitTextStyle::headline));
    EXPECT_DOUBLE_EQ(position->font().pointSizeF(), theme.styleFont(KitTextStyle::callout).pointSizeF());
    EXPECT_DOUBLE_EQ(position->font().pointSizeF(), small * 1.5);
    EXPECT_EQ(QFontMetrics(position->font()).horizontalAdvance(QStringLiteral("1")),
              QFontMetrics(position->font()).horizontalAdvance(QStringLiteral("8")));
}

// A label that guesses its format would take this name for rich text, and its accessible name
// would come back without the tags. Reading the tags back shows that the label treats the name as
// plain text.
TEST_F(ViewerScreen, AnAuthorThatLooksLikeMarkupIsShownAsText)
{
    state.show({photo(QStringLiteral("/uploads/0.jpg"), QStringLiteral("<b>Алиса</b>"))}, 0);
    auto* author = view.findChild<QLabel*>(QStringLiteral("viewerAuthor"));
    ASSERT_TRUE(author);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(author);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("<b>Алиса</b>"));
}

TEST_F(ViewerScreen, TheArrowsAreSemibold)
{
    // The arrows' chevrons are 20-point semibold: more white than at the regular weight.
    const auto white = [](ViewerButton& button) {
        // Drawing without the window background leaves the symbol on the black fill. A pixel
        // counts when its three channels are above 200, so the dim edges of the strokes are passed
        // over and a heavier weight gives a higher count.
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren);
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        return hits;
    };
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    for (ViewerButton* arrow : {view.previousButton(), view.nextButton()}) {
        SCOPED_TRACE(arrow->symbol().toStdString());
        // Drawn as it is once the pointer has faded it in.
        if (QGraphicsEffect* fade = arrow->graphicsEffect())
            fade->setEnabled(false);
        arrow->resize(arrow->sizeHint());
        EXPECT_EQ(arrow->weight(), KitIcons::Weight::semibold);
        const int semibold = white(*arrow);
        // The same button is drawn at both weights, so its size and symbol are equal and the
        // stroke alone can change the count. The semibold count has to be taken before this call.
        arrow->setWeight(KitIcons::Weight::regular);
        EXPECT_GT(semibold, white(*arrow));
    }
}

// The top bar's toolbar symbols are 15-point medium: more white than regular, less than semibold.
TEST_F(ViewerScreen, TheToolbarSymbolsAreMedium)
{
    // Sums grey levels from 0 to 255 instead of counting bright pixels. Medium lies close to both
    // its neighbours, and the half-lit pixels at the edges of the strokes hold part of the
    // difference.
    const auto white = [](ViewerButton& button) {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren);
        double ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y));
        return ink;
    };
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    // The search returns buttons at any depth, hidden ones too. The arrows and the play buttons
    // have other rules and are taken out in the loop; the rest count as the toolbar.
    const QList<ViewerButton*> buttons = view.findChildren<ViewerButton*>();
    int toolbar = 0, stroked = 0;
    for (ViewerButton* button : buttons) {
        if (button == view.previousButton() || button == view.nextButton() || button->symbol().startsWith(u"play"))
            continue;
        SCOPED_TRACE(button->symbol().toStdString());
        ++toolbar;
        EXPECT_EQ(button->weight(), KitIcons::Weight::medium);
        button->resize(34, 34);
        const double medium = white(*button);
        button->setWeight(KitIcons::Weight::regular);
        const double regular = white(*button);
        button->setWeight(KitIcons::Weight::semibold);
        const double semibold = white(*button);
        // The weight goes back to medium before the possible continue below, so the view is left
        // as it was in both cases.
        button->setWeight(KitIcons::Weight::medium);
        if (regular == semibold)
            continue; // a filled symbol of the set ("text.bubble"): no strokes to widen
        ++stroked;
        EXPECT_GT(medium, regular);
        EXPECT_LT(medium, semibold);
    }
    // The minimums keep the test from passing on an empty loop, or on one in which too many
    // symbols skipped the comparison of weights.
    EXPECT_GE(toolbar, 5);
    EXPECT_GE(stroked, 4);
}

// The arrows' and the toolbar's symbols are set in the system font: at a larger text scale
// they are drawn taller, in the same 44- and 34-point frames.
TEST_F(ViewerScreen, TheArrowsAndToolbarSymbolsGrowWithTheTextScaleInTheirFrames)
{
    const auto drawnHeight = [](ViewerButton& button) {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren);
        return test::inkHeight(image, image.rect(), Qt::white);
    };
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    int seen = 0;
    for (ViewerButton* button : view.findChildren<ViewerButton*>()) {
        if (button->symbol().startsWith(u"play"))
            continue;
        SCOPED_TRACE(button->symbol().toStdString());
        ++seen;
        const bool arrow = button == view.previousButton() || button == view.nextButton();
        const int frame = arrow ? 44 : 34;
        // Drawn as it is once the pointer has faded it in.
        if (QGraphicsEffect* fade = button->graphicsEffect())
            fade->setEnabled(false);
        button->resize(frame, frame);
        // Set again for each button, because the turn before left the scale at 1.5.
        theme.setTextScale(1.0);
        const int normal = drawnHeight(*button);
        theme.setTextScale(1.5);
        // The arrows' 20 points become 30 and the toolbar's 15 become 22.5, while the frames stay
        // at 44 and 34. The drawn height has to grow by more than 1.3 and not by the full 1.5,
        // which leaves room for rounding to whole pixels.
        EXPECT_DOUBLE_EQ(button->symbolBox(), KitIcons::boxFor((arrow ? 20 : 15) * 1.5));
        EXPECT_GT(drawnHeight(*button), normal * 1.3);
        EXPECT_EQ(button->sizeHint(), QSize(frame, frame));
    }
    // Two arrows and at least five toolbar buttons, the same number the test of the weights asks
    // for.
    EXPECT_GE(seen, 7);
}

// A failure puts other content on screen than a picture does, so the accessible tree is checked in
// both states. The answer for photo 2 is set before the step, as the step is what asks for it.
TEST_F(ViewerScreen, AScreenReaderReadsEveryButtonOfThePictureAndOfAFailure)
{
    files.answers["/uploads/1.jpg"].image = solid(Qt::red);
    state.show(photos(3), 1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    test::expectReadable(&view);
    EXPECT_TRUE(test::findAccessible(&view, QAccessible::Button, QStringLiteral("Закрыть (Esc)")))
        << test::dumpAccessibleTree(&view).toStdString();
    files.answers["/uploads/2.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 30};
    state.step(1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }));
    test::expectReadable(&view);
}

TEST_F(ViewerScreen, APictureLoadsUnderASpinnerAndFailsWithItsOneText)
{
    // The delay of 30 ms keeps the view loading while the checks right after show run, since no
    // event loop turns between them. The spinner stands there without a text, and the text comes
    // with the failure.
    files.answers["/uploads/0.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 30};
    state.show(photos(1), 0);
    EXPECT_EQ(view.shows(), MediaViewerView::Shows::loading);
    EXPECT_TRUE(view.spinning());
    EXPECT_EQ(view.statusText(), QString());
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }));
    EXPECT_FALSE(view.spinning());
    EXPECT_EQ(view.statusText(), "Не удалось загрузить фото");
    EXPECT_FALSE(view.picture()->isVisibleTo(&view));
}

TEST_F(ViewerScreen, TheFailedPicturesSymbolFollowsTheTextScale)
{
    files.answers["/uploads/0.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 30};
    state.show(photos(1), 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // A glyph of the system font at 40 points, in the box the kit gives a symbol of that size.
    EXPECT_EQ(view.photoFailedSymbol().width(), int(std::lround(KitIcons::boxFor(40 * before))));
    // Scaled from the value found and not set to a fixed one, so the symbol must change whatever
    // the scale was. The checks around this call are EXPECTs, which do not leave the test, so the
    // call that restores the scale is reached.
    theme.setTextScale(before * 1.5);
    EXPECT_EQ(view.photoFailedSymbol().width(), int(std::lround(KitIcons::boxFor(40 * before * 1.5))));
    theme.setTextScale(before);
}

// A thumbnail the cache already keeps shows at once; the full picture replaces it, and
// when the full picture does not come the thumbnail stays without a word.
TEST_F(ViewerScreen, AKeptThumbnailShowsWhileThePictureLoadsAndStaysWhenItFails)
{
    ViewerItem item = photo(QStringLiteral("/uploads/0.jpg"));
    item.attachment.thumbUrl = QStringLiteral("/uploads/0-thumb.jpg");
    // The key is the whole address that the relative thumbnail path resolves to. The file named
    // here goes through localImage(), so the thumbnail is yellow and the full picture red.
    files.cached["https://qelt.example/uploads/0-thumb.jpg"] = QStringLiteral("/cache/thumb.jpg");
    files.answers["/uploads/0.jpg"] = {solid(Qt::red), std::nullopt, 150};
    state.show({item}, 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    EXPECT_EQ(view.picture()->image().pixelColor(0, 0), QColor(Qt::yellow));
    ASSERT_TRUE(waitFor([&] { return view.picture()->image().pixelColor(0, 0) == QColor(Qt::red); }));
    EXPECT_FALSE(files.asked.contains(QStringLiteral("/uploads/0-thumb.jpg"))); // no download for it

    files.answers["/uploads/0.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 50};
    state.show({item}, 0);
    // Showing the same item again starts from the beginning: the red picture from before gives way
    // to the kept thumbnail.
    ASSERT_TRUE(waitFor([&] { return view.picture()->image().pixelColor(0, 0) == QColor(Qt::yellow); }));
    // Waits past the 50 ms after which the full picture fails, so the checks below see the view as
    // it is after the failure and not before it.
    QTest::qWait(150);
    EXPECT_EQ(view.shows(), MediaViewerView::Shows::picture);
    EXPECT_EQ(view.statusText(), QString());

    // Without a kept thumbnail the spinner stays until the full picture.
    files.cached.clear();
    files.answers["/uploads/0.jpg"] = {solid(Qt::blue), std::nullopt, 50};
    state.show({item}, 0);
    EXPECT_TRUE(view.spinning());
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    EXPECT_EQ(view.picture()->image().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ViewerScreen, ALateAnswerForAnEarlierItemIsDropped)
{
    // Photo 0 answers after 80 ms and photo 1 at once, so red arrives when blue is already on
    // screen. The wait of 150 ms below gives it time to come. A view that took an answer without
    // checking that its item is still the current one would turn red.
    files.answers["/uploads/0.jpg"] = {solid(Qt::red), std::nullopt, 80};
    files.answers["/uploads/1.jpg"] = {solid(Qt::blue), std::nullopt, 0};
    state.show(photos(2), 0);
    state.step(1);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    QTest::qWait(150);
    EXPECT_EQ(view.picture()->image().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ViewerScreen, AServersLocalAddressNeverReachesAFile)
{
    std::vector<ViewerItem> items{photo(QStringLiteral("file:///home/user/.ssh/id_ed25519"))};
    state.show(items, 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }));
    // An empty log means that file(), image() and localImage() were not called: the address was
    // turned down before any read was tried.
    EXPECT_TRUE(files.asked.isEmpty()) << files.asked.join(", ").toStdString();
    EXPECT_EQ(view.statusText(), "Не удалось загрузить фото");

    // The opener's own unsent file is shown from the disk.
    ViewerItem own = photo(QStringLiteral("file:///tmp/mine.jpg"));
    // localFile is what opens the way to the disk. The address above has the same form as the
    // refused one, and the log afterwards holds just the local read.
    own.localFile = QStringLiteral("/tmp/mine.jpg");
    state.show({own}, 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    EXPECT_EQ(files.asked, QStringList{"local:/tmp/mine.jpg"});
}

TEST_F(ViewerScreen, AVideosDownloadShowsItsProgressAndAPicturesDoesNot)
{
    files.answers["/uploads/0.jpg"] = {solid(Qt::red), std::nullopt, 100};
    state.show(photos(1), 0);
    const QUrl picture = *files.address(QStringLiteral("/uploads/0.jpg"));
    // Emitted by hand, as the fake does not report progress itself. Photo 0 answers after 100 ms,
    // so the view is still loading when the signal comes.
    Q_EMIT files.progress(picture, 512 * 1024, 1024 * 1024);
    EXPECT_EQ(view.statusText(), QString());
    EXPECT_TRUE(view.spinning());

    // Holds file() back for 200 ms, so the checks on the progress text run while the download is
    // still going on.
    files.videoDelayMs = 200;
    ViewerItem video = photo(QStringLiteral("/uploads/v.mp4"));
    video.attachment.kind = QStringLiteral("video");
    state.show({video}, 0);
    EXPECT_FALSE(view.spinning());
    const QUrl address = *files.address(QStringLiteral("/uploads/v.mp4"));
    // 524,288 of 1,048,576 is 50 percent. The signal after it has the same path on another host
    // and would read 1 percent, so a text that stays at 50 shows that the whole address is
    // compared.
    Q_EMIT files.progress(address, 512 * 1024, 1024 * 1024);
    EXPECT_EQ(view.statusText(), "Загрузка… 50%");
    Q_EMIT files.progress(QUrl("https://elsewhere.example/uploads/v.mp4"), 1, 100);
    EXPECT_EQ(view.statusText(), "Загрузка… 50%");
}

TEST_F(ViewerScreen, AVideoThatCannotPlaySaysSoAndAPhotoNeverStartsThePlayer)
{
    files.answers["/uploads/0.jpg"].image = solid(Qt::red);
    state.show(photos(1), 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
    EXPECT_EQ(view.player(), nullptr);

    ViewerItem video = photo(QStringLiteral("/uploads/v.mp4"));
    video.attachment.kind = QStringLiteral("video");
    state.show({video}, 0);
    // The request itself succeeds but names a file that does not exist, so the failure comes from
    // opening the video. The last log entry is a whole address, the form file() writes, which
    // shows that the video was not asked for as a picture.
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }, 10000));
    EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Не удалось загрузить видео")))
        << view.statusText().toStdString();
    EXPECT_EQ(files.asked.last(), "https://qelt.example/uploads/v.mp4");
}

TEST_F(ViewerScreen, TheStarMarksAndUnmarksAndAFailedWriteSaysSoInsteadOfUnmarking)
{
    files.answers["/uploads/0.jpg"].image = solid(Qt::red);
    // Counts the notices to other screens, one for each successful write: 1 after the star is set,
    // still 1 after the failed write, and 2 after it is taken away.
    int posted = 0;
    QObject::connect(&notice, &MediaFavoritesNotifier::mediaFavoritesChanged, [&] { ++posted; });
    // The third argument is the user the viewer is opened for. It has to match signedIn, or the
    // star does nothing.
    state.show(photos(1), 0, QStringLiteral("me"));
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; })); // laid out by then
    ASSERT_TRUE(view.favoriteButton()->isVisibleTo(&view));
    ASSERT_FALSE(view.favoriteButton()->size().isEmpty());
    EXPECT_EQ(view.favoriteButton()->symbol(), "star");

    QTest::mouseClick(view.favoriteButton(), Qt::LeftButton);
    // The mark is kept under the message's id, the path behind "m-", and not under the item's own
    // id.
    ASSERT_TRUE(waitFor([&] { return state.favoriteIDs().contains(QStringLiteral("m-/uploads/0.jpg")); }));
    EXPECT_EQ(state.toast(), "Добавлено в избранное");
    EXPECT_EQ(view.favoriteButton()->symbol(), "star.fill");
    EXPECT_EQ(view.favoriteButton()->toolTip(), "Убрать из избранного");
    EXPECT_EQ(posted, 1);

    // The store now fails without changing its set. The star has to stay and no notice may go out,
    // which leaves the toast as the user's sign that the write failed.
    storeFails = true;
    QTest::mouseClick(view.favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return state.toast() != QStringLiteral("Добавлено в избранное"); }));
    EXPECT_EQ(state.toast(), "Не удалось сохранить избранное на этом компьютере.");
    EXPECT_TRUE(state.favoriteIDs().contains(QStringLiteral("m-/uploads/0.jpg")));
    EXPECT_EQ(posted, 1);

    storeFails = false;
    QTest::mouseClick(view.favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return state.favoriteIDs().isEmpty(); }));
    EXPECT_EQ(state.toast(), "Убрано из избранного");
    EXPECT_EQ(posted, 2);

    // An item without its message has no star.
    ViewerItem alone = photo(QStringLiteral("/uploads/0.jpg"));
    alone.message.reset();
    state.show({alone}, 0);
    EXPECT_FALSE(view.favoriteButton()->isVisibleTo(&view));
}

// The store may answer after the viewer closed: a mark it wrote still reaches the other
// screens, a failed write tells nobody.
TEST(MediaFavoriteMarks, AMarkWrittenAfterTheViewerClosedStillTellsTheOtherScreens)
{
    // The store answers after 20 ms, but marks is destroyed right after the toggle, so the answer
    // reaches a coroutine whose owner is gone. The work after that answer must reach the notifier
    // without using the destroyed object. After 80 ms one notice must have gone out for added and
    // none for failed.
    for (const MediaFavoriteToggle outcome : {MediaFavoriteToggle::added, MediaFavoriteToggle::failed}) {
        MediaFavoritesNotifier notice;
        int posted = 0;
        QObject::connect(&notice, &MediaFavoritesNotifier::mediaFavoritesChanged, [&] { ++posted; });
        ViewerFavorites favorites{[]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); },
                                  [outcome](QString) -> QCoro::Task<MediaFavoriteToggle> {
                                      co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                                      co_return outcome;
                                  },
                                  &notice, [] { return std::optional<QString>(QStringLiteral("me")); }};
        ViewerState state;
        state.show(photos(1), 0, QStringLiteral("me"));
        auto marks = std::make_unique<MediaFavoriteMarks>(state, favorites);
        marks->toggle(QStringLiteral("m-/uploads/0.jpg"));
        marks.reset();
        QTest::qWait(80);
        EXPECT_EQ(posted, outcome == MediaFavoriteToggle::added ? 1 : 0) << int(outcome);
    }
}

// Favourites are the signed-in user's: a viewer opened for someone else, or still open
// after the sign-out, marks nothing, says nothing and tells no other screen.
TEST_F(ViewerScreen, OnlyTheUserItWasOpenedForMarksFavourites)
{
    files.answers["/uploads/0.jpg"].image = solid(Qt::red);
    int posted = 0;
    QObject::connect(&notice, &MediaFavoritesNotifier::mediaFavoritesChanged, [&] { ++posted; });
    struct Case {
        const char* name;
        std::optional<QString> openedFor;
        std::optional<QString> signedInNow;
    };
    // Each case breaks the match between the user the viewer was opened for and the one signed in
    // now: two different users, or nobody on one of the two sides.
    const Case cases[] = {
        {"opened for another account", QStringLiteral("other"), QStringLiteral("me")},
        {"opened for nobody", std::nullopt, QStringLiteral("me")},
        {"signed out since", QStringLiteral("me"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signedIn = c.signedInNow;
        // The state lives through all turns of the loop, so an old toast has to go before the lack
        // of one can prove anything.
        state.setToast(std::nullopt);
        state.show(photos(1), 0, c.openedFor);
        ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }));
        QTest::mouseClick(view.favoriteButton(), Qt::LeftButton);
        // No change is expected, so there is no condition to wait for. The 50 ms give a wrongly
        // made mark time to show up.
        QTest::qWait(50);
        EXPECT_TRUE(starred.isEmpty());
        EXPECT_FALSE(state.toast());
        EXPECT_EQ(posted, 0);
    }
    // The same click for the signed-in user it was opened for marks the photo.
    signedIn = QStringLiteral("me");
    state.show(photos(1), 0, QStringLiteral("me"));
    QTest::mouseClick(view.favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return posted == 1; }));
    EXPECT_TRUE(starred.contains(QStringLiteral("m-/uploads/0.jpg")));
}

TEST(MediaViewerWindowKeys, ArrowsStepEscapeLeavesFullScreenThenClosesAndTextFieldsKeepTheirKeys)
{
    FakeMediaFiles files;
    MediaViewerWindow viewer(files);
    // An empty list creates no window, so code that asks for window() has to be ready for null.
    viewer.show({}, 0);
    EXPECT_EQ(viewer.window(), nullptr);
    viewer.show(photos(3), 0);
    QWidget* window = viewer.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Просмотр");
    EXPECT_GE(window->width(), MediaViewerWindow::minimumWidth);

    // Left on the first photo changes nothing. Three presses of Right from 0 end at 2, because the
    // last one has nowhere to go.
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(viewer.state().index(), 0);
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(viewer.state().index(), 2);

    auto* field = new QLineEdit(viewer.view());
    field->show();
    field->setFocus();
    QApplication::setActiveWindow(window);
    // The cursor stands behind the text, at 2. Left moves it to 1 while the viewer's index stays
    // at 2, so the key went to the field and was not taken for a step.
    field->setText(QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(viewer.state().index(), 2);
    EXPECT_EQ(field->cursorPosition(), 1);
    delete field;

    // Keys of another window are not the viewer's.
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Left);
    EXPECT_EQ(viewer.state().index(), 2);

    window->showFullScreen();
    // Escape undoes one thing at a time: the first press leaves full screen and keeps the window,
    // the second closes it. The closing ends through the event loop, so the null window is waited
    // for. The items are cleared as well, and a closed viewer holds no list.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_FALSE(viewer.window()->isFullScreen());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.window() == nullptr; }, 2000));
    EXPECT_TRUE(viewer.state().items().empty());
}

namespace {

// The caller owns the menu that makeMenu returns, so it is freed here once the texts are copied. A
// separator adds an empty string, which counts when a test compares the whole list.
QStringList menuTexts(MediaViewerView& view)
{
    std::unique_ptr<QMenu> menu(view.makeMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Returns -1 for a widget without an opacity effect. No real opacity has that value, so a missing
// effect cannot pass for a faded-out arrow.
qreal opacityOf(QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : -1;
}

} // namespace

// Adds the downloads object behind copying, saving and showing in the folder. The view holds it by
// pointer, and with none set the view offers no file actions.
struct ViewerFiles : ViewerScreen {
    MediaDownloads downloads{files, nullptr, MediaDownloads::Hooks{}, QTimeZone::utc()};
    ViewerFiles() { view.setDownloads(&downloads); }
};

TEST_F(ViewerFiles, OffersTheFileActionsThatFitTheItem)
{
    // The three items differ in what they allow. The photo has four actions, the video loses
    // copying, and the photo without a message loses the favourite, which is kept under a
    // message's id. The lists below fix the order of the menu too.
    ViewerItem video = photo(QStringLiteral("/uploads/clip.mp4"));
    video.attachment.kind = QStringLiteral("video");
    ViewerItem bare = photo(QStringLiteral("/uploads/bare.jpg"));
    bare.message.reset();
    state.show({photo(QStringLiteral("/uploads/a.jpg")), video, bare}, 0);
    EXPECT_EQ(menuTexts(view), (QStringList{u"Добавить в избранное"_qs, u"Скопировать"_qs, u"Сохранить как…"_qs,
                                            u"Показать в папке"_qs}));
    EXPECT_TRUE(view.copyButton()->isVisibleTo(&view));
    state.step(1);
    EXPECT_EQ(menuTexts(view), (QStringList{u"Добавить в избранное"_qs, u"Сохранить как…"_qs, u"Показать в папке"_qs}));
    EXPECT_FALSE(view.copyButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.saveButton()->isVisibleTo(&view));
    state.step(1);
    EXPECT_EQ(menuTexts(view), (QStringList{u"Скопировать"_qs, u"Сохранить как…"_qs, u"Показать в папке"_qs}));
    EXPECT_TRUE(view.revealButton()->isVisibleTo(&view));

    view.setDownloads(nullptr);
    EXPECT_TRUE(menuTexts(view).isEmpty());
    EXPECT_FALSE(view.saveButton()->isVisibleTo(&view));
}

TEST_F(ViewerFiles, TheWayBackToTheChatIsOfferedOnlyWithItsMessageAndClosesTheViewer)
{
    QStringList asked;
    ViewerItem mine = photo(QStringLiteral("/uploads/a.jpg"));
    // The sender equals the user passed to show, so the author reads "Вы" and not the sender's
    // name. The last show of this test passes no user, and the name comes back.
    mine.message->senderId = QStringLiteral("u1");
    ViewerItem bare = photo(QStringLiteral("/uploads/bare.jpg"));
    bare.message.reset();
    state.show({mine, bare}, 0, QStringLiteral("u1"), [&](const QString& id) { asked << id; });
    // The own message's author is "Вы"; the time reads day.month.year, hours:minutes.
    EXPECT_EQ(view.authorText(), u"Вы"_qs);
    EXPECT_EQ(view.dateText(), u"14.11.2023, 22:13"_qs);
    EXPECT_TRUE(view.showInChatButton()->isVisibleTo(&view));
    EXPECT_EQ(view.showInChatButton()->toolTip(), u"Показать в чате"_qs);
    // The way back stands last, behind a separator. Counting from the end keeps the check
    // independent of the file actions above it.
    std::unique_ptr<QMenu> menu(view.makeMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), u"Показать в чате"_qs);
    // One click does two things: it hands the message's id to the opener's callback and asks the
    // container to close. Here the second just raises a counter, so the view can go on to the next
    // item.
    view.showInChatButton()->click();
    EXPECT_EQ(asked, QStringList{mine.message->id});
    EXPECT_EQ(closed, 1);
    // Without a message, and without the opener's way back, nothing of it is offered.
    state.step(1);
    EXPECT_FALSE(view.showInChatButton()->isVisibleTo(&view));
    EXPECT_FALSE(menuTexts(view).contains(u"Показать в чате"_qs));
    state.show({mine}, 0);
    EXPECT_FALSE(view.showInChatButton()->isVisibleTo(&view));
    EXPECT_FALSE(menuTexts(view).contains(u"Показать в чате"_qs));
    EXPECT_EQ(view.authorText(), u"Алиса"_qs);
}

TEST_F(ViewerFiles, CopyEndsInItsToast)
{
    // The size of 20 by 10 is the picture's own, far smaller than the view, so the clipboard is
    // shown to hold the original and not a version scaled for the screen.
    files.answers["/uploads/a.jpg"].image = solid(Qt::magenta, {20, 10});
    state.show({photo(QStringLiteral("/uploads/a.jpg"))}, 0);
    view.copyButton()->click();
    ASSERT_TRUE(waitFor([&] { return state.toast() == u"Скопировано"_qs; }));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(20, 10));

    files.answers["/uploads/a.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 0};
    // The fake keeps nothing from the first copy, so this one meets the 404. The wait is for a
    // toast other than the old one, as that text is still set when the second copy begins.
    view.copyCurrent();
    ASSERT_TRUE(waitFor([&] { return state.toast() != u"Скопировано"_qs; }));
    EXPECT_EQ(state.toast(), u"Не удалось подготовить файл. Проверьте интернет и попробуйте ещё раз."_qs);
}

TEST_F(ViewerFiles, AFolderThatCannotBeShownEndsInTheGallerysText)
{
    // Neither route gives a file here: image() throws the 404, and file() names a path that does
    // not exist.
    files.answers["/uploads/a.jpg"] = {std::nullopt, MediaFileError(MediaFileError::Case::notFound, 404), 0};
    state.show({photo(QStringLiteral("/uploads/a.jpg"))}, 0);
    // Cleared so that the toast awaited below can come from the attempt to show the folder and
    // from nothing earlier.
    state.setToast(std::nullopt);
    view.revealCurrent();
    ASSERT_TRUE(waitFor([&] { return state.toast().has_value(); }));
    EXPECT_EQ(state.toast(), u"Не удалось подготовить файл. Проверьте интернет и попробуйте ещё раз."_qs);
}

TEST_F(ViewerScreen, TheCaptionShowsTheMessagesTextAndLiftsThePictureTo56)
{
    ViewerItem captioned = photo(QStringLiteral("/uploads/0.jpg"));
    // The spaces in front and the line break behind must not reach the caption; the expected text
    // has neither.
    captioned.message->text = u"  Закат на море\n"_qs;
    ViewerItem long_ = photo(QStringLiteral("/uploads/1.jpg"));
    long_.message->text = QStringLiteral("Вечером мы пошли к маяку, и солнце садилось прямо за старым причалом, ").repeated(3);
    state.show({captioned, long_, photo(QStringLiteral("/uploads/2.jpg"))}, 0);
    EXPECT_EQ(view.captionText(), u"Закат на море"_qs);
    EXPECT_TRUE(view.caption()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    const int oneLine = view.caption()->height();
    // Turn 0 checks the short caption and turn 1 the long one. Each turn ends with a step, so the
    // loop leaves the third photo on screen and the test has to step back to measure the long
    // caption. QRect::bottom() is the last row inside the rectangle, so 1 is added to get the
    // edge, 600 - 56 = 544.
    for (int step = 0; step < 2; ++step) {
        // One line and several: the picture ends 56 above the edge, the caption 12.
        EXPECT_EQ(view.picture()->geometry().bottom() + 1, 600 - 56) << step;
        EXPECT_EQ(view.caption()->geometry().bottom() + 1, 600 - 12) << step;
        state.step(1);
    }
    state.step(-1);
    EXPECT_GT(view.caption()->height(), oneLine + 10); // the long one wraps
    state.step(1);
    EXPECT_EQ(view.captionText(), "");
    // Without a caption the picture gets the room back and ends at 588, which shows that the inset
    // is worked out again for each item.
    EXPECT_EQ(view.picture()->geometry().bottom() + 1, 600 - 12);
}

// A caption takes at most three lines, the third ending in «…» when the text goes on;
// the whole text stays the caption's, for a screen reader.
TEST_F(ViewerScreen, ALongCaptionShowsThreeLinesAndEndsTheThirdWithAnEllipsis)
{
    ViewerItem long_ = photo(QStringLiteral("/uploads/1.jpg"));
    long_.message->text = QStringLiteral("Вечером мы пошли к маяку, и солнце садилось прямо за старым причалом. ").repeated(12).trimmed();
    ViewerItem short_ = photo(QStringLiteral("/uploads/2.jpg"));
    short_.message->text = u"Маяк"_qs;
    state.show({long_, short_}, 0);
    QLabel* caption = view.caption();
    EXPECT_EQ(caption->font(), ViewTheme::current().styleFont(KitTextStyle::body));
    EXPECT_EQ(view.captionText(), long_.message->text);
    EXPECT_EQ(caption->accessibleName(), long_.message->text);
    // The label's own text is the shortened one, with a line break between the lines, so splitting
    // it gives the lines as drawn. The caption text and the accessible name keep the whole
    // message.
    const QStringList lines = caption->text().split(u'\n');
    ASSERT_EQ(lines.size(), 3) << caption->text().toStdString();
    EXPECT_TRUE(lines.back().endsWith(u'…'));
    const QFontMetrics metrics(caption->font());
    EXPECT_LE(caption->height(), 3 * metrics.lineSpacing() + 16 + 4);
    // Each line, the one with the ellipsis too, has to fit the inner width of the label. This
    // catches an ellipsis added to a line that was already full.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), caption->contentsRect().width()) << line.toStdString();
    state.step(1);
    EXPECT_EQ(caption->text(), u"Маяк"_qs);
}

TEST_F(ViewerScreen, TheArrowsFadeInWithThePointerAndOut)
{
    state.show(photos(3), 1);
    EXPECT_EQ(opacityOf(view.previousButton()), 0);
    EXPECT_EQ(opacityOf(view.nextButton()), 0);
    QEnterEvent enter(QPointF(500, 300), QPointF(500, 300), view.mapToGlobal(QPointF(500, 300)));
    QApplication::sendEvent(&view, &enter);
    // arrowsOpacity() is the value the fade is heading for, so it is 1 at once. The effects on the
    // two buttons get there over time and have to be waited for.
    EXPECT_EQ(view.arrowsOpacity(), 1);
    ASSERT_TRUE(waitFor([&] { return opacityOf(view.previousButton()) == 1 && opacityOf(view.nextButton()) == 1; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    ASSERT_TRUE(waitFor([&] { return opacityOf(view.previousButton()) == 0; }));
    EXPECT_EQ(view.previousButton()->toolTip(), u"Назад (←)"_qs);
    EXPECT_EQ(view.nextButton()->toolTip(), u"Вперёд (→)"_qs);
}

} // namespace qelt

namespace qelt {

// Three ways of going out of sight are tried on one playing clip: hiding the view, another
// application in front, and a minimised window. Each must pause the player, and the way back must
// start it again. The last part pauses the player first, and then the same hiding and showing must
// not start it.
TEST_F(ViewerScreen, HidingPausesTheVideoAndShowingResumesItOnlyWhenHidingPausedIt)
{
    QTemporaryDir folder;
    // The clip has to be written before show, since the fake returns this path without a delay and
    // the view opens it at once.
    files.videoPath = folder.filePath(QStringLiteral("clip.mp4"));
    // Without sound: the media backend of the tests crashes playing sound with no audio device.
    test::makeTestVideo(files.videoPath, test::VideoSpec{160, 120, 25, 3.0, false, 0});
    ViewerItem video = photo(QStringLiteral("/uploads/v.mp4"));
    video.attachment.kind = QStringLiteral("video");
    // The offscreen platform never makes the application active by itself.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    state.show({video}, 0);
    ASSERT_TRUE(waitFor([&] { return view.shows() == MediaViewerView::Shows::video; }, 10000))
        << view.statusText().toStdString();
    MediaPlayer* player = view.player();
    ASSERT_TRUE(player);
    // The viewer's video starts by itself on screen.
    EXPECT_EQ(player->playbackState(), MediaPlayer::PlayingState);

    view.hide();
    EXPECT_EQ(player->playbackState(), MediaPlayer::PausedState);
    view.hide(); // hidden again while paused: still resumes once
    view.show();
    EXPECT_EQ(player->playbackState(), MediaPlayer::PlayingState);

    // Another application in front pauses it too; coming back resumes it.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(player->playbackState(), MediaPlayer::PausedState);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(player->playbackState(), MediaPlayer::PlayingState);

    // Minimising is hiding too.
    view.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(player->playbackState(), MediaPlayer::PausedState);
    view.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(player->playbackState(), MediaPlayer::PlayingState);

    // Paused by the user, it stays paused.
    player->pause();
    view.hide();
    view.show();
    EXPECT_EQ(player->playbackState(), MediaPlayer::PausedState);
}

// becameHidden is told whether the video is playing and answers whether it has to be paused; a yes
// also sets resumeWhenVisible. becameVisible answers whether to resume and clears the flag, so a
// second call gives false. Being hidden again while paused must not clear the flag, or a video
// paused by the first hiding would stay paused. The flag can also be set from outside, and
// becameVisible treats it the same way.
TEST(VideoVisibilityGate, ResumesOnlyWhatHidingPaused)
{
    VideoVisibilityGate gate;
    EXPECT_FALSE(gate.becameHidden(false)); // the user had paused
    EXPECT_FALSE(gate.becameVisible());
    EXPECT_TRUE(gate.becameHidden(true));
    EXPECT_FALSE(gate.becameHidden(false)); // hidden again while paused: the flag stays
    EXPECT_TRUE(gate.resumeWhenVisible);
    EXPECT_TRUE(gate.becameVisible());
    EXPECT_FALSE(gate.becameVisible());
    // An autoplaying video loaded while hidden waits until it is visible.
    gate.resumeWhenVisible = true;
    EXPECT_TRUE(gate.becameVisible());
}

} // namespace qelt
