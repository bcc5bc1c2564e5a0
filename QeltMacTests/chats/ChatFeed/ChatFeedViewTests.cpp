#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/ChatOpeningAnchor.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"
#include "FeedTestSupport.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "../../foundation/ViewKit/FakeAvatarDecorations.h"
#include "../../foundation/ViewKit/SymbolWeight.h"

#include <span>
#include <QtCore/QScopeGuard>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtGui/QAccessible>
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

using test::kNow;
using test::settle;

ChatMessage text(const QString& id, const QString& sender, const QString& body, Date at)
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c"_qs;
    m.senderId = sender;
    m.senderName = u"Анна"_qs;
    m.text = body;
    m.createdAt = at;
    return m;
}

// Runs the feed's pauses when the test says so.
struct ManualClock : test::HeldCalls {
    std::vector<int> delays;
};

struct Harness {
    FixedChatRoom room;
    ManualClock clock;
    std::unique_ptr<ChatFeedView> feed;

    explicit Harness(std::vector<ChatMessage> messages, std::function<void(test::FeedSetup&)> tune = {})
    {
        room.setMessages(std::move(messages));
        test::FeedSetup setup = test::feedSetup();
        setup.view.schedule = [this](int ms, QObject*, std::function<void()> run) {
            clock.delays.push_back(ms);
            clock.pending.push_back(std::move(run));
        };
        if (tune)
            tune(setup);
        room.facts = setup.room;
        feed = std::make_unique<ChatFeedView>(&room, setup.view);
        feed->setWindowVisibleOverride(true);
        feed->resize(600, 500);
        feed->show();
        settle();
    }
    QScrollBar* bar() const { return feed->verticalScrollBar(); }
    void wheelUp()
    {
        QWheelEvent wheel(QPointF(100, 100), feed->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(feed->viewport(), &wheel);
        settle();
    }
};

std::vector<ChatMessage> older(int count, int from)
{
    std::vector<ChatMessage> out;
    for (int i = 0; i < count; ++i)
        out.push_back(text(QStringLiteral("o%1").arg(from + i), FeedSamples::peer, QStringLiteral("Старое сообщение %1").arg(from + i),
                           Date::fromMicroseconds(kNow.microsecondsSinceEpoch - qint64(100000 - from - i) * 60'000'000)));
    return out;
}

} // namespace

TEST(ChatFeedView, OpensAtTheBottomAndStaysThereWhenARowGrowsLate)
{
    Harness h(FeedSamples::history(300, kNow));
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
    EXPECT_GT(h.bar()->maximum(), 1000);
    EXPECT_TRUE(h.feed->isAtBottom());
    EXPECT_TRUE(h.feed->openingPositionSettled());
    EXPECT_FALSE(h.feed->jumpButton()->isVisible());
    // Far fewer rows are laid out than the chat holds.
    EXPECT_LT(h.feed->measuredRowCount(), 60);
    std::vector<ChatMessage> messages(h.room.messages().begin(), h.room.messages().end());
    messages.back().text = QString(2000, u'ж');
    h.room.setMessages(messages);
    settle();
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
    EXPECT_TRUE(h.feed->isAtBottom());
}

