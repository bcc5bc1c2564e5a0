/*
 * Checks how a message's attachments are named, laid out, painted, clicked and read aloud, from
 * plain rule functions up to a live feed widget. The lower tests build a layout from attachments,
 * pictures and playback states, split its tiles into their parts, and either compare rectangles or
 * paint into a QImage and read the pixels back. The upper tests put a fixed room and a
 * ChatFeedView together in Feed, change the room or send input, and then look at signals, row
 * layouts or recorded calls. A fake source holds picture loads until a test releases them, which
 * makes the waiting state visible. The text scale and colours belong to a theme shared by the
 * process, so a test that changes them puts the old values back.
 */
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatFeed/FeedContactCards.h"
#include "ChatFeed/FeedPictures.h"
#include "ChatFeed/TileSizing.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatFeed/MacChatAnimation116.h"
#include "ChatFeed/MessageAttachments.h"
#include "Media/PlaceholderWaveform.h"
#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/MessageRow.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "Chats/VoiceListeningStore.h"
#include "ChatFeed/UploadRing.h"
#include "Media/MediaRatioStore.h"
#include "ChatsApi/UploadProgress.h"
#include "FeedTestSupport.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TempHome.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>

namespace qelt {

namespace {

using test::kNow;
using test::settle;

// The picture shapes a feed learns are kept in the user's cache by one store of the process:
// the whole program gets a private home, so a shape from an earlier run or the user's own
// files never answers before a picture loads, and nothing is left behind.
class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override { m_home = std::make_unique<test::TempHome>(); }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<test::TempHome> m_home;
};
// googletest takes ownership of the environment, so nothing here deletes it. The variable exists
// to make the registration run during static initialisation, ahead of RUN_ALL_TESTS; nothing reads
// it afterwards, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

// Sets kind, address and name and leaves the other fields as they are constructed, so a test that
// needs a size, a duration or dimensions adds them to the result. This is a different function
// from the static Attachment::make, which the contact card tests pass a filled card through.
Attachment make(const QString& kind, const QString& url, std::optional<QString> name = std::nullopt)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.name = std::move(name);
    return a;
}

// An empty text is not assigned, so a message without words keeps the default value of its text
// field. The sender is the peer and the time is the fixed kNow; tests that need an own message
// change senderId afterwards.
ChatMessage withAttachments(const QString& id, std::vector<Attachment> attachments, const QString& text = {})
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c"_qs;
    m.senderId = FeedSamples::peer;
    m.senderName = u"Анна"_qs;
    if (!text.isEmpty())
        m.text = text;
    m.createdAt = kNow;
    m.attachments = std::move(attachments);
    return m;
}

// Answers every address of "https://media.test" with one picture (or a failure), when told to.
struct FakePictures : FeedPictureSource {
    QStringList asked;
    // Loads queue up here and deliver nothing until a test calls answers.runAll(). That leaves a
    // window in which a tile is known to be still loading.
    test::HeldCalls answers;
    QSize size{64, 48};
    bool fail = false;
    std::optional<QUrl> address(const Attachment& a) const override
    {
        // The thumbnail's address wins over the attachment's own, so a video with a thumbUrl is
        // asked for by that. An address outside the one host, which includes relative ones such as
        // "/u/a.jpg", gives nullopt and so causes no request.
        const QString text = a.thumbUrl.value_or(a.url);
        if (!text.startsWith(QLatin1String("https://media.test/")))
            return std::nullopt;
        return QUrl(text);
    }
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override
    {
        asked << url.toString();
        // The requester may be destroyed while its call is held, and the QPointer then reads null
        // and the delivery is skipped. Size and failure are copied at the time of the request, so
        // changing them later affects the loads asked after that and not the ones already waiting.
        QPointer<QObject> guard(context);
        answers.pending.push_back([guard, deliver, size = size, fail = fail] {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::red);
            if (guard)
                deliver(fail ? QImage() : image);
        });
    }
};

struct Feed {
    // The room is declared before the view because members are destroyed in reverse order: the
    // view goes first, while the room it was given a pointer to still exists.
    FixedChatRoom room;
    std::unique_ptr<ChatFeedView> view;
    explicit Feed(std::vector<ChatMessage> messages, FeedPictureSource* pictures = nullptr,
                  std::function<void(test::FeedSetup&)> tune = {})
    {
        // The order of setup matters. The defaults are filled in first and tune runs after them,
        // so a test can replace what it needs; the room's messages and facts are in place before
        // the view is built on top of it.
        room.setMessages(std::move(messages));
        test::FeedSetup setup = test::feedSetup();
        setup.view.pictures = pictures;
        // A callback handed to schedule is dropped, so work the view puts off this way does not
        // run during a test unless tune supplies another function.
        setup.view.schedule = [](int, QObject*, std::function<void()>) {};
        if (tune)
            tune(setup);
        room.facts = setup.room;
        view = std::make_unique<ChatFeedView>(&room, setup.view);
        view->setWindowVisibleOverride(true);
        view->resize(600, 700);
        view->show();
        settle();
    }
    // A press at a point of a row, in the row's own coordinates.
    void clickInRow(const QString& id, const QPointF& inRow)
    {
        const auto row = view->rowRect(id);
        ASSERT_TRUE(row);
        const QPoint at = (row->topLeft() + inRow).toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
};

} // namespace

