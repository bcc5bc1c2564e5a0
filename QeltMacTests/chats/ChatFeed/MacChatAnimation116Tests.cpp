// A GIF or sticker in the feed: its size, which frame shows when, and its animation held
// only while the database still holds the message, given back when it goes, when the
// account signs out or when the tile goes.

#include "ChatFeed/MacChatAnimation116.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ViewKit/ViewTheme.h"
#include "FeedTestSupport.h"

#include "ChatStore/ChatStoreTestSupport.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtGui/QBackingStore>
#include <QtGui/QLinearGradient>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace qelt::test {
namespace {

const QString chat = QStringLiteral("c");

Attachment gif(std::optional<int> w = 200, std::optional<int> h = 100)
{
    Attachment a;
    a.kind = QStringLiteral("image");
    a.url = QStringLiteral("/uploads/chat/a.gif");
    a.mime = QStringLiteral("image/gif");
    a.width = w;
    a.height = h;
    return a;
}

QImage solid(QColor c)
{
    QImage i(8, 8, QImage::Format_ARGB32_Premultiplied);
    i.fill(c);
    return i;
}

class FakeAnimations final : public FeedAnimationSource {
public:
    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override
    {
        if (!store)
            co_return std::nullopt;
        co_return ChatMessageAdmission121{store, owner, generation, std::move(message)};
    }
    QCoro::Task<std::optional<FeedAnimation>> load(Attachment, QUuid lease, std::function<bool()> wanted) override
    {
        ++loads;
        held.insert(lease);
        if (gate)
            co_await SharedTask(*gate);
        if (fails)
            throw std::runtime_error("broken");
        if (stale)
            co_return std::nullopt;
        Q_UNUSED(wanted);
        if (!frames.isEmpty())
            co_return FeedAnimation{frames, QList<double>(frames.size(), 0.1), repetitions};
        co_return FeedAnimation{{solid(Qt::red), solid(Qt::green), solid(Qt::blue)}, {0.1, 0.2, 0.3}, repetitions};
    }
    void release(const QUuid& lease) override { held.remove(lease); }
    void signOut() { Q_EMIT invalidated(); }

    ChatStore* store = nullptr;
    QString owner;
    qint64 generation = -1;
    std::optional<SharedTask> gate;
    bool fails = false;
    // The answer came for a sign-in that is over.
    bool stale = false;
    std::optional<int> repetitions;
    QList<QImage> frames; // none: three solid ones
    int loads = 0;
    QSet<QUuid> held;
};

class ChatAnimationTest : public AccountStoreFixture {
public:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        source.store = store.get();
        source.owner = owner;
        source.generation = generation;
    }
    ChatMessage stored()
    {
        ChatMessage m = textMessage(QStringLiteral("m1"), chat, 100, QStringLiteral("other"));
        m.attachments = {gif()};
        put(m);
        return m;
    }
    std::unique_ptr<MacChatAnimation116> shown(const ChatMessage& m)
    {
        auto out = std::make_unique<MacChatAnimation116>(source, m, m.attachments.front(), [this] { return now; });
        QObject::connect(out.get(), &MacChatAnimation116::changed, [this] { ++changes; });
        return out;
    }
    void write(std::function<void(Database&)> step) { runTask(store->queue().write(std::move(step))); }

    FakeAnimations source;
    double now = 1000;
    int changes = 0;
};

QRgb colourOf(const QImage& i) { return i.isNull() ? 0 : i.pixel(0, 0); }

} // namespace

TEST(ChatAnimationSize, AStickerIsSquareAndAGifKeepsItsShapeWithinItsBounds)
{
    Attachment sticker;
    sticker.kind = u"image"_qs;
    sticker.name = u"vamo-sticker116-cat.png"_qs;
    sticker.width = 512;
    sticker.height = 300;
    ASSERT_TRUE(sticker.isLocalSticker116());
    const struct {
        const char* what;
        Attachment a;
        QSizeF size;
    } cases[] = {
        {"a sticker whatever its pixels", sticker, {160, 160}},
        {"wide, the aspect held at 2.5", gif(1000, 100), {300, 120}},
        {"tall, the aspect held at 0.5", gif(100, 1000), {190, 380}},
        {"square", gif(400, 400), {300, 300}},
        {"a little wider than high", gif(200, 180), {300, 270}},
        {"no height", gif(400, std::nullopt), {300, 225}},
        {"no width", gif(0, 300), {300, 225}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacChatAnimation116::displaySize(c.a), c.size) << c.what;
}

TEST(ChatAnimationPlayback, FramesFollowTheirDelaysAndAFiniteAnimationEndsOnItsFirstFrame)
{
    using Frame = MacChatAnimation116::Frame;
    const QList<double> delays{0.1, 0.2, 0.3};
    const struct {
        const char* what;
        QList<double> delays;
        std::optional<int> repetitions;
        double at;
        int index;
        std::optional<double> nextIn;
    } cases[] = {
        {"the start", delays, {}, 0, 0, 0.1},
        {"inside the second frame", delays, {}, 0.15, 1, 0.15},
        {"the second loop", delays, {}, 0.65, 0, 0.05},
        {"the second of two plays", delays, 2, 0.85, 1, 0.05},
        {"twice played and over", delays, 2, 1.3, 0, std::nullopt},
        {"a single frame", {0.5}, {}, 3, 0, std::nullopt},
        {"delays that sum to nothing", {0, 0, 0}, {}, 3, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame f = MacChatAnimation116::frameAt(c.delays, c.repetitions, c.at);
        EXPECT_EQ(f.index, c.index);
        ASSERT_EQ(f.nextIn.has_value(), c.nextIn.has_value());
        if (c.nextIn) {
            EXPECT_NEAR(*f.nextIn, *c.nextIn, 1e-9);
        }
    }
}

TEST_F(ChatAnimationTest, AnAdmittedGifPlaysWhileMotionIsAllowedAndStandsStillOtherwise)
{
    const ChatMessage m = stored();
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return animation->hasAnimation(); }));
    EXPECT_EQ(source.loads, 1);
    EXPECT_EQ(source.held.size(), 1);
    // Not running: the first frame, and nothing to wait for.
    EXPECT_EQ(colourOf(animation->frame()), QColor(Qt::red).rgb());
    EXPECT_FALSE(animation->nextChange());
    animation->setRunning(true);
    now += 0.15;
    EXPECT_EQ(colourOf(animation->frame()), QColor(Qt::green).rgb());
    EXPECT_NEAR(*animation->nextChange(), 0.15, 1e-9);
    // Stopped and started again: from the first frame.
    animation->setRunning(false);
    animation->setRunning(true);
    EXPECT_EQ(colourOf(animation->frame()), QColor(Qt::red).rgb());

    // The tile goes: its lease goes with it.
    animation.reset();
    EXPECT_TRUE(source.held.isEmpty());
}