// A repaint of part of the feed leaves the same pixels as a whole one: where a row's
// opaque picture covers the background is not filled first, and nowhere else is left out.
TEST(ChatFeedView, APartialRepaintPaintsWhatAWholeOneDoes)
{
    Harness h(FeedSamples::history(40, kNow));
    QWidget* viewport = h.feed->viewport();
    const QSize size = viewport->size();
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    // Twice: the first paint of an opening chat keeps no row pictures. Over another colour
    // than the parts: a pixel that nothing paints differs between the two.
    for (int pass = 0; pass < 2; ++pass) {
        whole.fill(Qt::cyan);
        viewport->render(&whole, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    const int w = size.width(), hgt = size.height();
    const QRegion cases[] = {
        QRegion(40, hgt / 3, 200, 90),                                     // inside rows
        QRegion(0, 0, w, hgt / 2),                                         // a band over rows and margins
        QRegion(10, 20, 300, 120) + QRegion(w / 2, hgt - 150, w / 2, 140), // two apart
        QRegion(w - 30, 0, 30, hgt),                                       // the margin alone
    };
    for (const QRegion& region : cases) {
        QImage part(size, QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::magenta);
        // The region's corner lands at the offset given: in place, as on screen.
        viewport->render(&part, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        int wrong = 0;
        for (const QRect& r : region)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    wrong += part.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(wrong, 0) << region.boundingRect().x() << "," << region.boundingRect().y();
    }
}

// A change of the room's messages alone keeps the rows whose message and place stayed
// without making their keys again: every row still shows what a feed opened on the new
// messages shows, in each way a change moves a row it does not name.
TEST(ChatFeedView, AChangeOfTheMessagesAloneShowsEveryRowAsAFreshFeedDoes)
{
    const auto at = [](int minute) { return Date::fromMicroseconds(kNow.microsecondsSinceEpoch - qint64(60 - minute) * 60'000'000); };
    const std::vector<ChatMessage> start{
        text(u"a"_qs, FeedSamples::peer, u"Привет"_qs, at(1)),
        text(u"b"_qs, FeedSamples::me, u"Здравствуй, как дела?"_qs, at(2)),
        text(u"c"_qs, FeedSamples::peer, u"Хорошо"_qs, at(3)),
        text(u"d"_qs, FeedSamples::peer, u"А у тебя?"_qs, at(4)),
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<ChatMessage>&)> change;
    };
    const Case cases[] = {
        // The row above loses the end of its series.
        {"the same sender again", [&](auto& m) { m.push_back(text(u"e"_qs, FeedSamples::peer, u"Ну?"_qs, at(5))); }},
        // The delivery word leaves the user's earlier message.
        {"the user's own", [&](auto& m) { m.push_back(text(u"e"_qs, FeedSamples::me, u"Тоже"_qs, at(5))); }},
        // A message between two of one series splits it.
        {"one placed between", [&](auto& m) {
             m.insert(m.begin() + 3, text(u"e"_qs, FeedSamples::me, u"Рад"_qs, at(3)));
         }},
        // Its neighbours join one series.
        {"one gone", [&](auto& m) { m.erase(m.begin() + 1); }},
        {"one edited longer", [&](auto& m) { m[0].text = QString(400, u'ж'); }},
    };
    for (const Case& c : cases) {
        std::vector<ChatMessage> next = start;
        c.change(next);
        Harness changed(start);
        changed.room.setMessages(next);
        settle();
        Harness fresh(next);
        const auto picture = [](Harness& h) {
            QImage image(h.feed->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            // Twice: the first paint of an opening chat keeps no row pictures.
            for (int pass = 0; pass < 2; ++pass) {
                image.fill(Qt::cyan);
                h.feed->viewport()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            }
            return image;
        };
        for (const ChatMessage& m : next)
            EXPECT_EQ(changed.feed->rowRect(m.id), fresh.feed->rowRect(m.id)) << c.name << ": " << m.id.toStdString();
        EXPECT_TRUE(picture(changed) == picture(fresh)) << c.name;
    }
}

// A change at the end of the messages builds again only the rows from the last one kept:
// every row then stands and shows as a build of the whole list does, in each way such a
// change moves the rows before it (their series, their day, the delivery word).
TEST(ChatFeedView, AChangeAtTheEndShowsEveryRowAsABuildOfTheWholeListDoes)
{
    const auto at = [](qint64 minutes) { return Date::fromMicroseconds(kNow.microsecondsSinceEpoch + minutes * 60'000'000); };
    const QString& me = FeedSamples::me;
    const QString& peer = FeedSamples::peer;
    // Two days back to now, runs of both senders; the user's last message three from the end,
    // the one before it four rows further up.
    std::vector<ChatMessage> start;
    for (int i = 0; i < 23; ++i)
        start.push_back(text(QStringLiteral("h%1").arg(i), i % 5 < 3 ? peer : me,
                             QStringLiteral("Сообщение %1 из истории").arg(i), at(-qint64(23 - i) * 100)));
    start.push_back(text(u"mine"_qs, me, u"Моё последнее"_qs, at(-30)));
    start.push_back(text(u"p1"_qs, peer, u"Ответ"_qs, at(-20)));
    start.push_back(text(u"p2"_qs, peer, u"И ещё"_qs, at(-10)));
    const auto indexOf = [](const std::vector<ChatMessage>& m, const QString& id) {
        return std::find_if(m.begin(), m.end(), [&](const ChatMessage& x) { return x.id == id; });
    };
    struct Case {
        const char* name;
        std::function<void(FixedChatRoom&)> change;
    };
    const auto messages = [&](std::function<void(std::vector<ChatMessage>&)> edit) {
        return [edit](FixedChatRoom& room) {
            std::vector<ChatMessage> m(room.messages().begin(), room.messages().end());
            edit(m);
            room.setMessages(std::move(m));
        };
    };
    ChatMessage call = text(u"call"_qs, peer, u""_qs, at(-5));
    call.type = u"call"_qs;
    call.text.reset();
    const Case cases[] = {
        // The last row loses the end of its series.
        {"the same sender within the series", messages([&](auto& m) { m.push_back(text(u"p3"_qs, peer, u"Ну?"_qs, at(-5))); })},
        // The delivery word leaves the user's message three rows up.
        {"the user's own", messages([&](auto& m) { m.push_back(text(u"m2"_qs, me, u"Тоже"_qs, at(-5))); })},
        {"a call record", messages([&](auto& m) { m.push_back(call); })},
        // A day chip of its own; the last row keeps its end.
        {"a new day", messages([&](auto& m) { m.push_back(text(u"p3"_qs, peer, u"Доброе утро"_qs, at(13 * 60))); })},
        {"three in one burst over midnight", messages([&](auto& m) {
             m.push_back(text(u"p3"_qs, peer, u"Ещё сегодня"_qs, at(-5)));
             m.push_back(text(u"p4"_qs, peer, u"Уже завтра"_qs, at(13 * 60)));
             m.push_back(text(u"m2"_qs, me, u"И моё завтра"_qs, at(13 * 60 + 1)));
         })},
        {"the last edited longer", messages([&](auto& m) { m.back().text = QString(400, u'ж'); })},
        // The row above takes the end of the series back.
        {"the last removed", messages([&](auto& m) { m.pop_back(); })},
        {"the last two removed", messages([&](auto& m) { m.resize(m.size() - 2); })},
        // The delivery word goes back to an earlier message of the user's, far up.
        {"the user's last removed", messages([&](auto& m) { m.erase(indexOf(m, u"mine"_qs)); })},
        {"the last replaced by another", messages([&](auto& m) { m.back() = text(u"p3"_qs, me, u"Вместо"_qs, at(-9)); })},
        // Of two rows of one id the later one's place counts.
        {"an id shown again", messages([&](auto& m) { m.push_back(text(u"h22"_qs, peer, u"Снова"_qs, at(-5))); })},
        {"one in the middle edited", messages([&](auto& m) { m[12].text = QString(300, u'ж'); })},
        // Earlier rows changed in the same change as an append, or in the change before it.
        {"one in the middle edited as one comes", messages([&](auto& m) {
             m[12].text = QString(300, u'ж');
             m.push_back(text(u"p3"_qs, peer, u"Ну?"_qs, at(-5)));
         })},
        {"one in the middle removed as one comes", messages([&](auto& m) {
             m.erase(m.begin() + 5);
             m.push_back(text(u"m2"_qs, me, u"Тоже"_qs, at(-5)));
         })},
        {"one in the middle edited, then one coming", [&](FixedChatRoom& room) {
             messages([&](auto& m) { m[12].text = QString(300, u'ж'); })(room);
             messages([&](auto& m) { m.push_back(text(u"p3"_qs, peer, u"Ну?"_qs, at(-5))); })(room);
         }},
        // A window moved on: the oldest gone, new ones after; or its start kept and the rest new.
        {"the window moved on", messages([&](auto& m) {
             m.erase(m.begin(), m.begin() + 3);
             m.push_back(text(u"p3"_qs, peer, u"Ну?"_qs, at(-5)));
             m.push_back(text(u"m2"_qs, me, u"Тоже"_qs, at(-4)));
         })},
        {"the window replaced after its start", messages([&](auto& m) {
             m.resize(10);
             for (int i = 0; i < 6; ++i)
                 m.push_back(text(QStringLiteral("r%1").arg(i), i % 2 ? me : peer, QStringLiteral("Другое %1").arg(i),
                                  at(-qint64(12 - i) * 100)));
         })},
        {"the typing bubble", [&](FixedChatRoom& room) { room.setTypers({ChatTyper::make(u"u-anna"_qs, u"Анна"_qs)}); }},
        {"older history", [&](FixedChatRoom& room) { room.setHasMoreOlder(true); }},
    };
    struct Shown {
        std::vector<ChatFeedView::ItemKind> kinds;
        QStringList chips;
        std::vector<std::optional<QRectF>> rows;
        double height = 0;
        int scroll = 0;
        QImage picture;
    };
    const auto shown = [](Harness& h) {
        Shown s;
        s.kinds = h.feed->itemKinds();
        s.chips = h.feed->dayChipLabels();
        for (const ChatMessage& m : h.room.messages())
            s.rows.push_back(h.feed->rowRect(m.id));
        s.height = h.feed->contentHeight();
        s.scroll = h.bar()->value();
        s.picture = QImage(h.feed->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Twice: a row's first paint keeps no picture of it.
        for (int pass = 0; pass < 2; ++pass) {
            s.picture.fill(Qt::cyan);
            h.feed->viewport()->render(&s.picture, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        return s;
    };
    const auto near = [](const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
        const auto close = [](double x, double y) { return std::abs(x - y) < 1e-6; };
        return a.has_value() == b.has_value()
            && (!a || (close(a->x(), b->x()) && close(a->y(), b->y()) && close(a->width(), b->width())
                       && close(a->height(), b->height())));
    };
    for (const bool group : {false, true})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (group ? ", a group" : "");
            const auto tune = [group](test::FeedSetup& setup) { setup.room.groupLayout = group; };
            Harness changed(start, tune);
            c.change(changed.room);
            settle();
            const Shown tail = shown(changed);
            // The same feed built again whole, and a feed opened on the changed list.
            changed.feed->refreshRows();
            settle();
            const Shown whole = shown(changed);
            Harness fresh({changed.room.messages().begin(), changed.room.messages().end()}, [&](test::FeedSetup& setup) {
                tune(setup);
                setup.view.now = [] { return kNow; };
            });
            fresh.room.setHasMoreOlder(changed.room.hasMoreOlder());
            fresh.room.setTypers(changed.room.typers());
            settle();
            EXPECT_EQ(tail.kinds, whole.kinds) << name;
            EXPECT_EQ(tail.kinds, fresh.feed->itemKinds()) << name;
            EXPECT_EQ(tail.chips, whole.chips) << name;
            EXPECT_EQ(tail.chips, fresh.feed->dayChipLabels()) << name;
            ASSERT_EQ(tail.rows.size(), whole.rows.size()) << name;
            for (std::size_t i = 0; i < tail.rows.size(); ++i)
                EXPECT_TRUE(near(tail.rows[i], whole.rows[i])) << name << ": row " << i;
            EXPECT_NEAR(tail.height, whole.height, 1e-6) << name;
            EXPECT_EQ(tail.scroll, whole.scroll) << name;
            EXPECT_TRUE(tail.picture == whole.picture) << name;
        }
}

// The row of a live message laid out and drawn on the feed's worker while its write is under
// way is the one shown once the message comes as it was told: made around what the worker
// measured of it, painted from the picture the worker drew and taken without its input
// gathered again, and otherwise lends what still holds: the feed shows what a feed told
// nothing ahead shows.
TEST(ChatFeedView, ALiveRowLaidOutAheadShowsAsOneLaidOutWhenItsMessageCame)
{
    const auto at = [](qint64 minutes) { return Date::fromMicroseconds(kNow.microsecondsSinceEpoch + minutes * 60'000'000); };
    const QString& me = FeedSamples::me;
    const QString& peer = FeedSamples::peer;
    std::vector<ChatMessage> start;
    // The peer's last, which the live message of the peer goes on.
    for (int i = 0; i < 14; ++i)
        start.push_back(text(QStringLiteral("h%1").arg(i), i % 4 < 2 ? peer : me, QStringLiteral("Сообщение %1").arg(i),
                             at(-qint64(14 - i) * 10)));
    const auto append = [](FixedChatRoom& room, const ChatMessage& m) {
        std::vector<ChatMessage> next(room.messages().begin(), room.messages().end());
        next.push_back(m);
        room.setMessages(std::move(next));
    };
    const auto reported = std::make_shared<QSet<QString>>();
    // How often a row's input asked for the live message's sender name.
    const auto asked = std::make_shared<int>(0);
    struct Case {
        const char* name;
        // What happens between the row's layout and the message's showing.
        std::function<void(Harness&)> meanwhile;
        bool taken;    // the row shown is the one laid out ahead
        bool textLent; // else its text is
    };
    const Case cases[] = {
        {"as it was told", [](Harness&) {}, true, true},
        // Its place in its series moved: it no longer follows the peer's row.
        {"after a message of the user's", [&](Harness& h) { append(h.room, text(u"mine"_qs, me, u"Моё"_qs, at(-2))); },
         false, true},
        {"in a narrower feed", [](Harness& h) { h.feed->resize(420, 500); }, false, false},
        // What else a row shows changed: the rows are checked again.
        {"reported meanwhile", [&](Harness& h) {
             reported->insert(u"live"_qs);
             h.feed->refreshRows();
         }, false, false},
        {"with a search meanwhile", [](Harness& h) { h.feed->setSearchQuery(u"Живое"_qs); }, false, false},
    };
    const auto picture = [](Harness& h) {
        QImage image(h.feed->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Twice: a row's first paint keeps no picture of it.
        for (int pass = 0; pass < 2; ++pass) {
            image.fill(Qt::cyan);
            h.feed->viewport()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        return image;
    };
    for (const bool group : {false, true})
        for (const Case& c : cases)
            for (const bool mine : {false, true}) {
                const ChatMessage live =
                    text(u"live"_qs, mine ? me : peer, u"Живое сообщение, пришло только что"_qs, at(-1));
                const std::string name = std::string(c.name) + (group ? ", a group" : "") + (mine ? ", mine" : "");
                const auto tune = [group, reported, asked](test::FeedSetup& setup) {
                    setup.room.groupLayout = group;
                    setup.view.now = [] { return kNow; };
                    setup.view.isReported = [reported](const QString& id) { return reported->contains(id); };
                    setup.view.senderName = [asked](const ChatMessage& m) {
                        *asked += m.id == u"live"_qs;
                        return m.senderName;
                    };
                };
                reported->clear();
                Harness h(start, tune), told(start, tune);
                picture(h);
                picture(told);
                Q_EMIT told.room.liveMessageComing(live);
                ASSERT_TRUE(told.feed->hasPreparedRow(live.id)) << name;
                // It is laid out and drawn on the feed's worker meanwhile; once the worker has
                // measured it, the row is made here around its measures, its text unshaped.
                EXPECT_FALSE(told.feed->preparedRow(live.id)) << name;
                told.feed->finishLiveRowPicture();
                settle();
                const MessageRowLayout* ahead = told.feed->preparedRow(live.id);
                ASSERT_TRUE(ahead) << name;
                EXPECT_FALSE(ahead->textBlock().isShaped()) << name;
                int askedOnShow = 0;
                bool shapedOnShow = false;
                for (Harness* feed : {&h, &told}) {
                    c.meanwhile(*feed);
                    settle();
                    *asked = 0;
                    append(feed->room, live);
                    if (feed == &told) {
                        const MessageRowLayout* made = told.feed->rowLayout(live.id);
                        ASSERT_TRUE(made) << name;
                        shapedOnShow = made->textBlock().isShaped();
                    }
                    settle();
                    askedOnShow = *asked;
                }
                EXPECT_EQ(askedOnShow == 0, c.taken) << name;
                const MessageRowLayout* shown = told.feed->rowLayout(live.id);
                ASSERT_TRUE(shown) << name;
                EXPECT_EQ(shown == ahead, c.taken) << name;
                // Made around what the worker measured of its text, or around that text lent
                // on: its text is not shaped here as it shows.
                EXPECT_EQ(!shapedOnShow, c.textLent) << name;
                EXPECT_FALSE(told.feed->hasPreparedRow(live.id)) << name;
                EXPECT_EQ(told.feed->rowRect(live.id), h.feed->rowRect(live.id)) << name;
                EXPECT_EQ(told.feed->contentHeight(), h.feed->contentHeight()) << name;
                EXPECT_EQ(told.bar()->value(), h.bar()->value()) << name;
                EXPECT_TRUE(picture(told) == picture(h)) << name;
                // The row shown as it was told paints the worker's picture, its text never
                // shaped here; any other paints its own.
                EXPECT_EQ(shown->pictureWasTaken(), c.taken) << name;
                EXPECT_EQ(shown->textBlock().isShaped(), !c.taken) << name;
            }
}

// The live row laid out ahead brings its height, and the row it goes on keeps its own
// (only its tail moves): the feed's range moves once as the message comes, not to
// estimates of the two rows first and to their heights after.
TEST(ChatFeedView, ALiveRowLaidOutAheadMovesTheRangeOnceAsItsMessageComes)
{
    std::vector<ChatMessage> start = FeedSamples::history(60, kNow);
    // The peer's last, which the live message of the peer goes on.
    start.push_back(text(u"last"_qs, FeedSamples::peer, u"Сейчас расскажу"_qs,
                         Date::fromMicroseconds(start.back().createdAt.microsecondsSinceEpoch + 1'000'000)));
    Harness h(start);
    QImage image(h.feed->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    h.feed->viewport()->render(&image);
    ChatMessage live = text(u"live"_qs, FeedSamples::peer, u"Живое сообщение, пришло только что"_qs,
                            Date::fromMicroseconds(start.back().createdAt.microsecondsSinceEpoch + 1'000'000));
    Q_EMIT h.room.liveMessageComing(live);
    ASSERT_TRUE(h.feed->hasPreparedRow(live.id));
    int moves = 0;
    QObject::connect(h.bar(), &QScrollBar::rangeChanged, [&moves] { ++moves; });
    std::vector<ChatMessage> next(h.room.messages().begin(), h.room.messages().end());
    next.push_back(live);
    h.room.setMessages(std::move(next));
    settle();
    EXPECT_EQ(moves, 1);
    ASSERT_TRUE(h.feed->rowRect(live.id));
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
}

// Nothing is laid out ahead for a message the feed shows already, nor while the reader
// is away from the bottom, where the row would not show.
TEST(ChatFeedView, NoRowIsLaidOutAheadWhereItWouldNotShowAtOnce)
{
    Harness h(FeedSamples::history(120, kNow));
    const ChatMessage shown = h.room.messages().back();
    Q_EMIT h.room.liveMessageComing(shown);
    EXPECT_FALSE(h.feed->hasPreparedRow(shown.id));
    ChatMessage live = shown;
    live.id = u"live"_qs;
    live.createdAt = Date::fromMicroseconds(shown.createdAt.microsecondsSinceEpoch + 1'000'000);
    h.wheelUp();
    h.wheelUp();
    ASSERT_FALSE(h.feed->isAtBottom());
    Q_EMIT h.room.liveMessageComing(live);
    EXPECT_FALSE(h.feed->hasPreparedRow(live.id));
}

TEST(ChatFeedView, FollowsNewMessagesOnlyWhileAtTheBottom)
{
    Harness h(FeedSamples::history(200, kNow));
    // The user takes over: the opening pin ends.
    h.wheelUp();
    EXPECT_TRUE(h.feed->openingAnchor()->userNavigated());
    EXPECT_FALSE(h.feed->isAtBottom());
    h.bar()->setValue(h.bar()->maximum());
    settle();
    EXPECT_TRUE(h.feed->isAtBottom());
    std::vector<ChatMessage> messages(h.room.messages().begin(), h.room.messages().end());
    messages.push_back(text(u"new1"_qs, FeedSamples::peer, u"Новое"_qs, kNow));
    h.room.setMessages(messages);
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::followBottom());
    settle();
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());

    h.bar()->setValue(h.bar()->maximum() / 2);
    settle();
    EXPECT_FALSE(h.feed->isAtBottom());
    EXPECT_TRUE(h.feed->jumpButton()->isVisible());
    EXPECT_EQ(h.feed->jumpButton()->toolTip(), u"Вниз"_qs);
    const int reading = h.bar()->value();
    messages.push_back(text(u"new2"_qs, FeedSamples::peer, u"Ещё"_qs, kNow));
    h.room.setMessages(messages);
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::followBottom());
    settle();
    EXPECT_EQ(h.bar()->value(), reading);
    EXPECT_TRUE(h.feed->jumpButton()->isVisible());
    // An own text always goes to the end.
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::bottom());
    settle();
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
    EXPECT_FALSE(h.feed->jumpButton()->isVisible());
}

// The jump button's "chevron.down" is the kit's 14-point semibold symbol at its circle's centre;
// the row's menu button has the 10-point bold one.
TEST(ChatFeedView, TheJumpAndMenuButtonsChevronsAreTheKitsAtTheirWeights)
{
    const KitColors& colors = ViewTheme::current().colors();
    {
        Harness h(FeedSamples::history(200, kNow));
        h.wheelUp();
        h.bar()->setValue(h.bar()->maximum() / 2);
        settle();
        ASSERT_TRUE(h.feed->jumpButton()->isVisible());
        const QImage jump = h.feed->jumpButton()->grab().toImage();
        // The circle is 36 across, 16 in from the viewport's bottom trailing corner.
        const QWidget* viewport = h.feed->viewport();
        const QPointF centre = QPointF(viewport->width() - 16 - 18, viewport->height() - 16 - 18)
            - QPointF(h.feed->jumpButton()->pos());
        const test::ClosestWeight closest =
            test::closestWeight(jump, centre, u"chevron.down"_qs, 14, colors.surface, colors.text);
        EXPECT_EQ(closest.weight, KitIcons::Weight::semibold);
        EXPECT_LT(closest.meanDiff, 1.0);
    }

    Harness rows(FeedSamples::conversation(kNow));
    const auto rect = rows.feed->rowRect(u"m5"_qs);
    ASSERT_TRUE(rect);
    QTest::mouseMove(rows.feed->viewport(), rect->center().toPoint() + QPoint(0, 1));
    QTest::mouseMove(rows.feed->viewport(), rect->center().toPoint());
    settle();
    ASSERT_EQ(rows.feed->hoveredMessage(), u"m5"_qs);
    const MessageRowLayout* row = rows.feed->rowLayout(u"m5"_qs);
    ASSERT_TRUE(row);
    const QImage viewport = rows.feed->viewport()->grab().toImage();
    const QPointF centre = row->hoverButtonRect().center() + rect->topLeft();
    const test::ClosestWeight closest =
        test::closestWeight(viewport, centre, u"chevron.down"_qs, 10, colors.surface, colors.text);
    EXPECT_EQ(closest.weight, KitIcons::Weight::bold);
    EXPECT_LT(closest.meanDiff, 1.0);
}

// At a larger text scale the jump button's chevron is still the 14-point symbol in its
// 36-point circle.
TEST(ChatFeedView, TheJumpButtonsChevronKeepsItsPointSizeAtALargeTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const KitColors& colors = theme.colors();
    Harness h(FeedSamples::history(200, kNow));
    h.wheelUp();
    h.bar()->setValue(h.bar()->maximum() / 2);
    settle();
    ASSERT_TRUE(h.feed->jumpButton()->isVisible());
    const QImage jump = h.feed->jumpButton()->grab().toImage();
    const QWidget* viewport = h.feed->viewport();
    const QPointF centre = QPointF(viewport->width() - 16 - 18, viewport->height() - 16 - 18)
        - QPointF(h.feed->jumpButton()->pos());
    const test::ClosestWeight plain =
        test::closestWeight(jump, centre, u"chevron.down"_qs, 14, colors.surface, colors.text);
    EXPECT_EQ(plain.weight, KitIcons::Weight::semibold);
    EXPECT_LT(plain.meanDiff, 1.0);
}

// The jump button's shadow is soft: below the circle it fades row by row from at most
// black 0.12 to nothing before the picture ends. The circle keeps its 16 from the corner
// and the button takes clicks only in the square 4 round the circle (6 below it).
TEST(ChatFeedView, TheJumpButtonsShadowFadesSoftlyBelowItAndItsPlaceStays)
{
    Harness h(FeedSamples::history(200, kNow));
    h.wheelUp();
    h.bar()->setValue(h.bar()->maximum() / 2);
    settle();
    QAbstractButton* jump = h.feed->jumpButton();
    ASSERT_TRUE(jump->isVisible());
    QImage picture(jump->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    jump->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());

    // The circle, found in the picture (its extent across the row and the column through its
    // middle, well above any shadow), lies 16 from the viewport's corner.
    QRect core;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 250)
                core |= QRect(x, y, 1, 1);
    ASSERT_FALSE(core.isEmpty());
    QRect circle;
    for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(picture.pixel(x, core.center().y())) > 128)
            circle |= QRect(x, core.center().y(), 1, 1);
    for (int y = 0; y < picture.height(); ++y)
        if (qAlpha(picture.pixel(core.center().x(), y)) > 128)
            circle |= QRect(core.center().x(), y, 1, 1);
    ASSERT_EQ(circle.width(), 36);
    ASSERT_EQ(circle.height(), 36);
    const QWidget* viewport = h.feed->viewport();
    const QRect placed = circle.translated(jump->pos());
    EXPECT_EQ(viewport->width() - (placed.right() + 1), 16);
    EXPECT_EQ(viewport->height() - (placed.bottom() + 1), 16);

    // Below the circle's centre: each row lighter than the last, never past 0.12, none at the end.
    const int x = circle.center().x();
    std::vector<int> shade;
    for (int y = circle.bottom() + 2; y < picture.height(); ++y)
        shade.push_back(qAlpha(picture.pixel(x, y)));
    ASSERT_GE(shade.size(), 5u);
    EXPECT_GT(shade.front(), 0);
    EXPECT_LE(shade.front(), int(std::lround(0.12 * 255)) + 1);
    for (std::size_t i = 1; i < shade.size(); ++i)
        EXPECT_TRUE(shade[i] < shade[i - 1] || shade[i] == 0) << "row " << i << ": " << shade[i];
    EXPECT_LE(shade.back(), 1);
    // A fade, not a rim: it reaches 4 rows below the circle, each row a shade of its own.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_GT(shade[i], 0) << "row " << i;
    EXPECT_EQ(std::set<int>(shade.begin(), shade.begin() + 4).size(), 4u);

    // Clicks: in the square round the circle, and not in the shadow's room past it.
    int clicks = 0;
    QObject::connect(jump, &QAbstractButton::clicked, [&] { ++clicks; });
    const QRect taken = circle.adjusted(-4, -2, 4, 6);
    for (const auto& [at, counts] : {std::pair{taken.topLeft(), true}, std::pair{taken.bottomRight(), true},
                                     std::pair{taken.topLeft() - QPoint(1, 1), false},
                                     std::pair{taken.bottomRight() + QPoint(1, 1), false}}) {
        const int before = clicks;
        QTest::mouseClick(jump, Qt::LeftButton, {}, at);
        EXPECT_EQ(clicks - before, counts ? 1 : 0) << at.x() << "," << at.y();
        if (counts) {
            h.bar()->setValue(h.bar()->maximum() / 2);
            settle();
        }
    }
}

TEST(ChatFeedView, AnOlderPageBringsTheFormerFirstMessageToTheTop)
{
    Harness h(FeedSamples::history(120, kNow));
    h.room.setHasMoreOlder(true);
    h.room.onRequestOlder = [](FixedChatRoom& room) { room.setLoadingOlder(true); };
    settle();
    EXPECT_TRUE(h.feed->showsOlderRow());
    EXPECT_EQ(h.room.olderRequests, 0);
    h.wheelUp();
    h.bar()->setValue(10);
    settle();
    ASSERT_EQ(h.room.olderRequests, 1);
    EXPECT_TRUE(h.feed->olderRowSpinning());
    // Further reports while loading start nothing more.
    h.bar()->setValue(0);
    settle();
    EXPECT_EQ(h.room.olderRequests, 1);

    const QString formerFirst = h.room.messages().front().id;
    const auto before = h.feed->rowRect(formerFirst);
    ASSERT_TRUE(before);
    // Below the older row and the day chip before the page comes.
    EXPECT_GT(before->top(), 20);
    auto messages = older(40, 0);
    for (const auto& m : h.room.messages())
        messages.push_back(m);
    h.room.setMessages(messages);
    h.room.setLoadingOlder(false);
    settle();
    // The message that was first stands at the top, above it now the new page.
    const auto rect = h.feed->rowRect(formerFirst);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->top(), 0, 1);
    EXPECT_GT(h.bar()->value(), 1000);
    EXPECT_FALSE(h.feed->isLoadingOlder());
    EXPECT_FALSE(h.feed->olderRowSpinning());
}

TEST(ChatFeedView, AHistoryThatFitsEndsAnOlderLoadAtTheBottom)
{
    Harness h({text(u"a"_qs, FeedSamples::peer, u"Привет"_qs, kNow)});
    h.room.onRequestOlder = [](FixedChatRoom& room) {
        room.setLoadingOlder(true);
        auto messages = older(3, 0);
        messages.push_back(room.messages().back());
        room.setMessages(messages);
        room.setHasMoreOlder(false);
        room.setLoadingOlder(false);
    };
    h.room.setHasMoreOlder(true);
    settle();
    EXPECT_EQ(h.room.olderRequests, 1);
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
    EXPECT_TRUE(h.feed->isAtBottom());
}

TEST(ChatFeedView, AFailedOlderLoadAsksAgainAfterThePause)
{
    Harness h(FeedSamples::history(120, kNow));
    // The room starts a load that fails: its flag goes up and down and nothing is added.
    h.room.onRequestOlder = [](FixedChatRoom& room) {
        room.setLoadingOlder(true);
        room.setLoadingOlder(false);
    };
    h.room.setHasMoreOlder(true);
    h.wheelUp();
    h.bar()->setValue(0);
    settle();
    ASSERT_EQ(h.room.olderRequests, 1);
    EXPECT_FALSE(h.feed->isLoadingOlder());
    // More history exists: the row at the top keeps its indicator, loading or not.
    EXPECT_TRUE(h.feed->olderRowSpinning());
    // The user rests at the top: nothing scrolls, yet the retry comes after the pause.
    ASSERT_EQ(h.clock.pending.size(), 1u);
    EXPECT_GE(h.clock.delays.back(), 5000);
    h.clock.runAll();
    settle();
    EXPECT_EQ(h.room.olderRequests, 2);
    // A room that declines at once (inside its own pause) ends the load the same way.
    h.room.onRequestOlder = {};
    h.clock.runAll();
    settle();
    EXPECT_EQ(h.room.olderRequests, 3);
    EXPECT_FALSE(h.feed->isLoadingOlder());
    EXPECT_EQ(h.clock.pending.size(), 1u);
}

TEST(ChatFeedView, NoOlderLoadBeforeTheOpeningPositionOrWhileTheLatestLoads)
{
    Harness h({}, [](test::FeedSetup& s) { s.room.openedAtMessage = true; });
    h.room.setHasMoreOlder(true);
    h.room.setLoadingLatest(true);
    settle();
    EXPECT_TRUE(h.feed->showsLoadingState());
    EXPECT_FALSE(h.feed->showsEmptyState());
    EXPECT_FALSE(h.feed->showsOlderRow());
    EXPECT_EQ(h.room.olderRequests, 0);
    // A screen reader hears the painted states too.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.feed.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Description), ChatFeedView::loadingText);
    h.room.setLoadingLatest(false);
    settle();
    EXPECT_TRUE(h.feed->showsEmptyState());
    EXPECT_EQ(list->text(QAccessible::Description), ChatFeedView::emptyText);
    EXPECT_EQ(h.room.olderRequests, 0);
}

TEST(ChatFeedView, AMessageRequestCentresTheRowAndEndsThePin)
{
    Harness h(FeedSamples::history(300, kNow));
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::message(u"h150"_qs));
    settle();
    EXPECT_TRUE(h.feed->navigatedToMessage());
    EXPECT_FALSE(h.feed->openingAnchor()->isEnabled());
    const auto rect = h.feed->rowRect(u"h150"_qs);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->center().y(), h.feed->viewport()->height() / 2.0, 1);
    // Growth elsewhere no longer pulls the list down.
    std::vector<ChatMessage> messages(h.room.messages().begin(), h.room.messages().end());
    messages.push_back(text(u"late"_qs, FeedSamples::peer, u"Позже"_qs, kNow));
    h.room.setMessages(messages);
    settle();
    EXPECT_NEAR(h.feed->rowRect(u"h150"_qs)->center().y(), h.feed->viewport()->height() / 2.0, 1);
}