TEST(AttachmentRules, DurationsSizesExtensionsAndColumns)
{
    using namespace AttachmentRules;
    // Milliseconds are cut to whole seconds and not rounded: 59'600 gives 0:59. A negative length
    // is held at 0:00 while an absent one gives no text. Minutes run on past sixty: 3'723'000 ms
    // is 3723 seconds, that is 62 minutes and 3 seconds.
    const std::vector<std::pair<std::optional<qint64>, std::optional<QString>>> durations{
        {std::nullopt, std::nullopt}, {-5, u"0:00"_qs},       {0, u"0:00"_qs},        {7'400, u"0:07"_qs},
        {59'600, u"0:59"_qs},         {750'000, u"12:30"_qs}, {3'723'000, u"62:03"_qs}};
    for (const auto& [ms, expected] : durations)
        EXPECT_EQ(AttachmentRules::durationText(ms), expected) << (ms ? *ms : -1);

    // A full stop before the one decimal, halves rounded up, the decimal only under ten of a unit.
    const std::vector<std::pair<std::optional<qint64>, QString>> sizes{{std::nullopt, QString()},
                                                                       {-1, QString()},
                                                                       {0, QString()},
                                                                       {532, u"532 Б"_qs},
                                                                       {1023, u"1023 Б"_qs},
                                                                       {1024, u"1.0 КБ"_qs},
                                                                       {1229, u"1.2 КБ"_qs},
                                                                       {1536, u"1.5 КБ"_qs},
                                                                       {10'239, u"10.0 КБ"_qs},
                                                                       {10'240, u"10 КБ"_qs},
                                                                       {348'160, u"340 КБ"_qs},
                                                                       {1'048'575, u"1024 КБ"_qs},
                                                                       {3'565'158, u"3.4 МБ"_qs},
                                                                       {12'582'912, u"12 МБ"_qs},
                                                                       {1'181'116'006, u"1.1 ГБ"_qs},
                                                                       {5'000'000'000'000, u"4657 ГБ"_qs}};
    // The unit and the use of a decimal are chosen before rounding. 10'239 bytes is 9.999 units of
    // 1024, still under ten, so it keeps its decimal and reads 10.0, while 10'240 is exactly ten
    // and reads 10. In the same way 1'048'575 stays in the smaller unit and rounds up to 1024. The
    // largest unit has no ceiling: 5'000'000'000'000 bytes comes to 4657 of it. Zero, negative and
    // absent sizes give an empty string.
    for (const auto& [bytes, expected] : sizes)
        EXPECT_EQ(byteCountText(bytes), expected) << (bytes ? *bytes : -2);

    // The decimals written out to their count, zeros included.
    struct Rounded {
        qint64 a, b;
        int digits;
        QString text;
    };
    // The text is a divided by b with the given number of decimals. 5/1000 is 0.005, a half at two
    // digits, so it goes up to 0.01; 7/2 with no digits is 3.5 and becomes 4.
    for (const Rounded& r : {Rounded{1536, 1024, 1, u"1.5"_qs}, Rounded{1, 100, 2, u"0.01"_qs},
                             Rounded{5, 1000, 2, u"0.01"_qs}, Rounded{2, 1, 3, u"2.000"_qs},
                             Rounded{7, 2, 0, u"4"_qs}, Rounded{10'239, 1024, 1, u"10.0"_qs}})
        EXPECT_EQ(roundedDecimalText(r.a, r.b, r.digits), r.text) << r.a << "/" << r.b << " at " << r.digits;

    // What follows the last full stop counts, in capitals, so archive.tar.gz gives GZ. A name with
    // no full stop, an absent name and a tail as long as the eleven letters of verylongext all
    // give an empty string.
    EXPECT_EQ(extensionLabel(u"Отчёт.final.pdf"_qs), u"PDF"_qs);
    EXPECT_EQ(extensionLabel(u"archive.tar.gz"_qs), u"GZ"_qs);
    EXPECT_EQ(extensionLabel(u"notes"_qs), QString());
    EXPECT_EQ(extensionLabel(u"a.verylongext"_qs), QString());
    EXPECT_EQ(extensionLabel(std::nullopt), QString());

    // A video's caption: its duration, else its name, else the word.
    Attachment video;
    video.kind = u"video"_qs;
    EXPECT_EQ(videoCaption(video), u"Видео"_qs);
    // The fields are added one after another to the same attachment, so each step also shows that
    // the new field wins over what was there already. 90'000 ms is 1:30.
    video.name = u"Дача.mp4"_qs;
    EXPECT_EQ(videoCaption(video), u"Дача.mp4"_qs);
    video.durationMs = 90'000;
    EXPECT_EQ(videoCaption(video), u"1:30"_qs);
}

TEST(AttachmentRules, AFilesIconIsItsTypesByExtensionElseTheGenericDataTypes)
{
    using AttachmentRules::fileIconName;
    // An icon is named after the file's MIME type with a hyphen in place of the slash, so
    // application/pdf becomes application-pdf. The case of the extension makes no difference, and
    // a name that leads to no type falls back to the generic binary one.
    const std::pair<std::optional<QString>, QString> rows[] = {
        {u"Счёт за март.pdf"_qs, u"application-pdf"_qs},
        {u"ФОТО.JPG"_qs, u"image-jpeg"_qs},
        {u"Отчёт"_qs, u"application-octet-stream"_qs},          // no extension
        {u"данные.zzqqxx"_qs, u"application-octet-stream"_qs},  // no type claims it
        {std::nullopt, u"application-octet-stream"_qs},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(fileIconName(name), expected) << name.value_or(u"(none)"_qs).toStdString();
}

TEST(VoiceBubble, AMessageWithoutAWaveformDrawsTheFortyBarsOfItsAddress)
{
    const FeedStyle style = FeedStyle::light();
    Attachment bare = make(u"audio"_qs, u"/u/v.m4a"_qs);
    // An absent waveform and one that is present but empty are different values of the optional,
    // yet both have to lead to the placeholder; testing the optional alone would leave an empty
    // row of bars.
    Attachment empty = bare;
    empty.waveform = std::vector<double>{};
    Attachment stored = bare;
    stored.waveform = std::vector<double>{0.2, 0.9, 0.4};
    const auto barsOf = [&](const Attachment& a) {
        return MessageAttachmentsLayout({a}, {QImage()}, style, 300).tiles().at(0).bars;
    };
    EXPECT_EQ(barsOf(bare).size(), 40u);
    EXPECT_EQ(barsOf(bare), barsOf(empty));
    // The placeholder is worked out from the address, so the same voice message gets the same bars
    // in every layout made of it.
    EXPECT_EQ(barsOf(bare), placeholderWaveform(std::nullopt, u"/u/v.m4a"_qs));
    // A stored waveform is passed on as it is: three values stay three bars and are not stretched
    // to forty.
    EXPECT_EQ(barsOf(stored), *stored.waveform);
}

TEST(VoiceBubble, ItsTimeMicrophoneAndTooltipsFollowThePlayer)
{
    const FeedStyle style = FeedStyle::light();
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 65'000;
    struct Case {
        const char* name;
        VoicePlaybackState playback;
        QString time, playTip;
        bool failedMark;
    };
    // The states build on one another. Paused is playing with isPlaying off, and completed is
    // paused with its own flag set, so completed still carries the position 7'300. Its expected
    // time of 1:05 therefore shows that a finished message goes back to its length, while the
    // paused one keeps 0:07.
    VoicePlaybackState idle;
    idle.durationMs = 65'000;
    VoicePlaybackState playing = idle;
    playing.current = playing.isPlaying = true;
    playing.positionMs = 7'300;
    VoicePlaybackState paused = playing;
    paused.isPlaying = false;
    VoicePlaybackState completed = paused;
    completed.completed = true;
    VoicePlaybackState failed = idle;
    failed.failed = true;
    const Case table[] = {
        {"idle", idle, u"1:05"_qs, u"Слушать голосовое"_qs, false},
        {"playing", playing, u"0:07"_qs, u"Пауза"_qs, false},
        {"paused", paused, u"0:07"_qs, u"Слушать голосовое"_qs, false},
        {"completed", completed, u"1:05"_qs, u"Слушать голосовое"_qs, false},
        {"failed", failed, u"1:05"_qs, u"Слушать голосовое"_qs, true},
    };
    for (const Case& c : table) {
        const VoiceTileState state{c.playback, false};
        const MessageAttachmentsLayout layout({voice}, {QImage()}, style, 300, {state});
        const AttachmentTile& tile = layout.tiles().at(0);
        EXPECT_EQ(tile.detail, c.time) << c.name;
        // The parts are worked out from the tile's rectangle, state, time text and style. They
        // agree with what is painted when the tile's own values are passed in, as here.
        const VoiceTileParts parts = VoiceTileParts::of(tile.rect, tile.voice, tile.detail, style);
        EXPECT_EQ(parts.toolTipAt(parts.play.center(), tile.voice), c.playTip) << c.name;
        EXPECT_EQ(parts.failed.has_value(), c.failedMark) << c.name;
        if (parts.failed) {
            EXPECT_EQ(parts.toolTipAt(parts.failed->center(), tile.voice), u"Не удалось воспроизвести"_qs);
        }
        // The speed button goes with being the current message, not with playing: it is there
        // while paused and completed too. The idle and failed rows have current off and so have no
        // button.
        EXPECT_EQ(parts.speed.has_value(), c.playback.current) << c.name;
        // The microphone leads the line under the bars, the time after it.
        EXPECT_GE(parts.mic.top(), parts.bars.bottom()) << c.name;
        EXPECT_LT(parts.mic.right(), parts.time.left()) << c.name;
        EXPECT_TRUE(parts.toolTipAt(parts.bars.center(), tile.voice).isEmpty()) << c.name;
    }
}

TEST(VoiceBubble, ItIs276AcrossWithTheSpeedAtTheEndOfItsRowAndAPlayButtonInTheBubblesInk)
{
    const FeedStyle style = FeedStyle::light();
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 65'000;
    VoicePlaybackState current;
    current.current = true;
    current.durationMs = 65'000;
    const MessageAttachmentsLayout layout({voice}, {QImage()}, style, 500, {VoiceTileState{current, false}});
    const AttachmentTile& tile = layout.tiles().at(0);
    // The layout is offered 500 and the tile takes 276. Less the 36 that stay free at the end,
    // that gives the 240 which the speed button's right edge is compared with below.
    EXPECT_EQ(tile.rect.width(), 276);
    const VoiceTileParts parts = VoiceTileParts::of(tile.rect, tile.voice, tile.detail, style);
    EXPECT_EQ(parts.play.size(), QSizeF(38, 38));
    EXPECT_EQ(parts.bars.left(), parts.play.right() + 8);
    // The row ends 36 before the block; the speed lies over the row's end, the bars before it.
    ASSERT_TRUE(parts.speed);
    EXPECT_DOUBLE_EQ(parts.speed->right(), tile.rect.left() + 240);
    EXPECT_LE(parts.bars.right(), parts.speed->left());

    // Another person's bubble: the button is the bubble's ink, not the accent.
    QImage image(layout.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // The three colours are the ink, the bubble's fill and the accent. Blue is expected nowhere in
    // the button, so a button drawn in the accent would show up in the pixel check.
    layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
    p.end();
    // The circle is 34 across, so its left rim lies 17 before the centre, and 3 further in is
    // solid ink clear of the smoothed edge. The second probe sits 1 inside the 38-point frame,
    // which is 18 from the centre and so just outside the circle.
    const QPointF edge(parts.play.center().x() - 17 + 3, parts.play.center().y());
    EXPECT_EQ(image.pixelColor(edge.toPoint()), QColor(Qt::black));
    // The 34-point circle leaves the frame's corner empty.
    EXPECT_EQ(image.pixelColor(QPoint(int(parts.play.left()) + 1, int(parts.play.center().y()))), QColor(Qt::white));
}

// The button is the pause symbol while the message plays, else the play symbol, at 34 in
// the bubble's ink; while it loads, the indicator lies over the symbol.
TEST(VoiceBubble, TheButtonIsThePauseOrPlaySymbolWithTheIndicatorOverItWhileLoading)
{
    const FeedStyle style = FeedStyle::light();
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 65'000;
    VoicePlaybackState idle;
    idle.durationMs = 65'000;
    VoicePlaybackState playing = idle;
    playing.current = playing.isPlaying = true;
    // Loading is current and buffering with isPlaying left off, so the symbol under the indicator
    // is the play one and not pause.
    VoicePlaybackState loading = idle;
    loading.current = loading.isBuffering = true;
    struct Case {
        const char* name;
        VoicePlaybackState playback;
        QString symbol;
    };
    const Case table[] = {
        {"idle", idle, u"play.circle.fill"_qs},
        {"playing", playing, u"pause.circle.fill"_qs},
        {"loading", loading, u"play.circle.fill"_qs},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoiceTileParts::playSymbol(c.playback), c.symbol);
        const MessageAttachmentsLayout layout({voice}, {QImage()}, style, 500, {VoiceTileState{c.playback, false}});
        const AttachmentTile& tile = layout.tiles().at(0);
        const VoiceTileParts parts = VoiceTileParts::of(tile.rect, tile.voice, tile.detail, style);
        QImage image(layout.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
        p.end();
        // boxFor turns a symbol's size into the side of the square it is drawn in. Centring that
        // square on the button limits the comparison to the pixels the symbol should cover.
        const double side = KitIcons::boxFor(34);
        const QRectF box(parts.play.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // Counts the pixels of the box that differ from the bare symbol in black. Zero means the
        // symbol stands there alone; more than 20 while buffering means that something is drawn
        // over it, although the symbol's name is the same as at rest.
        const int unlike = test::pixelsUnlikeSymbol(image, box, c.symbol, Qt::black);
        if (c.playback.isBuffering)
            EXPECT_GT(unlike, 20);
        else
            EXPECT_EQ(unlike, 0);
    }
}

// The button's symbol and the two marks under the bars are symbols of the system font:
// they grow with the text scale, while the button's frame stays 38 across.
TEST(VoiceBubble, TheButtonsSymbolAndTheMarksFollowTheTextScale)
{
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 65'000;
    VoicePlaybackState failed;
    failed.durationMs = 65'000;
    failed.failed = true;
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        FeedStyle style = FeedStyle::light();
        style.textScale = scale;
        const MessageAttachmentsLayout layout({voice}, {QImage()}, style, 500, {VoiceTileState{failed, false}});
        const AttachmentTile& tile = layout.tiles().at(0);
        const VoiceTileParts parts = VoiceTileParts::of(tile.rect, tile.voice, tile.detail, style);
        EXPECT_EQ(parts.play.size(), QSizeF(38, 38));
        // At scale 1.5 the microphone is 15 wide and the failure mark 16, one more than the
        // microphone at either scale. The button's frame stays at 38 while its symbol grows to 34
        // × 1.5 = 51, so the symbol reaches 6.5 past the frame on each side.
        EXPECT_DOUBLE_EQ(parts.mic.width(), 10 * scale);
        ASSERT_TRUE(parts.failed);
        EXPECT_DOUBLE_EQ(parts.failed->width(), 10 * scale + 1);
        EXPECT_LT(parts.mic.right(), parts.time.left());
        EXPECT_LT(parts.time.right(), parts.failed->left());

        // Painted with room round it: the larger symbol reaches past the tile.
        const QPointF at(20, 20);
        // The image is 40 larger than the layout and the layout is painted 20 in, which leaves a
        // margin of 20 all round. Without it the grown symbol would be cut off by the image's edge
        // and measure too small.
        QImage image((layout.size() + QSizeF(40, 40)).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        layout.paint(p, at, Qt::black, Qt::white, Qt::blue, style);
        p.end();
        // The circle's height down the button's middle: nothing else is drawn in that column.
        const int x = int(parts.play.center().x() + at.x());
        // The starting values are turned round so that the first dark pixel sets both ends. Just
        // the outermost dark pixels matter, so the light shape inside the circle does not disturb
        // the height.
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // Both ends are counted, hence the 1. The height should be 34 at scale 1 and 51 at 1.5;
        // the 3 allows for smoothed edges.
        EXPECT_NEAR(bottom - top + 1, 34 * scale, 3);
    }
}

// A file row's download mark is the circled arrow at 20, stronger under the pointer.
TEST(FileRow, TheDownloadMarkIsTheCircledArrowAt55PercentAnd90UnderThePointer)
{
    const FeedStyle style = FeedStyle::light();
    Attachment a = make(u"file"_qs, u"/u/d.pdf"_qs);
    a.name = u"Договор.pdf"_qs;
    a.size = 1229;
    const MessageAttachmentsLayout layout({a}, {}, style, 500);
    const AttachmentTile& t = layout.tiles().at(0);
    const FileRowParts parts = FileRowParts::of(t, style);
    EXPECT_EQ(FileRowParts::markSymbol, u"arrow.down.circle"_qs);
    const double side = KitIcons::boxFor(20);
    const QRectF box(parts.mark.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    for (const bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "hovered" : "not hovered");
        QImage image(layout.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        // The hovered look has a paint call of its own that takes the index of the row. It is
        // painted onto an empty image here, so the mark is not laid over one already drawn at the
        // weaker strength.
        if (hovered)
            layout.paintHoveredFile(p, QPointF(0, 0), 0, Qt::black, Qt::white, Qt::blue, style);
        else
            layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
        p.end();
        // The strength becomes the alpha of black: 255 × 0.55 is 140.25 and gives 140, 255 × 0.9
        // is 229.5 and rounds up to 230. No pixel may differ from the symbol drawn in that colour.
        EXPECT_EQ(test::pixelsUnlikeSymbol(image, box, u"arrow.down.circle"_qs,
                                           QColor(0, 0, 0, int(std::lround(255 * (hovered ? 0.9 : 0.55))))),
                  0);
    }
}

// The time counts in digits of one width, and the speed is drawn in the row's colour, not the accent.
TEST(VoiceBubble, TheTimeKeepsItsWidthAsItCountsAndTheSpeedIsInTheRowsColour)
{
    const FeedStyle style = FeedStyle::light();
    // QFontInfo describes the font that was really found, whereas QFont repeats what was asked
    // for. Asking the former catches a system where the request fell back to a proportional face.
    EXPECT_TRUE(QFontInfo(style.captionDigits).fixedPitch());
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 71'000;
    VoicePlaybackState current;
    current.current = true;
    current.durationMs = 71'000;
    const MessageAttachmentsLayout layout({voice}, {QImage()}, style, 500, {VoiceTileState{current, false}});
    const AttachmentTile& tile = layout.tiles().at(0);
    // 1:11 and 0:00 are the telling pair, because in a proportional font a one is usually narrower
    // than a zero. With equal widths, what stands after the time does not shift as it counts.
    EXPECT_EQ(VoiceTileParts::of(tile.rect, tile.voice, u"1:11"_qs, style).time.width(),
              VoiceTileParts::of(tile.rect, tile.voice, u"0:00"_qs, style).time.width());

    const VoiceTileParts parts = VoiceTileParts::of(tile.rect, tile.voice, tile.detail, style);
    ASSERT_TRUE(parts.speed);
    QImage image(layout.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
    p.end();
    // Pixels clearly bluer than red come from the accent, which is plain blue here, and the
    // remaining dark ones are ink. The pale pixels of smoothed edges fall into neither count.
    int inked = 0, tinted = 0;
    // Grows the fractional rectangle to whole pixels and then cuts it to the image, since reading
    // a pixel outside a QImage gives an invalid colour.
    const QRect speed = parts.speed->toAlignedRect() & image.rect();
    for (int y = speed.top(); y <= speed.bottom(); ++y)
        for (int x = speed.left(); x <= speed.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > c.red() + 40)
                ++tinted;
            else if (c.lightness() < 128)
                ++inked;
        }
    // Some ink has to be found first. Otherwise an area in which nothing was drawn would also
    // contain no accent and the test would pass for the wrong reason.
    EXPECT_GT(inked, 0);
    EXPECT_EQ(tinted, 0);
}

TEST(AttachmentRules, OpeningAndMenuItemsGoByKind)
{
    using AttachmentRules::menuGroups;
    using AttachmentRules::openingOf;
    EXPECT_EQ(openingOf(make(u"image"_qs, u"/u/a.jpg"_qs)), AttachmentOpening::viewer);
    EXPECT_EQ(openingOf(make(u"video"_qs, u"/u/a.mp4"_qs)), AttachmentOpening::viewer);
    EXPECT_EQ(openingOf(make(u"audio"_qs, u"/u/v.m4a"_qs)), AttachmentOpening::voice);
    EXPECT_EQ(openingOf(make(u"audio"_qs, u"https://x.test/v.m4a"_qs)), AttachmentOpening::voice);
    // Being audio is not enough to be played: the address must be usable too. A path on the server
    // and an https address are accepted above, while an empty address and one with a script scheme
    // open nothing.
    EXPECT_EQ(openingOf(make(u"audio"_qs, u""_qs)), AttachmentOpening::none);
    EXPECT_EQ(openingOf(make(u"audio"_qs, u"javascript:alert(1)"_qs)), AttachmentOpening::none);
    EXPECT_EQ(openingOf(make(u"file"_qs, u"/u/doc.pdf"_qs)), AttachmentOpening::file);
    EXPECT_EQ(openingOf(make(u"file"_qs, u""_qs)), AttachmentOpening::none);

    // The commands of one attachment by kind and place.
    using C = AttachmentCommand;
    struct Commands {
        Attachment attachment;
        std::vector<C> commands;
    };
    // The table shows two rules at work. Reveal is offered for server addresses and missing for
    // file addresses, and copy belongs to pictures. Audio has no open command; openingOf gives it
    // the voice opening instead.
    for (const Commands& c : {Commands{make(u"image"_qs, u"/1"_qs), {C::open, C::copy, C::saveAs, C::reveal}},
                              Commands{make(u"image"_qs, u"file:///tmp/p.jpg"_qs), {C::open, C::copy, C::saveAs}},
                              Commands{make(u"audio"_qs, u"/5"_qs), {C::saveAs, C::reveal}},
                              Commands{make(u"audio"_qs, u"file:///tmp/v.m4a"_qs), {C::saveAs}},
                              Commands{make(u"video"_qs, u"/2"_qs), {C::open, C::saveAs, C::reveal}},
                              Commands{make(u"file"_qs, u"file:///tmp/a.pdf"_qs), {C::open, C::saveAs}}})
        EXPECT_EQ(AttachmentRules::commandsOf(c.attachment), c.commands) << c.attachment.url.toStdString();

    // One attachment with an address: its commands stand in the menu; several: a submenu
    // each, titled by its place among those with an address.
    const std::vector<Attachment> mixed{make(u"image"_qs, u"/1"_qs), make(u"image"_qs, u""_qs),
                                        make(u"image"_qs, u"/2"_qs), make(u"file"_qs, u"/3"_qs, u"a.pdf"_qs)};
    // The number in each group is the attachment's index in the message, while the title counts
    // those with an address. The picture at index 2 is called Фото 2 because the one at index 1
    // has an empty address. Commands go by the index, so mixing the two up would act on the wrong
    // attachment.
    EXPECT_EQ(menuGroups(mixed), (std::vector<AttachmentMenuGroup>{{u"Фото 1"_qs, 0, {C::open, C::copy, C::saveAs, C::reveal}},
                                                                  {u"Фото 2"_qs, 2, {C::open, C::copy, C::saveAs, C::reveal}},
                                                                  {u"a.pdf"_qs, 3, {C::open, C::saveAs, C::reveal}}}));
    // Two attachments, but one of them has no address, so this counts as the single case: the
    // title is empty and the commands can stand directly in the menu. With no usable address at
    // all, as below, there is no group.
    EXPECT_EQ(menuGroups({make(u"image"_qs, u"/1"_qs), make(u"file"_qs, u""_qs)}),
              (std::vector<AttachmentMenuGroup>{{QString(), 0, {C::open, C::copy, C::saveAs, C::reveal}}}));
    EXPECT_TRUE(menuGroups({make(u"file"_qs, u""_qs)}).empty());
}

TEST(AttachmentRules, AttachmentsAreNamedInWordsByTheirExactKind)
{
    using namespace AttachmentRules;
    Attachment voice = make(u"audio"_qs, u"/v.m4a"_qs);
    voice.durationMs = 65'400;
    // An absent length and a length of zero are tried separately. A pending row writes 0:00 for
    // both, unlike durationText, which gives nothing for an absent one.
    Attachment silent = make(u"audio"_qs, u"/s.m4a"_qs);
    Attachment zero = silent;
    zero.durationMs = 0;
    struct Case {
        Attachment attachment;
        int index;
        QString menu, pending;
    };
    const Case table[] = {
        {make(u"image"_qs, u"/a.jpg"_qs), 0, u"Фото 1"_qs, u"Фото"_qs},
        {make(u"image"_qs, u"/c.jpg"_qs), 2, u"Фото 3"_qs, u"Фото"_qs},
        {make(u"video"_qs, u"/v.mp4"_qs), 1, u"Видео"_qs, u"Видео"_qs},
        {voice, 2, u"Голосовое"_qs, u"Голосовое 1:05"_qs},
        {silent, 0, u"Голосовое"_qs, u"Голосовое 0:00"_qs},
        {zero, 0, u"Голосовое"_qs, u"Голосовое 0:00"_qs},
        {make(u"file"_qs, u"/d.pdf"_qs, u"Договор.pdf"_qs), 0, u"Договор.pdf"_qs, u"Договор.pdf"_qs},
        {make(u"file"_qs, u"/d"_qs), 0, u"Файл"_qs, u"Файл"_qs},
        {make(u"file"_qs, u"/d"_qs, u""_qs), 0, u"Файл"_qs, u"Файл"_qs},
        // Kinds are compared exactly: a capital letter makes it a file.
        {make(u"Image"_qs, u"/p.jpg"_qs, u"p.jpg"_qs), 0, u"p.jpg"_qs, u"p.jpg"_qs},
    };
    for (const Case& c : table) {
        // The menu title numbers photos from one, so index 2 reads Фото 3. The other kinds ignore
        // the index, as the voice message at index 2 shows, and the pending title takes no index
        // at all.
        EXPECT_EQ(attachmentMenuTitle(c.attachment, c.index), c.menu) << c.attachment.kind.toStdString();
        EXPECT_EQ(pendingRowTitle(c.attachment), c.pending) << c.attachment.kind.toStdString();
    }
}

TEST(MessageAttachmentsLayout, OnePictureKeepsItsRatioAnAlbumIsAGridAndTheRestAreRows)
{
    const FeedStyle style = FeedStyle::light();
    Attachment wide = make(u"image"_qs, u"/w.jpg"_qs);
    wide.width = 800;
    wide.height = 400;
    const MessageAttachmentsLayout single({wide}, {}, style, 500);
    ASSERT_EQ(single.tiles().size(), 1u);
    // 800 by 400 is a ratio of 2. The width stops at 300 and the height follows from it: 300 / 2 =
    // 150.
    EXPECT_EQ(single.size(), QSizeF(300, 150));
    Attachment tall = wide;
    tall.width = 100;
    tall.height = 1000; // the ratio is held at 0.5
    // 100 by 1000 would be a ratio of 0.1. Held at 0.5, a tile 380 high becomes 190 wide.
    EXPECT_EQ(MessageAttachmentsLayout({tall}, {}, style, 500).size(), QSizeF(190, 380));
    EXPECT_EQ(MessageAttachmentsLayout({wide}, {}, style, 200).size(), QSizeF(200, 100)); // shrunk whole

    // Albums: the first four in two columns of 149-point cells, the fourth telling how
    // many more there are.
    struct Album {
        int pictures;
        std::size_t tiles;
        QSizeF size;
        QString badge;
    };
    // Two cells of 149 with a gap of 2 make 300, so one row of cells is 149 high and two rows are
    // 300. Seven pictures still fill four cells, and the last one carries +3 for the 7 − 4 that
    // have no cell.
    for (const Album& c : {Album{2, 2, {300, 149}, {}}, Album{3, 3, {300, 300}, {}}, Album{4, 4, {300, 300}, {}},
                           Album{7, 4, {300, 300}, u"+3"_qs}}) {
        const std::vector<Attachment> pictures(std::size_t(c.pictures), make(u"image"_qs, u"/p.jpg"_qs));
        const MessageAttachmentsLayout album(pictures, {}, style, 500);
        SCOPED_TRACE(c.pictures);
        ASSERT_EQ(album.tiles().size(), c.tiles);
        EXPECT_EQ(album.size(), c.size);
        EXPECT_EQ(album.tiles()[0].rect, QRectF(0, 0, 149, 149));
        EXPECT_EQ(album.tiles().back().badge, c.badge);
        // The count takes in the pictures without a cell as well, so the tooltips of the four
        // cells in the album of seven read 1 to 4 out of 7.
        EXPECT_EQ(album.albumCount(), c.pictures);
        for (std::size_t k = 0; k < album.tiles().size(); ++k)
            EXPECT_EQ(AttachmentRules::tileToolTip(album.tiles()[k], album.albumCount()),
                      QStringLiteral("Фото %1 из %2").arg(k + 1).arg(c.pictures));
    }
    // An album holds photos only: a video among them stands after it as a tile of its own,
    // telling its duration and saying «Смотреть видео»; a GIF stands above it.
    {
        std::vector<Attachment> mixed(4, make(u"image"_qs, u"/p.jpg"_qs));
        mixed[0].kind = u"video"_qs;
        mixed[0].durationMs = 65'000;
        mixed[3].url = u"/funny.gif"_qs;
        mixed[3].mime = u"image/gif"_qs;
        const MessageAttachmentsLayout album(mixed, {}, style, 500);
        ASSERT_EQ(album.tiles().size(), 4u);
        EXPECT_TRUE(album.tiles()[0].animated);
        // The message holds video, photo, photo, GIF, and the tiles come out as indexes 3, 1, 2,
        // 0. A tile's place in tiles() therefore says nothing about its place in the message; code
        // that opens an attachment has to use index.
        EXPECT_EQ(album.tiles()[0].index, 3u);
        EXPECT_EQ(album.tiles()[1].index, 1u);
        EXPECT_EQ(album.tiles()[2].index, 2u);
        EXPECT_EQ(album.albumCount(), 2);
        EXPECT_EQ(AttachmentRules::tileToolTip(album.tiles()[2], album.albumCount()), u"Фото 2 из 2"_qs);
        const AttachmentTile& video = album.tiles()[3];
        EXPECT_EQ(video.kind, AttachmentTile::Kind::video);
        EXPECT_EQ(video.index, 0u);
        // Minus one marks a tile that is not part of the album. That is why the video's tooltip
        // has no number although the album's own count is 2.
        EXPECT_EQ(video.albumPosition, -1);
        EXPECT_EQ(video.detail, u"1:05"_qs);
        EXPECT_EQ(video.rect.size(), QSizeF(300, 190));
        EXPECT_GT(video.rect.top(), album.tiles()[2].rect.bottom());
        EXPECT_EQ(AttachmentRules::tileToolTip(video, album.albumCount()), u"Смотреть видео"_qs);
    }
    // Three: the second row holds one picture and an empty space that opens nothing.
    const MessageAttachmentsLayout three(std::vector<Attachment>(3, make(u"image"_qs, u"/p.jpg"_qs)), {}, style, 500);
    // The cells cover 0 to 149 and 151 to 300 along each axis. The point (225, 225) is in the
    // second column of the second row, where no third pair exists, and (75, 225) is in the third
    // picture, index 2.
    EXPECT_EQ(three.attachmentAt(QPointF(225, 225)), std::nullopt);
    EXPECT_EQ(three.attachmentAt(QPointF(75, 225)), std::optional<std::size_t>(2));

    Attachment voice = make(u"audio"_qs, u"/v.m4a"_qs);
    voice.durationMs = 7'000;
    voice.waveform = std::vector<double>{0.2, 0.9};
    Attachment file = make(u"file"_qs, u"/d.pdf"_qs, u"Договор.pdf"_qs);
    file.size = 1229;
    Attachment card = make(u"file"_qs, u"/c.vcf"_qs);
    card.contactName = u"Иван Петров"_qs;
    card.contactPhones = QStringList{u"+7 900 000-00-00"_qs};
    card = Attachment::make(card);
    const MessageAttachmentsLayout mixed({wide, voice, file, card}, {}, style, 500);
    ASSERT_EQ(mixed.tiles().size(), 4u);
    const auto& t = mixed.tiles();
    EXPECT_EQ(t[1].kind, AttachmentTile::Kind::voice);
    EXPECT_EQ(t[1].detail, u"0:07"_qs);
    EXPECT_EQ(t[1].bars, *voice.waveform); // drawn as stored
    EXPECT_EQ(t[2].kind, AttachmentTile::Kind::file);
    EXPECT_EQ(t[2].title, u"Договор.pdf"_qs);
    EXPECT_EQ(t[2].detail, u"1.2 КБ"_qs);
    EXPECT_EQ(t[2].badge, u"PDF"_qs);
    EXPECT_EQ(t[2].rect.width(), 280); // every file row alike, whatever its name
    EXPECT_EQ(AttachmentRules::tileToolTip(t[2], 1), u"Скачать и открыть"_qs);
    EXPECT_EQ(AttachmentRules::tileToolTip(t[0], 1), u"Открыть фото"_qs);
    EXPECT_EQ(t[3].kind, AttachmentTile::Kind::contact);
    EXPECT_EQ(t[3].title, u"Иван Петров"_qs);
    EXPECT_EQ(t[3].detail, u"+7 900 000-00-00"_qs);
    // Starts at 1 because the first block has none above it. Every later block begins exactly one
    // spacing below the one before, whatever the kinds of the two.
    for (std::size_t i = 1; i < t.size(); ++i)
        EXPECT_EQ(t[i].rect.top(), t[i - 1].rect.bottom() + AttachmentRules::blockSpacing);
    EXPECT_EQ(mixed.attachmentAt(t[2].rect.center()), std::optional<std::size_t>(2));
    // A point outside gives nothing; it is not pulled to the nearest tile.
    EXPECT_EQ(mixed.attachmentAt(QPointF(-1, -1)), std::nullopt);
}

// The album's "+N" is text: it grows with the text scale as the bubble's text does.
TEST(MessageAttachmentsLayout, TheAlbumCountFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    const FeedStyle base = FeedStyle::from(theme);
    theme.setTextScale(1.5);
    const FeedStyle grown = FeedStyle::from(theme);
    // The scale is put back before the first check. The two styles are values taken while each
    // scale was in force, so they stay as they were, and a failing check cannot leave the rest of
    // the process at 1.5.
    theme.setTextScale(before);
    // Sized as the kit's fonts are: 22 design points, not 22 of Qt's larger points.
    EXPECT_DOUBLE_EQ(MessageAttachmentsLayout::albumBadgeFont(base).pointSizeF(), KitFonts::font(22, QFont::Bold).pointSizeF());
    EXPECT_EQ(MessageAttachmentsLayout::albumBadgeFont(base).weight(), QFont::Bold);
    // 22 × 1.5 = 33. Both sides pass through KitFonts::font, so the comparison holds whatever
    // conversion the kit applies to its design points.
    EXPECT_DOUBLE_EQ(MessageAttachmentsLayout::albumBadgeFont(grown).pointSizeF(), KitFonts::font(33, QFont::Bold).pointSizeF());
}

TEST(MessageAttachmentsLayout, AnAlbumRoundsOnlyTheOuterCornersOfItsGrid)
{
    const FeedStyle style = FeedStyle::light();
    // One flat colour survives any scaling or cropping into the cell, so a pixel is either picture
    // or not and the exact comparison below is possible.
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    struct Case {
        const char* name;
        int pictures;
        // In whole pixels the cells cover 0 to 148 and 151 to 299 on each axis, with 149 and 150
        // as the gap. So 148 and 151 are the innermost pixels of a cell, while 0 and 299 are the
        // outermost of the grid.
        QPoint point;
        bool picture;
    };
    // Inner corners of the cells stay square; the grid's own corners are cut.
    const Case cases[] = {
        {"first cell, inner corner", 4, {148, 148}, true},
        {"second cell, inner corner", 4, {151, 148}, true},
        {"fourth cell, inner corner", 4, {151, 151}, true},
        {"second cell, top right of the grid", 4, {299, 0}, false},
        {"first cell, top left of the grid", 4, {0, 0}, false},
        {"three: the lone cell keeps the grid's corner", 3, {0, 299}, false},
        {"three: the lone cell's inner corner", 3, {148, 299}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Attachment> pictures(std::size_t(c.pictures), make(u"image"_qs, u"/p.jpg"_qs));
        const MessageAttachmentsLayout album(pictures, std::vector<QImage>(std::size_t(c.pictures), red), style, 500);
        QImage image(album.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        album.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
        p.end();
        // Exact red is asked for, so a corner that rounding has smoothed even slightly counts as
        // cut. In the album of three the lone cell is at the bottom left: (0, 299) is a corner of
        // the grid and is cut, whereas (148, 299) stays square although nothing stands to its
        // right.
        EXPECT_EQ(image.pixelColor(c.point) == QColor(Qt::red), c.picture);
    }
}

TEST(MessageAttachmentsLayout, APhotoWithoutItsPictureTurnsASpinnerWhileItLoadsAndShowsAMarkWhenItFailed)
{
    const FeedStyle style = FeedStyle::light();
    const Attachment photo = make(u"image"_qs, u"/p.jpg"_qs);
    Attachment video = make(u"video"_qs, u"/v.mp4"_qs);
    QImage arrived(32, 24, QImage::Format_RGB32);
    arrived.fill(Qt::red);
    using L = PictureLoad;
    struct Case {
        const char* name;
        std::vector<Attachment> attachments;
        std::vector<QImage> pictures;
        std::vector<L> loads;
        std::size_t spinners;
        // What each tile reports once the layout has judged it, which can differ from the load
        // handed in. A picture that has arrived, a video and a file on this computer all turn
        // loading into none.
        std::vector<L> tiles;
    };
    const Case cases[] = {
        {"a photo on its way", {photo}, {}, {L::loading}, 1, {L::loading}},
        {"a photo that failed", {photo}, {}, {L::failed}, 0, {L::failed}},
        {"its picture arrived", {photo}, {arrived}, {L::loading}, 0, {L::none}},
        {"a video's preview says nothing", {video}, {}, {L::loading}, 0, {L::none}},
        {"no source asked", {photo}, {}, {}, 0, {L::none}},
        // The "+1" cell turns its spinner too, under its shade; the mark under a shade stays.
        {"an album", std::vector<Attachment>(5, photo), {}, {L::loading, L::loading, L::failed, L::loading, L::loading}, 3,
         {L::loading, L::loading, L::failed, L::loading}},
        {"a photo still on this computer", {make(u"image"_qs, u"file:///tmp/p.jpg"_qs)}, {}, {L::loading}, 0, {L::none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageAttachmentsLayout layout(c.attachments, c.pictures, style, 500, {}, false, c.loads);
        // Spinners come from the tiles, not from the loads passed in. The album is given five
        // loads and has four cells; the third failed, which leaves the three spinners of cells 0,
        // 1 and 3.
        const auto spinners = layout.spinnerRects();
        ASSERT_EQ(spinners.size(), c.spinners);
        ASSERT_EQ(layout.tiles().size(), c.tiles.size());
        for (std::size_t i = 0; i < c.tiles.size(); ++i)
            EXPECT_EQ(layout.tiles()[i].load, c.tiles[i]) << i;
        // The place is checked where there is a single spinner, which then belongs to the first
        // tile.
        if (c.spinners == 1) {
            EXPECT_EQ(spinners[0].center(), layout.tiles()[0].rect.center());
            EXPECT_EQ(spinners[0].width(), MessageAttachmentsLayout::spinnerSide);
        }
    }

    // The failed mark is painted into the tile; a loading tile's content is the tint alone.
    const auto painted = [&](L load) {
        const MessageAttachmentsLayout layout({photo}, {}, style, 500, {}, false, {load});
        QImage image(layout.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
        p.end();
        return image;
    };
    const QImage loading = painted(L::loading), failed = painted(L::failed);
    // A photo without dimensions gets the default tile of 300 by 225, whose middle is (150,
    // 112.5). The square of 26 round that point is where the mark is looked for.
    const QRect middle = QRectF(QPointF(150, 112.5) - QPointF(13, 13), QSizeF(26, 26)).toAlignedRect();
    int differing = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            differing += loading.pixel(x, y) != failed.pixel(x, y);
    // The two images come from the same photo and style and differ in the load alone, so any
    // differing pixel in the middle belongs to the failure mark.
    EXPECT_GT(differing, 40);
    EXPECT_EQ(loading.pixel(150, 112), loading.pixel(20, 20)); // no spinner in the kept picture

    // The waiting tile is a black shade in both themes, never a shade of the bubble's ink: under
    // white ink on a dark bubble it is darker than the bubble, as it is on a light one.
    struct Theme {
        const char* name;
        QColor ink, fill;
    };
    for (const Theme& theme : {Theme{"light", Qt::black, QColor(240, 240, 240)},
                               Theme{"dark", Qt::white, QColor(60, 60, 60)}}) {
        SCOPED_TRACE(theme.name);
        // Both photos are handed a loading state, but the one on this computer reports none, as
        // the table above shows. The same shade is expected under both, so the tint does not
        // depend on a spinner being there.
        for (const Attachment& a : {photo, make(u"image"_qs, u"file:///tmp/p.jpg"_qs)}) {
            const MessageAttachmentsLayout layout({a}, {}, style, 500, {}, false, {L::loading});
            QImage image(layout.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(theme.fill);
            QPainter p(&image);
            layout.paint(p, QPointF(0, 0), theme.ink, theme.fill, Qt::blue, style);
            p.end();
            const QColor shade = image.pixelColor(20, 20);
            // A black shade of 12 percent leaves 88 percent of the fill: 240 becomes 211 and 60
            // becomes 53. On the dark bubble, a shade made from the white ink would come out
            // lighter than 60 instead.
            const int expected = int(std::lround(theme.fill.red() * (1 - 0.12)));
            EXPECT_NEAR(shade.red(), expected, 2) << a.url.toStdString();
            EXPECT_NEAR(shade.blue(), expected, 2);
        }
    }
}

// The "+N" cell of an album still loading: its tint, the spinner, the 54 % shade over both, and
// the count over all of it; the shade is laid once, in the kept picture or over the spinner.
TEST(MessageAttachmentsLayout, AnAlbumCountCellLoadingTurnsItsSpinnerUnderItsShade)
{
    const FeedStyle style = FeedStyle::light();
    using L = PictureLoad;
    const std::vector<Attachment> photos(5, make(u"image"_qs, u"/p.jpg"_qs));
    const auto painted = [&](L load) {
        // All five photos get the same load, so the loading and the failed picture differ by the
        // spinners and the marks and by nothing else.
        const MessageAttachmentsLayout album(photos, {}, style, 500, {}, false, std::vector<L>(5, load));
        QImage image(album.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // White ink on a dark bubble, so that a spinner over the shade would show brighter.
        const QColor fill(60, 60, 60);
        image.fill(fill);
        QPainter p(&image);
        album.paint(p, QPointF(0, 0), Qt::white, fill, Qt::blue, style);
        // Spinners are painted in a pass of their own after the layout, because the kept picture
        // does not contain them. They have to be drawn for the check on the shade over them to
        // mean anything.
        album.paintSpinners(p, QPointF(0, 0), Qt::white, 0, style);
        p.end();
        return image;
    };
    const QImage loading = painted(L::loading), failed = painted(L::failed);
    const MessageAttachmentsLayout album(photos, {}, style, 500, {}, false, std::vector<L>(5, L::loading));
    ASSERT_EQ(album.tiles().size(), 4u);
    const QRectF first = album.tiles()[0].rect, last = album.tiles()[3].rect;
    ASSERT_EQ(album.tiles()[3].badge, u"+1"_qs);

    // Away from the middle the cell is shaded once, as a cell that failed to load is.
    const QPoint corner = (last.topLeft() + QPointF(20, 20)).toPoint();
    // 20 in from the cell's corner lies clear of the spinner, the mark and the count. A shade laid
    // a second time by the spinner pass would make the loading cell darker here than the failed
    // one.
    EXPECT_EQ(loading.pixel(corner), failed.pixel(corner));

    // Each spoke of the first cell's spinner shows in the last cell through the shade.
    const QPoint offset = (last.topLeft() - first.topLeft()).toPoint();
    // The colour of a waiting cell away from its spinner. It serves as the base against which the
    // spokes are told apart.
    const QColor tint = loading.pixelColor((first.topLeft() + QPointF(20, 20)).toPoint());
    ASSERT_EQ(album.spinnerRects().size(), 4u);
    const QRect spinner = album.spinnerRects()[0].toAlignedRect();
    int spokes = 0, shadedSpokes = 0, countPixels = 0;
    for (int y = spinner.top(); y <= spinner.bottom(); ++y)
        for (int x = spinner.left(); x <= spinner.right(); ++x) {
            const QColor plain = loading.pixelColor(x, y);
            // A pixel less than 40 brighter than the tint is background or a faint edge and is
            // left out, so the counts below are about the spokes themselves.
            if (plain.red() < tint.red() + 40)
                continue;
            ++spokes;
            const QColor shaded = loading.pixelColor(QPoint(x, y) + offset);
            // A shade of 54 percent leaves at most 255 × 0.46, about 117, of anything beneath it.
            // A value above 200 in the last cell can therefore come from the white count alone,
            // which is drawn on top.
            countPixels += shaded.red() > 200;
            // The same spoke in the last cell should have its plain brightness times what the
            // shade lets through: 200 would become 92. The 3 allows for rounding in the blending.
            shadedSpokes += std::abs(shaded.red() - plain.red() * (1 - AttachmentRules::badgeOpacity)) <= 3;
        }
    EXPECT_GT(spokes, 20);
    // A quarter is enough, because the count's own figures cover part of the spinner and the
    // pixels under them cannot match.
    EXPECT_GT(shadedSpokes, spokes / 4);
    EXPECT_GT(countPixels, 0); // the white count stands over the spinner
}

TEST(MessageAttachmentsLayout, AFileRowShowsItsNameOnUpToTwoLinesShortenedInTheMiddleAndItsSizeWhenKnown)
{
    const FeedStyle style = FeedStyle::light();
    const auto file = [](std::optional<QString> name, std::optional<qint64> size) {
        Attachment a = make(u"file"_qs, u"/u/f"_qs, std::move(name));
        a.size = size;
        return a;
    };
    const QString longName =
        u"Протокол общего собрания собственников помещений многоквартирного дома номер семнадцать.pdf"_qs;
    struct Case {
        const char* name;
        Attachment attachment;
        qsizetype lines;
        QString detail;
    };
    const Case cases[] = {
        {"a short name with its size", file(u"Договор.pdf"_qs, 1229), 1, u"1.2 КБ"_qs},
        {"a long name", file(longName, 3'565'158), 2, u"3.4 МБ"_qs},
        {"0 bytes: only the name", file(u"Пусто.txt"_qs, 0), 1, QString()},
        {"no size: only the name", file(u"Пусто.txt"_qs, std::nullopt), 1, QString()},
        {"no name", file(std::nullopt, 10), 1, u"10 Б"_qs},
    };
    // Holds the height of a row with one line of name and a size line. It is the base for
    // measuring how much the second line of a long name adds.
    double oneLine = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageAttachmentsLayout layout({c.attachment}, {}, style, 500);
        ASSERT_EQ(layout.tiles().size(), 1u);
        const AttachmentTile& t = layout.tiles()[0];
        EXPECT_EQ(t.rect.width(), AttachmentRules::fileRowWidth);
        // A fatal check, since the lines of the name are walked through further down and a wrong
        // number of them would make those checks about something else.
        ASSERT_EQ(t.lines.size(), c.lines);
        EXPECT_EQ(t.detail, c.detail);
        const FileRowParts parts = FileRowParts::of(t, style);
        EXPECT_EQ(parts.size.has_value(), !c.detail.isEmpty());
        EXPECT_EQ(parts.icon.size(), QSizeF(34, 34));
        EXPECT_EQ(parts.icon.left(), t.rect.left() + 8);
        EXPECT_EQ(parts.mark.right(), t.rect.right() - 8);
        // 10 of spacing either side of the space of at least 4 before the mark.
        EXPECT_GE(parts.mark.left() - parts.name.right(), 24 - 0.01);
        EXPECT_GE(parts.name.top(), t.rect.top() + 8);
        // The lowest part is the size when there is one and the name otherwise, so the 8 points
        // kept free at the bottom are measured from whichever stands last.
        EXPECT_LE((parts.size ? *parts.size : parts.name).bottom(), t.rect.bottom() - 8 + 0.01);
        for (const QString& line : t.lines)
            EXPECT_LE(QFontMetricsF(fileNameFont(style)).horizontalAdvance(line), parts.name.width() + 0.5);
        // A row without a size line is passed over here. The long name has a size as well, so the
        // difference taken later is one line of name and nothing else.
        if (c.lines == 1 && !c.detail.isEmpty())
            oneLine = t.rect.height();
    }
    EXPECT_EQ(MessageAttachmentsLayout({file(std::nullopt, 10)}, {}, style, 500).tiles()[0].lines,
              QStringList{u"Файл"_qs});
    // A name made of blanks is still the file's name, as the menu and a screen reader give it.
    const Attachment blank = file(u"   "_qs, 10);
    EXPECT_EQ(MessageAttachmentsLayout({blank}, {}, style, 500).tiles()[0].title, u"   "_qs);
    EXPECT_EQ(AttachmentRules::fileName(blank), AttachmentRules::attachmentMenuTitle(blank, 0));
    // The long name keeps its beginning and its extension, and the row grows by a line.
    const MessageAttachmentsLayout two({file(longName, 3'565'158)}, {}, style, 500);
    // The lines are joined with a space so that beginning, end and ellipsis can be looked for
    // across both. A single ellipsis means the name was cut in one place.
    const QString shown = two.tiles()[0].lines.join(u' ');
    EXPECT_TRUE(shown.startsWith(u"Протокол"_qs));
    EXPECT_TRUE(shown.endsWith(u".pdf"_qs));
    EXPECT_EQ(shown.count(u'…'), 1);
    EXPECT_NEAR(two.tiles()[0].rect.height() - oneLine, feedLineHeight(fileNameFont(style)), 0.01);
    // However long the name, it is cut in the middle only: its end still shows.
    const MessageAttachmentsLayout huge({file(QString(300, u'д') + u"-конец.pdf"_qs, 10)}, {}, style, 500);
    EXPECT_TRUE(huge.tiles()[0].lines.join(u' ').endsWith(u"-конец.pdf"_qs));
}

namespace {

// The id is fixed at "m", the value that uploadKey is later compared with. The row input carries
// the sender's id and the mine flag separately, so both have to say that the message is one's own.
MessageRowInput sendingRow(std::vector<Attachment> attachments, ChatMessage::Status status)
{
    MessageRowInput in;
    in.message = withAttachments(u"m"_qs, std::move(attachments));
    in.message.senderId = FeedSamples::me;
    in.message.status = status;
    in.mine = true;
    in.myId = FeedSamples::me;
    in.timeText = u"12:00"_qs;
    return in;
}

const QString localPhoto = u"file:///tmp/send/photo.jpg"_qs;

} // namespace

// While a message is being sent each of its pictures from this computer is a tile of its
// own, so each takes the shape its decoded picture shows, as a lone picture does; once
// sent, an album's cells stay square and learn nothing.
TEST(FeedPictures, EveryLocalPictureOfAMessageBeingSentTakesItsOwnShape)
{
    struct Host : FeedPictures::Host {
        void picturesArrived() override {}
    } host;
    struct Files : FeedPictureSource {
        QHash<QString, QSize> sizes;
        std::optional<QUrl> address(const Attachment& a) const override { return QUrl(a.url); }
        void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
        {
            // The picture is delivered before load returns, unlike in FakePictures. When
            // askForPictures comes back the shapes are already learned, and the test can lay out
            // the message without waiting.
            QImage image(sizes.value(url.toString()), QImage::Format_RGB32);
            image.fill(Qt::blue);
            deliver(image);
        }
    } files;
    const FeedStyle style = FeedStyle::light();
    struct Case {
        const char* what;
        QString tall, wide;
        QSizeF tallTile, wideTile; // as laid out once decoded; none when nothing is learned
        bool learns;
    };
    const Case cases[] = {
        {"two pictures being sent", u"file:///tmp/send/pair-tall.jpg"_qs, u"file:///tmp/send/pair-wide.jpg"_qs,
         {150, 380}, {300, 225}, true},
        {"an album on the server", u"https://media.test/album-tall.jpg"_qs, u"https://media.test/album-wide.jpg"_qs,
         {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has addresses of its own. Passing no ratio store means the learned shapes go
        // to the one shared by the process, where a shape from the first case would otherwise
        // answer in the second.
        files.sizes = {{c.tall, QSize(300, 900)}, {c.wide, QSize(800, 600)}};
        FeedPictures pictures(host, &files, nullptr, FeedSamples::me, false, {}, nullptr);
        const ChatMessage m =
            withAttachments(u"m-"_qs + c.tall.section(u'/', -1), {make(u"image"_qs, c.tall), make(u"image"_qs, c.wide)});
        pictures.askForPictures(m);
        if (!c.learns) {
            // The pictures did decode, at 300 by 900 and 800 by 600, and still no ratio may be
            // kept: square album cells have no use for one.
            EXPECT_EQ(TileSizing::storedRatio(c.tall, nullptr), std::nullopt);
            EXPECT_EQ(TileSizing::storedRatio(c.wide, nullptr), std::nullopt);
            continue;
        }
        const MessageAttachmentsLayout layout(m.attachments, {}, style, 600);
        ASSERT_EQ(layout.tiles().size(), 2u);
        EXPECT_EQ(layout.tiles()[0].rect.size(), c.tallTile);
        // 800 by 600 is a ratio of 4/3, so the tile is 300 wide and 225 high. The size comes from
        // the stored ratio, since the attachments themselves carry no dimensions and no picture is
        // passed to the layout.
        EXPECT_EQ(layout.tiles()[1].rect.size(), c.wideTile);
    }
}

TEST(MessageAttachmentsLayout, AMessageStillOnThisComputerShowsEachFileInOrderWithRingsWhileSending)
{
    using K = AttachmentTile::Kind;
    const FeedStyle style = FeedStyle::light();
    Attachment voice = make(u"audio"_qs, u"file:///tmp/send/voice.m4a"_qs);
    voice.durationMs = 65'400;
    // Someone is listed as having listened on purpose. The check further down that the tile is not
    // marked as listened would prove little with an empty list.
    voice.listenedBy = QStringList{u"someone"_qs};
    struct Tile {
        K kind;
        std::size_t index;
        bool ring;
        QString symbol;
    };
    struct Case {
        const char* what;
        std::vector<Attachment> attachments;
        ChatMessage::Status status;
        std::vector<Tile> tiles;
    };
    // The failed cases repeat the sending ones with the same attachments. The tiles keep their
    // kinds and their order; what goes is the ring, and a pending row gets its kind's symbol in
    // the free place.
    const std::vector<Case> cases = {
        {"a local photo and document being sent: a tile and a row, both with rings",
         {make(u"image"_qs, localPhoto), make(u"file"_qs, u"file:///tmp/send/Договор.pdf"_qs, u"Договор.pdf"_qs)},
         ChatMessage::Status::sending,
         {{K::photo, 0, true, {}}, {K::pending, 1, true, {}}}},
        {"the same after a failure: no rings, the row shows its kind",
         {make(u"image"_qs, localPhoto), make(u"file"_qs, u"file:///tmp/send/Договор.pdf"_qs, u"Договор.pdf"_qs)},
         ChatMessage::Status::failed,
         {{K::photo, 0, false, {}}, {K::pending, 1, false, u"doc"_qs}}},
        {"a local voice message makes a remote picture a pending row",
         {voice, make(u"image"_qs, u"https://media.test/p.jpg"_qs)},
         ChatMessage::Status::sending,
         {{K::voice, 0, false, {}}, {K::pending, 1, true, {}}}},
        {"failed: the remote picture's row is marked as a photo",
         {voice, make(u"image"_qs, u"https://media.test/p.jpg"_qs)},
         ChatMessage::Status::failed,
         {{K::voice, 0, false, {}}, {K::pending, 1, false, u"photo"_qs}}},
        {"a video before a photo keeps the message's order, each a tile of its own",
         {make(u"video"_qs, u"file:///tmp/send/clip.mp4"_qs), make(u"image"_qs, localPhoto)},
         ChatMessage::Status::sending,
         {{K::video, 0, true, {}}, {K::photo, 1, true, {}}}},
        {"sent with server addresses: the photo first, then the video's own tile, no rings",
         {make(u"video"_qs, u"https://media.test/clip.mp4"_qs), make(u"image"_qs, u"https://media.test/p.jpg"_qs)},
         ChatMessage::Status::sent,
         {{K::photo, 1, false, {}}, {K::video, 0, false, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageRowLayout row(sendingRow(c.attachments, c.status), style, 600);
        const std::vector<AttachmentTile>& tiles = row.attachments().tiles();
        ASSERT_EQ(tiles.size(), c.tiles.size());
        std::size_t rings = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].kind, c.tiles[i].kind) << i;
            // The index leads back to the message's attachment. In the sent case the photo is the
            // first tile but has index 1, because the video came before it in the message.
            EXPECT_EQ(tiles[i].index, c.tiles[i].index) << i;
            EXPECT_EQ(tiles[i].ring.has_value(), c.tiles[i].ring) << i;
            EXPECT_EQ(tiles[i].symbol, c.tiles[i].symbol) << i;
            // A click opens a tile; a pending row takes none.
            EXPECT_EQ(row.attachments().attachmentAt(tiles[i].rect.center()),
                      c.tiles[i].kind == K::pending ? std::nullopt : std::optional<std::size_t>(c.tiles[i].index))
                << i;
            rings += c.tiles[i].ring ? 1 : 0;
        }
        // The rings follow the message's id only while it is being sent.
        EXPECT_EQ(row.uploadKey(), rings ? std::optional<QString>(u"m"_qs) : std::nullopt);
        // Rings are counted by tile and not by attachment: a voice message gets none, so the third
        // case has two attachments and one ring.
        EXPECT_EQ(row.uploadRingRects().size(), rings);
    }

    const MessageRowLayout voiceRow(sendingRow({voice, make(u"image"_qs, u"https://media.test/p.jpg"_qs)},
                                               ChatMessage::Status::sending),
                                    style, 600);
    const std::vector<AttachmentTile>& t = voiceRow.attachments().tiles();
    EXPECT_FALSE(t[0].voice.listened); // not on the server yet: nobody has listened
    EXPECT_EQ(t[1].title, u"Фото"_qs);
    // A photo's ring is 48 across at the tile's centre; a row's is 20 at its leading edge.
    const MessageRowLayout photoRow(
        sendingRow({make(u"image"_qs, localPhoto), make(u"file"_qs, u"file:///tmp/d"_qs, u"d.txt"_qs)},
                   ChatMessage::Status::sending),
        style, 600);
    const auto& p = photoRow.attachments().tiles();
    EXPECT_EQ(p[0].ring->size(), QSizeF(48, 48));
    EXPECT_EQ(p[0].ring->center(), p[0].rect.center());
    EXPECT_EQ(p[1].ring->size(), QSizeF(20, 20));
    EXPECT_EQ(p[1].ring->left(), p[1].rect.left());

    // A GIF being sent already plays from its file, at the animation's size, with no ring;
    // the photo beside it keeps its own.
    Attachment gif = make(u"image"_qs, u"file:///tmp/send/funny.gif"_qs);
    gif.mime = u"image/gif"_qs;
    gif.width = 400;
    gif.height = 200;
    const MessageRowLayout gifRow(sendingRow({gif, make(u"image"_qs, localPhoto)}, ChatMessage::Status::sending),
                                  style, 600);
    const auto& g = gifRow.attachments().tiles();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[0].animated);
    // The GIF takes its size from the animation's own rule and not from the photo's, so the check
    // asks that rule instead of writing the numbers down.
    EXPECT_EQ(g[0].rect.size(), MacChatAnimation116::displaySize(gif));
    EXPECT_FALSE(g[0].ring.has_value());
    EXPECT_EQ(gifRow.attachments().attachmentAt(g[0].rect.center()), std::optional<std::size_t>(0));
    EXPECT_FALSE(g[1].animated);
    EXPECT_TRUE(g[1].ring.has_value());
}

// A pending row's kind symbol follows the text scale; its ring keeps 20 points, so at a
// larger scale the row with the symbol is wider by what the symbol grew past the ring.
TEST(MessageAttachmentsLayout, APendingRowsKindSymbolFollowsTheTextScale)
{
    FeedStyle style = FeedStyle::light();
    // The style is captured by reference, so the change of scale further down applies to the later
    // calls of this lambda.
    const auto rowWidth = [&](ChatMessage::Status status) {
        const MessageRowLayout row(
            sendingRow({make(u"file"_qs, u"file:///tmp/d"_qs, u"d.txt"_qs)}, status), style, 600);
        return row.attachments().tiles().at(0).rect.width();
    };
    // At scale 1 the space at the start of the row is the same for a symbol as for the ring's 20
    // points. At scale 2 the symbol takes 30 and the ring still 20, so the failed row is 10 wider.
    EXPECT_DOUBLE_EQ(rowWidth(ChatMessage::Status::failed), rowWidth(ChatMessage::Status::sending));
    style.textScale = 2;
    EXPECT_DOUBLE_EQ(rowWidth(ChatMessage::Status::failed) - rowWidth(ChatMessage::Status::sending), 30 - 20);
}

TEST(MessageAttachmentsLayout, TheRingIsDrawnOverTheRowsPictureAndMovesWithoutANewOne)
{
    const FeedStyle style = FeedStyle::light();
    const MessageRowLayout row(sendingRow({make(u"image"_qs, localPhoto)}, ChatMessage::Status::sending), style, 600);
    ASSERT_EQ(row.uploadRingRects().size(), 1u);
    // The probe below this line lies on the middle of the ring's stroke: 4 in from the bottom edge
    // and half a line width further. An arc that starts at twelve o'clock has not reached it at
    // 0.1 and covers it at 1.0.
    const QRectF ring = row.uploadRingRects()[0];
    // Six o'clock on the arc: drawn only once the upload is past half.
    const QPoint bottom = QPointF(ring.center().x(), ring.bottom() - 4 - MessageAttachmentsLayout::mediaRingLine / 2)
                              .toPoint();
    // Paints the row the way the feed does, through its kept picture, with the upload's fraction
    // given as state from outside. Both calls go to the same row, so the second one can use the
    // picture the first one left behind.
    const auto shot = [&](std::optional<double> fraction) {
        QImage image(700, int(row.height()) + 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        MessageRowState state;
        state.uploadFraction = fraction;
        row.paintCached(p, QPointF(0, 0), state, style, 1.0);
        return image.pixelColor(bottom);
    };
    const QColor early = shot(0.1);
    // The kept picture exists after the first shot, and still the second shot has to differ at the
    // probe. So the arc is drawn over the picture and is not a part of it.
    ASSERT_TRUE(row.hasCachedPicture());
    const QColor late = shot(1.0);
    EXPECT_GT(late.lightness(), early.lightness() + 60) << early.name().toStdString() << " " << late.name().toStdString();

    // A failed message draws no ring at all.
    const MessageRowLayout failed(sendingRow({make(u"image"_qs, localPhoto)}, ChatMessage::Status::failed), style, 600);
    EXPECT_FALSE(failed.uploadKey());
}

TEST(ChatFeedAttachments, AnUploadStepRepaintsOnlyItsOwnRingAndASentMessageDropsIt)
{
    // Declared before the feed so that it outlives the view, which is handed its address.
    UploadProgress progress;
    progress.set(u"m1"_qs, 0.2);
    progress.set(u"m2"_qs, 0.2);
    const auto sending = [](const QString& id, Attachment a) {
        ChatMessage m = withAttachments(id, {std::move(a)});
        m.senderId = FeedSamples::me;
        m.status = ChatMessage::Status::sending;
        return m;
    };
    std::vector<ChatMessage> messages{
        sending(u"m1"_qs, make(u"file"_qs, u"file:///tmp/send/a.pdf"_qs, u"a.pdf"_qs)),
        sending(u"m2"_qs, make(u"image"_qs, localPhoto)),
    };
    Feed feed(messages, nullptr, [&](test::FeedSetup& s) { s.view.uploads = &progress; });
    ASSERT_TRUE(feed.view->uploadRing(u"m1"_qs) && feed.view->uploadRing(u"m2"_qs));
    EXPECT_EQ(feed.view->uploadRing(u"m2"_qs)->fraction(), std::optional<double>(0.2));

    struct Paints : QObject {
        // Gathers the region of each paint event the viewport receives. The filter returns false,
        // so the events still reach the view and painting goes on as usual.
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } paints;
    feed.view->viewport()->installEventFilter(&paints);
    settle();
    // Whatever was still due to be painted after the feed was shown is done by now. Emptying the
    // region here leaves the paints caused by the upload step alone.
    paints.painted = QRegion();
    // Kept to be compared by address later. The same pointer after the step means that the row was
    // not laid out again.
    const MessageRowLayout* before = feed.view->rowLayout(u"m2"_qs);

    progress.set(u"m2"_qs, 0.6);
    // The new fraction is reported at once, while the arc on screen is still on its way to it.
    // That is why the test waits for the movement to end before it looks at the painted region.
    EXPECT_EQ(feed.view->uploadRing(u"m2"_qs)->fraction(), std::optional<double>(0.6));
    EXPECT_EQ(feed.view->uploadRing(u"m1"_qs)->fraction(), std::optional<double>(0.2));
    // The ring eases towards the new step, then rests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !feed.view->uploadRing(u"m2"_qs)->isMoving(); }, 10'000));
    settle();
    const QRect own = feed.view->rowRect(u"m2"_qs)->toAlignedRect();
    const QRect other = feed.view->rowRect(u"m1"_qs)->toAlignedRect();
    // An empty region would pass the containment and the intersection check below without proving
    // anything, so some painting must have happened.
    ASSERT_FALSE(paints.painted.isEmpty());
    EXPECT_TRUE(QRegion(own).contains(paints.painted.boundingRect())) << "painted outside the row";
    EXPECT_FALSE(paints.painted.intersects(other));
    EXPECT_EQ(feed.view->rowLayout(u"m2"_qs), before); // no new layout for a step

    // The server's copy arrives: the ring gives way to the sent message's tile.
    ChatMessage sent = messages[1];
    // The copy keeps the id m2, so it takes the place of the row being sent and does not add
    // another. A server address and the new status together stand for a finished upload.
    sent.status = ChatMessage::Status::sent;
    sent.attachments[0].url = u"https://media.test/p.jpg"_qs;
    feed.room.setMessages({messages[0], sent});
    settle();
    EXPECT_EQ(feed.view->uploadRing(u"m2"_qs), nullptr);
    EXPECT_FALSE(feed.view->rowLayout(u"m2"_qs)->uploadKey());
    EXPECT_TRUE(feed.view->uploadRing(u"m1"_qs));
    feed.view->viewport()->removeEventFilter(&paints);
    feed.view->detach();
}

TEST(ReplyQuote, ShowsTheQuotedAttachmentInABoxAtItsTrailingEnd)
{
    const FeedStyle style = FeedStyle::light();
    ChatMessage m = withAttachments(u"r"_qs, {}, u"Ответ"_qs);
    m.replyToId = u"q"_qs;
    m.replyToText = QString(200, u'т');
    // A quote without a snapshot of the attachment has no box, even though its text runs over
    // several lines.
    EXPECT_FALSE(ReplyQuote(m, false, style, 300).previewRect());
    ChatReplyAttachmentSnapshot quoted;
    quoted.chatId = u"c"_qs;
    quoted.attachment = make(u"video"_qs, u"/u/v.mp4"_qs);
    m.replyAttachment = quoted;
    const ReplyQuote withPreview(m, false, style, 300);
    ASSERT_TRUE(withPreview.previewRect());
    const QRectF r = *withPreview.previewRect();
    EXPECT_EQ(r.size(), QSizeF(ReplyQuote::previewSide, ReplyQuote::previewSide));
    // The quote was given a width of 300, so the box ends that width less the trailing padding.
    EXPECT_EQ(r.right(), 300 - ReplyQuote::trailingPadding);
    EXPECT_GE(r.top(), ReplyQuote::verticalPadding);
    EXPECT_LE(r.bottom(), withPreview.size().height() - ReplyQuote::verticalPadding);
    // The text makes room for it: the same quote without a preview wraps later.
    EXPECT_GE(withPreview.quoteLineCount(), ReplyQuote(withAttachments(u"x"_qs, {}, {}), false, style, 300).quoteLineCount());

    // A short quote grows to the box, 4 points clear above and below it, the box centred.
    ChatMessage brief = m;
    brief.replyToText = u"да"_qs;
    const ReplyQuote small(brief, false, style, 300);
    ASSERT_TRUE(small.previewRect());
    EXPECT_GE(small.size().height(), ReplyQuote::previewSide + 2 * ReplyQuote::verticalPadding);
    EXPECT_DOUBLE_EQ(small.previewRect()->center().y(), small.size().height() / 2);

    // Every kind has its box; only photos and videos load a picture into it.
    struct Case {
        QString kind;
        QString symbol;
        bool pictured;
    };
    for (const Case& c : {Case{u"image"_qs, u"photo"_qs, true}, Case{u"video"_qs, u"video.fill"_qs, true},
                          Case{u"audio"_qs, u"mic.fill"_qs, false}, Case{u"file"_qs, u"doc.fill"_qs, false}}) {
        quoted.attachment.kind = c.kind;
        m.replyAttachment = quoted;
        const ReplyQuote quote(m, true, style, 300);
        EXPECT_TRUE(quote.previewRect()) << c.kind.toStdString();
        EXPECT_EQ(quote.previewSymbol(), c.symbol) << c.kind.toStdString();
        // pictured() returns null for audio and files. They still get a box with their symbol, but
        // there is nothing for the feed to load into it.
        EXPECT_EQ(ReplyQuote::pictured(m) != nullptr, c.pictured) << c.kind.toStdString();
    }
    quoted.attachment.kind = u"image"_qs;
    m.replyAttachment = quoted;
    // The snapshot is left in the message, so the deleted flag alone has to hide the box and stop
    // the picture from being loaded.
    m.replyToDeleted = true;
    EXPECT_FALSE(ReplyQuote(m, false, style, 300).previewRect());
    EXPECT_FALSE(ReplyQuote::pictured(m));
}

TEST(ChatFeedAttachments, PicturesLoadOnceThroughTheSourceAndReplaceTheirTiles)
{
    FakePictures pictures;
    Attachment photo = make(u"image"_qs, u"https://media.test/a.jpg"_qs);
    photo.width = 640;
    photo.height = 480;
    // The fake source refuses this host. The attachment still gets a tile, which stays without a
    // picture to the end of the test.
    Attachment elsewhere = make(u"image"_qs, u"https://tracker.example/b.jpg"_qs);
    ChatMessage quoting = withAttachments(u"q"_qs, {}, u"Смотри"_qs);
    quoting.replyToId = u"m1"_qs;
    quoting.replyToText = u"Фото"_qs;
    ChatReplyAttachmentSnapshot snapshot;
    snapshot.attachment = photo;
    snapshot.chatId = u"c"_qs;
    quoting.replyAttachment = snapshot;
    // The same photo stands in three places: in the rows m1 and m2 and in the snapshot that q
    // quotes. One answer has to serve them all.
    Feed feed({withAttachments(u"m1"_qs, {photo, elsewhere}), withAttachments(u"m2"_qs, {photo}), quoting}, &pictures);
    // One address, one request, whatever number of rows show it; the refused address none.
    EXPECT_EQ(pictures.asked, QStringList{u"https://media.test/a.jpg"_qs});
    const MessageRowLayout* before = feed.view->rowLayout(u"m1"_qs);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->attachments().tiles().size(), 2u);
    EXPECT_TRUE(before->attachments().tiles()[0].picture.isNull());
    pictures.answers.runAll();
    settle();
    // The row is looked up again because an arriving picture may replace its layout. The pointer
    // taken before the answers ran must not be used from here on.
    const MessageRowLayout* after = feed.view->rowLayout(u"m1"_qs);
    EXPECT_FALSE(after->attachments().tiles()[0].picture.isNull());
    EXPECT_TRUE(after->attachments().tiles()[1].picture.isNull());
    EXPECT_FALSE(feed.view->rowLayout(u"m2"_qs)->attachments().tiles()[0].picture.isNull());
    // The quote previews the quoted photo at its trailing end, at most 40 wide.
    const MessageRowLayout* quote = feed.view->rowLayout(u"q"_qs);
    ASSERT_TRUE(quote && quote->quoteRect());
    EXPECT_EQ(pictures.asked.size(), 1);
    feed.view->detach();
}

TEST(ChatFeedAttachments, AFailedPictureShowsItsMarkAndIsAskedAgainWhenItsRowComesBackOnScreen)
{
    FakePictures pictures;
    pictures.fail = true;
    Attachment photo = make(u"image"_qs, u"https://media.test/gone.jpg"_qs);
    photo.width = 640;
    photo.height = 480;
    std::vector<ChatMessage> messages{withAttachments(u"m"_qs, {photo})};
    // Forty rows of text under the photo make the feed taller than its 700 points, so that jumping
    // to the end takes the photo's row off the screen.
    for (int i = 0; i < 40; ++i)
        messages.push_back(withAttachments(QStringLiteral("t%1").arg(i), {}, QStringLiteral("Строка %1").arg(i)));
    Feed feed(messages, &pictures);
    // Fetches the layout anew on each call, since a change of state may rebuild the row and leave
    // an older pointer dangling.
    const auto load = [&] { return feed.view->rowLayout(u"m"_qs)->attachments().tiles().at(0).load; };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(feed.view.get(), key);
        settle();
    };
    press(Qt::Key_Home);
    ASSERT_TRUE(feed.view->visibleRows().contains(u"m"_qs));
    ASSERT_FALSE(pictures.asked.isEmpty());
    EXPECT_EQ(load(), PictureLoad::loading);
    EXPECT_TRUE(feed.view->spinnerTurning());

    pictures.answers.runAll();
    settle();
    EXPECT_EQ(load(), PictureLoad::failed);
    // The number so far is remembered and later compared with, so the test speaks about additional
    // requests and does not depend on how many there were before.
    const qsizetype asked = pictures.asked.size();
    // Staying on screen asks nothing more, whatever is checked again.
    feed.view->refreshRows();
    settle();
    EXPECT_EQ(pictures.asked.size(), asked);
    // The turning is allowed to run out on its own, so this waits up to five seconds for it to
    // stop instead of asking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !feed.view->spinnerTurning(); }, 5'000));

    // Away and back: asked once more, with the spinner in place of the mark meanwhile;
    // this time the picture comes.
    press(Qt::Key_End);
    ASSERT_FALSE(feed.view->visibleRows().contains(u"m"_qs));
    EXPECT_EQ(pictures.asked.size(), asked);
    // Changed before the row comes back, because the fake copies the flag when it is asked. The
    // request made by the jump to the top is the first one that will succeed.
    pictures.fail = false;
    press(Qt::Key_Home);
    EXPECT_EQ(pictures.asked.size(), asked + 1);
    EXPECT_EQ(load(), PictureLoad::loading);
    pictures.answers.runAll();
    settle();
    EXPECT_EQ(load(), PictureLoad::none);
    EXPECT_FALSE(feed.view->rowLayout(u"m"_qs)->attachments().tiles().at(0).picture.isNull());
    feed.view->detach();
}

// The spinners of photos on their way turn while a row of theirs is on screen, whichever
// of the rows laid out it is, and stop once none is or their pictures came.
TEST(ChatFeedAttachments, LoadingPhotosSpinWhileARowOfTheirsIsOnScreen)
{
    FakePictures pictures;
    const auto photoRow = [](const QString& id) {
        Attachment photo = make(u"image"_qs, QStringLiteral("https://media.test/%1.jpg").arg(id));
        // With its dimensions given, the tile has its final shape from the start. A picture
        // arriving later does not change the row's height, and the scroll positions in this test
        // stay valid.
        photo.width = 640;
        photo.height = 480;
        return withAttachments(id, {photo});
    };
    std::vector<ChatMessage> messages{photoRow(u"first"_qs)};
    // Forty rows lie between the two photos, far more than fit on screen, so there is a position
    // at which neither photo's row is visible.
    for (int i = 0; i < 40; ++i)
        messages.push_back(withAttachments(QStringLiteral("t%1").arg(i), {}, QStringLiteral("Строка %1").arg(i)));
    messages.push_back(photoRow(u"last"_qs));
    Feed feed(messages, &pictures);
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(feed.view.get(), key);
        settle();
    };
    const auto stops = [&] { return QTest::qWaitFor([&] { return !feed.view->spinnerTurning(); }, 5'000); };
    // A paint starts the spinners; their own steps keep them going (several of 80 ms).
    const auto turns = [&] {
        QTest::qWait(300);
        return feed.view->spinnerTurning();
    };
    // Opened at the end: the last photo's row is on screen.
    ASSERT_TRUE(feed.view->visibleRows().contains(u"last"_qs));
    EXPECT_TRUE(turns());
    press(Qt::Key_Home);
    ASSERT_TRUE(feed.view->visibleRows().contains(u"first"_qs));
    EXPECT_TRUE(turns());
    // Between them, with both rows laid out and off screen, nothing turns.
    feed.view->verticalScrollBar()->setValue(feed.view->verticalScrollBar()->maximum() / 2);
    settle();
    // Both rows must be out of sight while their layouts still exist, as the next lines make sure.
    // The spinners therefore have to stop because of what is visible and not because the layouts
    // are gone.
    ASSERT_FALSE(feed.view->visibleRows().contains(u"first"_qs));
    ASSERT_FALSE(feed.view->visibleRows().contains(u"last"_qs));
    ASSERT_TRUE(feed.view->rowLayout(u"first"_qs) && feed.view->rowLayout(u"last"_qs));
    EXPECT_TRUE(stops());
    press(Qt::Key_End);
    EXPECT_TRUE(turns());
    pictures.answers.runAll();
    settle();
    EXPECT_TRUE(stops());
    feed.view->detach();
}

TEST(ChatFeedAttachments, AFileRowDarkensAndItsMarkStrengthensUnderThePointer)
{
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"Договор.pdf"_qs);
    file.size = 1229;
    // Own and received bubbles have different inks and fills, so the same proportions are checked
    // on both.
    for (const bool mine : {false, true}) {
        SCOPED_TRACE(mine ? "mine" : "another's");
        ChatMessage m = withAttachments(u"f"_qs, {file});
        if (mine)
            m.senderId = FeedSamples::me;
        Feed feed({m});
        const MessageRowLayout* layout = feed.view->rowLayout(u"f"_qs);
        ASSERT_TRUE(layout && feed.view->rowRect(u"f"_qs));
        const QPointF row = feed.view->rowRect(u"f"_qs)->topLeft();
        ASSERT_EQ(layout->attachmentRects().size(), 1u);
        const QRectF card = layout->attachmentRects()[0].translated(row);
        // The card's top padding (clear of the icon, the text and the mark), and the mark.
        const QRect strip = QRectF(card.left() + 12, card.top() + 2, card.width() - 24, 4).toAlignedRect();
        // The mark is a square of 20, set 8 in from the card's right edge and centred on its
        // height. The strip above starts 2 below the card's top and is 4 high, which stays within
        // the 8 points of padding.
        const QRect mark = QRectF(card.right() - 8 - 20, card.center().y() - 10, 20, 20).toAlignedRect();
        const QColor ink = layout->colors().ink;
        // How much of the ink an area shows, summed over its pixels.
        const auto inkIn = [&](const QImage& shot, const QRect& area) {
            // Each pixel is placed between the fill, which counts as 0, and the full ink, which
            // counts as 1, by its lightness. That makes sums from light and dark bubbles
            // comparable. Were ink and fill equally light, the pixel would count as 0 instead of
            // dividing by zero.
            const QColor base = layout->colors().fill;
            double sum = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    const double span = std::abs(ink.lightnessF() - base.lightnessF());
                    sum += span > 0 ? std::abs(c.lightnessF() - base.lightnessF()) / span : 0;
                }
            return sum;
        };
        const auto look = [&] {
            const QImage shot = feed.view->viewport()->grab().toImage();
            return std::pair(inkIn(shot, strip), inkIn(shot, mark));
        };
        // The look at rest is taken before the pointer moves in. Everything after is a ratio to
        // it, so no absolute pixel value is written into the test.
        const auto [card0, mark0] = look();
        QTest::mouseMove(feed.view->viewport(), card.center().toPoint());
        settle();
        ASSERT_EQ(feed.view->hoveredFile(), std::optional(std::pair(u"f"_qs, std::size_t(0))));
        const auto [card1, mark1] = look();
        // 8 % of the ink becomes 13 %, and the mark 55 % becomes 90 %.
        EXPECT_NEAR(card1 / card0, 0.13 / 0.08, 0.25);
        // For the strip 0.13 / 0.08 is 1.625 and for the mark 0.9 / 0.55 is about 1.64. The strip
        // is held to its ratio within 0.25; the mark has to pass 1.3.
        EXPECT_GT(mark1, mark0 * 1.3);
        // Away: both as they were.
        QTest::mouseMove(feed.view->viewport(), QPoint(2, 2));
        settle();
        EXPECT_FALSE(feed.view->hoveredFile());
        const auto [card2, mark2] = look();
        // Exact equality is right here: once the pointer has left, the same pixels must come back,
        // so the two sums are made of the same numbers.
        EXPECT_DOUBLE_EQ(card2, card0);
        EXPECT_DOUBLE_EQ(mark2, mark0);
        feed.view->detach();
    }
}

TEST(ChatFeedAttachments, ADecodedPictureGivesItsTileItsShapeAlsoInTheNextFeed)
{
    FakePictures pictures;
    pictures.size = QSize(48, 96);
    // No dimensions from the server: the tile waits in the default shape. The learned
    // shapes go to the ratios the feeds are given.
    MediaRatioStore ratios{QString()};
    const auto given = [&ratios](test::FeedSetup& setup) { setup.view.ratios = &ratios; };
    const Attachment photo = make(u"image"_qs, u"https://media.test/shape-learned.jpg"_qs);
    const auto tileOf = [](Feed& feed) {
        const MessageRowLayout* row = feed.view->rowLayout(u"m"_qs);
        return row ? row->attachments().tiles().at(0).rect : QRectF();
    };
    {
        // The first feed lives in a block of its own and is gone before the next one is made. What
        // the next feed knows about the shape can then come from the ratios alone.
        Feed feed({withAttachments(u"m"_qs, {photo})}, &pictures, given);
        const QRectF before = tileOf(feed);
        // The default tile is 300 by 225, a ratio of about 1.33. The picture that then arrives is
        // 48 by 96, which gives the 0.5 expected after it.
        EXPECT_NEAR(before.width() / before.height(), 300.0 / 225.0, 0.02);
        pictures.answers.runAll();
        settle();
        const QRectF after = tileOf(feed);
        EXPECT_NEAR(after.width() / after.height(), 0.5, 0.02);
        EXPECT_EQ(ratios.ratio(photo.url), 0.5);
        feed.view->detach();
    }
    // Remembered by address: the next feed has the shape before anything loads.
    FakePictures silent;
    // The answers of this source are never released, so the shape read below was known before any
    // picture was there.
    Feed again({withAttachments(u"m"_qs, {photo})}, &silent, given);
    const QRectF remembered = tileOf(again);
    EXPECT_NEAR(remembered.width() / remembered.height(), 0.5, 0.02);
    again.view->detach();
    // A feed without remembered ratios keeps the default shape until its picture arrives.
    Feed unaided({withAttachments(u"m"_qs, {photo})}, &silent);
    const QRectF plain = tileOf(unaided);
    EXPECT_NEAR(plain.width() / plain.height(), 300.0 / 225.0, 0.02);
    unaided.view->detach();
}

TEST(ChatFeedAttachments, OnlyALonePictureWithoutDimensionsTeachesItsShape)
{
    const auto at = [](const char* name) { return u"https://media.test/"_qs + QLatin1String(name); };
    Attachment sized = make(u"image"_qs, at("sized.jpg"));
    sized.width = 800;
    sized.height = 600;
    const Attachment first = make(u"image"_qs, at("album-1.jpg"));
    const Attachment second = make(u"image"_qs, at("album-2.jpg"));
    Attachment video = make(u"video"_qs, at("clip.mp4"));
    video.thumbUrl = at("clip-thumb.jpg");
    const Attachment lone = make(u"image"_qs, at("lone.jpg"));
    // Each case names the addresses whose shape has to be known afterwards and those whose shape
    // must not be.
    const struct {
        const char* name;
        std::vector<Attachment> attachments;
        std::vector<QString> learned, untaught;
    } cases[] = {
        {"lone picture", {lone}, {lone.url}, {}},
        {"dimensions given", {sized}, {}, {sized.url}},
        {"album", {first, second}, {}, {first.url, second.url}},
        {"video preview", {video}, {}, {video.url}},
    };
    for (const auto& c : cases) {
        // A fresh source and fresh ratios for each case, so that nothing learned in one can answer
        // in another.
        FakePictures pictures;
        pictures.size = QSize(48, 96);
        MediaRatioStore ratios{QString()};
        Feed feed({withAttachments(u"m"_qs, c.attachments)}, &pictures,
                  [&ratios](test::FeedSetup& setup) { setup.view.ratios = &ratios; });
        pictures.answers.runAll();
        settle();
        // Guards the cases that expect no learning. If nothing had been asked for, no shape could
        // have been stored and they would pass without testing anything. The video is asked for by
        // its thumbnail, since that address comes first in the fake source.
        EXPECT_FALSE(pictures.asked.isEmpty()) << c.name;
        for (const QString& url : c.learned)
            EXPECT_EQ(ratios.ratio(url), 0.5) << c.name;
        for (const QString& url : c.untaught)
            EXPECT_EQ(ratios.ratio(url), std::nullopt) << c.name;
        feed.view->detach();
    }
}

TEST(ChatFeedAttachments, AClickOnAnAttachmentOpensItByKind)
{
    Attachment photo = make(u"image"_qs, u"/u/a.jpg"_qs);
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"d.pdf"_qs);
    Feed feed({withAttachments(u"m"_qs, {photo, voice, file})});
    QSignalSpy media(feed.view.get(), &ChatFeedView::mediaOpenRequested);
    QSignalSpy voices(feed.view.get(), &ChatFeedView::voicePlayRequested);
    QSignalSpy files(feed.view.get(), &ChatFeedView::fileOpenRequested);
    const MessageRowLayout* row = feed.view->rowLayout(u"m"_qs);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->attachmentRects().size(), 3u);
    const QPointF origin = feed.view->rowRect(u"m"_qs)->topLeft();
    // Ordered as the attachments are, so that the number of an attachment is also the number of
    // the signal its click should raise.
    const std::vector<QSignalSpy*> spies{&media, &voices, &files};
    for (int i = 0; i < 3; ++i) {
        // The row's layout rectangles start at the feed's padding.
        const QPointF at = origin + row->attachmentRects()[std::size_t(i)].center()
            + QPointF(ChatFeedView::horizontalPadding, 0) - QPointF(origin.x(), 0);
        QTest::mouseClick(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
        // The counts add up over the clicks: after click i the first i + 1 signals have been
        // raised once and the others not at all. This shows both that the right signal came and
        // that no other came with it.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(spies[std::size_t(j)]->count(), j <= i ? 1 : 0) << i << j;
        // The signal's second argument is the attachment's index in the message, by which a
        // receiver finds the one that was clicked.
        EXPECT_EQ(spies[std::size_t(i)]->at(0).at(1).toInt(), i);
    }
    // The pointer says a press opens.
    QTest::mouseMove(feed.view->viewport(),
                     (row->attachmentRects()[2].center() + QPointF(ChatFeedView::horizontalPadding, origin.y())).toPoint());
    EXPECT_EQ(feed.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // In selection mode a click selects instead.
    feed.room.setSelected({u"other"_qs});
    // The selected id belongs to no row of this feed. A selection that is not empty is what puts
    // the feed in selection mode, whichever message it holds.
    settle();
    QTest::mouseClick(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      (row->attachmentRects()[0].center() + QPointF(ChatFeedView::horizontalPadding, origin.y())).toPoint());
    settle();
    // Still the one signal from the loop above: the click on the photo went to the selection
    // instead of opening it.
    EXPECT_EQ(media.count(), 1);
    EXPECT_EQ(feed.room.toggled, QStringList{u"m"_qs});
}

TEST(ChatFeedAttachments, TheMenuOffersTheAttachmentsFirst)
{
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"d.pdf"_qs);
    // The room's own menu is reduced to the reactions, which makes the first item after the
    // separator easy to name.
    Feed feed({withAttachments(u"m"_qs, {file})}, nullptr, [](test::FeedSetup& s) {
        s.room.menu = [](const ChatMessage&) {
            ChatMessageMenu menu;
            menu.reactions = true;
            return std::optional<ChatMessageMenu>(menu);
        };
    });
    QSignalSpy files(feed.view.get(), &ChatFeedView::fileOpenRequested);
    QSignalSpy commands(feed.view.get(), &ChatFeedView::attachmentCommandChosen);
    std::unique_ptr<QMenu> menu = feed.view->makeMenu(u"m"_qs);
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_GE(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), u"Открыть"_qs);
    EXPECT_EQ(actions[1]->text(), u"Сохранить как…"_qs);
    EXPECT_EQ(actions[2]->text(), u"Показать в папке"_qs);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), u"Реакция"_qs);
    // Opening from the menu raises the same signal as a click on the file's row. The other
    // commands go out through attachmentCommandChosen, with the command as its first argument and
    // the attachment's index as its third.
    actions[0]->trigger();
    EXPECT_EQ(files.count(), 1);
    actions[1]->trigger();
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][0].value<AttachmentCommand>(), AttachmentCommand::saveAs);
    EXPECT_EQ(commands[0][2].toInt(), 0);

    // Two attachments: a submenu each, in the message's order.
    Feed two({withAttachments(u"m"_qs, {make(u"image"_qs, u"/u/p.jpg"_qs), file})}, nullptr, [](test::FeedSetup& s) {
        s.room.menu = [](const ChatMessage&) { return std::optional<ChatMessageMenu>(ChatMessageMenu{}); };
    });
    std::unique_ptr<QMenu> both = two.view->makeMenu(u"m"_qs);
    ASSERT_TRUE(both);
    ASSERT_GE(both->actions().size(), 2);
    ASSERT_TRUE(both->actions()[0]->menu() && both->actions()[1]->menu());
    EXPECT_EQ(both->actions()[0]->text(), u"Фото 1"_qs);
    EXPECT_EQ(both->actions()[1]->text(), u"d.pdf"_qs);
    // A picture with a server address has all four commands: open, copy, save as and reveal.
    EXPECT_EQ(both->actions()[0]->menu()->actions().size(), 4);
}

TEST(ChatFeedView, TellsTheRoomWhichReplySourcesItShowsAndStopsWhenClosed)
{
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 3; ++i) {
        ChatMessage m = withAttachments(QStringLiteral("r%1").arg(i), {}, u"Ответ"_qs);
        m.replyToId = u"gone"_qs;
        messages.push_back(m);
    }
    Feed feed(messages);
    ASSERT_FALSE(feed.room.replyDemands.empty());
    const auto first = feed.room.replyDemands.back();
    // The demand lists the replies on screen and not the message they quote, so three replies to
    // the same source give three ids.
    EXPECT_EQ(first.ids, (QSet<QString>{u"r0"_qs, u"r1"_qs, u"r2"_qs}));
    EXPECT_FALSE(first.includeComposer);
    EXPECT_TRUE(first.active);
    // The composer's reply counts as soon as it is set, with no scroll.
    feed.room.startReply(messages[1]);
    settle();
    EXPECT_TRUE(feed.room.replyDemands.back().includeComposer);
    // Remembered so that the next check can tell a new demand from the one already there; looking
    // at the last entry alone would not show that hiding the window sent anything.
    const std::size_t count = feed.room.replyDemands.size();
    feed.view->setWindowVisibleOverride(false);
    settle();
    ASSERT_GT(feed.room.replyDemands.size(), count);
    EXPECT_FALSE(feed.room.replyDemands.back().active);
    feed.view->detach();
    // Closing the view ends with one last demand that names no rows, leaves the composer out and
    // is inactive, so the room keeps nothing alive for a feed that is gone.
    EXPECT_EQ(feed.room.replyDemands.back(), (FixedChatRoom::ReplyDemand{{}, false, false}));
}

TEST(ChatFeedView, EachRowOnScreenIsAListItemNamedByItsContent)
{
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"Договор.pdf"_qs);
    file.size = 1229;
    ChatMessage theirs = withAttachments(u"a"_qs, {file}, u"Смотри"_qs);
    ChatMessage mine = withAttachments(u"b"_qs, {}, u"Готово"_qs);
    mine.senderId = FeedSamples::me;
    mine.editedAt = kNow;
    ChatMessage voice = withAttachments(u"c"_qs, {make(u"audio"_qs, u"/u/v.m4a"_qs)});
    voice.attachments[0].durationMs = 14'000;
    // The room calls every message read. The word may still appear on the newest own message only,
    // which is what the expected names check.
    Feed feed({theirs, mine, voice}, nullptr,
              [](test::FeedSetup& s) { s.room.delivery = [](const ChatMessage&) { return ChatDelivery::read; }; });
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(feed.view.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_GE(list->childCount(), 3);
    // A name is put together in a fixed order: the sender, the attachments, the text, the edited
    // mark, the time and the delivery word. Parts that do not apply are left out along with their
    // comma.
    const QStringList expected{u"Анна, Договор.pdf, 1.2 КБ, Смотри, 12:00"_qs, u"Вы, Готово, изменено, 12:00, прочитано"_qs,
                               u"Анна, голосовое сообщение 0:14, 12:00"_qs};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), expected[i]) << row->text(QAccessible::Name).toStdString();
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_TRUE(list->rect().contains(row->rect().center()));
        // Checks the way back from a point to a row. Both childAt and rect work in screen
        // coordinates, as Qt's accessibility interface defines them.
        EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
        // Asked again, the same item.
        EXPECT_EQ(list->child(i), row);
    }
    // Only the newest own message carries its delivery word.
    std::vector<ChatMessage> messages(feed.room.messages().begin(), feed.room.messages().end());
    // A copy of the own message with a new id and without the edited mark. Being the newest own
    // one it takes the delivery word over, and the older one at index 1 loses it although its own
    // data did not change.
    ChatMessage newer = mine;
    newer.id = u"d"_qs;
    newer.editedAt.reset();
    messages.push_back(newer);
    feed.room.setMessages(messages);
    settle();
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), u"Вы, Готово, изменено, 12:00"_qs);
    EXPECT_EQ(list->child(3)->text(QAccessible::Name), u"Вы, Готово, 12:00, прочитано"_qs);
}

namespace {

// The children of an item, by name.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name)
{
    // A null parent ends the loop before it starts, and a name that is not found gives null as
    // well. Of several children with the same name the first one is returned.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(QAccessible::Name) == name)
            return parent->child(i);
    return nullptr;
}

// A fatal check leaves this helper and not the test that called it. The tests therefore look at
// the signal afterwards, which stays silent if the press did not happen.
void press(QAccessibleInterface* control, const QString& action = QAccessibleActionInterface::pressAction())
{
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->actionInterface());
    ASSERT_TRUE(control->actionInterface()->actionNames().contains(action));
    control->actionInterface()->doAction(action);
}

} // namespace

// A card without a name (or not read yet) is one "Контакт" to a reader, as on screen.
TEST(ChatFeedView, AContactCardIsReadByItsNameOrAsContactOnce)
{
    class Cards final : public FeedContactCards {
    public:
        // Gives three different answers: a card with a name, a card with a telephone number but an
        // empty name, and nothing at all for a card not read yet. The last two have to sound
        // alike.
        std::optional<ContactCard110> card(const Attachment& a) override
        {
            if (a.url == u"/u/named.vcf"_qs)
                return ContactCard110{u"Ольга"_qs, {u"+7 1"_qs}};
            if (a.url == u"/u/nameless.vcf"_qs)
                return ContactCard110{QString(), {u"+7 2"_qs}};
            return std::nullopt;
        }
    } cards;
    ChatMessage message = withAttachments(u"k"_qs, {make(u"file"_qs, u"/u/named.vcf"_qs, u"a.vcf"_qs),
                                                   make(u"file"_qs, u"/u/nameless.vcf"_qs, u"b.vcf"_qs),
                                                   make(u"file"_qs, u"/u/unread.vcf"_qs, u"c.vcf"_qs)});
    Feed feed({message}, nullptr, [&](test::FeedSetup& s) { s.view.contactCards = &cards; });
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(feed.view.get());
    ASSERT_TRUE(list && list->childCount() >= 1);
    QAccessibleInterface* row = list->child(0);
    QStringList names;
    for (int i = 0; row && i < row->childCount(); ++i)
        names << row->child(i)->text(QAccessible::Name);
    // Three names for three attachments: a card without a name is one child that says Контакт, and
    // its telephone number or file name does not take the name's place.
    EXPECT_EQ(names, (QStringList{u"Контакт Ольга"_qs, u"Контакт"_qs, u"Контакт"_qs}))
        << test::dumpAccessibleTree(feed.view.get()).toStdString();
}

TEST(ChatFeedView, ABubblesControlsAreChildrenOfItsItemAndActAsTheirClicks)
{
    ChatMessage voice = withAttachments(u"v"_qs, {make(u"audio"_qs, u"/u/v.m4a"_qs)});
    voice.attachments[0].durationMs = 14'000;
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"Договор.pdf"_qs);
    file.size = 1229;
    ChatMessage answer = withAttachments(u"f"_qs, {file}, u"Вот https://example.org/a"_qs);
    answer.replyToId = u"v"_qs;
    answer.replyToSender = u"Анна"_qs;
    answer.replyToText = u"Голосовое"_qs;
    // The message lists the thumb before the heart. The children come out the other way round, as
    // the expected names show, so a reaction's place among the children is not its place in this
    // list.
    answer.reactions = {{u"👍"_qs, {FeedSamples::me, FeedSamples::peer}}, {u"❤️"_qs, {FeedSamples::peer}}};
    Feed feed({voice, answer});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(feed.view.get());
    ASSERT_TRUE(list);
    test::expectReadable(feed.view.get());
    QAccessibleInterface* voiceRow = list->child(0);
    QAccessibleInterface* answerRow = list->child(1);
    ASSERT_TRUE(voiceRow && answerRow);

    // The voice message's play button, inside its item and its bubble.
    QAccessibleInterface* play = childNamed(voiceRow, MessageRowRules::voicePlayText);
    ASSERT_TRUE(play) << test::dumpAccessibleTree(feed.view.get()).toStdString();
    EXPECT_EQ(play->role(), QAccessible::Button);
    EXPECT_EQ(play->text(QAccessible::Description), u"Голосовое сообщение, 0:14"_qs);
    EXPECT_EQ(play->parent(), voiceRow);
    // Parent, index and point all have to lead to the same object. Assistive technology moves
    // through the tree by any of these ways and would lose its place if they disagreed.
    EXPECT_EQ(voiceRow->indexOfChild(play), 0);
    EXPECT_TRUE(voiceRow->rect().contains(play->rect()));
    EXPECT_EQ(voiceRow->childAt(play->rect().center().x(), play->rect().center().y()), play);
    QSignalSpy plays(feed.view.get(), &ChatFeedView::voicePlayRequested);
    press(play);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0][1].toInt(), 0);

    // The answer's quote, file, link and reactions, in the order they are drawn.
    QStringList names;
    for (int i = 0; i < answerRow->childCount(); ++i)
        names << answerRow->child(i)->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList{u"Ответ на сообщение Анна"_qs, u"Договор.pdf"_qs, u"https://example.org/a"_qs,
                                  u"❤️ 1"_qs, u"👍 2"_qs}));
    QSignalSpy quotes(feed.view.get(), &ChatFeedView::quoteActivated);
    press(answerRow->child(0));
    ASSERT_EQ(quotes.size(), 1);
    // The second argument is the id of the quoted message, v, and not that of the answer that
    // holds the quote.
    EXPECT_EQ(quotes[0][1].toString(), u"v"_qs);
    QAccessibleInterface* fileButton = answerRow->child(1);
    EXPECT_EQ(fileButton->text(QAccessible::Description), u"1.2 КБ, Скачать и открыть"_qs);
    QSignalSpy files(feed.view.get(), &ChatFeedView::fileOpenRequested);
    press(fileButton);
    EXPECT_EQ(files.size(), 1);
    QAccessibleInterface* link = answerRow->child(2);
    EXPECT_EQ(link->role(), QAccessible::Link);
    QSignalSpy links(feed.view.get(), &ChatFeedView::linkActivated);
    press(link);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0][0].toUrl(), QUrl(u"https://example.org/a"_qs));
    // Child 4 is the thumb, which the user's own id is among, so it is checked; the heart at 3
    // comes from the peer alone and is not. A reaction is a toggle, hence the toggle action in
    // place of a press.
    QAccessibleInterface* liked = answerRow->child(4);
    EXPECT_TRUE(liked->state().checkable);
    EXPECT_TRUE(liked->state().checked);
    EXPECT_FALSE(answerRow->child(3)->state().checked);
    QSignalSpy reactions(feed.view.get(), &ChatFeedView::reactionToggled);
    press(liked, QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(reactions.size(), 1);
    EXPECT_EQ(reactions[0][1].toString(), u"👍"_qs);
}