// A cell keeps the frame it last found while the clock stays inside it: asked at times in
// any order (inside one frame again and again, across frames and loops, back in time, before
// its start, after a finite animation is over, after a restart), it shows what the delays
// give at each.
TEST_F(ChatAnimationTest, ACellAskedAtAnyTimesShowsTheFrameItsDelaysGiveThen)
{
    const QList<double> delays{0.1, 0.2, 0.3};
    const QRgb colours[] = {QColor(Qt::red).rgb(), QColor(Qt::green).rgb(), QColor(Qt::blue).rgb()};
    for (const std::optional<int> repetitions : {std::optional<int>(), std::optional<int>(2)}) {
        SCOPED_TRACE(repetitions ? "played twice" : "without end");
        source.repetitions = repetitions;
        now = 1000;
        const ChatMessage m = stored();
        auto animation = shown(m);
        ASSERT_TRUE(waitUntil([&] { return animation->hasAnimation(); }));
        animation->setRunning(true);
        double start = now;
        const double times[] = {0, 0.02, 0.05, 0.0999, 0.1, 0.15, 0.299, 0.3, 0.45, 0.12, 0.6, 0.61, 1.25,
                                0.35, -0.5, 0.05, 1.3, 2.9, 1.31, 3.7, 0.2};
        for (const double t : times) {
            SCOPED_TRACE("at " + std::to_string(t));
            now = start + t;
            const MacChatAnimation116::Frame want = MacChatAnimation116::frameAt(delays, repetitions, now - start);
            EXPECT_EQ(colourOf(animation->frame()), colours[want.index]);
            EXPECT_EQ(animation->frameKey(), animation->frame().cacheKey());
            const std::optional<double> next = animation->nextChange();
            ASSERT_EQ(next.has_value(), want.nextIn.has_value());
            if (next) {
                EXPECT_NEAR(*next, *want.nextIn, 1e-9);
            }
        }
        // Started again later: its first frame from then on, whatever was found before.
        animation->setRunning(false);
        now += 0.05;
        animation->setRunning(true);
        start = now;
        EXPECT_EQ(colourOf(animation->frame()), colours[0]);
        now = start + 0.15;
        EXPECT_EQ(colourOf(animation->frame()), colours[1]);
        EXPECT_NEAR(*animation->nextChange(), 0.15, 1e-9);
    }
}