// In the turn of the change: whether the rows scrolled with it (a message at the bottom,
// a last row grown) or stood (the reader away from the bottom).
TEST(ChatFeedView, AfterAChangeOfTheRowsTheReportNamesThoseOnScreen)
{
    const auto onScreen = [](Harness& h) {
        QSet<QString> ids;
        for (const auto& m : h.room.messages())
            if (const auto r = h.feed->rowRect(m.id); r && r->bottom() > 0 && r->top() < h.feed->viewport()->height())
                ids.insert(m.id);
        return ids;
    };
    const QString lines = u"Длинное сообщение\n"_qs.repeated(6);
    using Edit = std::function<void(std::vector<ChatMessage>&, const QSet<QString>& shown)>;
    struct Case {
        const char* name;
        bool awayFromBottom;
        bool scrolls;
        Edit edit;
    };
    const Case cases[] = {
        {"a message at the bottom", false, true,
         [](auto& m, auto&) { m.push_back(text(u"new"_qs, FeedSamples::peer, u"Новое"_qs, kNow)); }},
        {"the last row grown", false, true, [&](auto& m, auto&) { m.back().text = lines; }},
        {"two messages at the bottom", false, true,
         [](auto& m, auto&) {
             m.push_back(text(u"new1"_qs, FeedSamples::peer, u"Новое"_qs, kNow));
             m.push_back(text(u"new2"_qs, FeedSamples::me, u"И ещё"_qs, kNow));
         }},
        {"a message below the reader", true, false,
         [](auto& m, auto&) { m.push_back(text(u"new"_qs, FeedSamples::peer, u"Новое"_qs, kNow)); }},
        {"a row above the reader grown", true, true, [&](auto& m, auto&) { m[m.size() - 60].text = lines; }},
        // As a message sent takes the server's id: the rows stand, one of them is another.
        {"a row on screen taking a new id", true, false,
         [&](auto& m, const QSet<QString>& shown) {
             for (std::size_t i = m.size(); i-- > 0;)
                 if (shown.contains(m[i].id)) {
                     m[i - 1].id = u"renamed"_qs;
                     return;
                 }
         }},
    };
    for (const Case& c : cases) {
        Harness h(FeedSamples::history(100, kNow));
        if (c.awayFromBottom) {
            h.wheelUp();
            h.wheelUp();
            ASSERT_FALSE(h.feed->isAtBottom()) << c.name;
        }
        const int before = h.bar()->value();
        const QSet<QString> shown = onScreen(h);
        std::vector<ChatMessage> next(h.room.messages().begin(), h.room.messages().end());
        c.edit(next, shown);
        h.room.setMessages(std::move(next));
        ASSERT_FALSE(h.room.reports.empty()) << c.name;
        EXPECT_EQ(h.room.reports.back(), (FixedChatRoom::ViewportReport{onScreen(h), true})) << c.name;
        EXPECT_EQ(h.bar()->value() != before, c.scrolls) << c.name;
        EXPECT_EQ(h.feed->isAtBottom(), !c.awayFromBottom) << c.name;
    }
}