TEST(ChatFeedView, AReportedMessageOrASelectionLeavesTheBubbleNoControls)
{
    ChatMessage voice = withAttachments(u"v"_qs, {make(u"audio"_qs, u"/u/v.m4a"_qs)});
    ChatMessage other = withAttachments(u"w"_qs, {make(u"audio"_qs, u"/u/w.m4a"_qs)});
    Feed feed({voice, other}, nullptr, [](test::FeedSetup& s) {
        s.view.isReported = [](const QString& id) { return id == u"v"_qs; };
    });
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(feed.view.get());
    ASSERT_TRUE(list && list->childCount() >= 2);
    // The reported row offers nothing while its neighbour, built in the same way, keeps its play
    // button. The report thus works on one message and not on the feed.
    EXPECT_EQ(list->child(0)->childCount(), 0);
    EXPECT_EQ(list->child(1)->childCount(), 1);
    // Selecting one message takes the controls away, since a click on the bubble now selects and
    // no longer plays.
    feed.room.toggleSelected(u"w"_qs);
    settle();
    EXPECT_EQ(list->child(1)->childCount(), 0);
}

TEST(ChatFeedView, DraggingOverATextSelectsItForCopying)
{
    Feed feed({withAttachments(u"t"_qs, {}, u"Первая строка\nвторая строка"_qs)});
    const MessageRowLayout* row = feed.view->rowLayout(u"t"_qs);
    ASSERT_TRUE(row && row->textRect());
    // Layout rectangles are relative to the row's content. Adding the feed's padding across and
    // the row's top downwards gives viewport coordinates, which the mouse events need.
    const QPointF origin(ChatFeedView::horizontalPadding, feed.view->rowRect(u"t"_qs)->top());
    const QRectF text = row->textRect()->translated(origin);
    // The text has exactly two lines, so half its height is one line, and half of that again hits
    // the middle of a line.
    const double lineHeight = text.height() / 2;
    QWidget* vp = feed.view->viewport();
    // From the left edge of the first line to past the end of the second.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(int(text.left()) + 1, int(text.top() + lineHeight / 2)));
    // Built by hand to look like a drag: no button changes with this event, but the left one is
    // held down. It ends 40 past the right edge, so the selection has to reach the end of the
    // second line without the pointer being over text.
    QMouseEvent move(QEvent::MouseMove, QPointF(text.right() + 40, text.bottom() - lineHeight / 2),
                     vp->mapToGlobal(QPointF(text.right() + 40, text.bottom() - lineHeight / 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(int(text.right() + 40), int(text.bottom() - 2)));
    settle();
    EXPECT_EQ(feed.view->selectedText(), u"Первая строка\nвторая строка"_qs);
    QApplication::clipboard()->clear();
    // Qt maps its control modifier to the Command key on a Mac, so this is the usual copy
    // shortcut. The clipboard is emptied first, as text left in it could otherwise pass for the
    // copied one.
    QTest::keyClick(feed.view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"Первая строка\nвторая строка"_qs);
    // A double click takes the word under the pointer.
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(int(text.left()) + 8, int(text.top() + lineHeight / 2)));
    settle();
    EXPECT_EQ(feed.view->selectedText(), u"Первая"_qs);
    // A click outside the text lets go.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(vp->width() - 5, int(text.top()) + 2));
    settle();
    EXPECT_EQ(feed.view->selectedText(), QString());
    // With nothing selected there is nothing to copy, and the call says so by returning false.
    EXPECT_FALSE(feed.view->copySelection());
}

TEST(ChatFeedView, TheLayerOverTheFeedHearsTheBubbleFramesAndStaysOutOfTheWay)
{
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 40; ++i)
        messages.push_back(withAttachments(QStringLiteral("b%1").arg(i), {}, QStringLiteral("Сообщение %1").arg(i)));
    ChatMessage call = withAttachments(u"call"_qs, {});
    call.type = u"call"_qs;
    messages.push_back(call);
    Feed feed(messages);
    FeedBubbleOverlay* overlay = feed.view->bubbleOverlay(u"c"_qs);
    ASSERT_TRUE(overlay);
    // Asking a second time for the same chat gives the same layer back, so callers do not pile up
    // several of them over one feed.
    EXPECT_EQ(feed.view->bubbleOverlay(u"c"_qs), overlay);
    QSignalSpy moved(overlay, &FeedBubbleOverlay::framesChanged);
    feed.view->viewport()->repaint();
    settle();
    EXPECT_EQ(overlay->chatId(), u"c"_qs);
    EXPECT_EQ(overlay->geometry(), feed.view->rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto frames = overlay->frames();
    const auto inViewport = feed.view->bubbleFrames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.size(), inViewport.size());
    EXPECT_FALSE(frames.contains(u"call"_qs)); // call records have no bubble
    // The layer covers the whole view, while the frames of the feed are relative to its viewport.
    // The viewport's place inside the view is the difference between the two.
    const QPointF shift = feed.view->viewport()->geometry().topLeft();
    for (auto it = inViewport.cbegin(); it != inViewport.cend(); ++it)
        EXPECT_EQ(frames.value(it.key()), it.value().translated(shift));
    // Scrolling moves them; a paint that moves nothing says nothing.
    const int heard = int(moved.count());
    // Moves the content by 50 points, which changes the frames of all the bubbles in view. The
    // explicit repaint makes sure a paint follows, after which the count of signals is read.
    feed.view->verticalScrollBar()->setValue(feed.view->verticalScrollBar()->value() - 50);
    feed.view->viewport()->repaint();
    settle();
    EXPECT_GT(moved.count(), heard);
    // Taken once the scroll has been reported. The repaint that follows finds the same frames and
    // must leave this number as it is.
    const int after = int(moved.count());
    feed.view->viewport()->repaint();
    settle();
    EXPECT_EQ(moved.count(), after);
    // Assistive technology is told it is not there.
    QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->state().invisible);
    EXPECT_EQ(layer->childCount(), 0);
}

