// A live row's picture drawn on the feed's worker: the worker's copy of the row lays out
// as the main thread's and its picture has the main thread's pixels; a row keeps it only
// when it was made for it and done by its first paint, and draws its own otherwise.

#include "ChatFeed/LiveRowPicture.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace qelt {

namespace {

ChatMessage message(const QString& sender, const QString& text)
{
    ChatMessage m;
    m.id = u"live"_qs;
    m.chatId = u"c"_qs;
    m.senderId = sender;
    m.senderName = u"Анна"_qs;
    m.text = text;
    m.createdAt =
        Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(9, 5), QTimeZone::utc()).toMSecsSinceEpoch());
    return m;
}

MessageRowInput input(ChatMessage m, bool mine, ChatSeriesPosition position)
{
    MessageRowInput in;
    in.message = std::move(m);
    in.mine = mine;
    // Others' rows of a group show the sender's name at a series' start, the avatar at its end.
    in.groupLayout = true;
    in.position = position;
    in.senderName = u"Анна"_qs;
    in.timeText = u"09:05"_qs;
    in.myId = u"me"_qs;
    in.showsDeliveryWord = mine;
    in.delivery = ChatDelivery::delivered;
    return in;
}

constexpr double width = 600;

// Where a row puts what it shows.
struct Geometry {
    double height = 0;
    QRectF column, bubble, footer;
    std::optional<QRectF> text, sender, avatar, deliveryWord;
    int lines = 0;
    static Geometry of(const MessageRowLayout& row)
    {
        return {row.height(),     row.columnRect(), row.bubbleRect(), row.footerRect(),      row.textRect(),
                row.senderRect(), row.avatarRect(), row.deliveryWordRect(), row.textLineCount()};
    }
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The row painted as the feed paints it, into an image of the device's pixel ratio.
QImage shot(const MessageRowLayout& row, const FeedStyle& style, qreal dpr, MessageRowState state = {})
{
    QImage image(QSize(640, int(std::ceil(row.height())) + 8) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(style.colors.background);
    QPainter p(&image);
    row.paintCached(p, QPointF(0, 4), state, style, dpr);
    return image;
}

// The worker's picture of the row, waited for.
std::optional<MessageRowPicture> drawnAside(LiveRowPicture& live, const MessageRowInput& in, qreal dpr)
{
    if (!live.start(u"live"_qs, 7, in, width, dpr))
        return std::nullopt;
    live.drain();
    return live.take(u"live"_qs, 7, width);
}

} // namespace

TEST(LiveRowPicture, TheWorkersRowLaysOutAndDrawsAsTheMainThreadsOwn)
{
    const QString shortText = u"Привет!"_qs;
    const QString longText = u"Живое сообщение, пришло только что: встречаемся завтра в десять у входа, "
                             "возьми с собой документы и зонт — обещают дождь 🌧️ "
                             "www.example.org/plan"_qs;
    struct Row {
        bool mine;
        const QString* text;
        qreal dpr;
        ChatSeriesPosition position;
    };
    std::vector<Row> rows;
    for (const bool mine : {false, true})
        for (const QString* text : {&shortText, &longText})
            for (const qreal dpr : {1.0, 2.0})
                for (const bool start : {true, false})
                    rows.push_back({mine, text, dpr, ChatSeriesPosition{start, !start}});
    // Over a wallpaper the picture is transparent around the bubble.
    FeedStyle overWallpaper = FeedStyle::light();
    overWallpaper.seeThrough = true;
    const std::pair<const char*, FeedStyle> styles[] = {
        {"light", FeedStyle::light()}, {"dark", FeedStyle::dark()}, {"over a wallpaper", overWallpaper}};
    for (const auto& [look, style] : styles) {
        LiveRowPicture live;
        live.setStyle(style);
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << look << (r.mine ? ", mine" : ", theirs")
                                            << (r.text == &shortText ? ", one line" : ", lines") << ", dpr " << r.dpr
                                            << (r.position.start ? ", series start" : ", series end"));
            const MessageRowInput in = input(message(r.mine ? u"me"_qs : u"a"_qs, *r.text), r.mine, r.position);
            // The worker's copy of the row, laid out with fonts of its own and let go on
            // its thread, which holds the font engines it used.
            const FeedStyle own = style.withFontsOfItsOwn();
            Geometry there;
            std::thread([&] {
                MessageRowKeeps keeps;
                there = Geometry::of(MessageRowLayout(in, own, width, nullptr, &keeps));
            }).join();
            EXPECT_TRUE(there == Geometry::of(MessageRowLayout(in, style, width)));

            std::optional<MessageRowPicture> picture = drawnAside(live, in, r.dpr);
            ASSERT_TRUE(picture);
            MessageRowLayout taking(in, style, width);
            taking.expectPicture([&] { return std::exchange(picture, std::nullopt); });
            const QImage fromWorker = shot(taking, style, r.dpr);
            EXPECT_TRUE(taking.pictureWasTaken());
            const MessageRowLayout fresh(in, style, width);
            const QImage drawnHere = shot(fresh, style, r.dpr);
            EXPECT_FALSE(fresh.pictureWasTaken());
            EXPECT_TRUE(fromWorker == drawnHere);

            // A row made around what the worker measured lays out as one laid out here, its
            // texts shaped only when it draws them itself, and then as here.
            const std::optional<MessageRowMeasure> measured = live.measured(u"live"_qs, 7, width);
            ASSERT_TRUE(measured);
            const MessageRowLayout around(in, style, width, nullptr, nullptr, &*measured);
            EXPECT_TRUE(Geometry::of(around) == Geometry::of(fresh));
            EXPECT_FALSE(around.textBlock().isShaped());
            EXPECT_TRUE(shot(around, style, r.dpr) == drawnHere);
            EXPECT_TRUE(around.textBlock().isShaped());
        }
    }
}