TEST(ChatFeedView, ReportsExactlyTheRowsOnScreenAndHidingAndClosing)
{
    Harness h(FeedSamples::history(100, kNow));
    ASSERT_FALSE(h.room.reports.empty());
    QSet<QString> expected;
    for (const auto& m : h.room.messages()) {
        const auto r = h.feed->rowRect(m.id);
        if (r && r->bottom() > 0 && r->top() < h.feed->viewport()->height())
            expected.insert(m.id);
    }
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(h.room.reports.back(), (FixedChatRoom::ViewportReport{expected, true}));
    EXPECT_TRUE(h.room.reports.back().ids.contains(h.room.messages().back().id));
    const std::size_t count = h.room.reports.size();
    h.feed->update();
    settle();
    EXPECT_EQ(h.room.reports.size(), count); // nothing changed, nothing reported

    h.feed->setWindowVisibleOverride(false);
    EXPECT_EQ(h.room.reports.back(), (FixedChatRoom::ViewportReport{expected, false}));
    h.feed->setWindowVisibleOverride(true);
    EXPECT_EQ(h.room.reports.back(), (FixedChatRoom::ViewportReport{expected, true}));
    h.feed->detach();
    EXPECT_EQ(h.room.reports.back(), (FixedChatRoom::ViewportReport{{}, false}));
}