// A tile on whole pixels is painted as a copy of the frame with four rounded corners: it
// must look as the whole rounded shape filled with the frame does, with no seam where the
// parts meet, the frame's parts in their places, and the backdrop kept in the corners.
TEST_F(ChatAnimationTest, ATilePaintedInPartsLooksAsTheWholeRoundedFrame)
{
    QImage pattern(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x * 255 / 199, y * 255 / 99, (x * 7 + y * 13) % 256));
    source.frames = {pattern};
    const ChatMessage m = stored();
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return animation->hasAnimation(); }));
    const FeedStyle style = FeedStyle::light();
    struct Case {
        QRectF tile;
        double ratio;
    };
    const Case cases[] = {
        {QRectF(10, 20, 200, 100), 1}, // the frame's own size
        {QRectF(10, 20, 300, 150), 1}, // scaled up
        {QRectF(7, 9, 300, 150), 2},   // on a screen of twice the pixels
        {QRectF(10, 20, 120, 60), 1},  // scaled down
        {QRectF(5, 6, 100, 50), 2},    // the frame's own size in pixels at twice the pixels
    };
    for (const Case& c : cases) {
        const QSize size = (QSizeF(340, 200) * c.ratio).toSize();
        QImage painted(size, QImage::Format_ARGB32_Premultiplied), expected(size, QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(c.ratio);
        expected.setDevicePixelRatio(c.ratio);
        painted.fill(QColor(40, 90, 200));
        expected.fill(QColor(40, 90, 200));
        {
            QPainter p(&painted);
            animation->paint(p, c.tile, style, 0);
        }
        {
            // The same tile through its whole shape (a fractional tile takes that road).
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            QTransform place;
            place.translate(c.tile.left(), c.tile.top());
            place.scale(c.tile.width() / pattern.width(), c.tile.height() / pattern.height());
            QBrush texture(pattern);
            texture.setTransform(place);
            QPainterPath shape;
            shape.addRoundedRect(c.tile, MacChatAnimation116::cornerRadius, MacChatAnimation116::cornerRadius);
            p.fillPath(shape, texture);
        }
        // The badge is drawn alike on both: compared outside it.
        const QRect badge = QRectF(c.tile.left(), c.tile.bottom() - 40, 60, 40).toAlignedRect();
        int worst = 0;
        QPoint at;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                if (badge.contains(QPoint(int(x / c.ratio), int(y / c.ratio))))
                    continue;
                const QRgb a = painted.pixel(x, y), b = expected.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) {
                    worst = d;
                    at = {x, y};
                }
            }
        EXPECT_LE(worst, 8) << "tile " << c.tile.width() << "x" << c.tile.height() << " at ratio " << c.ratio
                            << ": differs by " << worst << " at " << at.x() << "," << at.y();
        // The very corner keeps the backdrop; the middle shows the frame.
        const QPoint corner = (c.tile.topLeft() * c.ratio).toPoint();
        EXPECT_EQ(painted.pixel(corner), QColor(40, 90, 200).rgb());
    }
}

// Over a backdrop the tile's corners were taken from, a frame copied whole with the caps
// of its corners over it looks as the frame filled through its rounded shape; a frame that
// is not opaque everywhere is filled so whatever the caps.
TEST_F(ChatAnimationTest, AFrameCopiedWholeUnderItsCornerCapsLooksAsTheRoundedFill)
{
    const auto pattern = [](QSize size, int alpha) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, QColor(x * 255 / size.width(), y * 255 / size.height(), (x * 7 + y * 13) % 256,
                                                 x == size.width() / 2 ? alpha : 255));
        return image;
    };
    const FeedStyle style = FeedStyle::light();
    struct Case {
        double ratio;
        int alpha; // of one column of the frame
    };
    for (const Case c : {Case{1, 255}, Case{2, 255}, Case{1.5, 255}, Case{1, 128}}) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", alpha " + std::to_string(c.alpha));
        const QRectF tile(10, 20, 200, 100);
        source.frames = {pattern((tile.size() * c.ratio).toSize(), c.alpha)};
        auto animation = shown(stored());
        ASSERT_TRUE(waitUntil([&] { return animation->hasAnimation(); }));
        // A backdrop unlike any plain colour, so that a corner taken from the wrong place shows.
        QImage backdrop = pattern((QSizeF(240, 150) * c.ratio).toSize(), 255).mirrored(true, false);
        backdrop.setDevicePixelRatio(c.ratio);
        const QRect device = QRectF(tile.topLeft() * c.ratio, tile.size() * c.ratio).toRect();
        const int n = int(std::lround(MacChatAnimation116::cornerRadius * c.ratio));
        const MacChatAnimation116::Corners under{
            backdrop.copy(device.left(), device.top(), n, n), backdrop.copy(device.right() + 1 - n, device.top(), n, n),
            backdrop.copy(device.left(), device.bottom() + 1 - n, n, n),
            backdrop.copy(device.right() + 1 - n, device.bottom() + 1 - n, n, n)};
        const MacChatAnimation116::Corners caps = MacChatAnimation116::cornerCaps(under);
        QImage painted = backdrop.copy(), expected = backdrop.copy();
        {
            QPainter p(&painted);
            animation->paint(p, tile, style, 0, &caps);
        }
        {
            QPainter p(&expected);
            animation->paint(p, tile, style, 0);
        }
        int worst = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb a = painted.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 4);
        // The very corners keep the backdrop.
        for (const QPoint corner : {device.topLeft(), device.topRight(), device.bottomLeft(), device.bottomRight()})
            EXPECT_EQ(painted.pixel(corner), backdrop.pixel(corner)) << corner.x() << "," << corner.y();
        // An opaque frame's own pixels show unchanged between its corners, outside its badge:
        // copied, not sampled again, at whatever ratio.
        if (c.alpha == 255) {
            const QImage& shownFrame = source.frames.front();
            const QRect badge = QRectF((QPointF(tile.left(), tile.bottom() - 40)) * c.ratio, QSizeF(60, 40) * c.ratio)
                                    .toAlignedRect();
            int changed = 0;
            for (int y = n; y < device.height() - n; ++y)
                for (int x = n; x < device.width() - n; ++x)
                    if (!badge.contains(device.topLeft() + QPoint(x, y)))
                        changed += painted.pixel(device.topLeft() + QPoint(x, y)) != shownFrame.pixel(x, y);
            EXPECT_EQ(changed, 0);
        }
    }
}