TEST(VideoLinks, AtMostThreeDistinctVideosOfTheVideoSiteInOrder)
{
    // The chat feed's cards follow the core's link rule: whole https links of the known shapes only.
    using VideoLinks::extract;
    const auto ids = [](const QString& text) {
        QStringList out;
        for (const VideoLink& l : extract(text))
            out << l.videoID;
        return out;
    };
    // The first id stops at the ampersand, so the time that follows it is not taken in. The second
    // link stands in brackets with a full stop after them, and neither of these ends up in the id.
    EXPECT_EQ(ids(u"Смотри https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10 и (https://youtu.be/abcdefghijk)."_qs),
              (QStringList{u"dQw4w9WgXcQ"_qs, u"abcdefghijk"_qs}));
    // Five links give three ids. The repeated A counts once, in its first place, and the address
    // of the live shape is not recognised; if it were, C would have taken the third place before
    // D.
    EXPECT_EQ(ids(u"https://m.youtube.com/shorts/AAAAAAAAAAA https://youtube.com/embed/BBBBBBBBBBB "
                  "https://youtu.be/AAAAAAAAAAA https://www.youtube.com/live/CCCCCCCCCCC https://youtu.be/DDDDDDDDDDD"_qs),
              (QStringList{u"AAAAAAAAAAA"_qs, u"BBBBBBBBBBB"_qs, u"DDDDDDDDDDD"_qs}));
    // The refusals, in order: no scheme, a host that merely begins with the site's name, an id of
    // five characters instead of eleven, a link enclosed in markup, and a link after 70'000 other
    // letters.
    EXPECT_TRUE(ids(u"youtu.be/abcdefghijk"_qs).isEmpty());
    EXPECT_TRUE(ids(u"https://youtube.com.evil.example/watch?v=dQw4w9WgXcQ"_qs).isEmpty());
    EXPECT_TRUE(ids(u"https://www.youtube.com/watch?v=short"_qs).isEmpty());
    EXPECT_TRUE(ids(u"<b>https://youtu.be/dQw4w9WgXcQ</b>"_qs).isEmpty());
    EXPECT_TRUE(ids(QString(70000, u'a') + u" https://youtu.be/dQw4w9WgXcQ"_qs).isEmpty());
    // However the link was written, the address built from it has one form with the id in the
    // query.
    EXPECT_EQ(extract(u"https://youtu.be/dQw4w9WgXcQ"_qs).front().canonicalURL(),
              QUrl(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs));
}