TEST(ChatFeedView, ReportsNoRowSeenWhileItsWindowIsNotTheActiveOne)
{
    // Inside a window, as in the application: only the window hears ActivationChange.
    FixedChatRoom room;
    room.setMessages(FeedSamples::history(20, kNow));
    QWidget window;
    window.resize(600, 500);
    ChatFeedView feed(&room, test::feedOptions(room), &window);
    feed.resize(600, 500);
    window.show();
    window.activateWindow();
    settle();
    ASSERT_TRUE(window.isActiveWindow());
    ASSERT_FALSE(room.reports.empty());
    const QSet<QString> onScreen = room.reports.back().ids;
    EXPECT_FALSE(onScreen.isEmpty());
    EXPECT_TRUE(room.reports.back().visible);

    // Another window is active: the chat is still on screen (its header lives on), but
    // nothing in it is seen.
    QWidget other;
    other.show();
    other.activateWindow();
    settle();
    ASSERT_TRUE(other.isActiveWindow());
    EXPECT_FALSE(feed.windowActive());
    EXPECT_EQ(room.reports.back(), (FixedChatRoom::ViewportReport{{}, true}));

    window.activateWindow();
    settle();
    EXPECT_TRUE(feed.windowActive());
    EXPECT_EQ(room.reports.back(), (FixedChatRoom::ViewportReport{onScreen, true}));

    // A dialog of the window takes the activation: the chat is still the one looked at.
    QWidget dialog(&window, Qt::Dialog);
    dialog.show();
    dialog.activateWindow();
    settle();
    ASSERT_TRUE(dialog.isActiveWindow());
    EXPECT_TRUE(feed.windowActive());
    EXPECT_EQ(room.reports.back(), (FixedChatRoom::ViewportReport{onScreen, true}));
}

TEST(ChatFeedView, TimesAndDayChipsUseTheFeedsOneZone)
{
    // 22:30 on the 9th in UTC is 01:30 on the 10th in Moscow.
    const Date late = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 9), QTime(22, 30), QTimeZone::utc()).toMSecsSinceEpoch());
    Harness h({text(u"a"_qs, FeedSamples::peer, u"Ночью"_qs, late)},
              [](test::FeedSetup& s) { s.room.zone = QTimeZone(QByteArrayLiteral("Europe/Moscow")); });
    EXPECT_EQ(h.feed->dayChipLabels(), QStringList{u"Сегодня"_qs});
    const MessageRowLayout* row = h.feed->rowLayout(u"a"_qs);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->timeText(), u"01:30"_qs);
    Harness utc({text(u"a"_qs, FeedSamples::peer, u"Ночью"_qs, late)});
    EXPECT_EQ(utc.feed->rowLayout(u"a"_qs)->timeText(), u"22:30"_qs);
    EXPECT_EQ(utc.feed->dayChipLabels(), QStringList{u"Вчера"_qs});
}

TEST(ChatFeedView, AChangeOfTheRoomsZoneShowsAtTheKitsNoticeOfIt)
{
    const Date late = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 9), QTime(22, 30), QTimeZone::utc()).toMSecsSinceEpoch());
    Harness h({text(u"a"_qs, FeedSamples::peer, u"Ночью"_qs, late)},
              [](test::FeedSetup& s) { s.room.zone = QTimeZone(QByteArrayLiteral("Europe/Moscow")); });
    ASSERT_EQ(h.feed->rowLayout(u"a"_qs)->timeText(), u"01:30"_qs);
    h.room.facts.zone = QTimeZone::utc();
    Q_EMIT ViewTheme::current().timeZoneChanged();
    settle();
    const MessageRowLayout* row = h.feed->rowLayout(u"a"_qs);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->timeText(), u"22:30"_qs);
    EXPECT_EQ(h.feed->dayChipLabels(), QStringList{u"Вчера"_qs});
}