TEST_F(ChatAnimationTest, AMessageTheDatabaseNoLongerHoldsLetsItsAnimationGo)
{
    const ChatMessage m = stored();
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return animation->hasAnimation(); }));
    write([](Database& db) { db.execute(QStringLiteral("DELETE FROM message WHERE id = 'm1'")); });
    ASSERT_TRUE(waitUntil([&] { return !animation->hasAnimation(); }));
    EXPECT_TRUE(source.held.isEmpty());
    EXPECT_TRUE(animation->frame().isNull());
    // Released, not failed: the placeholder turns, and nothing is loaded again.
    EXPECT_FALSE(animation->failed());
    EXPECT_EQ(source.loads, 1);
}

TEST_F(ChatAnimationTest, WhatCannotBeShownFailsAndASignOutClearsToThePlaceholder)
{
    // Never stored: refused before anything is loaded.
    ChatMessage foreign = textMessage(QStringLiteral("zz"), chat, 100, QStringLiteral("other"));
    foreign.attachments = {gif()};
    auto unknown = shown(foreign);
    ASSERT_TRUE(waitUntil([&] { return unknown->failed(); }));
    EXPECT_EQ(source.loads, 0);

    // A load that fails.
    const ChatMessage m = stored();
    source.fails = true;
    auto broken = shown(m);
    ASSERT_TRUE(waitUntil([&] { return broken->failed(); }));
    EXPECT_FALSE(broken->hasAnimation());

    // Signed out while shown: back to the placeholder, the lease given back.
    source.fails = false;
    auto playing = shown(m);
    ASSERT_TRUE(waitUntil([&] { return playing->hasAnimation(); }));
    source.signOut();
    EXPECT_FALSE(playing->hasAnimation());
    EXPECT_FALSE(playing->failed());
    EXPECT_TRUE(source.held.isEmpty());

    // Nobody signed in at all.
    source.store = nullptr;
    auto signedOut = shown(m);
    ASSERT_TRUE(waitUntil([&] { return signedOut->failed(); }));
}

// The warning mark of a failed tile is set in no font: body text's size, growing with the
// text scale inside the tile's fixed frame.
TEST_F(ChatAnimationTest, TheFailedTilesWarningMarkGrowsWithTheTextScale)
{
    const ChatMessage m = stored();
    source.fails = true;
    auto broken = shown(m);
    ASSERT_TRUE(waitUntil([&] { return broken->failed(); }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto markHeight = [&](double scale) {
        theme.setTextScale(scale);
        const FeedStyle style = FeedStyle::from(theme);
        QImage image(300, 225, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        broken->paint(p, QRectF(0, 0, 300, 225), style, 0);
        p.end();
        return test::inkHeight(image, QRect(100, 60, 100, 105), style.colors.textSecondary);
    };
    const int plain = markHeight(1.0);
    const int larger = markHeight(1.5);
    theme.setTextScale(before);
    EXPECT_GT(plain, 0);
    EXPECT_GE(larger, plain * 1.35);
}

// An animation that arrives for a sign-in that is over (its token renewed meanwhile) is not
// shown and gives its lease back, but nothing failed: the placeholder keeps turning.
TEST_F(ChatAnimationTest, AnAnimationForAnEndedSignInIsDroppedWithoutAFailure)
{
    const ChatMessage m = stored();
    source.stale = true;
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return source.loads == 1 && source.held.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(animation->hasAnimation());
    EXPECT_FALSE(animation->failed());
}

TEST_F(ChatAnimationTest, ATileGoneWhileItsAnimationLoadsKeepsNoLease)
{
    const ChatMessage m = stored();
    source.gate.emplace();
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return source.loads == 1; }));
    animation.reset();
    source.gate->finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(source.held.isEmpty());
}


// The message left the database while its animation loaded: what arrives is dropped and its
// lease given back at once, and nothing failed.
TEST_F(ChatAnimationTest, AnAnimationWhoseMessageWentWhileItLoadedKeepsNoLease)
{
    const ChatMessage m = stored();
    source.gate.emplace();
    auto animation = shown(m);
    ASSERT_TRUE(waitUntil([&] { return source.loads == 1; }));
    const int before = changes;
    write([](Database& db) { db.execute(QStringLiteral("DELETE FROM message WHERE id = 'm1'")); });
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    source.gate->finish();
    ASSERT_TRUE(waitUntil([&] { return source.held.isEmpty(); }));
    EXPECT_FALSE(animation->hasAnimation());
    EXPECT_FALSE(animation->failed());
}

TEST_F(ChatAnimationTest, TheFeedPlaysAGifOverItsTileAndLetsItGoWithTheChat)
{
    const ChatMessage m = stored();
    FixedChatRoom room;
    room.setMessages({m});
    FeedSetup setup = feedSetup();
    setup.view.schedule = [](int, QObject*, std::function<void()>) {};
    setup.view.animations = &source;
    setup.view.animationClock = [this] { return now; };
    room.facts = setup.room;
    auto view = std::make_unique<ChatFeedView>(&room, setup.view);
    view->setWindowVisibleOverride(true);
    view->resize(600, 700);
    view->show();
    settle();
    ASSERT_TRUE(waitUntil([&] { return source.loads == 1 && source.held.size() == 1; }));
    // The tile takes the animation's own size: 200 x 100 pixels shows 300 x 150.
    const MessageRowLayout* row = view->rowLayout(m.id);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->attachments().tiles().size(), 1u);
    EXPECT_TRUE(row->attachments().tiles()[0].animated);
    EXPECT_EQ(row->attachments().tiles()[0].rect.size(), QSizeF(300, 150));
    // Painting again loads nothing more.
    view->viewport()->repaint();
    settle();
    EXPECT_EQ(source.loads, 1);
    view->detach();
    EXPECT_TRUE(source.held.isEmpty());
}