TEST(ChatFeedView, AVideoLinkGetsACardThatOpensTheVideo)
{
    Feed feed({withAttachments(u"v"_qs, {}, u"Вот https://youtu.be/dQw4w9WgXcQ!"_qs)});
    const MessageRowLayout* row = feed.view->rowLayout(u"v"_qs);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->videoCards().size(), 1u);
    const QRectF card = row->videoCards()[0].second;
    // The card stands under the text and does not replace it: the link stays readable above.
    EXPECT_GT(card.top(), row->textRect()->bottom());
    EXPECT_LE(card.width(), VideoLinks::maxCardWidth);
    // Until its title is known the card says what it is, on one line.
    EXPECT_EQ(row->videoTitles()[0], QStringList{VideoLinks::placeholderTitle});
    // The least a card can measure: the picture's area, the spacing twice and the padding of the
    // text. The title's own line comes on top of that.
    EXPECT_GE(card.height(), VideoLinks::thumbnailHeight + 2 * VideoLinks::spacing + VideoLinks::textPadding);
    QSignalSpy opened(feed.view.get(), &ChatFeedView::videoActivated);
    QSignalSpy links(feed.view.get(), &ChatFeedView::linkActivated);
    const QPointF at = card.center() + QPointF(ChatFeedView::horizontalPadding, feed.view->rowRect(u"v"_qs)->top());
    QTest::mouseClick(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<VideoLink>().videoID, u"dQw4w9WgXcQ"_qs);
    // The same address is also a link in the text. A click on the card must raise the card's
    // signal alone, or the video would be opened twice.
    EXPECT_EQ(links.count(), 0);
}