TEST(LiveRowPicture, APictureIsTakenOnlyForTheRowItWasMadeFor)
{
    const FeedStyle style = FeedStyle::light();
    const MessageRowInput in = input(message(u"a"_qs, u"Привет! Встречаемся завтра."_qs), false, {false, true});
    LiveRowPicture live;
    live.setStyle(style);
    struct Asked {
        const char* name;
        QString id;
        quint64 key;
        double width;
        bool restyled;
        bool taken;
    };
    const Asked asked[] = {
        {"the row it was made for", u"live"_qs, 7, width, false, true},
        {"another message", u"other"_qs, 7, width, false, false},
        {"another content key", u"live"_qs, 8, width, false, false},
        {"another width", u"live"_qs, 7, width - 40, false, false},
        {"after a new style", u"live"_qs, 7, width, true, false},
    };
    for (const Asked& a : asked) {
        ASSERT_TRUE(live.start(u"live"_qs, 7, in, width, 1.0)) << a.name;
        live.drain();
        if (a.restyled)
            live.setStyle(FeedStyle::dark());
        // What it measured, too, is for that row alone; it stays for the row to be made.
        EXPECT_EQ(live.measured(a.id, a.key, a.width).has_value(), a.taken) << a.name;
        EXPECT_EQ(live.take(a.id, a.key, a.width).has_value(), a.taken) << a.name;
        EXPECT_EQ(live.measured(a.id, a.key, a.width).has_value(), a.taken) << a.name;
        // Taken or not, asked once.
        EXPECT_FALSE(live.take(u"live"_qs, 7, width)) << a.name;
        live.setStyle(style);
    }
    // A row given up takes nothing of it.
    ASSERT_TRUE(live.start(u"live"_qs, 7, in, width, 1.0));
    live.drain();
    live.drop();
    EXPECT_FALSE(live.measured(u"live"_qs, 7, width));
    EXPECT_FALSE(live.take(u"live"_qs, 7, width));

    // What the first paint finds unlike the picture: another pixel ratio, a highlight (a
    // transparent backdrop), another row's geometry. The row draws its own.
    struct Painted {
        const char* name;
        qreal dpr;
        MessageRowState state;
        MessageRowInput row;
    };
    MessageRowState highlighted;
    highlighted.highlighted = true;
    MessageRowInput longer = in;
    longer.message.text = u"Привет! Встречаемся завтра, в десять, у главного входа."_qs;
    const Painted painted[] = {
        {"at another pixel ratio", 2.0, {}, in},
        {"highlighted", 1.0, highlighted, in},
        {"of another geometry", 1.0, {}, longer},
    };
    for (const Painted& p : painted) {
        std::optional<MessageRowPicture> picture = drawnAside(live, in, 1.0);
        ASSERT_TRUE(picture) << p.name;
        MessageRowLayout row(p.row, style, width);
        row.expectPicture([&] { return std::exchange(picture, std::nullopt); });
        const QImage image = shot(row, style, p.dpr, p.state);
        EXPECT_FALSE(row.pictureWasTaken()) << p.name;
        const MessageRowLayout fresh(p.row, style, width);
        EXPECT_TRUE(image == shot(fresh, style, p.dpr, p.state)) << p.name;
    }
}