TEST_F(ChatAnimationTest, AFrameDeadlinePaintsOnlyTheTilesWhoseFrameChanged)
{
    // Waits for what it waits on as long as the suite allows, however loaded the machine.
    constexpr std::chrono::seconds patience(100);
    ChatMessage first = textMessage(QStringLiteral("m1"), chat, 100, QStringLiteral("other"));
    first.attachments = {gif()};
    ChatMessage second = textMessage(QStringLiteral("m2"), chat, 200, QStringLiteral("other"));
    second.attachments = {gif()};
    put({first, second});
    FixedChatRoom room;
    room.setMessages({first});
    FeedSetup setup = feedSetup();
    setup.view.schedule = [](int, QObject*, std::function<void()>) {};
    setup.view.animations = &source;
    setup.view.animationClock = [this] { return now; };
    room.facts = setup.room;
    ChatFeedView view(&room, setup.view);
    view.setWindowVisibleOverride(true);
    view.resize(600, 900);
    view.show();
    const auto playing = [&](int count) {
        const QList<MacChatAnimation116*> cells = view.findChildren<MacChatAnimation116*>();
        return cells.size() == count && std::all_of(cells.begin(), cells.end(), [](MacChatAnimation116* c) {
                   return c->hasAnimation() && c->running();
               });
    };
    ASSERT_TRUE(waitUntil([&] { return playing(1); }, patience));
    // The second starts 0.05 s later: its frames change at other times.
    now += 0.05;
    room.setMessages({first, second});
    ASSERT_TRUE(waitUntil([&] { return playing(2); }, patience));
    settle();
    const std::optional<QRectF> firstRow = view.rowRect(first.id), secondRow = view.rowRect(second.id);
    ASSERT_TRUE(firstRow && secondRow);

    struct Paints final : QObject {
        QList<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions << static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    view.viewport()->installEventFilter(&paints);
    // The first is on its second frame, the second still on its first.
    now += 0.07;
    const QRect firstArea = firstRow->toAlignedRect(), secondArea = secondRow->toAlignedRect();
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(paints.regions.begin(), paints.regions.end(),
                           [&](const QRegion& r) { return r.intersects(firstArea); });
    }, patience));
    for (const QRegion& region : paints.regions)
        EXPECT_FALSE(region.intersects(secondArea)) << "a tile whose frame stayed was painted again";
}

} // namespace qelt::test