TEST(ChatFeedView, AVideoCardKeepsTheSystemsTextSizesWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    const QFont title = MessageRowLayout::videoTitleFont(FeedStyle::from(theme));
    const QFont caption = MessageRowLayout::videoCaptionFont();
    theme.setTextScale(1.6);
    const QFont scaledTitle = MessageRowLayout::videoTitleFont(FeedStyle::from(theme));
    const QFont scaledCaption = MessageRowLayout::videoCaptionFont();
    const QFont body = FeedStyle::from(theme).body;
    // Put back before the checks, so that a failure leaves the shared theme as it was found. The
    // fonts compared below are copies taken at the two scales.
    theme.setTextScale(before);
    EXPECT_EQ(scaledTitle, title);
    EXPECT_EQ(scaledCaption, caption);
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    // A QFont set in points reports −1 as its pixel size and the other way round. Each side
    // therefore takes whichever of the two is really set.
    EXPECT_NE(body.pixelSize() > 0 ? body.pixelSize() : body.pointSizeF(),
              title.pixelSize() > 0 ? title.pixelSize() : title.pointSizeF());
}

// The pressed card's player goes with the card: once it is scrolled out of sight, and when
// its message is removed; scrolling that keeps a part of it on screen ends nothing.
TEST(ChatFeedView, ThePressedVideoCardLeavingTheScreenSaysSoOnce)
{
    std::vector<ChatMessage> messages{withAttachments(u"v"_qs, {}, u"Вот https://youtu.be/dQw4w9WgXcQ"_qs)};
    // Thirty rows under the card make the feed long enough for the card to be scrolled completely
    // out of sight.
    for (int i = 0; i < 30; ++i)
        messages.push_back(withAttachments(u"t"_qs + QString::number(i), {}, u"Строка "_qs + QString::number(i)));
    Feed feed(messages);
    QSignalSpy left(feed.view.get(), &ChatFeedView::activeVideoCardLeft);
    // Starts by scrolling to the top, where the card's row is, so it works from any position. It
    // is used a second time below to have a pressed card again.
    const auto press = [&] {
        feed.view->verticalScrollBar()->setValue(0);
        settle();
        const MessageRowLayout* row = feed.view->rowLayout(u"v"_qs);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->videoCards().size(), 1u);
        const QPointF at = row->videoCards()[0].second.center()
            + QPointF(ChatFeedView::horizontalPadding, feed.view->rowRect(u"v"_qs)->top());
        QTest::mouseClick(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
    };
    press();
    // Taken while the feed is at the top, so the card's bottom is also the scroll value at which
    // it has just disappeared. Two points less than that keeps its last line on screen.
    const QRectF card = feed.view->rowLayout(u"v"_qs)->videoCards()[0].second.translated(0, feed.view->rowRect(u"v"_qs)->top());
    // Scrolled until only its last line of points shows: it is still there.
    feed.view->verticalScrollBar()->setValue(int(card.bottom()) - 2);
    settle();
    EXPECT_EQ(left.count(), 0);
    feed.view->verticalScrollBar()->setValue(feed.view->verticalScrollBar()->maximum());
    settle();
    // Makes sure that the end of the feed really lies beyond the card. In a shorter feed the card
    // would still have been visible and the count below would mean nothing.
    ASSERT_GT(feed.view->verticalScrollBar()->maximum(), card.bottom());
    EXPECT_EQ(left.count(), 1);
    // Coming back shows the card but plays nothing: nothing more to end.
    feed.view->verticalScrollBar()->setValue(0);
    settle();
    feed.view->verticalScrollBar()->setValue(feed.view->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(left.count(), 1);

    press();
    // The first message is the one with the card. Removing it is the second way for a pressed card
    // to go, with no scrolling involved.
    messages.erase(messages.begin());
    feed.room.setMessages(messages);
    settle();
    EXPECT_EQ(left.count(), 2);
}

TEST(MacYouTubeMetadata, AKnownVideoIsNotAskedAgainAFailedOneIsAskedWhenLaidOutAgainAndALateAnswerIsDropped)
{
    MacYouTubeMetadata metadata;
    QStringList asked;
    std::optional<SharedTask> gate;
    // The id is noted before any waiting, so a lookup counts as asked even while it is held. Such
    // a lambda reads its captures through the closure object, which must exist for as long as a
    // call is suspended; the test therefore finishes the gate before it replaces the source at the
    // end.
    metadata.setSource([&](VideoLink link) -> QCoro::Task<std::optional<VideoCard>> {
        asked << link.videoID;
        if (gate)
            co_await SharedTask(*gate);
        // One id stands for a lookup that fails. The others are answered with a long title and
        // with bytes that do not decode as a picture.
        if (link.videoID == u"BBBBBBBBBBB"_qs)
            co_return std::nullopt;
        co_return VideoCard{u"Очень длинное название ролика о том, как мы ездили на дачу всей семьёй и что из этого вышло"_qs,
                            QByteArray("not a picture")};
    });
    {
        Feed feed({withAttachments(u"v"_qs, {}, u"https://youtu.be/AAAAAAAAAAA https://youtu.be/BBBBBBBBBBB"_qs)}, nullptr,
                  [&](test::FeedSetup& setup) { setup.view.videoCards = &metadata; });
        settle();
        const MessageRowLayout* row = feed.view->rowLayout(u"v"_qs);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->videoTitles().size(), 2u);
        // Two lines at most, the second cut; the unknown one keeps its placeholder.
        EXPECT_EQ(row->videoTitles()[0].size(), 2);
        EXPECT_TRUE(row->videoTitles()[0][1].endsWith(u'…'));
        EXPECT_EQ(row->videoTitles()[1], QStringList{VideoLinks::placeholderTitle});
        // Bytes that are no picture leave the placeholder's dark rectangle under the real title.
        EXPECT_TRUE(metadata.thumbnail(u"AAAAAAAAAAA"_qs).isNull());
        // Has the rows looked at again while the first answers are in, which is the moment when a
        // failed lookup may be repeated.
        feed.view->refreshRows();
        settle();
    }
    // The card whose lookup failed is asked again when it is laid out again; the known one is not.
    EXPECT_EQ(asked.count(u"AAAAAAAAAAA"_qs), 1);
    // At least two, because the number of times the card is laid out is not fixed. The known video
    // above has to stay at exactly one request.
    EXPECT_GE(asked.count(u"BBBBBBBBBBB"_qs), 2);

    // A load under way is not started twice.
    asked.clear();
    gate = SharedTask();
    // An empty answer means not known yet, and asking is also what starts the lookup. The second
    // call finds it under way: one request is recorded for the two calls.
    EXPECT_EQ(metadata.card({u"DDDDDDDDDDD"_qs}), nullptr);
    EXPECT_EQ(metadata.card({u"DDDDDDDDDDD"_qs}), nullptr);
    EXPECT_EQ(asked, QStringList{u"DDDDDDDDDDD"_qs});
    // The order matters: finish the gate, let the waiting lookup resume and end, and then clear
    // the gate so that it does not apply to later ones.
    gate->finish();
    QCoreApplication::processEvents();
    gate.reset();

    // Signed out while a load waits: its answer is not kept.
    gate = SharedTask();
    metadata.forget();
    EXPECT_EQ(metadata.card({u"CCCCCCCCCCC"_qs}), nullptr);
    // Called while the lookup for C is held. From here on its answer belongs to a session that has
    // ended, even though the lookup itself goes on and returns a card.
    metadata.forget();
    gate->finish();
    QCoreApplication::processEvents();
    // The source answers C with a real card, so a late answer that had been kept would show up
    // here as something other than null.
    EXPECT_EQ(metadata.card({u"CCCCCCCCCCC"_qs}), nullptr);
    metadata.setSource({});
}

