/*
 * Drives the sheet with message details through a real store whose requests are answered by
 * lambdas, then reads back its rows, notes, bubble and painted pixels. Server turns a JSON answer,
 * or the lack of one, into what the store loads; the fixture builds a store around it and hands
 * that store to the sheet. Live events get in when a test routes them by hand. The time zone and
 * the current moment are fixed, so texts such as «Сегодня» and «Вчера» come out the same on any
 * day. Tests that change the shared theme put it back when they end.
 */
#include "ChatPane/MessageInfoSheet.h"
#include "ViewKit/LineLimitedLabel.h"
#include "MessageInfo/MessageInfoStore.h"

#include "Api/APIError.h"
#include "Appearance/Palette.h"
#include "MessageInfo/MessageInfoTexts.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Drops the callback and gives back an empty connection, so nothing arrives by itself: the router
// carries just the events a test passes to route().
class NoEvents final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// Out of line: inlined, GCC 12 warns of an uninitialised copy in the error's body.
[[gnu::noinline]] APIError notFound() { return APIError::http(404, JSONValue::fromData("{}")); }

// Dereferences the parse result unchecked, so the text must be a valid ISO date.
Date at(const char* iso) { return *JSONValue::parseISODate(QString::fromLatin1(iso)); }

// The answers of one sheet: the message-info request's JSON, or a failure.
struct Server {
    // Read anew at each request, so a test may change it between two loads of one sheet. While
    // empty, the request fails as a lost connection would.
    std::optional<QByteArray> answer;
    // Raised before the answer is chosen, so failed requests count too.
    int calls = 0;
    // The lambdas keep a pointer to this Server, which therefore has to outlive the store given
    // them. In the fixture it does: sheets are locals of the test body and go before the fixture's
    // members.
    MessageInfoStore::Requests requests()
    {
        MessageInfoStore::Requests r;
        r.info = [this](QString, QString) -> QCoro::Task<MessageInfo> {
            ++calls;
            if (!answer)
                throw APIError::transport(-1, QStringLiteral("down"));
            co_return MessageInfo::fromJSON(JSONValue::fromData(*answer));
        };
        // An empty state, with neither time set. The test of approximate times brings its own
        // requests instead.
        r.readState = [](QString) -> QCoro::Task<ChatReadState> { co_return ChatReadState{}; };
        return r;
    }
};

class MessageInfoSheetTest : public ::testing::Test {
protected:
    // Builds the sheet without showing it, so a test can look at it before its first answer. The
    // clock stands at 12:00 UTC on 10 March 2024: 10:05 that day reads «Сегодня, 10:05», and 20:15
    // on the 9th reads «Вчера, 20:15».
    std::unique_ptr<MessageInfoSheet> sheet(bool direct, ChatDelivery fallback = ChatDelivery::delivered,
                                            const QString& text = QStringLiteral("Встречаемся в семь"))
    {
        ChatMessage message;
        message.id = QStringLiteral("m1");
        message.chatId = QStringLiteral("c1");
        message.text = text;
        message.createdAt = at("2024-03-10T09:00:00Z");
        auto store = std::make_unique<MessageInfoStore>(server.requests(), message, direct, QStringLiteral("Борис"),
                                                        std::nullopt, &router, std::chrono::milliseconds(1));
        return std::make_unique<MessageInfoSheet>(std::move(store), fallback, nullptr, QTimeZone::utc(),
                                                  [] { return at("2024-03-10T12:00:00Z"); });
    }
    // Shows the sheet and waits for its first load.
    void open(MessageInfoSheet& s)
    {
        s.show();
        // A failed load ends the wait as well as a good one, since some tests give no answer on
        // purpose. A failed ASSERT here leaves just this helper; the calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.store().info() || s.store().failed(); }, 10000));
    }
    Server server;
    // Declared before the router, which is built from it; members are destroyed in reverse, so the
    // router goes first.
    NoEvents source;
    SocketEventRouter router{source};
};

} // namespace