namespace qelt::test {

// A frame deadline repaints a tile on whole pixels alone, and where whole tiles set every
// pixel of the repaint the row's picture is not copied under them first (over a wallpaper,
// under their opaque insides). What shows is what a whole repaint shows: for a repaint of
// the tile, of more than it, of two tiles, of a part of one, and of tiles whose frames are
// not opaque everywhere, over the feed's own background and see-through.
TEST_F(ChatAnimationTest, ARepaintOfItsTilesPaintsWhatAWholeRepaintDoes)
{
    // At the tile's own size (200 x 100 shows 300 x 150), opaque but perhaps one column.
    const auto frame = [](int hue, int alpha) {
        QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromHsv((hue + x + y) % 360, 160, 120 + (x * 3 + y) % 120,
                                                          x == 150 ? alpha : 255));
        return image;
    };
    ChatMessage first = textMessage(QStringLiteral("m1"), chat, 100, QStringLiteral("other"));
    first.attachments = {gif()};
    ChatMessage second = textMessage(QStringLiteral("m2"), chat, 200, QStringLiteral("other"));
    second.attachments = {gif()};
    second.attachments.front().url = QStringLiteral("/uploads/chat/b.gif");
    put({first, second});
    FixedChatRoom room;
    room.setMessages({first, second});
    FeedSetup setup = feedSetup();
    setup.view.schedule = [](int, QObject*, std::function<void()>) {};
    setup.view.animations = &source;
    setup.view.animationClock = [this] { return now; };
    room.facts = setup.room;
    for (const auto& [seeThrough, alpha] : {std::pair{false, 255}, {false, 128}, {true, 255}, {true, 128}}) {
        SCOPED_TRACE(std::string(seeThrough ? "see-through" : "opaque") + ", alpha " + std::to_string(alpha));
        source.frames = {frame(0, alpha), frame(90, alpha)};
        ChatFeedOptions options = setup.view;
        options.seeThrough = seeThrough;
        ChatFeedView view(&room, options);
        view.setWindowVisibleOverride(true);
        view.resize(600, 900);
        view.show();
        ASSERT_TRUE(waitUntil([&] {
            const QList<MacChatAnimation116*> cells = view.findChildren<MacChatAnimation116*>();
            return cells.size() == 2 && std::all_of(cells.begin(), cells.end(), [](MacChatAnimation116* c) {
                       return c->hasAnimation() && c->running();
                   });
        }));
        settle();
        const auto tileOf = [&](const QString& id) {
            const MessageRowLayout* row = view.rowLayout(id);
            const std::optional<QRectF> at = view.rowRect(id);
            return row && at && !row->attachmentRects().empty()
                ? row->attachmentRects().front().translated(at->topLeft())
                : QRectF();
        };
        const QRectF a = tileOf(first.id), b = tileOf(second.id);
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        // The feed lays its tiles on whole pixels, which the cases need to mean anything.
        ASSERT_EQ(QRectF(a.toAlignedRect()), a);
        QWidget* port = view.viewport();
        const QSize size = port->size();
        // Both tiles on their second frame.
        const double before = now;
        now += 0.15;
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        // See-through, the feed leaves its background to what lies under it: both renders
        // go over the same one.
        const QColor backdrop = seeThrough ? QColor(Qt::darkYellow) : QColor(Qt::cyan);
        // Twice: the first paint of an opening chat keeps no row pictures.
        for (int pass = 0; pass < 2; ++pass) {
            whole.fill(backdrop);
            port->render(&whole, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        // The row's bubble lies under the tile's corners: a picture left out there shows.
        if (seeThrough) {
            EXPECT_NE(whole.pixelColor(a.toRect().topLeft()), backdrop);
        }
        const QRegion cases[] = {
            QRegion(a.toRect()),
            QRegion(a.toRect().adjusted(-1, -1, 1, 1)),
            QRegion(a.toRect()) + QRegion(b.toRect()),
            QRegion(a.toRect().adjusted(0, 0, 0, -40)),
            // Two tiles due together, each painted under its own part of the region.
            QRegion(a.toRect().adjusted(0, 0, 0, -40)) + QRegion(b.toRect()),
            QRegion(a.toRect().adjusted(-1, -1, 1, 1)) + QRegion(b.toRect().adjusted(-1, -1, 1, 1)),
        };
        for (const QRegion& region : cases) {
            // Over another colour than the feed's: a pixel that nothing paints differs.
            QImage part(size, QImage::Format_ARGB32_Premultiplied);
            part.fill(seeThrough ? backdrop : QColor(Qt::magenta));
            port->render(&part, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
            int wrong = 0;
            for (const QRect& r : region)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        wrong += part.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(wrong, 0) << region.boundingRect().x() << "," << region.boundingRect().y() << " "
                                << region.boundingRect().width() << "x" << region.boundingRect().height();
        }
        view.detach();
        now = before;
    }
}

} // namespace qelt::test

namespace qelt::test {

// In a pane, see-through over a wallpaper under the bubbles' layer, a frame deadline paints
// its tiles straight into the window's backing store, and what the window holds then is
// what a whole render of it shows: at first, under the layer's bird (which the window's own
// repaint paints over the tiles), after a scroll, a theme change and a resize.
TEST_F(ChatAnimationTest, AFrameDeadlinePaintedStraightIntoTheWindowShowsWhatAWholeRepaintDoes)
{
    constexpr std::chrono::seconds patience(100);
    const auto frame = [](int hue) {
        QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromHsv((hue + x + y) % 360, 160, 120 + (x * 3 + y) % 120));
        return image;
    };
    ChatMessage first = textMessage(QStringLiteral("m1"), chat, 100, QStringLiteral("other"));
    first.attachments = {gif()};
    ChatMessage second = textMessage(QStringLiteral("m2"), chat, 200, QStringLiteral("other"));
    second.attachments = {gif()};
    second.attachments.front().url = QStringLiteral("/uploads/chat/b.gif");
    put({first, second});
    // A text below them: a shorter pane scrolls.
    ChatMessage third = textMessage(QStringLiteral("m3"), chat, 300, QStringLiteral("other"));
    third.text = QStringLiteral("Первая строка\nвторая строка\nтретья строка");
    FixedChatRoom room;
    room.setMessages({first, second, third});
    FeedSetup setup = feedSetup();
    setup.view.schedule = [](int, QObject*, std::function<void()>) {};
    setup.view.animations = &source;
    setup.view.animationClock = [this] { return now; };
    setup.view.seeThrough = true;
    room.facts = setup.room;
    source.frames = {frame(0), frame(90)};

    struct Wallpaper final : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, QColor(250, 180, 90));
            g.setColorAt(1, QColor(60, 40, 150));
            p.fillRect(rect(), g);
        }
    };
    // What the layer's scene draws: a square where the bird is.
    struct Bird final : QWidget {
        using QWidget::QWidget;
        QRect at;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.fillRect(at, Qt::red);
        }
    };
    QWidget pane;
    pane.resize(600, 520);
    auto* wallpaper = new Wallpaper(&pane);
    wallpaper->setAttribute(Qt::WA_OpaquePaintEvent);
    ChatFeedView view(&room, setup.view, &pane);
    view.setWindowVisibleOverride(true);
    FeedBubbleOverlay* layer = view.bubbleOverlay(chat);
    auto* bird = new Bird(layer);
    (new QVBoxLayout(layer))->setContentsMargins(0, 0, 0, 0);
    layer->layout()->addWidget(bird);
    layer->setSceneArea(QRegion());
    const auto place = [&](QSize size) {
        pane.resize(size);
        wallpaper->setGeometry(pane.rect());
        view.setGeometry(pane.rect());
    };
    place(pane.size());
    pane.show();
    ASSERT_TRUE(waitUntil([&] {
        const QList<MacChatAnimation116*> cells = view.findChildren<MacChatAnimation116*>();
        return cells.size() == 2 && std::all_of(cells.begin(), cells.end(), [](MacChatAnimation116* c) {
                   return c->hasAnimation() && c->running();
               });
    }, patience));
    settle();
    QBackingStore* store = pane.backingStore();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
    struct Paints final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    view.viewport()->installEventFilter(&paints);
    const auto tileOf = [&](const QString& id) {
        const MessageRowLayout* row = view.rowLayout(id);
        const std::optional<QRectF> at = view.rowRect(id);
        return row && at && !row->attachmentRects().empty() ? row->attachmentRects().front().translated(at->topLeft())
                                                            : QRectF();
    };
    const auto shown = [&] {
        return static_cast<QImage*>(store->paintDevice())->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Both tiles on their next frame: what the window shows then is what the window's whole
    // repaint at the same time shows, everywhere; `straight`: whether the feed's own paint
    // was left out, if that is known.
    const auto deadline = [&](std::optional<bool> straight) {
        const QRectF a = tileOf(first.id);
        ASSERT_FALSE(a.isEmpty());
        const QPoint centre = view.viewport()->mapTo(&pane, a.center().toPoint());
        const QRgb before = shown().pixel(centre);
        paints.count = 0;
        now += 0.1;
        ASSERT_TRUE(waitUntil([&] { return shown().pixel(centre) != before; }, patience));
        settle();
        const int painted = paints.count;
        const QImage window = shown();
        pane.repaint();
        const QImage whole = shown();
        int wrong = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                wrong += window.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(wrong, 0);
        if (straight) {
            EXPECT_EQ(painted == 0, *straight) << painted << " paints of the feed";
        }
    };
    const auto inView = [&] {
        const QRect port = view.viewport()->rect();
        return port.contains(tileOf(first.id).toAlignedRect()) && port.contains(tileOf(second.id).toAlignedRect());
    };
    {
        SCOPED_TRACE("at first");
        ASSERT_TRUE(inView());
        deadline(true);
        deadline(true);
    }
    {
        SCOPED_TRACE("under the bird");
        // Over the first tile's top left corner.
        const QPoint corner = layer->mapFrom(&pane, view.viewport()->mapTo(&pane, tileOf(first.id).toAlignedRect().topLeft()));
        bird->at = QRect(corner - QPoint(10, 10), QSize(30, 30));
        layer->setSceneArea(QRegion(bird->at));
        bird->update();
        settle();
        deadline(false);
        deadline(false);
        // The bird shows over the tile.
        EXPECT_EQ(shown().pixelColor(layer->mapTo(&pane, corner)), QColor(Qt::red));
        // Flown away: the window's repaint there comes first, then the tiles go straight.
        bird->update(bird->at);
        bird->at = QRect();
        layer->setSceneArea(QRegion());
        settle();
        deadline(std::nullopt);
        deadline(true);
    }
    {
        SCOPED_TRACE("scrolled");
        // Shorter, at its end; then back at its top.
        place(QSize(600, 440));
        settle();
        QScrollBar* bar = view.verticalScrollBar();
        ASSERT_GT(bar->value(), 0);
        bar->setValue(0);
        settle();
        ASSERT_TRUE(inView());
        deadline(std::nullopt);
        deadline(true);
    }
    {
        SCOPED_TRACE("dark");
        const KitColors light = ViewTheme::current().colors();
        ViewTheme::current().setColors(KitColors::fromPalette(Palette::darkDefault()));
        settle();
        // Laid out again at its end.
        view.verticalScrollBar()->setValue(0);
        settle();
        ASSERT_TRUE(inView());
        deadline(std::nullopt);
        deadline(true);
        ViewTheme::current().setColors(light);
        settle();
    }
    {
        SCOPED_TRACE("resized");
        place(QSize(560, 560));
        settle();
        ASSERT_TRUE(inView());
        deadline(std::nullopt);
        deadline(true);
    }
    view.viewport()->removeEventFilter(&paints);
    view.detach();
}

} // namespace qelt::test