TEST(ChatFeedView, AVideoCardsThumbnailIsCutToItsAreaNotToThePlatesCorners)
{
    MacYouTubeMetadata metadata;
    // The picture is encoded in memory inside the block below. The buffer that writes to this
    // array is closed when the block ends, before the lookup hands the bytes out.
    QByteArray png;
    {
        QImage red(320, 180, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    metadata.setSource([&](VideoLink) -> QCoro::Task<std::optional<VideoCard>> {
        co_return VideoCard{u"Дача"_qs, png};
    });
    {
        Feed feed({withAttachments(u"v"_qs, {}, u"https://youtu.be/AAAAAAAAAAA"_qs)}, nullptr,
                  [&](test::FeedSetup& setup) { setup.view.videoCards = &metadata; });
        settle();
        feed.view->refreshRows();
        settle();
        ASSERT_FALSE(metadata.thumbnail(u"AAAAAAAAAAA"_qs).isNull());
        const MessageRowLayout* row = feed.view->rowLayout(u"v"_qs);
        ASSERT_TRUE(row);
        const QRectF card = row->videoCards()[0].second.translated(ChatFeedView::horizontalPadding,
                                                                  feed.view->rowRect(u"v"_qs)->top());
        const QImage shot = feed.view->viewport()->grab().toImage();
        // The grabbed image is in device pixels while the layout counts in points. On a screen
        // with two pixels to the point, an unscaled probe would land at half the distance.
        const qreal dpr = shot.devicePixelRatio();
        const auto at = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };
        // The corner itself shows the picture: the plate's radius does not cut it.
        EXPECT_EQ(at(card.topLeft() + QPointF(1, 1)), QColor(Qt::red));
        // The right edge of a QRectF lies just past the last pixel, so 2 back from it matches 1 in
        // from the left.
        EXPECT_EQ(at(card.topRight() + QPointF(-2, 1)), QColor(Qt::red));
        // Two points above the lower end of the picture's area: the picture has to fill the area
        // down to its edge and not merely at the top.
        EXPECT_EQ(at(QPointF(card.center().x(), card.top() + VideoLinks::thumbnailHeight - 2)), QColor(Qt::red));
    }
    metadata.setSource({});
}

// A video link's card without its thumbnail: the play rectangle at 38 in the middle of the
// dimmed area, its mark white on the system's red.
TEST(ChatFeedView, AVideoCardsPlaySymbolIsAWhiteMarkOnARedPlate)
{
    // No source is set, so no title and no thumbnail arrive and the card stays in its first state,
    // in which the play symbol can be seen over the dimmed area.
    MacYouTubeMetadata metadata;
    Feed feed({withAttachments(u"v"_qs, {}, u"https://youtu.be/AAAAAAAAAAA"_qs)}, nullptr,
              [&](test::FeedSetup& setup) { setup.view.videoCards = &metadata; });
    settle();
    const MessageRowLayout* row = feed.view->rowLayout(u"v"_qs);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->videoCards().size(), 1u);
    const QRectF card = row->videoCards()[0].second.translated(ChatFeedView::horizontalPadding,
                                                              feed.view->rowRect(u"v"_qs)->top());
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // The system red in the variant of the theme in force.
    const std::pair<bool, QColor> themes[] = {{false, QColor(255, 59, 48)}, {true, QColor(255, 69, 58)}};
    for (const auto& [dark, red] : themes) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The colours are changed on the living feed and the next grab paints with them. No new
        // layout is asked for, since a colour changes no size.
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const QImage shot = feed.view->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const auto at = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()).rgb(); };
        const QPointF centre(card.center().x(), card.top() + VideoLinks::thumbnailHeight / 2);
        // The plate spans 22 of the symbol's 24 across and 18 down; the mark sits just right of its middle.
        const double side = KitIcons::boxFor(VideoLinks::playSymbolSize);
        // One point right of the centre is inside the white mark, which is set a little to the
        // right in its plate.
        EXPECT_EQ(at(centre + QPointF(1, 0)), QColor(Qt::white).rgb());
        // Half the plate's width is 11/24 of the side, about 0.458, and half its height 9/24, or
        // 0.375. Probes at 0.35 across and 0.3 down are therefore inside the red.
        for (const QPointF plate : {QPointF(-side * 0.35, 0), QPointF(side * 0.35, 0), QPointF(0, -side * 0.3),
                                    QPointF(0, side * 0.3)})
            EXPECT_EQ(at(centre + plate), red.rgb()) << plate.x() << "," << plate.y();
        // The counterpart to the probes inside: 0.5 across is past 0.458 and 0.42 down is past
        // 0.375, so both lie outside the plate. Together they hold its size from both sides.
        EXPECT_NE(at(centre + QPointF(side * 0.5, 0)), red.rgb());
        EXPECT_NE(at(centre + QPointF(0, side * 0.42)), red.rgb());
    }
    theme.setColors(before);
}