TEST(MessageInfoSheetRules, WhatTheBubbleShowsAndWhichChatsAreDirect)
{
    MessageInfo allRead;
    allRead.exact = true;
    // One member who has both the delivered and the read time, so the whole chat has read the
    // message. The two infos differ in nothing but the exact flag.
    allRead.members = {{QStringLiteral("u2"), QString(), std::nullopt, at("2024-03-10T10:00:00Z"), at("2024-03-10T10:00:00Z")}};
    MessageInfo approximate = allRead;
    approximate.exact = false;
    EXPECT_EQ(MessageInfoSheet::displayedDelivery(allRead, ChatDelivery::delivered), ChatDelivery::read);
    // Approximate details leave the bubble with the state the chat already had, although the one
    // member here has read the message.
    EXPECT_EQ(MessageInfoSheet::displayedDelivery(approximate, ChatDelivery::delivered), ChatDelivery::delivered);
    EXPECT_EQ(MessageInfoSheet::displayedDelivery(std::nullopt, ChatDelivery::sent), ChatDelivery::sent);

    EXPECT_TRUE(MessageInfoSheet::isDirect(ChatRoute::make(QStringLiteral("c"), QStringLiteral("t"), std::nullopt, QStringLiteral("direct"))));
    // A peer id is enough by itself: with "u2" given, the chat is direct even though its type says
    // "group".
    EXPECT_TRUE(MessageInfoSheet::isDirect(ChatRoute::make(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("u2"), QStringLiteral("group"))));
    EXPECT_FALSE(MessageInfoSheet::isDirect(ChatRoute::make(QStringLiteral("c"), QStringLiteral("t"), std::nullopt, QStringLiteral("group"))));
}

TEST_F(MessageInfoSheetTest, AGroupListsReadDeliveredAndPendingMembers)
{
    // The members come in the reverse of the order shown, so the sheet has to sort them into
    // sections itself. "u4" has no times and is pending; "u2" has a read time with no delivered
    // time and still counts as read. A missing name and an empty one both show as «Участник».
    server.answer = R"({"members": [
        {"userId": "u4"},
        {"userId": "u3", "name": "Вера", "deliveredAt": "2024-03-10T09:30:00Z"},
        {"userId": "u2", "name": "", "readAt": "2024-03-10T10:05:00Z"}
    ]})";
    auto s = sheet(false);
    // A spinner until the first answer.
    const auto* spinner = qobject_cast<KitSpinner*>(s->spinner());
    // Looked at before the sheet is shown: the spinner and the fallback state are there from
    // construction.
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->size(), QSize(20, 20));
    EXPECT_EQ(s->bubbleDelivery(), ChatDelivery::delivered);
    open(*s);
    EXPECT_FALSE(s->spinner());
    EXPECT_EQ(s->sectionTitles(), (QStringList{QStringLiteral("Прочитано"), QStringLiteral("Доставлено"),
                                               QStringLiteral("Ещё не доставлено")}));
    using Row = std::pair<QString, QString>;
    EXPECT_EQ(s->rows(), (QList<Row>{{QStringLiteral("Участник"), QStringLiteral("Сегодня, 10:05")},
                                     {QStringLiteral("Вера"), QStringLiteral("Сегодня, 09:30")},
                                     {QStringLiteral("Участник"), QString()}}));
    EXPECT_TRUE(s->notes().isEmpty());
    EXPECT_EQ(s->bubbleDelivery(), ChatDelivery::sent); // exact, and someone lacks it

    // Nobody read, nobody pending: two sections and their notes.
    server.answer = R"({"members": [{"userId": "u3", "deliveredAt": "2024-03-10T09:30:00Z"}]})";
    // Loads again through the store with the sheet still open. The wait is on the section count
    // falling from three to two, as info() may still hold the first answer.
    s->store().open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->sectionTitles().size() == 2; }, 10000));
    // With nobody pending that section is left out, while the empty «Прочитано» stays and carries
    // a note in place of rows.
    EXPECT_EQ(s->sectionTitles(), (QStringList{QStringLiteral("Прочитано"), QStringLiteral("Доставлено")}));
    EXPECT_EQ(s->notes(), QStringList{MessageInfoTexts::nobodyRead});
}