TEST(ChatFeedView, ArrivingAndMovedMessagesShowTheirOwnTimesAndDays)
{
    const auto at = [](int minutes) {
        return Date::fromMicroseconds(kNow.microsecondsSinceEpoch + qint64(minutes) * 60'000'000);
    };
    Harness h({text(u"a"_qs, FeedSamples::peer, u"Вчерашнее"_qs, at(-24 * 60))});
    struct Step {
        ChatMessage message; // appended, or put in place of the last one of its id
        const char* time;
        QStringList days;
    };
    const Step steps[] = {
        {text(u"b"_qs, FeedSamples::peer, u"Сегодняшнее"_qs, at(-5)), "11:55", {u"Вчера"_qs, u"Сегодня"_qs}},
        {text(u"b"_qs, FeedSamples::peer, u"Сегодняшнее"_qs, at(-3)), "11:57", {u"Вчера"_qs, u"Сегодня"_qs}},
        {text(u"c"_qs, FeedSamples::peer, u"Задержалось"_qs, at(-24 * 60 + 1)), "12:01",
         {u"Вчера"_qs, u"Сегодня"_qs, u"Вчера"_qs}},
        {text(u"d"_qs, FeedSamples::peer, u"Только что"_qs, at(0)), "12:00",
         {u"Вчера"_qs, u"Сегодня"_qs, u"Вчера"_qs, u"Сегодня"_qs}},
    };
    for (const Step& step : steps) {
        std::vector<ChatMessage> next(h.room.messages().begin(), h.room.messages().end());
        if (next.back().id == step.message.id)
            next.back() = step.message;
        else
            next.push_back(step.message);
        h.room.setMessages(std::move(next));
        settle();
        const MessageRowLayout* row = h.feed->rowLayout(step.message.id);
        ASSERT_TRUE(row) << step.time;
        EXPECT_EQ(row->timeText(), QString::fromLatin1(step.time));
        EXPECT_EQ(h.feed->dayChipLabels(), step.days) << step.time;
    }
}

TEST(ChatFeedView, HoverButtonSelectionClicksAndReactionChips)
{
    auto messages = FeedSamples::conversation(kNow);
    messages.push_back(text(u"local_9"_qs, FeedSamples::me, u"Ещё не ушло"_qs, kNow));
    Harness h(messages);
    const auto rect = h.feed->rowRect(u"m5"_qs);
    ASSERT_TRUE(rect);
    const QPoint inRow = rect->center().toPoint();
    // A move to where the pointer already is makes no event: an earlier test may have
    // left it there.
    QTest::mouseMove(h.feed->viewport(), inRow + QPoint(0, 1));
    QTest::mouseMove(h.feed->viewport(), inRow);
    settle();
    EXPECT_EQ(h.feed->hoveredMessage(), u"m5"_qs);

    // A reaction chip hands its emoji out.
    QSignalSpy reactions(h.feed.get(), &ChatFeedView::reactionToggled);
    const MessageRowLayout* row = h.feed->rowLayout(u"m5"_qs);
    ASSERT_TRUE(row && row->reactionsRect());
    const QPointF chip = row->reactionChips().front().frame.center() + row->reactionsRect()->topLeft() + rect->topLeft();
    QTest::mouseClick(h.feed->viewport(), Qt::LeftButton, {}, chip.toPoint());
    ASSERT_EQ(reactions.count(), 1);
    EXPECT_EQ(reactions.at(0).at(0).toString(), u"m5"_qs);
    EXPECT_EQ(reactions.at(0).at(1).toString(), row->reactionChips().front().emoji);

    // The feed knows where the bubbles on screen are; call records have none.
    const QHash<QString, QRectF> bubbles = h.feed->bubbleFrames();
    EXPECT_EQ(bubbles.value(u"m5"_qs), row->bubbleRect().translated(rect->topLeft()));
    for (const ChatMessage& m : h.room.messages()) {
        if (m.type == u"call"_qs) {
            EXPECT_FALSE(bubbles.contains(m.id)) << m.id.toStdString();
        }
    }

    // The quote asks for its message.
    QSignalSpy quotes(h.feed.get(), &ChatFeedView::quoteActivated);
    QTest::mouseClick(h.feed->viewport(), Qt::LeftButton, {}, (row->quoteRect()->center() + rect->topLeft()).toPoint());
    ASSERT_EQ(quotes.count(), 1);
    EXPECT_EQ(quotes.at(0).at(1).toString(), u"m2"_qs);

    // Selection mode: clicks toggle sent messages only.
    h.room.setSelected({u"m1"_qs});
    QTest::mouseClick(h.feed->viewport(), Qt::LeftButton, {}, (row->bubbleRect().topLeft() + rect->topLeft() + QPointF(20, 4)).toPoint());
    EXPECT_EQ(h.room.toggled, QStringList{u"m5"_qs});
    const auto local = h.feed->rowRect(u"local_9"_qs);
    ASSERT_TRUE(local);
    QTest::mouseClick(h.feed->viewport(), Qt::LeftButton, {}, local->center().toPoint());
    EXPECT_EQ(h.room.toggled, QStringList{u"m5"_qs});
}

// The hover button names itself while it shows; once it is gone (selection mode) its
// place says nothing.
TEST(ChatFeedView, TheHoverButtonsTooltipNamesTheMessageMenu)
{
    Harness h(FeedSamples::conversation(kNow));
    const auto rect = h.feed->rowRect(u"m5"_qs);
    ASSERT_TRUE(rect);
    QTest::mouseMove(h.feed->viewport(), rect->center().toPoint() + QPoint(0, 1));
    QTest::mouseMove(h.feed->viewport(), rect->center().toPoint());
    settle();
    ASSERT_EQ(h.feed->hoveredMessage(), u"m5"_qs);
    const MessageRowLayout* row = h.feed->rowLayout(u"m5"_qs);
    ASSERT_TRUE(row);
    const QPointF button = row->hoverButtonRect().center() + rect->topLeft();
    EXPECT_EQ(h.feed->toolTipAt(button), u"Меню сообщения"_qs);
    EXPECT_EQ(h.feed->toolTipAt(row->bubbleRect().center() + rect->topLeft()), QString());

    h.room.setSelected({u"m1"_qs});
    EXPECT_EQ(h.feed->toolTipAt(button), QString());
}

// A wheel turn moves the rows under a still pointer; a scroll with the pointer off the
// rows leaves none hovered.
TEST(ChatFeedView, AScrollUnderAStillPointerHoversTheRowNowUnderIt)
{
    Harness h(FeedSamples::history(120, kNow));
    const QPoint at(h.feed->viewport()->width() / 2, h.feed->viewport()->height() / 2);
    QTest::mouseMove(h.feed->viewport(), at + QPoint(0, 1));
    QTest::mouseMove(h.feed->viewport(), at);
    settle();
    const std::optional<QString> first = h.feed->hoveredMessage();
    ASSERT_TRUE(first);
    h.wheelUp();
    const std::optional<QString> after = h.feed->hoveredMessage();
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *first);
    const auto rect = h.feed->rowRect(*after);
    ASSERT_TRUE(rect);
    EXPECT_TRUE(rect->contains(at));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.feed->viewport(), &leave);
    h.wheelUp();
    EXPECT_FALSE(h.feed->hoveredMessage());
}

TEST(ChatFeedView, TheMenuFollowsTheRoomsPlanAndIsEmptyForAReportedMessage)
{
    Harness h(FeedSamples::conversation(kNow), [](test::FeedSetup& s) {
        s.room.menu = [](const ChatMessage&) {
            return ChatMessageMenu{true,
                                   {ChatMessageAction::profile(u"Анна & Ко"_qs),
                                    ChatMessageAction::of(ChatMessageAction::Kind::pin),
                                    ChatMessageAction::of(ChatMessageAction::Kind::remove)}};
        };
        s.view.isReported = [](const QString& id) { return id == u"m1"_qs; };
    });
    auto menu = h.feed->makeMenu(u"m5"_qs);
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    ASSERT_TRUE(actions[0]->menu());
    EXPECT_EQ(actions[0]->text(), u"Реакция"_qs);
    EXPECT_EQ(actions[0]->menu()->actions().size(), 6);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->text().contains(u"&&"_qs)); // a name never becomes a mnemonic
    EXPECT_FALSE(actions[3]->isSeparator());
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_TRUE(actions[5]->property("destructive").toBool());
    const auto subtitle = ChatMessageAction::of(ChatMessageAction::Kind::pin).subtitle();
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(actions[3]->statusTip(), *subtitle);
    QSignalSpy chosen(h.feed.get(), &ChatFeedView::actionChosen);
    actions[5]->trigger();
    ASSERT_EQ(chosen.count(), 1);

    auto reported = h.feed->makeMenu(u"m1"_qs);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(reported->actions().isEmpty());
    const MessageRowLayout* row = h.feed->rowLayout(u"m1"_qs);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->textRect());
}