TEST(LiveRowPicture, ARowThatNeedsTheMainThreadIsNotDrawnOnTheWorker)
{
    LiveRowPicture live;
    live.setStyle(FeedStyle::light());
    const MessageRowInput plain = input(message(u"a"_qs, u"Привет!"_qs), false, {true, true});
    struct Case {
        const char* name;
        std::function<void(MessageRowInput&)> make;
    };
    Attachment file;
    file.kind = u"file"_qs;
    file.url = u"https://example.org/f"_qs;
    file.name = u"отчёт.pdf"_qs;
    const Case cases[] = {
        {"an attachment", [&](MessageRowInput& in) { in.message.attachments.push_back(file); }},
        {"a reaction", [](MessageRowInput& in) { in.message.reactions[u"👍"_qs] = {u"me"_qs}; }},
        {"a quote", [](MessageRowInput& in) { in.message.replyToText = u"Что?"_qs; }},
        {"a call record", [](MessageRowInput& in) { in.message.type = u"call"_qs; }},
        {"a video link", [](MessageRowInput& in) { in.message.text = u"https://youtu.be/dQw4w9WgXcQ"_qs; }},
        {"ticks of a message being sent", [](MessageRowInput& in) {
             in.mine = true;
             in.message.senderId = u"me"_qs;
             in.delivery = ChatDelivery::sending;
         }},
    };
    ASSERT_TRUE(MessageRowLayout::drawsOffThread(plain));
    for (const Case& c : cases) {
        MessageRowInput in = plain;
        c.make(in);
        EXPECT_FALSE(MessageRowLayout::drawsOffThread(in)) << c.name;
        EXPECT_FALSE(live.start(u"live"_qs, 7, in, width, 1.0)) << c.name;
    }
}

TEST(LiveRowPicture, APictureNotDoneByTheFirstPaintIsDropped)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LiveRowPicture live([released] { released.wait(); });
    const FeedStyle style = FeedStyle::light();
    live.setStyle(style);
    const MessageRowInput in = input(message(u"a"_qs, u"Привет! Встречаемся завтра."_qs), false, {false, true});
    int told = 0;
    live.whenMeasured([&] { ++told; });
    ASSERT_TRUE(live.start(u"live"_qs, 7, in, width, 1.0));
    // Nothing is measured before the worker has laid the row out.
    EXPECT_FALSE(live.measured(u"live"_qs, 7, width));
    MessageRowLayout row(in, style, width);
    int asked = 0;
    row.expectPicture([&] {
        ++asked;
        return live.take(u"live"_qs, 7, width);
    });
    const QImage first = shot(row, style, 1.0);
    EXPECT_FALSE(row.pictureWasTaken());
    release.set_value();
    live.drain();
    // Once it has, the owner is told on its own thread, in a later turn.
    EXPECT_EQ(told, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(live.measured(u"live"_qs, 7, width));
    // Finished after the paint: kept for no one, and the row is not asked again.
    EXPECT_FALSE(live.take(u"live"_qs, 7, width));
    EXPECT_TRUE(shot(row, style, 1.0) == first);
    EXPECT_EQ(asked, 1);
    const MessageRowLayout fresh(in, style, width);
    EXPECT_TRUE(first == shot(fresh, style, 1.0));
}

// The owner is told, in a later turn, once the last row started is drawn and its picture
// can be taken; a row started over or dropped before its drawing ends is not told of.
TEST(LiveRowPicture, TheOwnerIsToldOnceTheLastRowsPictureCanBeTaken)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LiveRowPicture live([released] { released.wait(); });
    live.setStyle(FeedStyle::light());
    const MessageRowInput in = input(message(u"a"_qs, u"Привет! Встречаемся завтра."_qs), false, {false, true});
    std::vector<std::optional<MessageRowPicture>> taken;
    live.whenDrawn([&] { taken.push_back(live.take(u"second"_qs, 8, width)); });
    ASSERT_TRUE(live.start(u"first"_qs, 7, in, width, 1.0));
    ASSERT_TRUE(live.start(u"second"_qs, 8, in, width, 1.0));
    release.set_value();
    live.drain();
    EXPECT_TRUE(taken.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken.front());

    ASSERT_TRUE(live.start(u"third"_qs, 9, in, width, 1.0));
    live.drop();
    live.drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.size(), 1u);
}

} // namespace qelt