// A member's name keeps to one line, cut where the card ends: the sheet never scrolls sideways.
TEST_F(MessageInfoSheetTest, ALongNameIsCutOnItsLineAndTheSheetKeepsItsWidth)
{
    server.answer = R"({"members": [{"userId": "u3", "name": "Вера Константиновна Преображенская-Рождественская )"
                    R"(из Великого Новгорода и Нижнего Тагила", "deliveredAt": "2024-03-10T09:30:00Z"}]})";
    auto s = sheet(false);
    open(*s);
    // Lets the pending layout run, so the widths read below are the final ones.
    QCoreApplication::processEvents();
    auto* scroll = s->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // A hidden scroll bar alone would not prove that the content fits; its width is compared too.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    // Qualified because the sheet's own constant named width hides QWidget::width().
    EXPECT_EQ(s->QWidget::width(), MessageInfoSheet::width);
    QLabel* name = nullptr;
    // Found by its beginning, because the label's text is itself shortened and no longer equals
    // the full name.
    for (QLabel* label : s->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Вера")))
            name = label;
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    const QRect onScreen(name->mapTo(scroll->viewport(), QPoint()), name->size());
    // QRect::right() is left + width - 1. In a viewport 300 wide the name's last column may be at
    // most 272.
    EXPECT_LE(onScreen.right(), scroll->viewport()->width() - 16 - 12);
}

// The bubble shows at most eight lines of the message; the eighth ends in «…» when the
// text goes on, and a short text shows whole.
// The bubble's time is drawn in its ink mixed with the primary colour of the theme in force,
// also of one switched while the sheet is open.
TEST_F(MessageInfoSheetTest, TheBubblesTimeTakesTheInkOfASwitchedThemesPrimary)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is one object shared across tests, so its colours are kept here and set again at
    // the end.
    const KitColors before = theme.colors();
    // A pale primary takes the dark ink, a deep one white.
    Palette pale = Palette::lightDefault();
    pale.primary = RGBAColor::fromBytes(250, 230, 120);
    Palette deep = Palette::darkDefault();
    deep.primary = RGBAColor::fromBytes(20, 40, 90);
    const auto meta = [](const Palette& p) { return kitColor(Palette::contentColor(p.primary).mixed(p.primary, 0.35)); };
    // Were the two expected colours equal, the comparison below would pass even if the label
    // ignored the switch.
    ASSERT_NE(meta(pale), meta(deep));
    theme.setColors(KitColors::fromPalette(pale));
    auto s = sheet(false);
    open(*s);
    // The time of the bubble shown: one made before is hidden until it goes.
    const auto ink = [&] {
        for (auto* text : s->findChildren<LineLimitedLabel*>(QStringLiteral("bubbleText"))) {
            if (!text->isVisible())
                continue;
            // The time is a sibling of the text under the same parent. The text label is a QLabel
            // as well, so it has to be passed over.
            for (QLabel* label : text->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label != text)
                    return label->palette().color(QPalette::WindowText);
        }
        return QColor();
    };
    // The sheet was built under the pale palette, so the deep one comes first: each of the two
    // steps is then a real change of theme.
    for (const Palette* palette : {&deep, &pale}) {
        theme.setColors(KitColors::fromPalette(*palette));
        // A row laid out anew shows once the events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(ink().rgb(), meta(*palette).rgb()) << (palette == &deep ? "deep" : "pale");
    }
    theme.setColors(before);
}