TEST(ChatFeedView, TabReachesTheLastMessageTheArrowsStepAndTheMenuKeyOpensItsMenu)
{
    Harness h(FeedSamples::history(40, kNow), [](test::FeedSetup& s) {
        s.room.menu = [](const ChatMessage&) {
            return ChatMessageMenu{true, {ChatMessageAction::of(ChatMessageAction::Kind::pin)}};
        };
    });
    h.feed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.feed.get()));
    const std::span<const ChatMessage> messages = h.room.messages();
    const QString last = messages.back().id, before = messages[messages.size() - 2].id;
    QSignalSpy menus(h.feed.get(), &ChatFeedView::menuRequested);
    const auto closeMenu = [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };

    // The window's activation gave it the focus already; a keyboard user comes by Tab.
    h.feed->clearFocus();
    h.feed->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(h.feed->keyMessage(), last);
    QTest::keyClick(h.feed.get(), Qt::Key_Up);
    EXPECT_EQ(h.feed->keyMessage(), before);
    settle();
    // Outlined in the accent, just outside its bubble.
    const QRectF bubble = h.feed->bubbleFrames().value(before);
    ASSERT_FALSE(bubble.isEmpty());
    const QImage image = h.feed->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(QPoint(int(bubble.left()) - 3, int(bubble.center().y())) * image.devicePixelRatio()),
              h.feed->style().colors.primary);

    QTest::keyClick(h.feed.get(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toString(), before);
    closeMenu();
    // Stepping above what is on screen scrolls it into view.
    const int bottom = h.bar()->value();
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(h.feed.get(), Qt::Key_Up);
    settle();
    ASSERT_TRUE(h.feed->keyMessage());
    const auto row = h.feed->rowRect(*h.feed->keyMessage());
    ASSERT_TRUE(row);
    EXPECT_LT(h.bar()->value(), bottom);
    EXPECT_GE(row->top(), 0);
    EXPECT_LE(row->bottom(), h.feed->viewport()->height());
    QTest::keyClick(h.feed.get(), Qt::Key_Down);
    EXPECT_EQ(h.feed->keyMessage(), messages[messages.size() - 13].id);

    // A click ends it: the arrows scroll as before, the menu key starts it again.
    QTest::mousePress(h.feed->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(h.feed->keyMessage());
    const int scrolled = h.bar()->value();
    QTest::keyClick(h.feed.get(), Qt::Key_Down);
    EXPECT_FALSE(h.feed->keyMessage());
    EXPECT_GT(h.bar()->value(), scrolled);
    QTest::keyClick(h.feed.get(), Qt::Key_Menu);
    EXPECT_TRUE(h.feed->keyMessage());
    EXPECT_EQ(menus.count(), 2);
    closeMenu();
}

TEST(ChatFeedView, TheMenuKeyAsTheWindowSystemSendsItOpensTheMenuOfTheMessageTheArrowsAreOn)
{
    Harness h(FeedSamples::history(40, kNow), [](test::FeedSetup& s) {
        s.room.menu = [](const ChatMessage&) {
            return ChatMessageMenu{true, {ChatMessageAction::of(ChatMessageAction::Kind::pin)}};
        };
    });
    h.feed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.feed.get()));
    const std::span<const ChatMessage> messages = h.room.messages();
    QSignalSpy menus(h.feed.get(), &ChatFeedView::menuRequested);
    h.feed->clearFocus();
    h.feed->setFocus(Qt::TabFocusReason);
    QTest::keyClick(h.feed.get(), Qt::Key_Up);
    QTest::keyClick(h.feed.get(), Qt::Key_Up);
    ASSERT_EQ(h.feed->keyMessage(), messages[messages.size() - 3].id);
    // The window sends the key as a keyboard's menu event at the focused widget's cursor
    // point, which for the feed is the middle of its view: another message.
    const QPoint at = h.feed->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, h.feed->mapToGlobal(at));
    QApplication::sendEvent(h.feed.get(), &menuKey);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toString(), messages[messages.size() - 3].id);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();

    // A right click still opens the menu of the message under the pointer.
    const QRectF bottom = h.feed->bubbleFrames().value(messages.back().id);
    ASSERT_FALSE(bottom.isEmpty());
    const QPoint click = bottom.center().toPoint();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, click, h.feed->viewport()->mapToGlobal(click));
    QApplication::sendEvent(h.feed->viewport(), &mouse);
    ASSERT_EQ(menus.count(), 2);
    EXPECT_EQ(menus.at(1).at(0).toString(), messages.back().id);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

TEST(ChatFeedView, AScreenReaderFindsTheMessageTheKeysAreOnFocused)
{
    Harness h(FeedSamples::history(40, kNow));
    h.feed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.feed.get()));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.feed.get());
    ASSERT_TRUE(list);
    // The one item marked focused, as the platform is asked it, where its row is drawn.
    const auto focused = [&] {
        std::vector<QAccessibleInterface*> found;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* item = list->child(i);
                item && item->role() == QAccessible::ListItem && item->state().focused)
                found.push_back(item);
        return found;
    };
    h.feed->clearFocus();
    EXPECT_TRUE(focused().empty());
    h.feed->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(h.feed->keyMessage());
        const auto items = focused();
        ASSERT_EQ(items.size(), 1u);
        const auto row = h.feed->rowRect(*h.feed->keyMessage());
        ASSERT_TRUE(row);
        EXPECT_TRUE(items[0]->rect().contains(h.feed->viewport()->mapToGlobal(row->center().toPoint())));
        QTest::keyClick(h.feed.get(), Qt::Key_Up);
    }
}

TEST(ChatFeedView, TypingBubbleAndHistoryMemoryStayBounded)
{
    Harness h(FeedSamples::history(10000, kNow));
    EXPECT_FALSE(h.feed->showsTyping());
    h.room.setTypers({ChatTyper::make(u"u-anna"_qs, u"Анна"_qs)});
    settle();
    EXPECT_TRUE(h.feed->showsTyping());
    EXPECT_FALSE(h.feed->typingText().isEmpty());
    EXPECT_EQ(h.feed->itemKinds().back(), ChatFeedView::ItemKind::bottom);
    EXPECT_EQ(h.feed->itemKinds()[h.feed->itemKinds().size() - 2], ChatFeedView::ItemKind::typing);
    EXPECT_EQ(h.bar()->value(), h.bar()->maximum());
    // Paging through the history keeps only rows near the screen laid out.
    h.wheelUp();
    for (int i = 0; i < 60; ++i) {
        h.bar()->setValue(h.bar()->value() - 400);
        settle();
    }
    EXPECT_LE(h.feed->cachedLayoutCount(), 160);
}

} // namespace qelt