namespace qelt::test {

// Frames are painted at refresh ticks of the feed's screen: the first frame due on the tick at
// or after its deadline, with every other frame due by then, in one paint. Driven by the
// feed's own clock stepped to each wake it asks for: no tile is painted before its frame is
// due, none later than a refresh after, every frame of each GIF is painted, and a tile whose
// frame stayed is not. GIFs started within a refresh of each other share their ticks.
TEST_F(ChatAnimationTest, FramesArePaintedTogetherOnTheRefreshAtOrAfterTheirDeadlines)
{
    constexpr std::chrono::seconds patience(100);
    struct Case {
        const char* name;
        std::vector<double> startsAfter; // each GIF's start after the first, in seconds
        bool shareTicks;
    };
    const Case cases[] = {
        {"one GIF", {}, false},
        {"two a few milliseconds apart", {0.004}, true},
        {"two half a delay apart", {0.05}, false},
        {"three, two of them close", {0.006, 0.043}, true},
    };
    source.frames = {solid(Qt::red), solid(Qt::green), solid(Qt::blue), solid(Qt::yellow)}; // 0.1 s each
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Off the refresh grid, so that a deadline never falls on a tick by chance.
        now = 1000.0031;
        std::vector<ChatMessage> messages;
        for (std::size_t i = 0; i <= c.startsAfter.size(); ++i) {
            ChatMessage m = textMessage(QStringLiteral("m%1").arg(i), chat, 100 + qint64(i), QStringLiteral("other"));
            m.attachments = {gif()};
            m.attachments.front().url = QStringLiteral("/uploads/chat/%1.gif").arg(i);
            messages.push_back(m);
        }
        put(messages);
        FixedChatRoom room;
        FeedSetup setup = feedSetup();
        setup.view.schedule = [](int, QObject*, std::function<void()>) {};
        setup.view.animations = &source;
        setup.view.animationClock = [this] { return now; };
        room.facts = setup.room;
        room.setMessages({messages.front()});
        ChatFeedView view(&room, setup.view);
        view.setWindowVisibleOverride(true);
        view.resize(600, 1400);
        view.show();
        const auto playing = [&](std::size_t count) {
            const QList<MacChatAnimation116*> cells = view.findChildren<MacChatAnimation116*>();
            return std::size_t(cells.size()) == count && std::all_of(cells.begin(), cells.end(), [](MacChatAnimation116* a) {
                       return a->hasAnimation() && a->running();
                   });
        };
        ASSERT_TRUE(waitUntil([&] { return playing(1); }, patience));
        const double firstStart = now;
        for (std::size_t i = 1; i < messages.size(); ++i) {
            now = firstStart + c.startsAfter[i - 1];
            room.setMessages(std::vector<ChatMessage>(messages.begin(), messages.begin() + std::ptrdiff_t(i) + 1));
            ASSERT_TRUE(waitUntil([&] { return playing(i + 1); }, patience));
        }
        settle();
        // Each GIF's cell and tile, by its attachment.
        std::vector<MacChatAnimation116*> cells(messages.size());
        for (MacChatAnimation116* cell : view.findChildren<MacChatAnimation116*>())
            for (std::size_t i = 0; i < messages.size(); ++i)
                if (cell->attachment() == messages[i].attachments.front())
                    cells[i] = cell;
        std::vector<QRect> tiles;
        for (const ChatMessage& m : messages) {
            const MessageRowLayout* row = view.rowLayout(m.id);
            const std::optional<QRectF> at = view.rowRect(m.id);
            ASSERT_TRUE(row && at && !row->attachmentRects().empty());
            tiles.push_back(row->attachmentRects().front().translated(at->topLeft()).toAlignedRect());
        }
        ASSERT_TRUE(std::all_of(cells.begin(), cells.end(), [](auto* cell) { return cell; }));

        struct Paints final : QObject {
            QList<QRegion> regions;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    regions << static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } paints;
        view.viewport()->installEventFilter(&paints);
        const double refresh = 1 / view.viewport()->screen()->refreshRate();
        std::vector<int> changes(cells.size(), 0), painted(cells.size(), 0);
        int shared = 0;
        for (int step = 0; step < 14; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            std::vector<double> due;
            std::vector<qint64> shown;
            for (MacChatAnimation116* cell : cells) {
                const std::optional<double> in = cell->nextChange();
                ASSERT_TRUE(in);
                due.push_back(now + *in);
                shown.push_back(cell->frame().cacheKey());
            }
            const double first = *std::min_element(due.begin(), due.end());
            const std::optional<double> wake = view.animationWake();
            ASSERT_TRUE(wake);
            EXPECT_GE(*wake, first) << "a wake before any frame is due";
            EXPECT_LT(*wake, first + refresh) << "the first frame due waits past the next refresh";
            now = *wake;
            paints.regions.clear();
            ASSERT_TRUE(waitUntil([&] { return !paints.regions.isEmpty(); }, patience));
            settle();
            EXPECT_EQ(paints.regions.size(), 1) << "frames due on one tick are painted in one paint";
            int together = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const bool changed = cells[i]->frame().cacheKey() != shown[i];
                const bool repainted = std::any_of(paints.regions.begin(), paints.regions.end(),
                                                   [&](const QRegion& r) { return r.intersects(tiles[i]); });
                EXPECT_EQ(changed, due[i] <= now) << "GIF " << i;
                EXPECT_EQ(repainted, changed) << "GIF " << i;
                if (changed) {
                    EXPECT_LT(now - due[i], refresh) << "GIF " << i << " painted a refresh after its deadline";
                    ++changes[i];
                }
                painted[i] += repainted;
                together += repainted;
            }
            shared += together > 1;
        }
        // 14 ticks over 0.1 s frames: each GIF changed on some, and was painted at each change.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_GE(changes[i], 14 / int(cells.size()) - 1) << "GIF " << i;
            EXPECT_EQ(painted[i], changes[i]) << "GIF " << i;
        }
        if (c.shareTicks)
            EXPECT_GT(shared, 0) << "GIFs due within a refresh were painted apart";
        else
            EXPECT_EQ(shared, 0) << "GIFs due apart were painted on one tick";
        view.detach();
    }
}

} // namespace qelt::test