TEST_F(MessageInfoSheetTest, TheBubbleShowsEightLinesAtMostAndEndsACutTextWithAnEllipsis)
{
    // Thirty repeats go well past eight lines. The trailing space is trimmed so the text ends with
    // a full stop.
    const QString long_ = QStringLiteral("Встречаемся в семь у старого маяка, не опаздывайте. ").repeated(30).trimmed();
    for (const QString& text : {long_, QStringLiteral("Встречаемся в семь")}) {
        SCOPED_TRACE(text.left(20).toStdString());
        auto s = sheet(false, ChatDelivery::delivered, text);
        open(*s);
        // The sheet builds its rows anew as the details arrive: find the bubble once laid out.
        const auto find = [&] { return s->findChild<LineLimitedLabel*>(QStringLiteral("bubbleText")); };
        // Qt gives a new child widget a width of 100 until a layout sizes it, so a greater width
        // tells a bubble that has been laid out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find() && find()->isVisible() && find()->width() > 100; }, 2000));
        LineLimitedLabel* bubble = find();
        const QStringList lines = bubble->shownLines();
        if (text == long_) {
            ASSERT_EQ(lines.size(), 8);
            EXPECT_TRUE(lines.back().endsWith(u'…'));
        } else {
            EXPECT_EQ(lines, QStringList{text});
        }
        // The label must be tall enough for the lines it reports: eight lines at a spacing of 17
        // need at least 136.
        EXPECT_GE(bubble->height(), int(lines.size()) * QFontMetrics(bubble->font()).lineSpacing());
    }
}

TEST_F(MessageInfoSheetTest, AOneToOneChatShowsItsCardAndSaysWhenTimesAreApproximate)
{
    // Delivered but not read: the read row stays in the card with a dash instead of a time.
    server.answer = R"({"direct": true, "members": [{"userId": "u2", "deliveredAt": "2024-03-09T20:15:00Z"}]})";
    auto s = sheet(true);
    open(*s);
    using Row = std::pair<QString, QString>;
    EXPECT_EQ(s->rows(), (QList<Row>{{QStringLiteral("Прочитано"), QStringLiteral("—")},
                                     {QStringLiteral("Доставлено"), QStringLiteral("Вчера, 20:15")}}));
    EXPECT_TRUE(s->notes().isEmpty());

    // A server without per-member answers: the chat's read state, approximate.
    MessageInfoStore::Requests requests;
    requests.info = [](QString, QString) -> QCoro::Task<MessageInfo> {
        // A 404 makes the store turn to the chat's read state, unlike the transport failure of
        // Server, which shows as being offline.
        throw notFound();
        // Never reached, but it makes the lambda a coroutine. Without it the error would leave the
        // call itself rather than come through the awaited task.
        co_return MessageInfo{};
    };
    requests.readState = [](QString) -> QCoro::Task<ChatReadState> {
        // The delivered time comes first and the read time second, as the rows below show: 09:10
        // delivered, 09:20 read.
        co_return ChatReadState{at("2024-03-10T09:10:00Z"), at("2024-03-10T09:20:00Z")};
    };
    ChatMessage message = s->store().message();
    MessageInfoSheet approximate(std::make_unique<MessageInfoStore>(requests, message, true, QStringLiteral("Борис"),
                                                                    std::nullopt, &router),
                                 ChatDelivery::read, nullptr, QTimeZone::utc(), [] { return at("2024-03-10T12:00:00Z"); });
    open(approximate);
    EXPECT_EQ(approximate.rows(), (QList<Row>{{QStringLiteral("Прочитано"), QStringLiteral("Сегодня, 09:20")},
                                              {QStringLiteral("Доставлено"), QStringLiteral("Сегодня, 09:10")}}));
    EXPECT_EQ(approximate.notes(), QStringList{MessageInfoTexts::approximate});
    EXPECT_EQ(approximate.bubbleDelivery(), ChatDelivery::read); // the chat's own state
}

TEST_F(MessageInfoSheetTest, OfflineItSaysSoAndClosedItFollowsNoMoreEvents)
{
    // No answer is set, so the first load fails and the offline note takes the place of details.
    auto s = sheet(true);
    open(*s);
    EXPECT_EQ(s->notes(), QStringList{MessageInfoTexts::offline});
    EXPECT_FALSE(s->spinner());

    // A read event while open reloads; Escape closes, and later events reload nothing.
    server.answer = R"({"direct": true, "members": [{"userId": "u2", "readAt": "2024-03-10T11:00:00Z"}]})";
    router.route(SocketEvent{QStringLiteral("chat:read"), JSONValue::fromData(R"({"chatId": "c1"})"), {}});
    // The failed first load left info() empty, so a value here can come only from the reload the
    // event caused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->store().info().has_value(); }, 10000));
    EXPECT_EQ(s->bubbleDelivery(), ChatDelivery::read);
    const int calls = server.calls;
    QTest::keyClick(s.get(), Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());
    router.route(SocketEvent{QStringLiteral("chat:read"), JSONValue::fromData(R"({"chatId": "c1"})"), {}});
    // Checked straight after the event, with no wait: a reload put off would show as pending, and
    // one already begun would have raised the call count.
    EXPECT_FALSE(s->store().reloadPending());
    EXPECT_EQ(server.calls, calls);
}