namespace qelt {

namespace {

void key(QWidget* target, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

void press(QWidget* target, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A feed in a window under another widget of it (a field), inside a holder of its own.
struct WindowedFeed {
    WindowedFeed()
    {
        room.setMessages(FeedSamples::history(200, kNow));
        field->setGeometry(0, 0, 600, 40);
        room.facts.zone = QTimeZone::utc();
        ChatFeedOptions options;
        options.animateScrolls = false;
        holder->setGeometry(0, 40, 600, 500);
        feed = new ChatFeedView(&room, options, holder);
        feed->setGeometry(0, 0, 600, 500);
        window.resize(600, 540);
        window.show();
        settle();
    }

    FixedChatRoom room;
    QWidget window;
    QWidget* field = new QWidget(&window);
    QWidget* holder = new QWidget(&window);
    ChatFeedView* feed = nullptr;
};

} // namespace

TEST(ChatOpeningAnchor, OnlyTheUsersOwnNavigationInThisWindowEndsThePin)
{
    WindowedFeed w;
    FixedChatRoom& room = w.room;
    QWidget* field = w.field;
    ChatFeedView* feed = w.feed;
    ChatOpeningAnchor* anchor = feed->openingAnchor();
    ASSERT_TRUE(anchor->isObserving());
    QWidget other;
    other.show();
    key(&other, Qt::Key_PageUp); // another window
    key(field, Qt::Key_Left);
    key(field, Qt::Key_A);
    press(field, QPoint(5, 5)); // a click outside the list
    settle();
    EXPECT_FALSE(anchor->userNavigated());
    key(field, Qt::Key_PageUp); // anywhere in the window
    EXPECT_TRUE(anchor->userNavigated());
    EXPECT_FALSE(anchor->isObserving());
    // Growth no longer moves the position, even when the pin is switched off and on.
    anchor->setEnabled(false);
    anchor->setEnabled(true);
    feed->verticalScrollBar()->setValue(feed->verticalScrollBar()->maximum() / 2);
    settle();
    const int reading = feed->verticalScrollBar()->value();
    std::vector<ChatMessage> messages(room.messages().begin(), room.messages().end());
    messages.push_back(text(u"x"_qs, FeedSamples::peer, u"Новое"_qs, kNow));
    room.setMessages(messages);
    settle();
    EXPECT_EQ(feed->verticalScrollBar()->value(), reading);
}

TEST(ChatOpeningAnchor, AHiddenListReadsNoKeysAndPinsAgainWhenShown)
{
    WindowedFeed w;
    FixedChatRoom& room = w.room;
    QWidget* field = w.field;
    ChatFeedView* feed = w.feed;
    ChatOpeningAnchor* anchor = feed->openingAnchor();
    ASSERT_TRUE(anchor->isObserving());
    // Hidden itself, or with what holds it: the keys typed meanwhile are not its own.
    for (QWidget* hidden : {static_cast<QWidget*>(feed), w.holder}) {
        hidden->hide();
        EXPECT_FALSE(anchor->isObserving());
        key(field, Qt::Key_PageUp);
        key(field, Qt::Key_Down);
        EXPECT_FALSE(anchor->userNavigated());
        hidden->show();
        settle();
        EXPECT_TRUE(anchor->isObserving());
    }
    // Shown again it still keeps the bottom.
    std::vector<ChatMessage> messages(room.messages().begin(), room.messages().end());
    messages.push_back(text(u"x"_qs, FeedSamples::peer, u"Новое"_qs, kNow));
    room.setMessages(messages);
    settle();
    EXPECT_EQ(feed->verticalScrollBar()->value(), feed->verticalScrollBar()->maximum());
    key(field, Qt::Key_PageUp);
    EXPECT_TRUE(anchor->userNavigated());
}

TEST(ChatOpeningAnchor, ManyRequestsInOneTurnMakeOnePassAndAClickInsideEndsIt)
{
    Harness h(FeedSamples::history(50, kNow));
    ChatOpeningAnchor* anchor = h.feed->openingAnchor();
    const int passes = anchor->passCount();
    for (int i = 0; i < 10; ++i)
        anchor->scheduleAnchor();
    settle();
    EXPECT_EQ(anchor->passCount(), passes + 1);
    anchor->setEnabled(false);
    EXPECT_FALSE(anchor->isObserving());
    anchor->setEnabled(true);
    settle();
    EXPECT_TRUE(anchor->isObserving());
    press(h.feed->viewport(), QPoint(50, 50));
    EXPECT_TRUE(anchor->userNavigated());
}

// The way to a message is shown: the list moves from where the reader was, and ends
// with the row in the middle.
TEST(ChatFeedView, AMessageRequestScrollsThereAnimated)
{
    Harness h(FeedSamples::history(300, kNow), [](test::FeedSetup& s) { s.view.animateScrolls = true; });
    h.bar()->setValue(h.bar()->maximum());
    settle();
    const int from = h.bar()->value();
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::message(u"h150"_qs));
    settle();
    EXPECT_GT(h.bar()->value(), from - 200) << "jumped instead of moving";
    QTest::qWait(450);
    settle();
    const auto rect = h.feed->rowRect(u"h150"_qs);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->center().y(), h.feed->viewport()->height() / 2.0, 1);
}

TEST(ChatFeedView, AChatOpenedAtAMessageNeverPinsToTheBottom)
{
    Harness h(FeedSamples::history(300, kNow), [](test::FeedSetup& s) { s.room.openedAtMessage = true; });
    EXPECT_FALSE(h.feed->openingAnchor()->isEnabled());
    Q_EMIT h.room.scrollRequested(ChatScrollIntent::message(u"h20"_qs));
    settle();
    EXPECT_TRUE(h.feed->openingPositionSettled());
    const auto rect = h.feed->rowRect(u"h20"_qs);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->center().y(), h.feed->viewport()->height() / 2.0, 1);
    EXPECT_FALSE(h.feed->isAtBottom());
}

} // namespace qelt

namespace qelt {

TEST(ChatFeedView, AFailedMessageShowsWhyItWasNotSentUnderIt)
{
    const QString refused = u"Отправить не удалось: сообщение не принято."_qs;
    std::vector<ChatMessage> messages = FeedSamples::conversation(kNow);
    ChatMessage failed = text(u"local_f"_qs, FeedSamples::me, u"Ещё раз"_qs, kNow);
    failed.status = ChatMessage::Status::failed;
    failed.localFailureNote = refused;
    messages.push_back(failed);
    Harness h(messages);
    const MessageRowLayout* row = h.feed->rowLayout(u"local_f"_qs);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->failureNoteRect());
    EXPECT_EQ(row->failureNoteText(), refused);
    EXPECT_GE(row->failureNoteRect()->top(), row->bubbleRect().bottom());
    // The rest of the feed carries no note.
    for (const ChatMessage& m : FeedSamples::conversation(kNow))
        if (const MessageRowLayout* other = h.feed->rowLayout(m.id)) {
            EXPECT_FALSE(other->failureNoteRect()) << m.id.toStdString();
        }
    // Sent again: the note goes with the failure, though the field still holds it.
    failed.status = ChatMessage::Status::sending;
    messages.back() = failed;
    h.room.setMessages(messages);
    settle();
    ASSERT_TRUE(h.feed->rowLayout(u"local_f"_qs));
    EXPECT_FALSE(h.feed->rowLayout(u"local_f"_qs)->failureNoteRect());
}

TEST(ChatFeedView, TicksFollowTheDeliveryStateWhenRowsAreRefreshed)
{
    // Refreshed by the pane, or by the room's word that the peer read or received.
    const std::vector<std::pair<const char*, std::function<void(Harness&)>>> refreshes{
        {"refreshRows", [](Harness& h) { h.feed->refreshRows(); }},
        {"peerReadStateChanged", [](Harness& h) { Q_EMIT h.room.peerReadStateChanged(); }},
    };
    for (const auto& [name, refresh] : refreshes) {
        SCOPED_TRACE(name);
        ChatDelivery state = ChatDelivery::sent;
        Harness h(FeedSamples::conversation(kNow),
                  [&](test::FeedSetup& s) { s.room.delivery = [&](const ChatMessage&) { return state; }; });
        const double sentWidth = h.feed->rowLayout(u"m8"_qs)->footerRect().width();
        state = ChatDelivery::delivered;
        refresh(h);
        // The second tick widens the footer from 11 to 15 points.
        EXPECT_EQ(h.feed->rowLayout(u"m8"_qs)->footerRect().width(), sentWidth + 4);
    }
}

} // namespace qelt

namespace qelt {

namespace {

// Answers every address with one picture, after the request returns.
class OnePictureSource : public KitImageSource {
public:
    int requests = 0;
    void load(const QUrl&, QObject* context, std::function<void(const QImage&)> deliver) override
    {
        ++requests;
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QTimer::singleShot(0, context, [deliver, red] { deliver(red); });
    }
};

} // namespace

TEST(ChatFeedView, AGroupSendersPhotoReplacesTheInitialsOnceItArrives)
{
    OnePictureSource source;
    KitImageSource* previous = KitImageSource::current();
    KitImageSource::setCurrent(&source);
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 3; ++i) {
        ChatMessage m = text(QStringLiteral("g%1").arg(i), FeedSamples::peer, u"Привет"_qs, kNow);
        m.senderAvatar = u"https://example.org/anna.png"_qs;
        messages.push_back(m);
    }
    Harness h(messages, [](test::FeedSetup& s) {
        s.room.groupLayout = true;
        s.room.direct = false;
    });
    settle();
    KitImageSource::setCurrent(previous);
    EXPECT_EQ(source.requests, 1); // one address, one request
    const MessageRowLayout* last = h.feed->rowLayout(u"g2"_qs);
    ASSERT_TRUE(last && last->avatarRect());
    EXPECT_TRUE(last->showsAvatarPhoto());
    EXPECT_FALSE(h.feed->rowLayout(u"g0"_qs)->showsAvatarPhoto()); // mid-series rows keep a clear square
}

TEST(ChatFeedView, AGroupSendersAvatarGlowsWhileTheyAreOnlineAndTheyAreTrackedWhileShown)
{
    test::FakeAvatarDecorations people;
    people.states.insert(FeedSamples::peer, {true, AvatarStoryState115::none});
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 3; ++i)
        messages.push_back(text(QStringLiteral("g%1").arg(i), FeedSamples::peer, u"Привет"_qs, kNow));
    auto h = std::make_unique<Harness>(messages, [](test::FeedSetup& s) {
        s.room.groupLayout = true;
        s.room.direct = false;
    });
    AvatarDecorationSource::handTo(*h->feed, &people);
    settle();
    ASSERT_FALSE(people.tracked.empty());
    EXPECT_EQ(people.tracked.back(), QSet<QString>{FeedSamples::peer});
    const MessageRowLayout* last = h->feed->rowLayout(u"g2"_qs);
    ASSERT_TRUE(last && last->paintsAvatar());
    const QRectF circle = last->avatarRect()->translated(h->feed->rowRect(u"g2"_qs)->topLeft());
    // Two points left of the circle, in the glow; a clear square's neighbour shows the ground.
    const auto beside = [&](const QImage& shot, const QRectF& c) {
        const QColor colour = shot.pixelColor(
            (QPointF(c.left() - 2, c.center().y()) * shot.devicePixelRatio()).toPoint());
        return colour.green() - colour.red();
    };
    const QRectF clear = h->feed->rowLayout(u"g0"_qs)->avatarRect()->translated(h->feed->rowRect(u"g0"_qs)->topLeft());
    const QImage online = h->feed->viewport()->grab().toImage();
    EXPECT_GT(beside(online, circle), beside(online, clear) + 20);

    people.set(FeedSamples::peer, {false, AvatarStoryState115::none});
    settle();
    const QImage offline = h->feed->viewport()->grab().toImage();
    EXPECT_LT(std::abs(beside(offline, circle) - beside(offline, clear)), 8);

    h.reset();
    settle();
    EXPECT_TRUE(people.tracked.back().isEmpty());
}

} // namespace qelt