TEST(ChatFeedView, PagingBackThroughFiveHundredMessagesPutsTheFormerFirstAtTheTopEachTime)
{
    // The newest 50 of 500 open; each older page brings 50 more, as the room pages.
    std::vector<ChatMessage> all;
    for (int i = 0; i < 500; ++i) {
        // The text is repeated 1 to 9 times depending on the number: message 1 has 8 repetitions,
        // message 2 has 6. Rows of different heights make an error in the restored position
        // visible, which equal rows could hide.
        ChatMessage m = withAttachments(QStringLiteral("p%1").arg(i), {},
                                        QStringLiteral("Сообщение %1 ").arg(i).repeated(1 + (i * 7) % 9));
        m.senderId = i % 3 == 0 ? FeedSamples::me : FeedSamples::peer;
        // The messages are 37 minutes apart, the newest 37 minutes old and the oldest 500 × 37 =
        // 18'500 minutes, nearly 13 days. The feed therefore also has day chips, which take up
        // height between the rows.
        m.createdAt = Date::fromMicroseconds(kNow.microsecondsSinceEpoch - qint64(500 - i) * 37 * 60'000'000);
        if (i % 10 == 0) {
            Attachment a = make(u"image"_qs, u"/u/p.jpg"_qs);
            a.width = 400;
            // The heights run from 300 to 790, so the pictures in the feed differ in shape and the
            // rows that hold them in height.
            a.height = 300 + i;
            m.attachments.push_back(a);
        }
        all.push_back(m);
    }
    std::size_t loaded = 50;
    Feed feed(std::vector<ChatMessage>(all.end() - 50, all.end()));
    feed.room.setHasMoreOlder(true);
    // The request does no more than mark the room as loading. The page itself is delivered by the
    // loop further down, which leaves time to look at the feed in between.
    feed.room.onRequestOlder = [](FixedChatRoom& room) { room.setLoadingOlder(true); };
    settle();
    QScrollBar* bar = feed.view->verticalScrollBar();
    // The user scrolls away from the end, towards the top.
    QWheelEvent wheel(QPointF(100, 100), feed.view->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A positive step of 120 is one notch of the wheel upwards. It comes as a real event, so the
    // view sees a scroll by the user and not one by the program.
    QApplication::sendEvent(feed.view->viewport(), &wheel);
    settle();
    int pages = 0;
    while (loaded < all.size()) {
        bar->setValue(5);
        settle();
        // Exactly one more request for each page: neither none near the top nor a second one while
        // the first is still loading.
        ASSERT_EQ(feed.room.olderRequests, pages + 1) << "page " << pages;
        // The first loaded message, below the older row and its day chip.
        const QString first = feed.room.messages().front().id;
        const auto before = feed.view->rowRect(first);
        ASSERT_TRUE(before);
        // Before the page arrives, the row that shows the loading and the day chip stand above the
        // first message and push it down. That makes the move to the top below a real one.
        EXPECT_GT(before->top(), 20);
        loaded += 50;
        // The new list ends with the same messages and begins 50 earlier. Whether there is more
        // and the end of the loading are set after it, and the feed is looked at once all three
        // are in.
        feed.room.setMessages(std::vector<ChatMessage>(all.end() - qsizetype(loaded), all.end()));
        feed.room.setHasMoreOlder(loaded < all.size());
        feed.room.setLoadingOlder(false);
        settle();
        const auto r = feed.view->rowRect(first);
        ASSERT_TRUE(r);
        // The rows added above have heights of their own, so the scroll value has to grow by just
        // their sum for the former first row to end up at 0, to within one point.
        EXPECT_NEAR(r->top(), 0, 1.0) << "page " << pages << " row " << first.toStdString();
        ++pages;
    }
    // 50 messages are there at the start and 50 come with each page: (500 − 50) / 50 = 9.
    EXPECT_EQ(pages, 9);
    EXPECT_EQ(feed.room.messages().size(), 500u);
}

namespace {

// The voice player as a bubble sees it: one message playing, every click recorded.
struct FakeVoice final : FeedVoicePlayer {
    QString playingKey;
    qint64 positionMs = 0;
    bool failedPlaying = false;
    VoicePlaybackSpeed speed = VoicePlaybackSpeed::normal;
    QSet<QString> started;
    QStringList calls;

    // The message whose key equals playingKey is current and playing, and any other is at rest;
    // there is no paused state here. The length is the one the caller knows, or 0. The speed is
    // filled in for every message, current or not.
    VoicePlaybackState state(const QString& key, std::optional<qint64> knownMs) const override
    {
        VoicePlaybackState s;
        s.speed = speed;
        s.durationMs = knownMs.value_or(0);
        if (key == playingKey) {
            s.current = true;
            s.isPlaying = true;
            s.positionMs = positionMs;
            s.failed = failedPlaying;
        }
        return s;
    }
    bool startedHere(const VoiceIdentity& identity) const override { return started.contains(identity.messageId); }
    // Clicks change nothing in the player and are written down as text, so a test can compare
    // their order and arguments in one go. The fraction of a seek is rounded to one decimal, which
    // hides the error of aiming at whole pixels.
    void toggle(const ChatMessage& m, std::size_t i) override { calls << QStringLiteral("toggle %1 %2").arg(m.id).arg(i); }
    void seek(const ChatMessage& m, std::size_t i, double f) override
    {
        calls << QStringLiteral("seek %1 %2 %3").arg(m.id).arg(i).arg(f, 0, 'f', 1);
    }
    void cycleSpeed() override { calls << QStringLiteral("speed"); }
    // Setting the fields tells nobody. A test changes what it needs and then calls this once, so
    // the bubble sees the new state as a whole.
    void publish() { Q_EMIT changed(); }
};

// A missing row gives null, as does a row without a voice message. The pointer leads into the
// row's layout and is valid no longer than that layout.
const AttachmentTile* voiceTile(const MessageRowLayout* row)
{
    if (!row)
        return nullptr;
    for (const AttachmentTile& t : row->attachments().tiles())
        if (t.kind == AttachmentTile::Kind::voice)
            return &t;
    return nullptr;
}

} // namespace

TEST(VoiceBubble, FollowsThePlayerAndHandsItEveryClick)
{
    Attachment voice = make(u"audio"_qs, u"/u/v.m4a"_qs);
    voice.durationMs = 10'000;
    FakeVoice player;
    Feed feed({withAttachments(u"m"_qs, {voice})}, nullptr, [&](test::FeedSetup& setup) { setup.view.voice = &player; });
    const MessageRowLayout* row = feed.view->rowLayout(u"m"_qs);
    const AttachmentTile* tile = voiceTile(row);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->detail, u"0:10"_qs); // at rest: its length, no speed button
    EXPECT_FALSE(tile->voice.playback.current);

    // The player starts it: the bubble shows the position and the speed without a rebuild.
    player.playingKey = AttachmentRules::voiceKey(feed.room.messages()[0], 0, FeedSamples::me);
    // 4'200 ms reads as 0:04. With the new speed and the key set just before, all of it reaches
    // the bubble with the one publish() below.
    player.positionMs = 4'200;
    player.speed = VoicePlaybackSpeed::oneAndHalf;
    player.publish();
    feed.view->viewport()->repaint();
    // Looked up again, since following the player may have given the row another layout; the tile
    // is fetched anew for the same reason.
    row = feed.view->rowLayout(u"m"_qs);
    tile = voiceTile(row);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->detail, u"0:04"_qs);
    EXPECT_TRUE(tile->voice.playback.isPlaying);

    ASSERT_EQ(row->attachmentRects().size(), 1u);
    // From the block's coordinates to the viewport's: the tile's place in the row, the
    // row's top and the feed's padding.
    const QPointF block = row->attachmentRects()[0].topLeft() - tile->rect.topLeft()
        + QPointF(ChatFeedView::horizontalPadding, feed.view->rowRect(u"m"_qs)->top());
    // Worked out from the tile as it is now. The speed button exists because the message has
    // become current, and it did not at rest.
    const VoiceTileParts parts = VoiceTileParts::of(tile->rect, tile->voice, tile->detail, feed.view->style());
    ASSERT_TRUE(parts.speed);
    auto click = [&](const QPointF& at) {
        QTest::mouseClick(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, (block + at).toPoint());
        settle();
    };
    click(parts.play.center());
    // Four fifths along the bars, at the middle of their height. The click turns into the fraction
    // 0.8, which the recorded call shows.
    click(QPointF(parts.bars.left() + parts.bars.width() * 0.8, parts.bars.center().y()));
    click(parts.speed->center());
    EXPECT_EQ(player.calls, (QStringList{u"toggle m 0"_qs, u"seek m 0 0.8"_qs, u"speed"_qs}));

    // A drag on the bars seeks once, to where it is let go, clamped to the bars.
    struct Drag {
        double from, to;
        QString seek;
    };
    const std::vector<Drag> drags{{0.2, 0.6, u"seek m 0 0.6"_qs}, {0.5, 1.5, u"seek m 0 1.0"_qs},
                                  {0.5, -0.5, u"seek m 0 0.0"_qs}};
    // Turns a fraction of the bars into a point of the viewport. Fractions below 0 and above 1 are
    // allowed and give points beside the bars, which the clamping cases need.
    auto along = [&](double f) {
        return (block + QPointF(parts.bars.left() + parts.bars.width() * f, parts.bars.center().y())).toPoint();
    };
    for (const Drag& d : drags) {
        player.calls.clear();
        QTest::mousePress(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, along(d.from));
        QTest::mouseMove(feed.view->viewport(), along(d.to));
        settle();
        // Nothing may have reached the player while the button is still down. A seek on every move
        // would make the sound jump about during the drag.
        EXPECT_TRUE(player.calls.isEmpty()) << d.from << " " << d.to;
        QTest::mouseRelease(feed.view->viewport(), Qt::LeftButton, Qt::NoModifier, along(d.to));
        settle();
        EXPECT_EQ(player.calls, QStringList{d.seek}) << d.from << " " << d.to;
    }
}

TEST(AttachmentRules, VoiceIdentityKeyAndListenedMark)
{
    using namespace AttachmentRules;
    const std::optional<QString> me = FeedSamples::me;
    ChatMessage theirs = withAttachments(u"m1"_qs, {make(u"audio"_qs, u"/u/a.m4a"_qs)});
    ASSERT_TRUE(voiceIdentity(theirs, 0, me));
    EXPECT_EQ(voiceKey(theirs, 0, me), playbackKey(*voiceIdentity(theirs, 0, me)));
    // Two reasons for having no identity: there is no attachment with that index, and no one is
    // signed in whose listening could be recorded.
    EXPECT_FALSE(voiceIdentity(theirs, 1, me));
    EXPECT_FALSE(voiceIdentity(theirs, 0, std::nullopt));

    // Not on the server yet: the address is the key, and two such bubbles share it.
    ChatMessage sending = theirs;
    sending.status = ChatMessage::Status::sending;
    // The same message has an identity once sent and none while being sent, so its key changes
    // from the one built on the identity to the bare address.
    EXPECT_FALSE(voiceIdentity(sending, 0, me));
    EXPECT_EQ(voiceKey(sending, 0, me), u"/u/a.m4a"_qs);
    ChatMessage local = theirs;
    local.id = u"local_1"_qs;
    // The status is untouched here. The prefix of the id is enough to mark the message as not yet
    // known to the server.
    EXPECT_FALSE(voiceIdentity(local, 0, me));

    struct Case {
        const char* name;
        bool mine;
        std::optional<QStringList> listenedBy;
        bool startedHere;
        bool listened;
    };
    // For a message from someone else, the user's own listening counts, whether stored in the list
    // or begun on this computer. For an own message it is the listening of others that counts, so
    // neither the user's own entry nor a start here sets the mark.
    const std::vector<Case> cases{
        {"theirs, nobody", false, std::nullopt, false, false},
        {"theirs, by me elsewhere", false, QStringList{*me}, false, true},
        {"theirs, started here", false, std::nullopt, true, true},
        {"theirs, by someone else", false, QStringList{u"x"_qs}, false, false},
        {"mine, by the peer", true, QStringList{FeedSamples::peer}, false, true},
        {"mine, only by me", true, QStringList{*me}, false, false},
        {"mine, started here", true, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        ChatMessage m = theirs;
        if (c.mine)
            m.senderId = *me;
        m.attachments[0].listenedBy = c.listenedBy;
        EXPECT_EQ(voiceListened(m, 0, me, c.startedHere), c.listened) << c.name;
    }
}


// The failed picture's mark is a symbol of the system font: it grows with the text scale.
TEST(ChatFeedAttachments, AFailedPicturesMarkFollowsTheTextScale)
{
    Attachment photo = make(u"image"_qs, u"https://media.test/gone.jpg"_qs);
    photo.width = 640;
    photo.height = 480;
    const auto markWidth = [&](double scale) {
        FeedStyle style = FeedStyle::light();
        style.textScale = scale;
        const MessageAttachmentsLayout layout({photo}, {QImage()}, style, 300, {}, false, {PictureLoad::failed});
        // The ink is pure red because the waiting tint is a shade of black: on white that stays
        // grey, with red and green equal, and cannot be mistaken for the mark.
        const QColor ink(255, 0, 0);
        QImage image(layout.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            layout.paint(p, QPointF(0, 0), ink, Qt::white, Qt::blue, style);
        }
        // The mark is the only thing drawn in the ink (at half opacity: reddish pixels).
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Half red on white is about (255, 128, 128), so the mark passes the margin of 40
                // easily, while grey pixels have no difference at all.
                if (c.red() > c.green() + 40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // If no pixel matched, right is still −1 and the width is 0 instead of a negative number.
        // Otherwise both end columns are counted.
        return right < left ? 0 : right - left + 1;
    };
    const int usual = markWidth(1.0);
    const int large = markWidth(1.5);
    EXPECT_GT(usual, 10);
    // The scales differ by 1.5 and a growth of 4/3 is asked for. The rest is left to whole pixels
    // and the faint columns at the edges.
    EXPECT_GE(large, usual * 4 / 3);
}


// The sent video's play mark, its caption's camera and a file row's download mark are
// symbols of the system font: each grows with the text scale.
TEST(ChatFeedAttachments, VideoAndFileSymbolsFollowTheTextScale)
{
    Attachment video = make(u"video"_qs, u"https://media.test/v.mp4"_qs);
    video.width = 300;
    video.height = 190;
    Attachment file = make(u"file"_qs, u"/u/d.pdf"_qs, u"Договор.pdf"_qs);
    file.size = 1229;
    // The widest run of white across the middle of the tile: the play disc.
    const auto playWidth = [&](double scale) {
        FeedStyle style = FeedStyle::light();
        style.textScale = scale;
        const MessageAttachmentsLayout layout({video}, {QImage()}, style, 400);
        QImage image(layout.size().toSize(), QImage::Format_ARGB32);
        // Black behind and black as the fill, so that the white disc is the bright thing on the
        // tile's middle line.
        image.fill(Qt::black);
        {
            QPainter p(&image);
            layout.paint(p, QPointF(0, 0), Qt::black, Qt::black, Qt::blue, style);
        }
        const QRectF tile = layout.tiles().at(0).rect;
        // A single line of pixels is enough: it passes through the disc at its widest. The
        // outermost bright pixels give the width, whatever the symbol inside the disc looks like.
        const int y = int(tile.center().y());
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        return right < left ? 0 : right - left + 1;
    };
    struct Case {
        double scale;
        double markSide;
    };
    for (const Case c : {Case{1.0, 20}, Case{1.5, 30}}) {
        SCOPED_TRACE(c.scale);
        FeedStyle style = FeedStyle::light();
        style.textScale = c.scale;
        const MessageAttachmentsLayout row({file}, {}, style, 500);
        const FileRowParts parts = FileRowParts::of(row.tiles().at(0), style);
        // 20 at scale 1 and 30 at 1.5. The name has to make room for the larger mark, so the
        // distance of 24 between them is checked again at both scales.
        EXPECT_DOUBLE_EQ(parts.mark.width(), c.markSide);
        EXPECT_GE(parts.mark.left() - parts.name.right(), 24 - 0.01);
    }
    const int usual = playWidth(1.0);
    const int large = playWidth(1.5);
    EXPECT_GT(usual, 20);
    // At the scale of 1.5 the disc must be at least a quarter wider; the rest of the growth is
    // left to rounding and smoothed edges.
    EXPECT_GE(large, usual * 5 / 4);
}

} // namespace qelt

namespace qelt {

// The contact card's person square is a symbol of the system font: it grows with the
// text scale, and the card grows with it.
TEST(ChatFeedAttachments, TheContactSquareFollowsTheTextScale)
{
    Attachment card = make(u"file"_qs, u"/c.vcf"_qs);
    card.contactName = u"Иван"_qs;
    card.contactPhones = QStringList{u"+7 900 000-00-00"_qs};
    // The card's fields are filled in first and then passed through Attachment::make, whose result
    // replaces the plain file attachment before anything is laid out.
    card = Attachment::make(card);
    const auto squareWidth = [&](double scale) {
        FeedStyle style = FeedStyle::light();
        style.textScale = scale;
        const MessageAttachmentsLayout layout({card}, {}, style, 400);
        QImage image(layout.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            layout.paint(p, QPointF(0, 0), Qt::black, Qt::white, Qt::blue, style);
        }
        // The square is the only thing drawn in teal: far more green and blue than red.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Green and blue must both exceed red by 60. Black text, white paper and the greys
                // between them have no such difference, and the plain blue accent fails on its
                // green.
                if (c.green() > c.red() + 60 && c.blue() > c.red() + 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // Gives the width of the square as painted together with the height of the tile as laid
        // out, so the two can be compared at the same scale.
        return std::pair{right < left ? 0 : right - left + 1, layout.tiles().at(0).rect.height()};
    };
    const auto [usual, usualHeight] = squareWidth(1.0);
    const auto [large, largeHeight] = squareWidth(1.5);
    EXPECT_GT(usual, 20);
    EXPECT_GE(large, usual * 4 / 3);
    // A square of 36 grows to 54, and 12 of padding above and below bring the card to at least 78.
    EXPECT_GE(largeHeight, 36 * 1.5 + 2 * 12);
    EXPECT_GT(largeHeight, usualHeight);
}

} // namespace qelt