TEST_F(MessageInfoSheetTest, DoneIsTheKitsSecondaryButtonAndClosesTheSheet)
{
    auto s = sheet(true);
    open(*s);
    auto* done = qobject_cast<TextButton*>(s->doneButton());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), MessageInfoSheet::doneText);
    EXPECT_EQ(done->look(), TextButtonLook::secondary);
    // An auto-default button in a dialog can be pressed by Return; this one is not to take that
    // key.
    EXPECT_FALSE(done->autoDefault());
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(s->isVisible());
}

TEST_F(MessageInfoSheetTest, AMessageStillSendingShowsTheSemiboldClock)
{
    // The bubble of a message still on its way carries the clock, drawn semibold: heavier
    // than the regular glyph of the same size in the same box.
    auto s = sheet(true, ChatDelivery::sending);
    open(*s);
    EXPECT_EQ(s->bubbleDelivery(), ChatDelivery::sending);
    auto* mark = s->findChild<QWidget*>(QStringLiteral("bubbleMark"));
    ASSERT_TRUE(mark);
    // Sums the opacity of the pixels, so thicker strokes give a larger number: pixels of alpha 255
    // and 100 make 355.
    const auto ink = [](const QImage& image) {
        qint64 alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alpha += qAlpha(image.pixel(x, y));
        return alpha;
    };
    QImage drawn(mark->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, leftover bytes would count as
    // ink.
    drawn.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise cover the box and
    // drown the glyph's ink.
    mark->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage regular(mark->size(), QImage::Format_ARGB32_Premultiplied);
    regular.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&regular);
        p.setRenderHint(QPainter::Antialiasing);
        const double box = KitIcons::boxFor(9);
        KitIcons::paint(p, QStringLiteral("clock"),
                        QRectF((mark->width() - box) / 2, (mark->height() - box) / 2, box, box), Qt::black);
    }
    // A blank reference would let almost any drawing pass the next check.
    EXPECT_GT(ink(regular), 0);
    EXPECT_GT(ink(drawn), ink(regular));
}

// The clock of a message on its way and the mark of a failed one are set in the system
// font: both grow with the text scale.
TEST_F(MessageInfoSheetTest, TheBubblesClockAndFailureMarkFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Runs on each way out of the test, a failed ASSERT included, so the changed scale does not
    // reach later tests.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // Measures the rows the mark inks at the given scale. The scale is set before the sheet is
    // built; a missing or blank mark gives 0.
    const auto markHeight = [&](ChatDelivery state, double scale) {
        theme.setTextScale(scale);
        auto s = sheet(true, state);
        open(*s);
        auto* mark = s->findChild<QWidget*>(QStringLiteral("bubbleMark"));
        if (!mark)
            return 0;
        QImage drawn(mark->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        mark->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        int top = -1, bottom = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) > 100) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        // Both end rows count: ink from row 3 to row 12 is 10 high.
        return top < 0 ? 0 : bottom - top + 1;
    };
    for (const ChatDelivery state : {ChatDelivery::sending, ChatDelivery::failed}) {
        SCOPED_TRACE(int(state));
        const int plain = markHeight(state, 1.0);
        const int large = markHeight(state, 1.5);
        // Rules out a missing or blank mark, for which 0 against 0 would satisfy the comparison
        // below.
        ASSERT_GT(plain, 4);
        // Asks for 1.3 where the scale is 1.5, leaving room for whole pixels: a mark 10 high must
        // reach 13, though exact growth gives 15.
        EXPECT_GE(large, plain * 1.3) << plain << " -> " << large;
    }
}
