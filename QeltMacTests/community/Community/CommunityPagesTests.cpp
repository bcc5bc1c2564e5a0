// The events and polls pages over a server the test answers: the painted column's zones,
// focus and cached layouts, the event card's answers (moved at once, back on failure, none
// while busy), the openers, the create forms (checks, one request, leaving only from the
// top), the polls' votes and own answers, and the month calendar.

#include "Events/CommunityFixture.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"

#include "Community/CommunityOpeners.h"
#include "Community/CommunityPageParts.h"
#include "Community/EventPages.h"
#include "Community/PollPages.h"
#include "Account/CurrentUserSource.h"
#include "CommunityServices/CommunityServices.h"
#include "Dates/HumanDate.h"
#include "Dates/RuDateFormat.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "SectionKit/SectionDateTimePicker.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionTextSheet.h"
#include "Events/EventsText.h"
#include "Polls/PollsText.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qelt::test {
namespace {

// The signed-in user as the pages see it. The port holds a pointer to this object, so whatever a
// test writes into current is what the next user() call copies out; no signal announces the
// change.
class Me final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override { current = user; }
    std::optional<User> current;
};

// Reads a server date with UTC as the zone. The result is dereferenced without a check, so the
// text has to be a date the parser accepts.
Date iso(const char* text) { return *HumanDate::parseServerDate(QString::fromLatin1(text), QTimeZone::utc()); }

// Puts the community services, a signed-in user and a pane stack on top of the base fixture, whose
// client and router carry the requests. A typical test sets the server's answer for a path, shows
// a root page, spins the event loop so that the answer arrives, fetches the page with top() and
// then looks at the page and at the recorded requests.
class CommunityPagesTest : public CommunityTest {
protected:
    void SetUp() override
    {
        // The base goes first: the services are built from the client and router it prepares.
        CommunityTest::SetUp();
        services = std::make_unique<CommunityServices>(*client, router.get());
        User user;
        user.id = QStringLiteral("u1");
        me.current = user;
    }
    void TearDown() override
    {
        // Taken down from the outside in. The stack holds a reference to the navigator, the pages
        // in it reach the services through their context, and the services hold the base's client,
        // so each goes before what it leans on.
        stack.reset();
        navigator.reset();
        services.reset();
        CommunityTest::TearDown();
    }
    // Makes a new port at every call, but over the same services and user. A test may therefore
    // ask for a context as often as it likes and still deal with one set of services.
    CommunityViewContext viewContext() { return {std::make_shared<CommunityPagesPort>(services.get(), &me), nullptr}; }
    void setAdmin(bool admin) { me.current->isAdmin = admin; }
    // A pane stack of the given root, shown.
    void show(PaneNavigator::PageFactory root)
    {
        navigator = std::make_unique<PaneNavigator>(std::move(root), QStringLiteral("root"), [this] { closed = true; });
        stack = std::make_unique<PaneStack>(*navigator);
        // The usual pane is 700 by 900; tests about wide layouts resize the stack after this.
        stack->resize(700, 900);
        stack->show();
        // A short turn of the event loop for the root page to be built and laid out. Tests that
        // need a server's answer spin again after fetching the page.
        spin(10);
    }
    template<typename Page>
    Page* top() const
    {
        // The newest: a page left a moment ago may still be on its way out.
        const QList<Page*> pages = stack->findChildren<Page*>();
        // Null when no such page is in the stack, so the tests assert on the result before using
        // it.
        return pages.isEmpty() ? nullptr : pages.last();
    }
    // Searches the recorded requests from the newest back and gives nullopt when none fits. The
    // method matters because a list and its create form share a path: after a submit, "/events"
    // has seen both the GET of the list and the POST of the new event.
    std::optional<JSONValue> lastBodyTo(const QString& path, HTTPMethod method = HTTPMethod::Post) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->path == path && it->method == method)
                return it->body;
        return std::nullopt;
    }
    // The cards' controls are painted zones, not widgets, so a click is a real mouse event at the
    // middle of the zone's rectangle in the viewport. A missing zone ends this helper alone: a
    // fatal assertion returns from the function it stands in, and the calling test goes on.
    void click(CardColumnView* column, const QString& key, const QString& zone)
    {
        const QRect rect = column->zoneRect(key, zone);
        ASSERT_FALSE(rect.isEmpty()) << zone.toStdString();
        QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<CommunityServices> services;
    Me me;
    std::unique_ptr<PaneNavigator> navigator;
    std::unique_ptr<PaneStack> stack;
    bool closed = false;
};

// Two events that start at the moment of the call, so both fall on today. The first has the answer
// "maybe" and a description with markup, the second neither. The bytes live in a static array: the
// pointer stays good after the return, until the next call fills the array anew.
const char* eventsToday()
{
    static QByteArray body;
    const QString now = DartDateTime::fromDate(Date::now(), true).toIso8601String(QTimeZone::utc());
    // One arg() call fills both places, since it replaces every occurrence of the lowest-numbered
    // marker.
    body = QStringLiteral(R"([{"id": "e1", "title": "Пироги", "startsAt": "%1", "myRsvp": "maybe",
                             "description": "<b>без разметки</b>"},
                            {"id": "e2", "title": "Звонок", "startsAt": "%1"}])")
               .arg(now)
               .toUtf8();
    return body.constData();
}

// A card's model can be asked for its layout without any widget: layout(0, 500) places the first
// card at a width of 500, and the zones found in it are the card's clickable parts.
TEST(EventCardModelTest, ZonesFollowTheAnswerTheAdminAndTheDescription)
{
    struct Case {
        std::optional<QString> myRsvp;
        bool admin;
        std::optional<QString> selected;
    };
    // The answer has to match a zone's name exactly: "going" marks "rsvp:going", while "GOING"
    // marks none, as does a missing answer.
    const Case cases[] = {
        {QStringLiteral("going"), false, QStringLiteral("rsvp:going")},
        {QStringLiteral("GOING"), true, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {QStringLiteral("declined"), false, QStringLiteral("rsvp:declined")},
    };
    for (const Case& c : cases) {
        FamilyEvent event;
        event.id = QStringLiteral("e");
        event.title = QStringLiteral("Сбор");
        event.myRsvp = c.myRsvp;
        // The description is given together with the admin flag, so a single value per case drives
        // both checks below. Without a text there is no description zone at all.
        event.description = c.admin ? QStringLiteral("Описание") : QString();
        EventCardView model;
        model.setAdmin(c.admin);
        model.setEvents({event});
        const CardLayout layout = model.layout(0, 500);
        EXPECT_EQ(bool(layout.zone(EventCardView::menuZone)), c.admin);
        EXPECT_EQ(bool(layout.zone(QStringLiteral("description"))), c.admin);
        // Stays empty if no zone is marked, which is what the two cases without a recognised
        // answer expect.
        std::optional<QString> selected;
        for (const CardZone& zone : layout.zones)
            if (zone.selected)
                selected = zone.id;
        EXPECT_EQ(selected, c.selected);
        // The three answers lie side by side, inside the card.
        const QRect going = layout.zone("rsvp:going")->rect, declined = layout.zone("rsvp:declined")->rect;
        // QRect's right() is the last column inside the rectangle, so strictly less means that the
        // two answers share no column.
        EXPECT_LT(going.right(), declined.left());
        EXPECT_LE(declined.right(), 500);
        EXPECT_GE(going.height(), 32);
    }
}

// An answer is at least 32 high and otherwise as high as its line of text: at the largest
// text scale its line still fits the 32.
TEST(EventCardModelTest, AnAnswerIsThirtyTwoHighWhileItsLineFits)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by all tests in the process. The guard puts the scale back on every way
    // out, including the early return of a failed ASSERT.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    FamilyEvent event;
    event.id = QStringLiteral("e1");
    event.title = QStringLiteral("Сбор");
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        const int line = QFontMetrics(theme.styleFont(KitTextStyle::subheadline)).height();
        // A condition of the test, not its result: were the line taller than 32, the answer would
        // rightly be taller too and the check below would measure something else.
        ASSERT_LE(line, 32);
        EventCardView model;
        model.setEvents({event});
        EXPECT_EQ(model.layout(0, 500).zone("rsvp:going")->rect.height(), 32);
    }
}

// An archive row's question takes the width up to its menu; only a busy row gives up room
// for its spinner.
TEST(ArchiveRowModelTest, OnlyABusyRowsSpinnerTakesRoomFromItsQuestion)
{
    const QString question = QStringLiteral("Куда поедем летом всей семьёй");
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold);
    // The question fits on one line beside the menu, but not beside the menu and a spinner.
    const int width = QFontMetrics(font).horizontalAdvance(question) + 2 * 12 + 28 + 8 + 10;
    ArchiveRowModel model;
    model.setRows({{QStringLiteral("p1"), question, QStringLiteral("3 голоса")}});
    // The idle height and revision are kept as the measure: turning busy must change both, and
    // turning idle again must bring back the height.
    const int idle = model.layout(0, width).height;
    const quint64 idleRevision = model.revision(0);
    model.setBusy({QStringLiteral("p1")});
    EXPECT_GT(model.layout(0, width).height, idle) << "a busy row's question wraps beside its spinner";
    EXPECT_NE(model.revision(0), idleRevision) << "the row is laid out again when it turns busy";
    model.setBusy({});
    EXPECT_EQ(model.layout(0, width).height, idle);
}

// A busy row's small spinner stands 8 points before its menu and 8 after its texts: the
// 16-point indicator fills the 24 points the texts gave up, minus the gap to the menu.
TEST(ArchiveRowModelTest, ABusyRowsSpinnerStandsEightPointsBeforeItsMenu)
{
    ArchiveRowModel model;
    model.setRows({{QStringLiteral("e1"), QStringLiteral("Сбор"), QStringLiteral("1 мая 2026, 12:00")}});
    model.setBusy({QStringLiteral("e1")});
    const int width = 500;
    const CardLayout layout = model.layout(0, width);
    const QRect menu = layout.zone(ArchiveRowModel::menuZone)->rect;
    QImage image(width, layout.height, QImage::Format_ARGB32_Premultiplied);
    // The image starts in the card's own colour, so that the plate painted over it can't be told
    // from the background and whatever differs afterwards is ink.
    const QColor card = ViewTheme::current().colors().card;
    image.fill(card);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.paint(0, painter, QRect(0, 0, width, layout.height), layout, CardPaintState{});
    }
    // The spinner's ink: what differs from the plate between the texts' end and the menu.
    int left = -1, right = -1;
    // An idle row's texts stop 8 before the menu and a busy row gives up 24 more, so the strip to
    // search is 32 wide: a gap of 8, the spinner's 16 and the gap of 8 to the menu. The first and
    // last pixel rows are left out to keep the card's edge from counting as ink.
    for (int x = menu.left() - 32; x < menu.left(); ++x)
        for (int y = 1; y < layout.height - 1; ++y)
            if (image.pixelColor(x, y).rgb() != card.rgb()) {
                // The first inked column sets the left end, each later one moves the right end,
                // and one differing pixel is enough to settle a column.
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    ASSERT_GE(left, 0);
    // Counts the empty columns strictly between the ink and the menu. With the menu at 450 the ink
    // should fill columns 426 to 441: 450 - 1 - 441 is 8, and 426 - 418 is 8. The tolerance of 1
    // leaves room for smoothed edges.
    EXPECT_NEAR(menu.left() - 1 - right, 8, 1) << "gap to the menu";
    EXPECT_NEAR(left - (menu.left() - 32), 8, 1) << "gap after the texts";
}

// The card's height is decided by the taller of two neighbours, the date badge and the text
// column, so the badge's padding can be read off the place where the answers begin.
TEST(EventCardModelTest, TheDateBadgeKeepsSixPointsAboveAndBelowItsTwoLines)
{
    // A short event whose badge is taller than its text column: the answers start one gap
    // under the badge, so the card's height follows the badge's padding.
    FamilyEvent event;
    event.id = QStringLiteral("e");
    event.title = QStringLiteral("Сбор");
    EventCardView model;
    model.setEvents({event});
    const CardLayout layout = model.layout(0, 500);
    const ViewTheme& theme = ViewTheme::current();
    // The line heights come from the very fonts the theme hands out, so the expected position
    // holds whatever font the machine has.
    const int day = QFontMetrics(theme.sizeFont(18, QFont::Bold)).height();
    const int month = QFontMetrics(theme.sizeFont(12, QFont::Medium)).height();
    const int text = QFontMetrics(theme.sizeFont(15, QFont::Bold)).height() + 3
                     + QFontMetrics(theme.styleFont(KitTextStyle::subheadline)).height();
    // If the text column were the taller one, the answers would hang under it and say nothing
    // about the badge.
    ASSERT_LT(text, 6 + day + month + 6);
    // The card's padding of 14, the badge with 6 above and below its lines, then a gap of 10. With
    // lines of 22 and 15, for instance, the answers start at 14 + 6 + 22 + 15 + 6 + 10 = 73.
    EXPECT_EQ(layout.zone("rsvp:going")->rect.top(), 14 + 6 + day + month + 6 + 10);
}

// The badge is at least 48 wide and keeps 4 beside its lines: at a large text scale a long
// month name widens it rather than running over its plate.
TEST(EventCardModelTest, TheDateBadgeWidensToHoldItsMonthAtALargeTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const QTimeZone utc = QTimeZone::utc();
    FamilyEvent event;
    event.id = QStringLiteral("e");
    event.title = QStringLiteral("Сбор");
    event.startsAt = Date::fromMilliseconds(1'757'000'000'000); // early September
    EventCardView model;
    // A fixed zone keeps the month on the badge the same on any machine, and the same as in
    // monthText(utc) below.
    model.setTimeZone(utc);
    model.setEvents({event});
    // How far the badge's plate reaches along a row below its rounded corners, up to the gap
    // of the card's own colour before the title.
    const auto plateWidth = [&] {
        // Laid out anew at every call, because the text scale changes between the calls and the
        // badge's width with it.
        const CardLayout layout = model.layout(0, 560);
        QImage shot(560, layout.height, QImage::Format_ARGB32);
        shot.fill(Qt::white);
        {
            QPainter painter(&shot);
            model.paint(0, painter, QRect(0, 0, 560, layout.height), layout, {});
        }
        // The badge starts at the card's padding of 14; 12 further down the row is past the
        // rounding of its corners, where the plate has its full width.
        const int y = 14 + 12;
        // Column 5 lies within the card's padding, left of the badge, so its pixel is the plain
        // card colour that ends the walk below.
        const QColor card = shot.pixelColor(5, y);
        int x = 14;
        // Walks right from the badge's left edge to the first pixel in the card's colour. The
        // bound of 300 ends the walk even if that colour never comes, and the width is then far
        // too large to pass.
        while (x < 300 && shot.pixelColor(x, y) != card)
            ++x;
        return x - 14;
    };
    theme.setTextScale(1.0);
    EXPECT_NEAR(plateWidth(), 48, 1);
    theme.setTextScale(1.5);
    const int month = QFontMetrics(theme.sizeFont(12, QFont::Medium)).horizontalAdvance(event.monthText(utc));
    // Makes sure that the larger scale really leaves the least width behind; otherwise the last
    // check would only see the 48 again.
    ASSERT_GT(month + 8, 48) << "the month fills more than the least badge";
    EXPECT_NEAR(plateWidth(), month + 8, 1);
}

// A long column must stay cheap. The view keeps the cards' layouts and makes one again when that
// card changed, and layoutsMade() counts them. The second half drives the same column by keyboard
// and compares what a screen reader is told about the focus.
TEST_F(CommunityPagesTest, AColumnLaysOutOnceAndWalksItsZonesByKeyboard)
{
    QList<FamilyEvent> events;
    for (int i = 0; i < 200; ++i) {
        FamilyEvent event;
        event.id = QString::number(i);
        event.title = QStringLiteral("Событие %1").arg(i);
        events << event;
    }
    EventCardView model;
    model.setEvents(events);
    CardColumnView column;
    column.resize(600, 500);
    column.setModel(&model);
    column.show();
    spin(5);
    const quint64 made = column.layoutsMade();
    // One layout per card once the column is on screen, including the cards far below the visible
    // part.
    EXPECT_EQ(made, 200u);
    // Twenty positions down to 5700, which brings ever other cards into view. Neither the
    // scrolling nor the reload of unchanged events may add to the count.
    for (int step = 0; step < 20; ++step)
        column.verticalScrollBar()->setValue(step * 300);
    column.reload();
    EXPECT_EQ(column.layoutsMade(), made);
    // A changed event alone is laid out again.
    events[5].title = QStringLiteral("Другое");
    model.setEvents(events);
    column.reload();
    EXPECT_EQ(column.layoutsMade(), made + 1);

    // Back to the top, so that the walk by keyboard starts with the first card in view.
    column.verticalScrollBar()->setValue(0);
    column.activateWindow();
    // Keyboard focus needs an active window, and activation arrives from the window system some
    // time after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&column));
    column.setFocus();
    QStringList activated;
    QObject::connect(&column, &CardColumnView::zoneActivated,
                     [&activated](const QString& key, const QString& zone) { activated << key + ':' + zone; });
    // The first Tab lands on "going" of the first card and the second on "maybe", which Return
    // presses. Backtab steps back to "going", and Space presses that. The zones thus come in their
    // order on the card, and both keys press.
    QTest::keyClick(&column, Qt::Key_Tab);
    QTest::keyClick(&column, Qt::Key_Tab);
    QTest::keyClick(&column, Qt::Key_Return);
    QTest::keyClick(&column, Qt::Key_Backtab);
    QTest::keyClick(&column, Qt::Key_Space);
    EXPECT_EQ(activated, (QStringList{"0:rsvp:maybe", "0:rsvp:going"}));

    // A screen reader finds the keys through the card that holds them, down to its button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.hasFocus(); }, 2000));
    // The interface is asked of the column itself; its children are the cards, and theirs the
    // zones, none of which is a widget.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&column);
    ASSERT_TRUE(list);
    QAccessibleInterface* first = list->child(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->state().focused);
    EXPECT_FALSE(list->child(1)->state().focused);
    // Gathers the names of all focused zones in the card, so a second zone that wrongly claims the
    // focus fails the comparison as well.
    QStringList focusedZones;
    for (int i = 0; i < first->childCount(); ++i)
        if (first->child(i)->state().focused)
            focusedZones << first->child(i)->text(QAccessible::Name);
    EXPECT_EQ(focusedZones, QStringList{choiceLabel(EventRSVP::going)});
    // Once the column has lost the keyboard focus, the card may no longer report it, although the
    // walk had stopped there.
    column.clearFocus();
    EXPECT_FALSE(first->state().focused);
}

// The choice on the card changes before the server has spoken. The test looks at three moments:
// "maybe" before the click, "going" while the request runs, and "maybe" again once the server has
// refused.
TEST_F(CommunityPagesTest, AnAnswerMovesAtOnceAndAFailureBringsItBackWithTheServersText)
{
    answer("/events", 200, eventsToday());
    // The page is made by a factory that the navigator calls with itself, which is how the page
    // gets the means to open further pages.
    show([this](PaneNavigator& nav) { return CommunityPages::eventsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<EventsCalendarView>();
    ASSERT_TRUE(page);
    spin(20);
    CardColumnView* column = page->dayColumn();
    ASSERT_EQ(column->cardCount(), 2);
    // Members see no menu.
    EXPECT_TRUE(column->zoneRect("e1", EventCardView::menuZone).isEmpty());

    answer("/events/e1/rsvp", 500, R"({"message": "Сервер недоступен"})");
    // Looks the layout up again at every call, because a changed answer gives the card a new
    // layout and a pointer kept from before would not show it.
    const auto selected = [column](const char* zone) {
        const CardLayout* layout = column->cardLayout("e1");
        return layout && layout->zone(QString::fromLatin1(zone)) && layout->zone(QString::fromLatin1(zone))->selected;
    };
    EXPECT_TRUE(selected("rsvp:maybe"));
    bool movedAtOnce = false;
    // The hook runs while the request is under way, which is the one moment when the early move of
    // the choice can be seen.
    during["/events/e1/rsvp"] = [&] { movedAtOnce = selected("rsvp:going"); };
    click(column, "e1", "rsvp:going");
    spin(20);
    EXPECT_TRUE(movedAtOnce);
    EXPECT_TRUE(selected("rsvp:maybe"));
    EXPECT_EQ(sentTo("/events/e1/rsvp"), 1);
    // The refused answer being the last recorded request also shows that the failure was not
    // followed by another request.
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"rsvp": "going"})")));
    EXPECT_EQ(page->toast()->message(), std::optional<QString>("Сервер недоступен"));

    // While one answer runs the row takes no clicks.
    answer("/events/e2/rsvp", 204, "");
    // The second click comes from inside the first one's request, so the row is certainly busy at
    // that moment.
    during["/events/e2/rsvp"] = [&] { click(column, "e2", "rsvp:declined"); };
    click(column, "e2", "rsvp:going");
    spin(20);
    EXPECT_EQ(sentTo("/events/e2/rsvp"), 1);
}

// One server list feeds the calendar's tooltip, the day's cards and the heading, so the three are
// compared for the same day. The second half is about geometry: the calendar's card fills the pane
// while the day's cards keep their greatest width.
TEST_F(CommunityPagesTest, TheCalendarHintListsADaysEventsInStartOrderWithTimePlaceAndTitle)
{
    // Two events at noon in the store's order (the later title first), one at nine with a place.
    answer("/events", 200, R"([{"id": "e1", "title": "Пироги", "startsAt": "2027-03-10T12:00:00Z"},
                               {"id": "e2", "title": "Звонок", "startsAt": "2027-03-10T12:00:00Z"},
                               {"id": "e3", "title": "Сбор", "startsAt": "2027-03-10T09:00:00Z",
                                "location": "Дача"}])");
    show([this](PaneNavigator& nav) { return CommunityPages::eventsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<EventsCalendarView>();
    ASSERT_TRUE(page);
    spin(20);
    // The server's times are UTC and the page shows local ones. The expected day and hours go
    // through the same conversion, so they follow the zone of the machine.
    const auto local = [](const char* iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toLocalTime();
    };
    const QDate date = local("2027-03-10T12:00:00Z").date();
    const auto day = CalendarMonth::Day::fromYearMonthDay(date.year(), date.month(), date.day());
    page->selectDay(day);
    spin(5);
    const QString noon = local("2027-03-10T12:00:00Z").toString(QStringLiteral("HH:mm"));
    const QString nine = local("2027-03-10T09:00:00Z").toString(QStringLiteral("HH:mm"));
    // Nine o'clock comes first although the server sent it last, and the two events at noon keep
    // the server's order: an alphabetical one would put "Звонок" before "Пироги". The place stands
    // between time and title, and its separator goes with it when there is none.
    EXPECT_EQ(page->calendar()->tooltip(day),
              QStringList({MonthCalendarView::dateLine(day), nine + QStringLiteral(" · Дача — Сбор"),
                           noon + QStringLiteral(" — Пироги"), noon + QStringLiteral(" — Звонок")})
                  .join(QLatin1Char('\n')));
    EXPECT_EQ(page->dayColumn()->cardCount(), 3);
    // The calendar's card takes the column's whole width, however wide the pane.
    stack->resize(1400, 900);
    spin(5);
    QWidget* card = page->calendar()->parentWidget();
    // The calendar lies at some depth inside its card, so the walk climbs the parents until it
    // meets the card itself or runs out of them.
    while (card && !qobject_cast<SectionCard*>(card))
        card = card->parentWidget();
    ASSERT_TRUE(card);
    // The column's padding is 20 on either side, hence 40 less than the parent.
    EXPECT_EQ(card->width(), card->parentWidget()->width() - 40);
    // Well above the 760 that limit the day's cards, so the calendar's card is clearly not held to
    // their width.
    EXPECT_GT(card->width(), 1000);
    // The day's cards, at most 760 wide, stand under it at the leading edge, not in the middle.
    const QRect first = page->dayColumn()->cardRect(page->dayColumn()->cardKey(0));
    EXPECT_EQ(first.width(), 760);
    // The two rectangles live in different coordinates: the card's in the viewport, the calendar's
    // in its parent. Both are compared in the parent's.
    EXPECT_EQ(page->dayColumn()->viewport()->mapTo(card->parentWidget(), first.topLeft()).x(), card->x());
    // The day's heading is read as a heading, with its own text.
    auto* heading = page->findChild<QLabel*>(QStringLiteral("dayHeading"));
    ASSERT_TRUE(heading);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), heading->text());
    EXPECT_TRUE(heading->text().contains(QStringLiteral("3")));

    // A day of the next month chosen in the grid is selected there: the shown month stays.
    const CalendarMonth shown = page->calendar()->month();
    // The first day after the shown month, which the grid's last weeks can also offer.
    const CalendarMonth::Day next = shown.lastDay().adding(1);
    // The signal is sent by hand in place of a click on the cell, so the check is about what the
    // page makes of the choice.
    Q_EMIT page->calendar()->daySelected(next);
    EXPECT_EQ(page->calendar()->month(), shown);
    EXPECT_EQ(page->selectedDay(), next);
    // The count in the heading is 0, since none of the three events falls on that day.
    EXPECT_EQ(heading->text(), EventsCalendar::dayHeader(next, 0));
}

// A theme whose primary colour reads as it stands gives the day's heading that colour as its
// tint; the next theme's tint, walked off an unreadable primary, is the heading's then.
TEST_F(CommunityPagesTest, TheDayHeadingTakesTheNextThemesReadableTintNotItsPrimary)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // In this theme the primary colour and the tint are the same, so the heading's first check
    // can't tell which of them it takes. The second theme sets them apart: a light blue primary
    // and a much darker tint.
    KitColors readable = before;
    readable.primary = QColor(0x00, 0x33, 0x99);
    readable.sectionTint = readable.primary;
    KitColors walked = before;
    walked.primary = QColor(0x66, 0xcc, 0xff);
    walked.sectionTint = QColor(0x24, 0x5a, 0x7a);
    const auto restore = qScopeGuard([&] { theme.setColors(before); });
    theme.setColors(readable);
    answer("/events", 200, eventsToday());
    show([this](PaneNavigator& nav) { return CommunityPages::eventsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<EventsCalendarView>();
    ASSERT_TRUE(page);
    spin(20);
    auto* heading = page->findChild<QLabel*>(QStringLiteral("dayHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), readable.sectionTint);
    // Switched while the page is open: the heading has to follow the change without being built
    // again by a new visit.
    theme.setColors(walked);
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), walked.sectionTint);
    theme.setColors(before);
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), before.sectionTint);
}

// The cards are painted, so the whole tree a screen reader walks, list, card and zone, is made by
// the view itself. The test checks that the tree holds together in both directions, and that
// pressing an answer through it reaches the server.
TEST_F(CommunityPagesTest, AScreenReaderReadsEachCardAsOneItemAndPressesItsAnswers)
{
    answer("/events", 200, eventsToday());
    show([this](PaneNavigator& nav) { return CommunityPages::eventsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<EventsCalendarView>();
    ASSERT_TRUE(page);
    spin(20);
    CardColumnView* column = page->dayColumn();
    ASSERT_EQ(column->cardCount(), 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(column);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* card = list->child(0);
    ASSERT_TRUE(card);
    // The item's name gathers the card's texts, so a reader hears the title without going into the
    // card.
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_TRUE(card->text(QAccessible::Name).contains(QStringLiteral("Пироги")));
    EXPECT_TRUE(list->child(1)->text(QAccessible::Name).contains(QStringLiteral("Звонок")));
    EXPECT_EQ(card->parent(), list);
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    // Asked again, the same element.
    EXPECT_EQ(list->child(0), card);

    QStringList answers;
    QAccessibleInterface* going = nullptr;
    QAccessibleInterface* maybe = nullptr;
    for (int i = 0; i < card->childCount(); ++i) {
        // Parent and index must agree with the way the child was reached; a reader that climbs up
        // and steps sideways would otherwise lose its place.
        QAccessibleInterface* zone = card->child(i);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->parent(), card);
        EXPECT_EQ(card->indexOfChild(zone), i);
        // A card may have children that are not buttons. They must still hang together with the
        // card, but they are no answers.
        if (zone->role() != QAccessible::Button)
            continue;
        answers << zone->text(QAccessible::Name);
        if (zone->text(QAccessible::Name) == choiceLabel(EventRSVP::going))
            going = zone;
        if (zone->text(QAccessible::Name) == choiceLabel(EventRSVP::maybe))
            maybe = zone;
    }
    EXPECT_EQ(answers, (QStringList{choiceLabel(EventRSVP::going), choiceLabel(EventRSVP::maybe),
                                    choiceLabel(EventRSVP::declined)}));
    ASSERT_TRUE(going && maybe);
    // The checked state mirrors the server's "maybe", so the reader hears the present answer and
    // not just three equal buttons.
    EXPECT_TRUE(maybe->state().checked);
    EXPECT_FALSE(going->state().checked);
    test::expectReadable(column);

    // Pressed through the element, the answer goes out as a click would send it.
    answer("/events/e1/rsvp", 204, "");
    QAccessibleActionInterface* action = going->actionInterface();
    ASSERT_TRUE(action);
    // The way an assistive tool presses a control: no mouse event and no coordinates are involved.
    action->doAction(QAccessibleActionInterface::pressAction());
    // Waits for both the request and the new state. It returns as soon as they hold, so the long
    // limit costs time only when something fails.
    ASSERT_TRUE(waitUntil([&] { return sentTo("/events/e1/rsvp") == 1 && going->state().checked; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(lastBodyTo("/events/e1/rsvp"), std::optional(json(R"({"rsvp": "going"})")));
    EXPECT_FALSE(maybe->state().checked);
}

// The two archives share a base page, so one body checks both. A case brings the paths, the
// server's list, the title to look for and a factory for the page.
TEST_F(CommunityPagesTest, BothArchivesListTheirRowsAndRestoreEachRowOnce)
{
    struct Case {
        const char* name;
        QString listPath;
        QByteArray list;
        QString restorePath;
        QString title;
        std::function<QWidget*(PaneNavigator&)> page;
    };
    const Case cases[] = {
        {"events", QStringLiteral("/events/archived"),
         R"([{"id": "a1", "title": "Старый праздник", "startsAt": "2026-01-05T10:00:00.000Z"}])",
         QStringLiteral("/events/a1/unarchive"), QStringLiteral("Старый праздник"),
         [this](PaneNavigator& nav) -> QWidget* {
             // The archive's store comes from a second context, which still leads to the same
             // services as the first.
             return new EventsArchiveView(viewContext(), viewContext().community->eventArchive(), &nav);
         }},
        {"polls", QStringLiteral("/polls/archived"),
         R"([{"id": "a1", "question": "Старый вопрос", "options": [{"id": "o1", "text": "Да", "count": 2}]}])",
         QStringLiteral("/polls/a1/unarchive"), QStringLiteral("Старый вопрос"),
         [this](PaneNavigator& nav) -> QWidget* {
             return new PollArchiveView(viewContext(), viewContext().community->pollArchive(), &nav);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the previous case, so that the counts below belong to this one.
        sent.clear();
        answer(c.listPath, 200, c.list);
        answer(c.restorePath, 204, "");
        show(c.page);
        // Looked up as the base type, which finds the events' archive and the polls' alike.
        auto* page = top<ArchivePage>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return page->column()->cardCount() == 1; }, std::chrono::seconds(60)));
        EXPECT_EQ(page->states()->shown(), ListStates::Shown::list);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->column());
        ASSERT_TRUE(list && list->child(0));
        EXPECT_TRUE(list->child(0)->text(QAccessible::Name).contains(c.title));
        // A second restore while the first runs sends nothing; the server's archive is empty after it.
        // The busy row's spinner turns while its restore runs, and stops with it.
        bool spunWhileBusy = false;
        // Runs while the restore is under way. It notes the spinner, empties the server's list so
        // that a later load finds nothing, and asks for the same row again. That second call has
        // to be dropped, which is why one request is counted further down.
        during[c.restorePath] = [&] {
            spunWhileBusy = page->isSpinning();
            answer(c.listPath, 200, "[]");
            page->restore(QStringLiteral("a1"));
        };
        page->restore(QStringLiteral("a1"));
        ASSERT_TRUE(waitUntil([&] { return page->column()->cardCount() == 0; }, std::chrono::seconds(60)));
        EXPECT_TRUE(spunWhileBusy);
        // Asked after the row is gone: the spinner belongs to the running restore and must not
        // outlive it.
        EXPECT_FALSE(page->isSpinning());
        EXPECT_EQ(sentTo(c.restorePath), 1);
        EXPECT_EQ(page->states()->shown(), ListStates::Shown::empty);
        EXPECT_FALSE(page->toast()->message());
        // The stack before the navigator it refers to, as in TearDown, so that the next case
        // starts with neither.
        stack.reset();
        navigator.reset();
    }
}

// An opener is a free function that pushes a page onto the navigator it is given. Without one it
// does nothing at all: no page and no request.
TEST_F(CommunityPagesTest, OpenersNeedANavigatorAndMakeANewDetailsStoreEachTime)
{
    FamilyEvent event;
    event.id = QStringLiteral("e1");
    CommunityPages::openEventDetails(viewContext(), event, nullptr);
    CommunityPages::openCreateEventForm(viewContext(), nullptr, nullptr);
    EXPECT_TRUE(sent.empty());

    answer("/events/e1/details", 200, R"({"id": "e1", "title": "<i>Сбор</i>", "creatorName": "Мама",
                                          "participants": [{"name": "Аня", "rsvp": "going"}]})");
    // An empty root page, so that whatever is sent or found from here on belongs to the page
    // opened on top of it.
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openEventDetails(viewContext(), event, navigator.get());
    spin(20);
    auto* details = top<EventDetailsView>();
    ASSERT_TRUE(details);
    // The tags are part of the text as the member typed it and have to reach the screen as
    // characters.
    EXPECT_TRUE(details->lines().contains("<i>Сбор</i>"));
    // Members' texts show as typed, never as markup.
    for (QLabel* label : details->findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('<'))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    // Leaving and opening again asks the server a second time, so a change made by others in
    // between is seen. A store kept from the first visit would leave the count at 1.
    navigator->pop();
    spin(5);
    CommunityPages::openEventDetails(viewContext(), event, navigator.get());
    spin(20);
    EXPECT_EQ(sentTo("/events/e1/details"), 2);
}

// Three lists of participants and the lines they must give. The tail is compared from the answers'
// header to the end, so an extra line after it fails as well as a missing one.
TEST_F(CommunityPagesTest, EventDetailsHeadTheAnswersEvenWhenNobodyAnsweredAndReadTheirHeadings)
{
    struct Case {
        const char* participants;
        QStringList tail; // the lines after the divider
    };
    const Case cases[] = {
        {"[]", {QStringLiteral("Ответы участников (0)"), QStringLiteral("Пока никто не ответил")}},
        // An unknown answer counts in the header and is listed in no group.
        {R"([{"name": "Аня", "rsvp": "going"}, {"name": "Дима", "rsvp": "later"}])",
         {QStringLiteral("Ответы участников (2)"), QStringLiteral("Пойдут · 1"), QStringLiteral("Аня")}},
        {R"([{"name": "Дима", "rsvp": "later"}])", {QStringLiteral("Ответы участников (1)")}},
    };
    show([](PaneNavigator&) { return new QWidget; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.participants);
        // The participants are spliced into an otherwise constant event, so the cases differ in
        // nothing else.
        answer("/events/e1/details",
               200, QStringLiteral(R"({"id": "e1", "title": "Сбор", "creatorName": "Мама", "participants": %1})")
                        .arg(QString::fromUtf8(c.participants))
                        .toUtf8());
        FamilyEvent event;
        event.id = QStringLiteral("e1");
        CommunityPages::openEventDetails(viewContext(), event, navigator.get());
        spin(20);
        auto* details = top<EventDetailsView>();
        ASSERT_TRUE(details);
        const QStringList lines = details->lines();
        // The position of the answers' header, and -1 while it hasn't been found. The lines before
        // it depend on the event's own fields and are left out of the comparison.
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("Ответы участников")))
                at = i;
        ASSERT_GE(at, 0) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.mid(at), c.tail) << lines.join(QLatin1Char('|')).toStdString();
        int headings = 0;
        // A label counts as a heading by the role it reports, not by its look, and a heading must
        // be read with exactly the text it shows.
        for (QLabel* label : details->findChildren<QLabel*>()) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
            if (read && read->role() == QAccessible::Heading) {
                ++headings;
                EXPECT_EQ(read->text(QAccessible::Name), label->text());
            }
        }
        // The title, the answers' header and each group's.
        EXPECT_EQ(headings, 2 + int(c.tail.size() > 2));
        // The page goes away before the next case, so that top() finds the newly opened one.
        navigator->pop();
        spin(5);
    }
}

// The details stand in the section column of 680, whose padding lies inside that width: 640
// of text, centred in a wide pane.
TEST_F(CommunityPagesTest, EventDetailsStandInTheSectionColumnOf680)
{
    answer("/events/e1/details", 200, R"({"id": "e1", "title": "Сбор", "creatorName": "Мама", "participants": []})");
    show([](PaneNavigator&) { return new QWidget; });
    // Wider than the column, so that there is room on both sides and the centring can be seen.
    stack->resize(1000, 900);
    FamilyEvent event;
    event.id = QStringLiteral("e1");
    CommunityPages::openEventDetails(viewContext(), event, navigator.get());
    spin(20);
    auto* details = top<EventDetailsView>();
    ASSERT_TRUE(details);
    auto* column = details->findChild<SectionColumn*>();
    ASSERT_TRUE(column);
    auto* title = details->findChild<QLabel*>(QStringLiteral("detailsTitle"));
    ASSERT_TRUE(title);
    const int pane = column->viewport()->width();
    // Guards the premise: in a pane hardly wider than 680 the column would fill it, and its
    // position would prove nothing.
    ASSERT_GT(pane, 720);
    // The column's 680 less a padding of 20 on both sides.
    EXPECT_EQ(title->width(), 640);
    // Half of what the column leaves free, plus its padding. In a pane of 1000 that is 160 + 20 =
    // 180; rounding of the half accounts for the tolerance.
    EXPECT_NEAR(title->mapTo(column->viewport(), QPoint(0, 0)).x(), (pane - 680) / 2 + 20, 1);
}

// Each answer's mark is its system colour in the variant of the theme in force, also after a
// switch under the open page.
TEST_F(CommunityPagesTest, EventAnswersMarksAreTheirSystemColoursOfTheThemeInForce)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    answer("/events/e1/details", 200, R"({"id": "e1", "title": "Сбор", "creatorName": "Мама",
        "participants": [{"name": "Аня", "rsvp": "going"}, {"name": "Дима", "rsvp": "maybe"},
                         {"name": "Оля", "rsvp": "declined"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    FamilyEvent event;
    event.id = QStringLiteral("e1");
    CommunityPages::openEventDetails(viewContext(), event, navigator.get());
    spin(20);
    auto* details = top<EventDetailsView>();
    ASSERT_TRUE(details);
    // One answer's symbol with its colour in either theme.
    struct Case {
        const char* symbol;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {"checkmark.circle.fill", QColor(52, 199, 89), QColor(48, 209, 88)},
        {"questionmark.circle", QColor(255, 149, 0), QColor(255, 159, 10)},
        {"xmark.circle", QColor(255, 59, 48), QColor(255, 69, 58)},
    };
    // Light, dark and light again: the last step shows that the marks come back and don't merely
    // change once.
    for (const bool dark : {false, true, false}) {
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.symbol) + (dark ? ", dark" : ", light"));
            // Found by its type.
            SymbolMark* mark = nullptr;
            // The marks are looked for anew after each switch, so the check holds whether the page
            // recolours them or builds them again.
            for (QWidget* child : details->findChildren<QWidget*>())
                if (auto* shown = dynamic_cast<SymbolMark*>(child); shown && shown->systemImage() == QLatin1String(c.symbol))
                    mark = shown;
            // Ends the test if an answer has no mark, before the pointer is used.
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->color(), dark ? c.dark : c.light);
        }
    }
    theme.setColors(before);
}

// The rows' and answers' symbols grow with the text scale as their text does, and readers
// skip them: the text says it all.
TEST_F(CommunityPagesTest, EventDetailsSymbolsFollowTheTextScaleAndAreHiddenFromReaders)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    answer("/events/e1/details", 200, R"({"id": "e1", "title": "Сбор", "creatorName": "Мама", "location": "Дача",
        "participants": [{"name": "Аня", "rsvp": "going"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    FamilyEvent event;
    event.id = QStringLiteral("e1");
    CommunityPages::openEventDetails(viewContext(), event, navigator.get());
    spin(20);
    auto* details = top<EventDetailsView>();
    ASSERT_TRUE(details);
    // Collects the marks anew at each call, so marks that were replaced after a change of scale
    // are met as well.
    const auto marks = [&] {
        std::vector<SymbolMark*> found;
        for (QWidget* child : details->findChildren<QWidget*>())
            if (auto* mark = dynamic_cast<SymbolMark*>(child))
                found.push_back(mark);
        return found;
    };
    ASSERT_EQ(marks().size(), 4u); // start, place, creator, the answer
    for (SymbolMark* mark : marks()) {
        SCOPED_TRACE(mark->systemImage().toStdString());
        // The symbol is drawn as text of 14 points would be; boxFor() turns the point size into
        // the side of the square it is drawn in.
        EXPECT_DOUBLE_EQ(mark->glyphSide(), KitIcons::boxFor(14));
        EXPECT_EQ(mark->width(), 20);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(mark);
        ASSERT_TRUE(read);
        // The mark stays in the accessible tree but says it is invisible, which is what makes a
        // reader pass over it.
        EXPECT_TRUE(read->state().invisible);
    }
    // Changed under the open page: 14 points become 21, and the frame grows in step from 20 to 30,
    // so the texts beside the marks keep their alignment.
    theme.setTextScale(1.5);
    for (SymbolMark* mark : marks()) {
        SCOPED_TRACE(mark->systemImage().toStdString());
        EXPECT_DOUBLE_EQ(mark->glyphSide(), KitIcons::boxFor(21));
        EXPECT_EQ(mark->width(), 30);
    }
    theme.setTextScale(before);
}

// The start row's clock has no font of its own: it is body text's size and grows with the
// text scale, its place at least 18 wide; readers skip it.
TEST_F(CommunityPagesTest, TheEventFormsClockIsBodyTextsSizeAtTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    answer("/events", 200, "[]");
    // The form saves into a store, so the test makes one for the family "f1" and hands it over.
    auto store = viewContext().community->events(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreateEventForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreateEventView>();
    ASSERT_TRUE(form);
    // Found by its type.
    SymbolMark* clock = nullptr;
    for (QWidget* child : form->findChildren<QWidget*>())
        if (auto* mark = dynamic_cast<SymbolMark*>(child); mark && mark->systemImage() == u"clock")
            clock = mark;
    ASSERT_TRUE(clock);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(clock);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->state().invisible);
    // The return to 1.0 shows that the clock shrinks again as well as grows.
    for (const double scale : {1.0, 1.5, 1.0}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The expected side is worked out from the body text's base size times the scale, so no
        // pixel number is fixed here.
        const double glyph = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale);
        EXPECT_DOUBLE_EQ(clock->glyphSide(), glyph);
        // The frame is 18 until the symbol needs more, then the symbol's side rounded up: a side
        // of 24.3 would give 25, and one of 16 would still give 18.
        EXPECT_EQ(clock->width(), std::max(18, int(std::ceil(glyph))));
    }
}

// Checks the details in two parts, the row of chips and the lines below the question, for a poll
// nobody voted in and for one with two votes and a deadline.
TEST_F(CommunityPagesTest, PollDetailsShowTheirChipsAndVotesOrSayNobodyVoted)
{
    struct Case {
        const char* body;
        QStringList chips;
        QStringList tail; // after the question
    };
    // A poll without a deadline has just the chip with its count. The other one's deadline is
    // compared by its beginning, because the date after it is written in a form and zone this test
    // doesn't fix.
    const Case cases[] = {
        {R"({"id": "p1", "question": "Куда?", "total": 0, "votes": []})", {QStringLiteral("0 голосов")},
         {QStringLiteral("Пока никто не проголосовал")}},
        {R"({"id": "p1", "question": "Куда?", "total": 2, "closesAt": "2027-05-05T12:00:00Z",
             "votes": [{"userName": "Аня", "optionText": "На дачу"}, {"userName": "Дима", "optionText": "В лес"}]})",
         {QStringLiteral("2 голоса"), QStringLiteral("срок ")},
         {QStringLiteral("1"), QStringLiteral("Аня"), QStringLiteral("На дачу"), QStringLiteral("2"), QStringLiteral("Дима"),
          QStringLiteral("В лес")}},
    };
    show([](PaneNavigator&) { return new QWidget; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer("/polls/p1/details", 200, c.body);
        CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
        spin(20);
        auto* details = top<PollDetailsView>();
        ASSERT_TRUE(details);
        QStringList chips;
        // Takes the direct children of the row: they are the chips, while the symbols and labels
        // inside them would be counted otherwise.
        for (QWidget* chip : details->findChild<QWidget*>(QStringLiteral("detailsMeta"))
                                 ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            chips << chip->accessibleName();
        // The sizes are settled first, because the loop below reads both lists by the same index.
        ASSERT_EQ(chips.size(), c.chips.size()) << chips.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < chips.size(); ++i)
            EXPECT_TRUE(chips[i].startsWith(c.chips[i])) << chips[i].toStdString();
        // lines() returns the chips' texts too. With those removed, the question must come first
        // and the votes follow.
        QStringList lines = details->lines();
        for (const QString& chip : chips)
            lines.removeAll(chip);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("Куда?"));
        // A vote gives three lines, its number, the voter and the choice, so two votes make the
        // six lines of the second case.
        EXPECT_EQ(lines.mid(1), c.tail) << lines.join(QLatin1Char('|')).toStdString();
        // The question is the page's title, so a reader has to meet it as a heading.
        QAccessibleInterface* question =
            QAccessible::queryAccessibleInterface(details->findChild<QLabel*>(QStringLiteral("detailsQuestion")));
        ASSERT_TRUE(question);
        EXPECT_EQ(question->role(), QAccessible::Heading);
        navigator->pop();
        spin(5);
    }
}

// The rule under a details block is the separator's colour of the theme in force, not the
// text's (a plain frame line is drawn in the text colour: black on light, white on dark).
TEST_F(CommunityPagesTest, TheDetailsPagesRuleIsInTheDividerColour)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    answer("/events/e1/details", 200, R"({"id": "e1", "title": "Сбор", "creatorName": "Мама", "participants": []})");
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "total": 0, "votes": []})");
    show([](PaneNavigator&) { return new QWidget; });
    stack->resize(800, 900);
    // Both pages are opened under both themes, four combinations in all, and each page is built
    // after its theme has been set.
    for (const bool dark : {false, true}) {
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        for (const bool poll : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (poll ? "poll" : "event"));
            QWidget* page = nullptr;
            if (poll) {
                CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
                spin(20);
                page = top<PollDetailsView>();
            } else {
                FamilyEvent event;
                event.id = QStringLiteral("e1");
                CommunityPages::openEventDetails(viewContext(), event, navigator.get());
                spin(20);
                page = top<EventDetailsView>();
            }
            ASSERT_TRUE(page);
            auto* rule = page->findChild<HubDivider*>();
            ASSERT_TRUE(rule);
            // The colour is read from a picture of the page, not from a palette, so whatever style
            // draws the line has to come out right.
            const QImage shot = page->grab().toImage();
            // The middle of the rule's topmost row, away from its ends, in the page's coordinates.
            const QPoint middle = rule->mapTo(page, QPoint(rule->width() / 2, 0));
            // The separator colour laid over the page just above it.
            const QColor under = shot.pixelColor(middle - QPoint(0, 3));
            const QColor line = theme.colors().divider;
            // The divider's colour may be translucent, so the expected pixel is a mix: the line's
            // share by its alpha, the rest from the page under it. A black line with an alpha of
            // 0.2 over white would give 0.8 in each channel.
            const double a = line.alphaF();
            const QColor drawn = shot.pixelColor(middle);
            // The tolerance of 0.02 is about 5 steps of 255, enough for rounding, and far from the
            // black or white of a line in the text colour.
            EXPECT_NEAR(drawn.redF(), line.redF() * a + under.redF() * (1 - a), 0.02);
            EXPECT_NEAR(drawn.greenF(), line.greenF() * a + under.greenF() * (1 - a), 0.02);
            EXPECT_NEAR(drawn.blueF(), line.blueF() * a + under.blueF() * (1 - a), 0.02);
            navigator->pop();
            spin(5);
        }
    }
    theme.setColors(before);
}

// A vote reads as one element: its number, the voter, the choice and, when known, its time.
TEST_F(CommunityPagesTest, EachVoteOfThePollDetailsReadsAsOneElement)
{
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "total": 2, "votes": [
        {"userName": "Аня", "optionText": "На дачу", "createdAt": "2025-03-05T11:07:00Z"},
        {"userName": "Дима", "optionText": "В лес"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
    spin(20);
    auto* details = top<PollDetailsView>();
    ASSERT_TRUE(details);
    // The rows are found by object name. Their order is the order of the votes, which the numbers
    // in the expected names confirm.
    const QList<QWidget*> rows = details->findChildren<QWidget*>(QStringLiteral("voteRow"));
    ASSERT_EQ(rows.size(), 2);
    // The expected time is formatted for the machine's own zone, as the page does it, so the test
    // holds wherever it runs.
    const QString time = RuDateFormat::format(*HumanDate::parseServerDate(std::optional<QString>(QStringLiteral("2025-03-05T11:07:00Z")),
                                                                          QTimeZone::systemTimeZone()),
                                              u"d MMMM yyyy, HH:mm", QTimeZone::systemTimeZone());
    // Without a time the name ends at the choice, with no comma left hanging.
    const QStringList expected{QStringLiteral("1, Аня, На дачу, ") + time, QStringLiteral("2, Дима, В лес")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::StaticText);
        // No children, so a reader hears the vote once as a whole and doesn't step through its
        // labels again.
        EXPECT_EQ(row->childCount(), 0);
        EXPECT_EQ(row->text(QAccessible::Name), expected[i]);
    }
    // The time is on screen too, not merely in the name given to readers.
    EXPECT_TRUE(details->lines().contains(time));
}

// The symbols of the event's details and of a vote's choice stand on their text's first
// baseline, half their font's cap height above it, at any text scale: not at the text's top.
TEST_F(CommunityPagesTest, DetailSymbolsStandOnTheFirstBaselineOfTheirTexts)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // The place is long enough to wrap. In a text of several lines the first baseline and the
    // middle of the whole block lie far apart, so a symbol centred on the block would be caught.
    answer("/events/e1/details", 200, R"({"id": "e1", "title": "Сбор", "creatorName": "Мама",
        "location": "Дача у озера, за старой мельницей, третий поворот направо после моста через речку",
        "participants": [{"name": "Аня", "rsvp": "going"}]})");
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "total": 1,
        "votes": [{"userName": "Аня", "optionText": "На дачу"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    // The symbol's middle below its text's top, against where the baseline puts it.
    const auto offBaseline = [](const SymbolMark& mark, const QLabel& text, double symbolSize) {
        // Both heights are taken in the window's coordinates, because the symbol and its text are
        // different widgets.
        const double middle = mark.mapTo(mark.window(), mark.glyphRect().center()).y();
        const double top = text.mapTo(text.window(), QPoint(0, text.contentsRect().top())).y();
        // The cap height is that of the font the symbol is set in, which needn't be the label's
        // own.
        const double cap = QFontMetricsF(KitFonts::font(symbolSize, QFont::Normal)).capHeight();
        // Zero when the symbol sits right, positive when it is too low. With the text's top at
        // 100, an ascent of 15 and a cap height of 10, the symbol's middle belongs at 100 + 15 - 5
        // = 110.
        return middle - (top + QFontMetricsF(text.font()).ascent() - cap / 2);
    };
    // The first mark with the given symbol, or null. The search goes through the page's widgets at
    // any depth.
    const auto markOf = [](QWidget* page, const char* symbol) -> SymbolMark* {
        for (QWidget* child : page->findChildren<QWidget*>())
            if (auto* shown = dynamic_cast<SymbolMark*>(child); shown && shown->systemImage() == QLatin1String(symbol))
                return shown;
        return nullptr;
    };
    for (const double scale : {1.0, 1.6}) {
        SCOPED_TRACE(scale);
        // Set before the pages are opened, so both are built at this scale.
        theme.setTextScale(scale);
        FamilyEvent event;
        event.id = QStringLiteral("e1");
        CommunityPages::openEventDetails(viewContext(), event, navigator.get());
        spin(20);
        auto* details = top<EventDetailsView>();
        ASSERT_TRUE(details);
        for (const char* symbol : {"calendar", "mappin.and.ellipse", "person"}) {
            SCOPED_TRACE(symbol);
            SymbolMark* mark = markOf(details, symbol);
            ASSERT_TRUE(mark);
            // The mark and its text share a parent, so the first label found there is the row's
            // text.
            auto* text = mark->parentWidget()->findChild<QLabel*>();
            ASSERT_TRUE(text);
            // The symbol grows with the text: 14 points at the usual scale.
            EXPECT_NEAR(offBaseline(*mark, *text, 14 * scale), 0, 1);
        }
        navigator->pop();
        spin(5);

        CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
        spin(20);
        auto* poll = top<PollDetailsView>();
        ASSERT_TRUE(poll);
        SymbolMark* mark = markOf(poll, "checkmark.circle.fill");
        ASSERT_TRUE(mark);
        QLabel* choice = nullptr;
        // A vote's row has several labels, its number and the voter among them, so the choice is
        // picked by its text.
        for (QLabel* label : mark->parentWidget()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("На дачу"))
                choice = label;
        ASSERT_TRUE(choice);
        // 12 at both scales: this symbol has a fixed size, unlike the event's, while the text it
        // stands beside grows and its baseline moves down.
        EXPECT_NEAR(offBaseline(*mark, *choice, 12), 0, 1);
        navigator->pop();
        spin(5);
    }
}

// The chips' symbols and a vote's mark are set at a fixed 12 points: drawn in that size's box,
// whole inside their frames, at any text scale.
TEST_F(CommunityPagesTest, ThePollDetailsSymbolsKeepTheirTwelvePoints)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // A total, a creation time and a deadline give the poll its three chips; the single vote adds
    // the fourth symbol.
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "total": 1, "createdAt": "2027-05-01T12:00:00Z",
        "closesAt": "2027-05-05T12:00:00Z", "votes": [{"userName": "Аня", "optionText": "На дачу"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    for (const double scale : {1.0, 1.6}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
        spin(20);
        auto* poll = top<PollDetailsView>();
        ASSERT_TRUE(poll);
        std::vector<SymbolMark*> marks;
        for (QWidget* child : poll->findChildren<QWidget*>())
            if (auto* mark = dynamic_cast<SymbolMark*>(child))
                marks.push_back(mark);
        ASSERT_EQ(marks.size(), 4u); // three chips and the vote's choice
        for (SymbolMark* mark : marks) {
            SCOPED_TRACE(mark->systemImage().toStdString());
            EXPECT_DOUBLE_EQ(mark->glyphSide(), KitIcons::boxFor(12));
            // The frame is at least as wide as the drawn square, so the symbol isn't cut at its
            // sides.
            EXPECT_GE(mark->width(), mark->glyphSide());
        }
        navigator->pop();
        spin(5);
    }
}

// A vote's number sits on a round badge of 28 at the usual text scale, which grows with the
// number's line at a larger scale and stays round.
TEST_F(CommunityPagesTest, AVotesBadgeGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "total": 1,
        "votes": [{"userName": "Аня", "optionText": "На дачу"}]})");
    show([](PaneNavigator&) { return new QWidget; });
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        CommunityPages::openPollDetails(viewContext(), QStringLiteral("p1"), navigator.get());
        spin(20);
        auto* poll = top<PollDetailsView>();
        ASSERT_TRUE(poll);
        auto* badge = poll->findChild<QLabel*>(QStringLiteral("voteBadge"));
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->width(), badge->height());
        // The metrics are those of the badge's own font, which has already taken on the scale.
        const QFontMetrics metrics(badge->font());
        // The padding around the number stays as it is, so the badge grows by just as much as the
        // line. If the line goes from 16 to 21, the badge goes from 28 to 33.
        if (scale == 1.0)
            EXPECT_EQ(badge->height(), 28);
        else
            EXPECT_EQ(badge->height(), 28 + metrics.height()
                                           - QFontMetrics(KitFonts::font(KitFonts::baseSize(KitTextStyle::footnote),
                                                                         QFont::DemiBold)).height());
        // Whatever the scale, the number's line has to fit inside the badge.
        EXPECT_GT(badge->height(), metrics.height());
        navigator->pop();
        spin(5);
    }
}

// Follows one form through its life: refused while empty, sent once despite two shortcuts, left
// alone when the user has already gone back, and kept open when the server refuses. The stack's
// size after each step tells which pages are left.
TEST_F(CommunityPagesTest, TheEventFormChecksSendsOnceAndLeavesOnlyFromTheTop)
{
    answer("/events", 200, "[]");
    auto store = viewContext().community->events(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreateEventForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreateEventView>();
    ASSERT_TRUE(form);
    // The proposed start is a day after now, in the store's family.
    EXPECT_NEAR(double(form->draft().startsAt.microsecondsSinceEpoch - Date::now().microsecondsSinceEpoch), 86'400e6, 60e6);
    // The family comes from the store the form was opened with, without the user choosing it.
    EXPECT_EQ(form->draft().familyId, std::optional<QString>("f1"));
    // Without approved memberships there is no family choice, and the draft keeps its family.
    EXPECT_TRUE(form->familyGroup()->buttons().isEmpty());

    // With no title the form stops at its own check: the error stands at the field, and nothing is
    // sent.
    form->submit();
    EXPECT_EQ(form->titleBox()->error(), std::optional<QString>("Укажите название"));
    EXPECT_EQ(sentTo("/events", HTTPMethod::Post), 0);
    form->titleField()->insert(QStringLiteral("Пикник"));
    // The error goes as soon as text is entered, not at the next submit.
    EXPECT_FALSE(form->titleBox()->error());

    // Set for POST alone, because the list is loaded from the same path by GET and needs its own
    // answer.
    answer(HTTPMethod::Post, "/events", 201, R"({"id": "new", "title": "Пикник"})");
    // Key events reach the field's shortcuts through the active window, so the stack is made
    // active before the focus is set.
    QApplication::setActiveWindow(stack.get());
    form->titleField()->setFocus();
    // Both shortcuts come one right after the other, before the event loop delivers an answer. The
    // second therefore meets a form that is already saving and must send nothing.
    QTest::keyClick(form->titleField(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(form->titleField(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    spin(20);
    EXPECT_EQ(sentTo("/events", HTTPMethod::Post), 1);
    // The form has left the stack, and the root alone remains.
    EXPECT_EQ(navigator->stack().size(), 1u);
    // Asserted before the body is taken out of the optional on the next line.
    ASSERT_TRUE(lastBodyTo("/events"));
    EXPECT_EQ((*lastBodyTo("/events"))[u"familyId"].stringValue(), std::optional<QString>("f1"));

    // Gone back while the request runs: the answer pops nothing more.
    CommunityPages::openEventsArchive(viewContext(), navigator.get());
    // The stack is now the root, the archive and the form, so a page popped too many will show.
    CommunityPages::openCreateEventForm(viewContext(), store, navigator.get());
    spin(10);
    form = top<CreateEventView>();
    ASSERT_TRUE(form);
    form->titleField()->insert(QStringLiteral("Ещё"));
    // The user's step back, taken in the middle of the request.
    during["/events"] = [&] { navigator->pop(); };
    form->submit();
    spin(20);
    EXPECT_EQ(sentTo("/events", HTTPMethod::Post), 2);
    // The root and the archive. If the late answer popped a page as well, the archive would be
    // gone and 1 would be left.
    EXPECT_EQ(navigator->stack().size(), 2u);

    // A failure keeps the form and its text, and the button usable again.
    CommunityPages::openCreateEventForm(viewContext(), store, navigator.get());
    spin(10);
    form = top<CreateEventView>();
    ASSERT_TRUE(form);
    form->titleField()->insert(QStringLiteral("Ещё"));
    // Now the server refuses, with a text meant for the user.
    answer(HTTPMethod::Post, "/events", 500, R"({"message": "Нет прав"})");
    form->submit();
    spin(20);
    // The form is still on top of the other two: what was typed stays, saving has ended, and the
    // server's own text is shown.
    EXPECT_EQ(navigator->stack().size(), 3u);
    EXPECT_EQ(form->titleField()->text(), "Ещё");
    EXPECT_FALSE(form->isSaving());
    EXPECT_EQ(form->toast()->message(), std::optional<QString>("Нет прав"));
}

// The choice of family is built from the memberships the server returns, which arrive after the
// form is open. The pending one is left out, and a personal event is offered ahead of the
// families.
TEST_F(CommunityPagesTest, TheEventFormOffersPersonalAndTheApprovedFamiliesWithTheDraftsChecked)
{
    answer("/events", 200, "[]");
    // The draft's family comes last, so the checked button can't be right merely because it is the
    // first family.
    answer("/families/mine", 200,
           R"([{"id": "m2", "status": "approved", "role": "member", "family": {"id": "f2", "name": "Петровы & дети"}},
               {"id": "m3", "status": "pending", "role": "member", "family": {"id": "f3", "name": "Ивановы"}},
               {"id": "m1", "status": "approved", "role": "member", "family": {"id": "f1", "name": "Смирновы"}}])");
    auto store = viewContext().community->events(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    const CommunityViewContext context = viewContext();
    CommunityPages::openCreateEventForm(context, store, navigator.get());
    auto* form = top<CreateEventView>();
    ASSERT_TRUE(form);
    // The personal choice and the two approved families; until the memberships arrive the group
    // has fewer buttons.
    ASSERT_TRUE(waitUntil([&] { return form->familyGroup()->buttons().size() == 3; }, std::chrono::seconds(60)));
    QStringList shown;
    QString checked;
    // Goes through the group in the order its buttons were added, gathering the texts and the
    // checked one.
    for (QAbstractButton* button : form->familyGroup()->buttons()) {
        shown << button->text();
        if (button->isChecked())
            checked = button->text();
    }
    // A name's "&" is shown as written, not taken for a shortcut mark.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Личное"), QStringLiteral("Петровы && дети"), QStringLiteral("Смирновы")}));
    // The family of the store the form was opened with, not the first in the list.
    EXPECT_EQ(checked, QStringLiteral("Смирновы"));
    // The first button is the personal choice: picking it leaves the draft without a family at
    // all.
    form->familyGroup()->buttons().first()->click();
    EXPECT_FALSE(form->draft().familyId);
}

// The start is typed whole over the field, from its first digit on; once the typing ends it is
// taken, and a moment before now is brought to now.
TEST_F(CommunityPagesTest, TheEventsStartIsTypedIntoItsFieldAndKeptInTheAllowedRange)
{
    answer("/events", 200, "[]");
    auto store = viewContext().community->events(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreateEventForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreateEventView>();
    ASSERT_TRUE(form);
    QApplication::setActiveWindow(stack.get());
    QDateTimeEdit* field = form->startField();
    field->setFocus();
    // Forty days ahead at a full hour: inside the allowed range, different from the proposed
    // start, and with no seconds that the field couldn't show.
    const QDateTime later(QDate::currentDate().addDays(40), QTime(18, 0));
    // Home goes to the field's first part, the digits then replace part after part, and Return
    // ends the typing, which is when the value is taken.
    const auto typeOver = [&](const QString& text) {
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    typeOver(later.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // The draft counts microseconds and Qt milliseconds, hence the division by 1000.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(form->draft().startsAt.microsecondsSinceEpoch / 1000), later);
    // The field and the draft must agree after the typing, not just one of them.
    EXPECT_EQ(field->dateTime(), later);

    // The day alone, after Home: the rest stays.
    const QDateTime tenth(QDate(later.date().year() + 1, later.date().month(), 10), QTime(18, 0));
    // First a whole date, the 12th of the same month a year later, with the time left untouched at
    // 18:00.
    typeOver(QStringLiteral("12.") + tenth.toString(QStringLiteral("MM.yyyy")));
    // Then the day alone. Month, year and time have to stay as they were, which gives the 10th.
    typeOver(QStringLiteral("10"));
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(form->draft().startsAt.microsecondsSinceEpoch / 1000), tenth);

    // Taken before the typing, so that the moment the form falls back to must lie between this one
    // and the end of the test.
    const Date before = Date::now();
    typeOver(QStringLiteral("01.01.2020 10:00"));
    // A minute of slack downwards, 60'000'000 microseconds, since the field holds no more than
    // minutes and the present moment may be cut to a full one.
    EXPECT_GE(form->draft().startsAt.microsecondsSinceEpoch, before.microsecondsSinceEpoch - 60'000'000);
    EXPECT_LE(form->draft().startsAt.microsecondsSinceEpoch, Date::now().microsecondsSinceEpoch);
}

// Declared ahead of its definition, because the next test opens a picker too.
SectionDateTimePicker* openPicker(QWidget* form);

// A form left open past its start keeps that start until the user picks another; only the
// calendar offers the nearest moment of the range.
TEST_F(CommunityPagesTest, AnEventStartOutsideTheRangeStaysAndThePickerOpensAtTheNearestEnd)
{
    auto store = viewContext().community->events(QStringLiteral("f1"));
    // A day in microseconds, the unit of Date.
    const qint64 day = 86'400'000'000;
    // offset places the draft's start relative to now, and pickerFromNow says where the picker
    // should open.
    struct Case {
        const char* name;
        qint64 offset;
        qint64 pickerFromNow;
    };
    // A start in the past leads to the range's beginning, now itself; one 4000 days ahead leads to
    // its end at 3650 days.
    const Case cases[] = {{"a day ago", -day, 0}, {"4000 days ahead", 4000 * day, 3650 * day}};
    for (const Case& c : cases) {
        EventDraft draft = EventDraft::make(QStringLiteral("Сбор"), QStringLiteral("f1"), Date::now());
        // Written into the finished draft, past the form's own field, which would have brought the
        // moment into the range.
        draft.startsAt = Date{Date::now().microsecondsSinceEpoch + c.offset};
        const Date start = draft.startsAt;
        // The factory keeps its own copies of the store and the draft, so it doesn't depend on
        // this pass's locals when the navigator calls it.
        show([store, draft](PaneNavigator& nav) -> QWidget* { return new CreateEventView(store, nullptr, draft, &nav); });
        auto* form = top<CreateEventView>();
        ASSERT_TRUE(form) << c.name;
        // Merely opening the form must not move the start, although the field can't offer it.
        EXPECT_EQ(form->draft().startsAt, start) << c.name;
        // A guarded pointer, because the picker is gone after it closes.
        QPointer<SectionDateTimePicker> picker = openPicker(form);
        ASSERT_TRUE(picker) << c.name;
        // Milliseconds times 1000 give microseconds. A minute of tolerance covers the time the
        // form takes to open and the picker's whole minutes.
        EXPECT_NEAR(double(picker->value().toMSecsSinceEpoch() * 1000 - Date::now().microsecondsSinceEpoch),
                    double(c.pickerFromNow), 60e6)
            << c.name;
        // Leaving without a choice: the nearer moment was just an offer, so the draft keeps the
        // start it had.
        QTest::keyClick(picker, Qt::Key_Escape);
        spin(5);
        EXPECT_EQ(form->draft().startsAt, start) << c.name;
    }
}

// Covers the three ways a card's click can end: a vote by option, nothing on a closed poll, and an
// answer in the voter's own words. The bodies are compared whole, so an extra field would fail
// too.
TEST_F(CommunityPagesTest, VotesAndOwnAnswersGoOutAsTheServerWantsThem)
{
    answer("/polls", 200, R"([{"id": "p1", "question": "Куда?", "allowCustom": true,
                               "options": [{"id": "o1", "text": "Лес"}, {"id": "o2", "text": "Море"}]},
                              {"id": "p2", "question": "Закрыт", "closed": true,
                               "options": [{"id": "x", "text": "Да", "count": 1}], "total": 1}])");
    show([this](PaneNavigator& nav) { return CommunityPages::pollsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<VotingView>();
    ASSERT_TRUE(page);
    spin(20);
    CardColumnView* column = page->column();
    ASSERT_EQ(column->cardCount(), 2);
    answer("/polls/p1/vote", 204, "");
    // Zones are named after the option's id, so the click goes to "o2" wherever it stands on the
    // card.
    click(column, "p1", PollCardModel::optionZone("o2"));
    spin(20);
    EXPECT_EQ(lastBodyTo("/polls/p1/vote"), std::optional(json(R"({"optionId": "o2"})")));
    // A closed poll's rows take no click.
    const auto before = sent.size();
    click(column, "p2", PollCardModel::optionZone("x"));
    spin(10);
    // Any request at all would raise the count, so this covers more than the vote's own path.
    EXPECT_EQ(sent.size(), before);

    click(column, "p1", PollCardModel::customZone);
    // The sheet is opened by the click above, and nothing is sent until it is confirmed.
    SectionTextSheet* sheet = page->customSheet();
    ASSERT_TRUE(sheet);
    // A paste of 201 characters keeps 200, never half an emoji.
    sheet->field()->setText(QString(199, QLatin1Char('a')) + QStringLiteral("😀b"));
    // The limit counts characters as a reader sees them. The 199 letters and the emoji make 200,
    // although the emoji takes two UTF-16 units and QString's own size would be 201; the "b" is
    // the character too many.
    EXPECT_EQ(SectionTextSheet::characterCount(sheet->text()), 200);
    // The spaces at both ends are dropped before sending, as the body below shows.
    sheet->field()->setText(QStringLiteral("  да  "));
    sheet->confirm();
    spin(20);
    EXPECT_EQ(lastBodyTo("/polls/p1/vote"), std::optional(json(R"({"customText": "да"})")));
    // The vote by option and the own answer use the same path, so there are two requests in all.
    EXPECT_EQ(sentTo("/polls/p1/vote"), 2);
}

// An option whose results show reads its share, votes and voters after its name; one whose
// results are hidden reads none.
TEST_F(CommunityPagesTest, AScreenReaderHearsAnOptionsShareAndVotes)
{
    // The first poll is open and has no vote of this user, so its results stay hidden. The second
    // is closed, with 3 and 1 votes of 4.
    answer("/polls", 200, R"([{"id": "p1", "question": "Куда?",
                               "options": [{"id": "o1", "text": "Лес"}, {"id": "o2", "text": "Море"}]},
                              {"id": "p2", "question": "Закрыт", "closed": true,
                               "options": [{"id": "x", "text": "Да", "count": 3,
                                            "voters": [{"userId": "u2", "userName": "Анна"}, {"userId": "u3", "userName": "Борис"}]},
                                           {"id": "y", "text": "Нет", "count": 1}],
                               "total": 4}])");
    show([this](PaneNavigator& nav) { return CommunityPages::pollsPage(viewContext(), QStringLiteral("f1"), nav); });
    auto* page = top<VotingView>();
    ASSERT_TRUE(page);
    spin(20);
    CardColumnView* column = page->column();
    ASSERT_EQ(column->cardCount(), 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(column);
    // Finds an option by its exact name among a card's radio buttons. Null if it isn't there, and
    // also if the card itself is missing.
    const auto option = [&](int card, const QString& name) -> QAccessibleInterface* {
        QAccessibleInterface* c = list->child(card);
        for (int i = 0; c && i < c->childCount(); ++i)
            if (c->child(i)->role() == QAccessible::RadioButton && c->child(i)->text(QAccessible::Name) == name)
                return c->child(i);
        return nullptr;
    };
    QAccessibleInterface* yes = option(1, QStringLiteral("Да"));
    QAccessibleInterface* no = option(1, QStringLiteral("Нет"));
    ASSERT_TRUE(yes && no) << test::dumpAccessibleTree(column).toStdString();
    // Who chose it follows the votes, when the server names them.
    EXPECT_EQ(yes->text(QAccessible::Value), QStringLiteral("75%, 3 голоса; Анна, Борис"));
    // One vote of four is 25%, and the word for votes takes its singular form here, where 3 has
    // another. No voters are named, so no list follows.
    EXPECT_EQ(no->text(QAccessible::Value), QStringLiteral("25%, 1 голос"));
    EXPECT_TRUE(yes->text(QAccessible::Description).startsWith(QStringLiteral("75%, 3 голоса")));
    QAccessibleInterface* forest = option(0, QStringLiteral("Лес"));
    ASSERT_TRUE(forest);
    // Hidden results mean an empty value, so a reader learns no more than the screen shows.
    EXPECT_EQ(forest->text(QAccessible::Value), QString());
}

// The add button is a plain button: held down, it looks as it does at rest.
TEST_F(CommunityPagesTest, TheHeldDownAddOptionButtonLooksAsItDoesAtRest)
{
    auto store = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreatePollForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreatePollView>();
    ASSERT_TRUE(form);
    auto* add = form->findChild<QPushButton*>(QStringLiteral("addOption"));
    ASSERT_TRUE(add && add->isVisible());
    // The button as it is drawn at rest, compared pixel by pixel with the held-down one.
    const QImage rest = add->grab().toImage();
    // Sets the pressed look without a click, so no option is added along the way.
    add->setDown(true);
    EXPECT_EQ(add->grab().toImage(), rest);
}

// The poll form's symbols and its add button's text take a new theme's colours.
TEST_F(CommunityPagesTest, ThePollFormsSymbolsTakeTheNewThemesColours)
{
    auto store = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreatePollForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreatePollView>();
    ASSERT_TRUE(form);
    // Adds a third option, because with two the rows can't be removed and their buttons are
    // hidden.
    form->advance(1);
    auto* add = form->findChild<QPushButton*>(QStringLiteral("addOption"));
    ASSERT_TRUE(add && !form->removeButtons().empty());
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // A copy of the present theme in which just the two colours used here differ, both unlike any
    // default tone.
    KitColors other = before;
    other.sectionTint = QColor(0x78, 0x1e, 0x3c);
    other.textSecondary = QColor(0x1e, 0x3c, 0x78);
    // Switched with the form open: the icons are pictures made in the old colours and have to be
    // made again.
    theme.setColors(other);
    // Renders an icon at one pixel per point, so that both sides of the comparison are pictures of
    // the same size on any screen.
    auto drawn = [](const QIcon& icon, QSize size) { return icon.pixmap(size, 1.0).toImage(); };
    // What each button should show: its symbol, the point size, the square it is drawn in, the
    // colour and the weight. The add button uses the tint, the other two the secondary text
    // colour.
    const struct {
        const char* button;
        QAbstractButton* widget;
        QString symbol;
        double points;
        QSize canvas;
        QColor colour;
        KitIcons::Weight weight;
    } cases[] = {{"add", add, QStringLiteral("plus"), 14, {16, 16}, other.sectionTint, KitIcons::Weight::medium},
                 {"clear", form->clearDeadlineButton(), QStringLiteral("xmark.circle.fill"), 15, {28, 28},
                  other.textSecondary, KitIcons::Weight::regular},
                 {"remove", form->removeButtons()[0], QStringLiteral("minus.circle"), 16, {30, 30},
                  other.textSecondary, KitIcons::Weight::regular}};
    for (const auto& c : cases)
        EXPECT_EQ(drawn(c.widget->icon(), c.canvas),
                  drawn(KitIcons::drawnIcon(c.symbol, c.points, QSizeF(c.canvas), c.colour, c.weight), c.canvas))
            << c.button;
    // The add button's text takes its colour from the palette, not from the icon, so it is checked
    // apart.
    EXPECT_EQ(add->palette().color(QPalette::ButtonText), other.sectionTint);
    theme.setColors(before);
    EXPECT_EQ(add->palette().color(QPalette::ButtonText), before.sectionTint);
}

// The poll form's two switches stand 12 apart, with no padding of their own between them, and
// each subtitle is in the secondary text colour.
TEST_F(CommunityPagesTest, ThePollFormsSwitchesAreTwelveApartWithSecondarySubtitles)
{
    auto store = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreatePollForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreatePollView>();
    ASSERT_TRUE(form);
    const QList<HubToggleRow*> toggles = form->findChildren<HubToggleRow*>();
    ASSERT_EQ(toggles.size(), 2);
    const QColor secondary = ViewTheme::current().colors().textSecondary;
    for (HubToggleRow* toggle : toggles) {
        ASSERT_TRUE(toggle->subtitleLabel());
        EXPECT_EQ(toggle->subtitleLabel()->palette().color(QPalette::WindowText), secondary);
    }
    // The top edge of a widget within the form, so that parts of different rows can be compared.
    const auto top = [form](QWidget* w) { return w->mapTo(form, QPoint(0, 0)).y(); };
    // The first row below the subtitle, since a top plus a height points just past the end.
    const int firstEnd = top(toggles[0]->subtitleLabel()) + toggles[0]->subtitleLabel()->height();
    // Measured from text to text, so padding that a row kept for itself would add to the 12 and
    // show.
    EXPECT_EQ(top(toggles[1]->titleLabel()) - firstEnd, 12);
}

// The poll form's symbols are set in the system font: they grow with the text scale, the add
// button's room with them, while the fixed frames of clear and remove hold the grown symbol.
TEST_F(CommunityPagesTest, ThePollFormsSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set before the form is opened, so its buttons are made at the larger scale from the start.
    theme.setTextScale(1.5);
    auto store = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreatePollForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreatePollView>();
    ASSERT_TRUE(form);
    form->advance(1);
    auto* add = form->findChild<QPushButton*>(QStringLiteral("addOption"));
    ASSERT_TRUE(add && !form->removeButtons().empty());
    const KitColors& colors = theme.colors();
    auto drawn = [](const QIcon& icon, QSize size) { return icon.pixmap(size, 1.0).toImage(); };
    // At a scale of 1.5 the points 14, 15 and 16 become 21, 22.5 and 24. The add button's square
    // grows from 16 to 24 with its symbol, while the clear button's 28 and the remove button's 30
    // stay.
    const struct {
        const char* button;
        QAbstractButton* widget;
        QString symbol;
        double points;
        QSize room;
        QColor colour;
        KitIcons::Weight weight;
    } cases[] = {{"add", add, QStringLiteral("plus"), 21, {24, 24}, colors.sectionTint, KitIcons::Weight::medium},
                 {"clear", form->clearDeadlineButton(), QStringLiteral("xmark.circle.fill"), 22.5, {28, 28},
                  colors.textSecondary, KitIcons::Weight::regular},
                 {"remove", form->removeButtons()[0], QStringLiteral("minus.circle"), 24, {30, 30},
                  colors.textSecondary, KitIcons::Weight::regular}};
    for (const auto& c : cases) {
        // The icon's size is checked as well as its drawing, because a right picture in a wrong
        // size would be scaled or cut on the button.
        EXPECT_EQ(c.widget->iconSize(), c.room) << c.button;
        EXPECT_EQ(drawn(c.widget->icon(), c.room),
                  drawn(KitIcons::drawnIcon(c.symbol, c.points, QSizeF(c.room), c.colour, c.weight), c.room))
            << c.button;
    }
    theme.setTextScale(before);
}

// The clock of the poll's deadline row and of the event's date row has no font of its own:
// it is set at body text's size and follows a change of the text scale while the form is
// open, in its 18-wide frame until the symbol outgrows it.
TEST_F(CommunityPagesTest, BothFormsClocksTakeBodyTextsSizeInTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    answer("/events", 200, "[]");
    const auto clockOf = [](QWidget* form) -> SymbolMark* {
        for (QWidget* child : form->findChildren<QWidget*>())
            if (auto* mark = dynamic_cast<SymbolMark*>(child); mark && mark->systemImage() == QLatin1String("clock"))
                return mark;
        return nullptr;
    };
    // Each case opens its form and returns it as a plain widget, so the same checks can run on
    // both.
    const struct {
        const char* form;
        std::function<QWidget*()> open;
    } cases[] = {
        {"poll",
         [&]() -> QWidget* {
             CommunityPages::openCreatePollForm(viewContext(), viewContext().community->polls(QStringLiteral("f1")),
                                                navigator.get());
             spin(10);
             return top<CreatePollView>();
         }},
        {"event",
         [&]() -> QWidget* {
             CommunityPages::openCreateEventForm(viewContext(), viewContext().community->events(QStringLiteral("f1")),
                                                 navigator.get());
             spin(10);
             return top<CreateEventView>();
         }},
    };
    show([](PaneNavigator&) { return new QWidget; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // Each form is opened at the usual scale; the changes come afterwards, under the open
        // form.
        theme.setTextScale(1.0);
        QWidget* form = c.open();
        ASSERT_TRUE(form);
        SymbolMark* clock = clockOf(form);
        ASSERT_TRUE(clock);
        for (const double scale : {1.0, 1.6, 1.0}) {
            theme.setTextScale(scale);
            // The side a body text's symbol should have at this scale.
            const double body = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale);
            EXPECT_DOUBLE_EQ(clock->glyphSide(), body) << scale;
            EXPECT_EQ(clock->width(), std::max(18, int(std::ceil(body)))) << scale;
            // The drawn symbol lies entirely inside its frame, so nothing of it is cut even when
            // it is at its largest.
            EXPECT_TRUE(QRectF(clock->rect()).contains(clock->glyphRect())) << scale;
        }
        // Back at the usual scale the frame is the plain 18, so the growth has left nothing
        // behind.
        EXPECT_EQ(clock->width(), 18);
    }
}

// The form keeps two lists in step, the rows on screen and the draft's options. The test adds and
// removes rows, then checks the refusal, the deadline and the request that goes out.
TEST_F(CommunityPagesTest, ThePollFormKeepsItsRowsAndTheDraftTogether)
{
    auto store = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    CommunityPages::openCreatePollForm(viewContext(), store, navigator.get());
    spin(10);
    auto* form = top<CreatePollView>();
    ASSERT_TRUE(form);
    // The options' header is read as a heading.
    QLabel* header = nullptr;
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Варианты"))
            header = label;
    ASSERT_TRUE(header);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(header);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    // The divider keeps 2 of its own above and below, over the column's 14.
    auto* line = form->findChild<HubDivider*>();
    QPushButton* add = nullptr;
    for (QPushButton* button : form->findChildren<QPushButton*>())
        if (button->text() == PollsText::addOption)
            add = button;
    ASSERT_TRUE(line && add);
    const QRect lineBox(line->mapTo(form, QPoint()), line->size());
    const QRect addBox(add->mapTo(form, QPoint()), add->size());
    // QRect's bottom() is the last row inside the box, hence the extra 1. The gap is the column's
    // spacing of 14 plus the divider's own 2.
    EXPECT_EQ(lineBox.top() - addBox.bottom() - 1, 14 + 2);
    EXPECT_EQ(form->optionFields().size(), 2);
    // With two options, the least a poll can have, no row can be removed. isVisibleTo() asks
    // whether the button would show inside the form, whether or not the form itself is on screen.
    EXPECT_FALSE(form->removeButtons()[0]->isVisibleTo(form));
    // Moving on from the last option, at index 1, adds a third row.
    form->advance(1);
    ASSERT_EQ(form->optionFields().size(), 3);
    // Now that a row can be spared, the remove buttons appear, on the earlier rows too.
    EXPECT_TRUE(form->removeButtons()[0]->isVisibleTo(form));
    EXPECT_EQ(form->optionFields()[2]->placeholderText(), "Вариант 3");
    form->removeOption(0);
    // A stale second click at two rows removes nothing.
    form->removeOption(0);
    EXPECT_EQ(form->optionFields().size(), 2);
    EXPECT_EQ(form->draft().options.size(), 2);
    // The row that used to be the third is now the second, and its placeholder has been renumbered
    // to match.
    EXPECT_EQ(form->optionFields()[1]->placeholderText(), "Вариант 2");

    form->submit();
    // The question and both options are still empty: the form says what is missing and sends
    // nothing.
    EXPECT_EQ(form->toast()->message(), std::optional<QString>("Нужен вопрос и минимум 2 варианта"));
    EXPECT_EQ(sentTo("/polls", HTTPMethod::Post), 0);
    // A deadline makes the clear button appear, and clearing brings back the text for having none.
    form->setDeadline(iso("2030-05-05T15:00:00Z"));
    EXPECT_TRUE(form->clearDeadlineButton()->isVisibleTo(form));
    form->clearDeadlineButton()->click();
    EXPECT_EQ(form->deadlineLabel()->text(), "Без срока");
    // The title and the deadline are one element to a reader, its lines not met again.
    QAccessibleInterface* deadline = QAccessible::queryAccessibleInterface(form->deadlineLines());
    ASSERT_TRUE(deadline);
    EXPECT_EQ(deadline->text(QAccessible::Name), QStringLiteral("Срок голосования, Без срока"));
    // Without children, so the reader doesn't come across the two lines a second time.
    EXPECT_EQ(deadline->childCount(), 0);
    form->questionField()->insertPlainText(QStringLiteral("Куда?"));
    form->optionFields()[0]->insert(QStringLiteral("Лес"));
    form->optionFields()[1]->insert(QStringLiteral("Море"));
    answer(HTTPMethod::Post, "/polls", 201, "{}");
    form->submit();
    spin(20);
    // The whole body is compared. It has no deadline in it, since that was cleared again, and the
    // two switches left alone go out as false.
    EXPECT_EQ(lastBodyTo("/polls"), std::optional(json(R"({"question": "Куда?", "options": ["Лес", "Море"],
        "votesPublic": false, "allowCustom": false, "familyId": "f1"})")));
    // The server accepted the poll, so the form has left and the root remains.
    EXPECT_EQ(navigator->stack().size(), 1u);
}

// The form's "Выбрать" and the popover it opens next to it.
SectionDateTimePicker* openPicker(QWidget* form)
{
    for (QPushButton* button : form->findChildren<QPushButton*>())
        if (button->text() == EventsText::pick)
            button->click();
    // Null if no popup opened, or if the open one is of another kind; the callers assert on it.
    return qobject_cast<SectionDateTimePicker*>(QApplication::activePopupWidget());
}

// Goes through the ways of closing the picker on both forms. After each the picker must really be
// destroyed, not merely hidden, and the date may have changed by "Готово" alone.
TEST_F(CommunityPagesTest, BothFormsPickersCloseByEveryWayAndOnlyDoneChangesTheDate)
{
    auto events = viewContext().community->events(QStringLiteral("f1"));
    auto polls = viewContext().community->polls(QStringLiteral("f1"));
    show([](PaneNavigator&) { return new QWidget; });
    using Close = std::function<void(SectionDateTimePicker&)>;
    const std::pair<const char*, Close> closes[] = {
        {"Escape", [](SectionDateTimePicker& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"the close control", [](SectionDateTimePicker& p) { p.windowHandle()->close(); }},
        {"a click outside it", [](SectionDateTimePicker& p) {
             // The point lies 20 above and left of the picker. An open popup receives the clicks
             // made outside it, which is how it learns that it should close.
             QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(-20, -20));
         }},
        {"Готово", [](SectionDateTimePicker& p) {
             // The last day on offer certainly differs from the date in the draft, so the change
             // can be seen.
             p.calendar()->setSelectedDate(p.calendar()->maximumDate());
             p.doneButton()->click();
         }},
    };
    for (const bool poll : {false, true}) {
        if (poll)
            CommunityPages::openCreatePollForm(viewContext(), polls, navigator.get());
        else
            CommunityPages::openCreateEventForm(viewContext(), events, navigator.get());
        spin(10);
        QWidget* form = poll ? static_cast<QWidget*>(top<CreatePollView>()) : top<CreateEventView>();
        ASSERT_TRUE(form);
        const auto chosen = [&] {
            // The poll's deadline is optional while the event's start is not. The start is
            // wrapped, so that one type serves both forms.
            return poll ? top<CreatePollView>()->draft().closesAt : std::optional(top<CreateEventView>()->draft().startsAt);
        };
        for (const auto& [name, close] : closes) {
            const std::optional<Date> before = chosen();
            // A guarded pointer turns null when its object is destroyed, and that is what the
            // check below relies on.
            QPointer<SectionDateTimePicker> picker = openPicker(form);
            ASSERT_TRUE(picker) << name;
            close(*picker);
            // Gives the event loop a turn, so that a deletion put off until later can take place.
            spin(5);
            EXPECT_FALSE(picker) << name << (poll ? " (poll)" : " (event)");
            // No other popup may be left open either, since it would be taken for the next pass's
            // picker.
            EXPECT_FALSE(QApplication::activePopupWidget()) << name;
            if (std::string_view(name) == "Готово")
                EXPECT_NE(chosen(), before) << name;
            else
                EXPECT_EQ(chosen(), before) << name;
        }
    }
}

// The month arrows are plain 34-point squares with a 15-point chevron: in the text colour
// while they may move, in the secondary colour at 40 % at an end of the range.
// The custom answer stands 4 below the last option (the card's column has no spacing of its
// own), and 4 below the meta line's gap when there are no options.
TEST(PollCardModelTest, TheCustomAnswerStandsFourBelowTheOptions)
{
    Poll poll;
    poll.id = QStringLiteral("p1");
    poll.question = QStringLiteral("Куда поедем?");
    poll.allowCustom = true;
    // No votes and none of the user's own, so the options show no results and are plain rows.
    poll.options = {PollOption{QStringLiteral("o1"), QStringLiteral("На дачу"), 0, std::nullopt},
                    PollOption{QStringLiteral("o2"), QStringLiteral("На море"), 0, std::nullopt}};
    PollCardModel model;
    model.setPolls({poll});
    const CardLayout layout = model.layout(0, 420);
    const CardZone* last = layout.zone(PollCardModel::optionZone(QStringLiteral("o2")));
    const CardZone* custom = layout.zone(PollCardModel::customZone);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(custom, nullptr);
    // bottom() is the last row inside the option, so 1 leads to the first row below it, and the
    // gap of 4 follows.
    EXPECT_EQ(custom->rect.top(), last->rect.bottom() + 1 + 4);
}

// An option's voters line belongs to its button: a click on the names votes as a click on
// the option does, and the next option still stands 6 below the whole button.
TEST(PollCardModelTest, AnOptionsVotersLineIsPartOfItsButton)
{
    Poll poll;
    poll.id = QStringLiteral("p1");
    poll.question = QStringLiteral("Куда поедем?");
    // The user's own vote is what makes the results, and with them the voters, visible on an open
    // poll.
    poll.myOptionId = QStringLiteral("o1");
    poll.total = 2;
    poll.options = {PollOption{QStringLiteral("o1"), QStringLiteral("На дачу"), 2,
                               QList<PollVoter>{PollVoter{QStringLiteral("u1"), QStringLiteral("Анна Смирнова")},
                                                PollVoter{QStringLiteral("u2"), QStringLiteral("Иван Петров")}}},
                    PollOption{QStringLiteral("o2"), QStringLiteral("На море"), 0, std::nullopt}};
    // The premise of the test: without visible results or without names there would be no voters
    // line to measure.
    ASSERT_TRUE(poll.showResults());
    ASSERT_TRUE(poll.options[0].votersLine());
    PollCardModel model;
    model.setPolls({poll});
    const CardLayout layout = model.layout(0, 420);
    const CardZone* withVoters = layout.zone(PollCardModel::optionZone(QStringLiteral("o1")));
    const CardZone* next = layout.zone(PollCardModel::optionZone(QStringLiteral("o2")));
    ASSERT_NE(withVoters, nullptr);
    ASSERT_NE(next, nullptr);
    // The gap of 6 is counted from the end of the voters line. A button that ended at its main
    // line would leave more than that.
    EXPECT_EQ(next->rect.top(), withVoters->rect.bottom() + 1 + 6);
    // The plain option is its main line alone.
    EXPECT_EQ(next->rect.height(), 38);
    // The names stand inside the button, so it is taller than a plain one.
    EXPECT_GT(withVoters->rect.height(), 38);
}

// The percentage and the count are items of the option's main line of their own: 10 apart,
// as the mark and the text are.
TEST(PollCardModelTest, ThePercentageAndTheCountStandTenApart)
{
    Poll poll;
    poll.id = QStringLiteral("p1");
    poll.question = QStringLiteral("Куда поедем?");
    poll.myOptionId = QStringLiteral("o1");
    poll.total = 4;
    // Votes of 3 and 1 out of 4 give shares of 75% and 25%. The second row is the one measured:
    // its share bar covers just a quarter, and its count is the single digit "1", which has no
    // blank columns inside it to be mistaken for the gap.
    poll.options = {PollOption{QStringLiteral("o1"), QStringLiteral("На дачу"), 3, std::nullopt},
                    PollOption{QStringLiteral("o2"), QStringLiteral("На море"), 1, std::nullopt}};
    ASSERT_TRUE(poll.showResults());
    PollCardModel model;
    model.setPolls({poll});
    const CardLayout layout = model.layout(0, 420);
    // The row whose share bar ends far left of its figures.
    const CardZone* row = layout.zone(PollCardModel::optionZone(QStringLiteral("o2")));
    ASSERT_NE(row, nullptr);
    QImage drawn(420, layout.height, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        model.paint(0, painter, QRect(0, 0, 420, layout.height), layout, CardPaintState());
    }
    // Inside the row's border, from its trailing padding leftwards: the count's ink, a gap, the
    // percentage's ink.
    const int top = row->rect.top() + 3, bottom = row->rect.bottom() - 3;
    // A pixel in the row's trailing padding, clear of the figures, gives the colour that ink has
    // to differ from.
    const QColor plate = drawn.pixelColor(row->rect.right() - 6, row->rect.center().y());
    // Whether anything in this column, between the row's borders, differs clearly from the plate.
    const auto inked = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (!test::nearColour(drawn.pixelColor(x, y), plate, 90))
                return true;
        return false;
    };
    // Starts inside the padding and goes left: over the blank columns, through the count's ink,
    // and then counts the blank columns up to the percent sign. The row's left edge bounds each
    // loop, so a row without figures ends the walk too.
    int x = row->rect.right() - 8;
    while (x > row->rect.left() && !inked(x))
        --x;
    while (x > row->rect.left() && inked(x))
        --x;
    int gap = 0;
    while (x > row->rect.left() && !inked(x)) {
        ++gap;
        --x;
    }
    ViewTheme& theme = ViewTheme::current();
    const QFontMetrics percent(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
    const QFontMetrics count(theme.styleFont(KitTextStyle::footnote));
    // Glyphs may leave blank space at their own sides, which adds to the gap that is seen. With 1
    // pixel on either side, 12 blank columns are expected; a negative bearing is counted as none.
    const int bearings = std::max(0, percent.rightBearing(u'%')) + std::max(0, count.leftBearing(u'1'));
    EXPECT_NEAR(gap, 10 + bearings, 1.5);
}

// The lock of a closed poll and the plus of the custom answer are set in their labels' fonts:
// at a larger text scale they are drawn larger, as the texts beside them are.
TEST(PollCardModelTest, TheLabelSymbolsGrowWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    Poll open;
    open.id = QStringLiteral("p1");
    open.question = QStringLiteral("Куда поедем?");
    open.allowCustom = true;
    // The closed poll is a copy of the open one, so the lock and the closed state are what sets
    // them apart.
    Poll closed = open;
    closed.id = QStringLiteral("p2");
    closed.closed = true;
    PollCardModel model;
    model.setPolls({open, closed});
    // The rows of `area` in which something differs from the card's plate.
    const auto inkHeight = [](const QImage& drawn, const QRect& area) {
        const QColor plate = drawn.pixelColor(drawn.width() / 2, area.center().y());
        return test::inkedRows(area, [&](int x, int y) { return !test::nearColour(drawn.pixelColor(x, y), plate, 61); });
    };
    // Paints both cards at the theme's present scale and returns two sizes: the width of the plus
    // and the height of the lock.
    const auto symbols = [&] {
        const auto paint = [&](int index) {
            // Laid out at each call, because the zones move when the text grows.
            const CardLayout layout = model.layout(index, 420);
            QImage drawn(420, layout.height, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            QPainter painter(&drawn);
            model.paint(index, painter, QRect(0, 0, 420, layout.height), layout, CardPaintState());
            // The painter has to finish before the image is copied into the result.
            painter.end();
            return std::pair(drawn, layout);
        };
        const auto [openDrawn, openLayout] = paint(0);
        const CardZone* custom = openLayout.zone(PollCardModel::customZone);
        EXPECT_NE(custom, nullptr);
        // The plus's crossbar: the first run of ink along the button's middle, before the gap
        // that keeps the text off it.
        int plus = 0;
        if (custom) {
            const int y = custom->rect.center().y();
            const QColor plate = openDrawn.pixelColor(openDrawn.width() - 2, y);
            const auto inked = [&](int x) {
                const QColor c = openDrawn.pixelColor(x, y);
                return std::abs(c.red() - plate.red()) + std::abs(c.green() - plate.green())
                           + std::abs(c.blue() - plate.blue()) > 60;
            };
            int x = custom->rect.left();
            while (x < custom->rect.right() && !inked(x))
                ++x;
            while (x < custom->rect.right() && inked(x)) {
                // The count of inked columns in the first run is the length of the plus's bar. The
                // run ends at the gap before the label, so letters don't add to it.
                ++plus;
                ++x;
            }
        }
        // The lock stands left of «Закрыто», which ends at the card's inner right edge.
        const auto [closedDrawn, closedLayout] = paint(1);
        const QFont label = theme.styleFont(KitTextStyle::subheadline, QFont::Medium);
        // The label ends 14 before the card's edge, so its left end follows from the width of its
        // text at the present scale.
        const int textLeft = 420 - 14 - QFontMetrics(label).horizontalAdvance(PollsText::closed);
        // A strip from 40 to 4 before the label, where the lock stands, without reaching the
        // label's own letters.
        const QRect meta(textLeft - 40, 14, 36, closedLayout.height - 28);
        const int lock = inkHeight(closedDrawn, meta);
        return std::pair(plus, lock);
    };
    const auto [plusBefore, lockBefore] = symbols();
    theme.setTextScale(1.6);
    const auto [plusAfter, lockAfter] = symbols();
    EXPECT_GT(plusBefore, 0);
    EXPECT_GT(lockBefore, 0);
    // The scale grows by 1.6, but sizes counted in whole pixels can fall short of that, so 1.3 is
    // asked for.
    EXPECT_GT(plusAfter, plusBefore * 1.3);
    EXPECT_GT(lockAfter, lockBefore * 1.3);
}

// An option's mark is the system's 16-point symbol, the same at any text scale.
TEST(PollCardModelTest, AnOptionsMarkIsASixteenPointSymbolAtAnyTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    Poll poll;
    poll.id = QStringLiteral("p1");
    poll.question = QStringLiteral("Куда поедем?");
    poll.options = {PollOption{QStringLiteral("o1"), QStringLiteral("На дачу"), 0, std::nullopt}};
    PollCardModel model;
    model.setPolls({poll});
    const QColor ink = theme.colors().textSecondary;
    // The same symbol is drawn alone at 16 points, and its measured height is the yardstick. That
    // way the expectation follows from the drawing itself and not from a fixed number.
    const double box = KitIcons::boxFor(16);
    // A margin of 2 on each side keeps smoothed edges from being cut.
    QImage alone(int(std::ceil(box)) + 4, int(std::ceil(box)) + 4, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("circle"), QRectF(2, 2, box, box), ink);
    }
    const int expected = test::inkHeight(alone, alone.rect(), ink, 60);
    // An empty yardstick would make the comparison below worthless.
    ASSERT_GT(expected, 0);
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        const CardLayout layout = model.layout(0, 420);
        const CardZone* row = layout.zone(PollCardModel::optionZone(QStringLiteral("o1")));
        ASSERT_NE(row, nullptr);
        QImage drawn(420, layout.height, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        model.paint(0, painter, QRect(0, 0, 420, layout.height), layout, CardPaintState());
        painter.end();
        // The mark's column: 12 in from the row's edge, before the text.
        const QRect column(row->rect.left() + 8, row->rect.top() + 2, 24, row->rect.height() - 4);
        // One pixel of difference is allowed, as the mark may fall between whole pixels in the
        // row.
        EXPECT_LE(std::abs(test::inkHeight(drawn, column, ink, 60) - expected), 1) << "at " << scale;
    }
}

// A card's painted menu button is the section's menu button: hovered, its plate is a square
// rounded by 7 (filled near its corners, where a disc would leave them empty), and its
// ellipsis the same semibold one.
TEST(PollCardModelTest, TheMenuButtonLooksAsTheSectionsMenuButton)
{
    Poll poll;
    poll.id = QStringLiteral("p1");
    poll.question = QStringLiteral("Куда поедем?");
    PollCardModel model;
    // The menu belongs to the admin's cards, so the model needs the flag for the zone to exist.
    model.setAdmin(true);
    model.setPolls({poll});
    const CardLayout layout = model.layout(0, 420);
    const CardZone* menu = layout.zone(PollCardModel::menuZone);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->rect.size(), QSize(28, 28));
    const QRect card(0, 0, 420, layout.height);
    // Paints the whole card in the given state and cuts out the menu's square, so the pictures
    // compared share the same background.
    const auto paintCard = [&](const CardPaintState& state) {
        QImage drawn(card.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        model.paint(0, painter, card, layout, state);
        painter.end();
        return drawn.copy(menu->rect);
    };
    CardPaintState hovered;
    hovered.hovered = PollCardModel::menuZone;
    const QImage face = paintCard(hovered);
    // What the section's button paints over the same card without its own face.
    QImage expected = paintCard({});
    // A copy from before the section's face is painted over expected, kept to show what the corner
    // looks like at rest.
    const QImage resting = expected;
    {
        // At the corner there is no ink under the plate: the hovered plate laid over the
        // resting card, as the section's button lays it.
        QPainter painter(&expected);
        // The section's own painting routine in its hovered form, laid over the resting card.
        SectionMenuButton::paintFace(painter, QRectF(0, 0, 28, 28), true);
    }
    // Near the corner: inside the rounded square, outside a disc of the same size.
    EXPECT_NE(face.pixelColor(3, 3), resting.pixelColor(3, 3));
    // Why this pixel tells the shapes apart: its middle is 4.95 from the centre of the corner's
    // rounding, within the radius of 7, but 14.85 from the middle of the button, outside a disc of
    // radius 14.
    EXPECT_EQ(face.pixelColor(3, 3), expected.pixelColor(3, 3));
}

// The calendar is opened at the first month of its range, so one arrow is at its end and the other
// is free. Both are measured by what they paint.
TEST(MonthCalendarViewTest, TheMonthArrowsAreSmallChevronsFaintAtTheEndsOfTheRange)
{
    const CalendarMonth::Day today = CalendarMonth::Day::fromYearMonthDay(2026, 3, 5);
    MonthCalendarView calendar(CalendarMonth{2020, 1}, today);
    calendar.resize(400, 420);
    const KitColors& colors = ViewTheme::current().colors();
    struct Case {
        const char* name;
        QAbstractButton* button;
        QColor ink;
    };
    for (const Case& c : {Case{"previous, at the range's start", calendar.previousButton(),
                               withOpacity(colors.textSecondary, 0.4)},
                          Case{"next", calendar.nextButton(), colors.text}}) {
        EXPECT_EQ(c.button->size(), QSize(34, 34)) << c.name;
        QImage image(c.button->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaves out the window's background, so on a transparent image the button's own ink is
        // all there is.
        c.button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Gathered over the image: the box around all ink, and the pixel with the greatest alpha.
        // Smoothed edges are fainter than the stroke's core, so the strongest pixel is the one
        // that shows the chevron's true colour.
        QRect ink;
        int strongest = 0;
        QColor seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                ink |= QRect(x, y, 1, 1);
                if (pixel.alpha() > strongest) {
                    strongest = pixel.alpha();
                    seen = pixel;
                }
            }
        ASSERT_FALSE(ink.isEmpty()) << c.name;
        // The glyph takes about half of the 34-point square; a chevron that filled the button
        // would fail here.
        EXPECT_LE(ink.width(), 18) << c.name;
        EXPECT_LE(ink.height(), 18) << c.name;
        // The faint arrow is recognised by its alpha: 0.4 of an opaque colour is 102 of 255. A few
        // steps are allowed for rounding.
        EXPECT_NEAR(seen.alpha(), c.ink.alpha(), 3) << c.name;
        EXPECT_NEAR(seen.red(), c.ink.red(), 3) << c.name;
        EXPECT_NEAR(seen.green(), c.ink.green(), 3) << c.name;
        EXPECT_NEAR(seen.blue(), c.ink.blue(), 3) << c.name;
    }
}

// Weight can't be read off a button, so it is judged by the amount of ink: the same chevron is
// painted in the regular weight, and the two sums are compared.
TEST(MonthCalendarViewTest, TheMonthArrowsAreSemibold)
{
    // A 15-point semibold chevron: more ink than the regular one painted in its place.
    const CalendarMonth::Day today = CalendarMonth::Day::fromYearMonthDay(2026, 3, 5);
    MonthCalendarView calendar(CalendarMonth{2020, 1}, today);
    calendar.resize(400, 420);
    QAbstractButton* next = calendar.nextButton();
    // The sum of all alpha values. A half-covered edge pixel counts for half, so the measure
    // doesn't depend on how the edges fall on the grid as much as a count of pixels would.
    const auto ink = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    QImage drawn(next->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    next->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage regular(next->size(), QImage::Format_ARGB32_Premultiplied);
    regular.fill(Qt::transparent);
    {
        QPainter painter(&regular);
        painter.setRenderHint(QPainter::Antialiasing);
        // The regular chevron has the same point size and is centred in a picture of the same
        // size, so the weight is the difference that is left.
        const double box = KitIcons::boxFor(15);
        KitIcons::paint(painter, QStringLiteral("chevron.right"),
                        QRectF((next->width() - box) / 2, (next->height() - box) / 2, box, box),
                        ViewTheme::current().colors().text);
    }
    // At least 5% more, so that slight differences in smoothing don't pass for a heavier stroke.
    EXPECT_GT(ink(drawn), ink(regular) * 1.05);
}

// Moves by call, by click and by key on one calendar, with its range, its signals and the text of
// its tooltip along the way.
TEST(MonthCalendarViewTest, MovesWithinTheRangeAndEscapesItsTooltips)
{
    const CalendarMonth::Day today = CalendarMonth::Day::fromYearMonthDay(2026, 3, 5);
    MonthCalendarView calendar(CalendarMonth{2020, 1}, today);
    calendar.resize(400, 420);
    EXPECT_FALSE(calendar.previousButton()->isEnabled());
    // The month before the first one allowed: the calendar has to stay where it is instead of
    // showing a month it doesn't support.
    calendar.moveTo(CalendarMonth{2019, 12});
    EXPECT_EQ(calendar.month(), (CalendarMonth{2020, 1}));
    // Connected after the refused move, so the list holds just what the next one reports.
    QList<CalendarMonth> moved;
    QObject::connect(&calendar, &MonthCalendarView::monthChanged, [&moved](const CalendarMonth& m) { moved << m; });
    calendar.moveTo(CalendarMonth{2026, 3});
    EXPECT_EQ(moved, (QList<CalendarMonth>{{2026, 3}}));
    // Today's month is on screen, so there is nowhere for the button to lead.
    EXPECT_FALSE(calendar.todayButton()->isVisibleTo(&calendar));

    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("<b>%1</b>").arg(i);
    calendar.setTitles({{today, lines}});
    const QStringList shown = calendar.tooltip(today).split('\n');
    // Every line of the day follows its date, however many there are.
    EXPECT_EQ(shown.size(), 1 + 12);
    // The year and its abbreviation are joined by a narrow no-break space, so the line never
    // breaks between them.
    EXPECT_EQ(shown.first(), QStringLiteral("четверг, 5 марта 2026\u202Fг."));
    // The tags of the last title come back as they were given, so they are characters to the
    // tooltip and not formatting.
    EXPECT_EQ(shown.last(), "<b>11</b>");

    std::optional<CalendarMonth::Day> picked;
    QObject::connect(&calendar, &MonthCalendarView::daySelected, [&picked](const CalendarMonth::Day& d) { picked = d; });
    calendar.show();
    // The cell is found by its date, so the click needs no knowledge of the grid's geometry.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.cellRect(today.adding(1)).center());
    EXPECT_EQ(picked, today.adding(1));
    // The arrows act while the calendar has the focus.
    calendar.setFocus();
    // The right arrow key turns to the next month, from March to April; it doesn't move from day
    // to day.
    QTest::keyClick(&calendar, Qt::Key_Right);
    EXPECT_EQ(calendar.month(), (CalendarMonth{2026, 4}));
}

// The days as a screen reader meets them: a button per cell, named by its date, today and
// its events, the chosen one selected, where it is drawn, pressed as a click; a day out of
// the supported range is disabled.
// The slide's frames are pictures made at the move; a theme switched during the slide shows
// in them at once, not only once the slide ends.
TEST(MonthCalendarViewTest, ASlideTakesTheColoursOfAThemeSwitchedDuringIt)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(before); });
    KitColors first = before;
    // Both of the calendar's text colours are set to one strong tone, red in this theme and green
    // in the next, so a pixel tells at once which theme it was painted in.
    first.text = first.textSecondary = QColor(255, 0, 0);
    KitColors second = before;
    second.text = second.textSecondary = QColor(0, 170, 0);
    theme.setColors(first);
    MonthCalendarView calendar(CalendarMonth{2026, 3}, CalendarMonth::Day::fromYearMonthDay(2026, 3, 5));
    calendar.resize(400, 420);
    calendar.show();
    // The move starts the slide, whose frames are made now, in the first theme's red.
    calendar.moveTo(CalendarMonth{2026, 4});
    ASSERT_TRUE(calendar.isSliding());
    theme.setColors(second);
    // The switch must not have ended the slide; if it had, the picture below would be the ordinary
    // month and prove nothing about the frames.
    ASSERT_TRUE(calendar.isSliding());
    const QImage frame = calendar.grab().toImage();
    // The limits leave out pixels mixed with the background, so just clearly red or clearly green
    // ones are counted.
    int reds = 0, greens = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            reds += pixel.red() > 120 && pixel.green() < 60 && pixel.blue() < 60;
            greens += pixel.green() > 90 && pixel.red() < 60 && pixel.blue() < 60;
        }
    EXPECT_EQ(reds, 0);
    // Without this a blank frame would pass, as it has no red in it either.
    EXPECT_GT(greens, 100);
}

// The cells are painted, so the calendar makes an element for each of them itself. The test
// compares the elements' names, values, states and places with the grid, then presses an ordinary
// day and one outside the range.
TEST(MonthCalendarViewTest, AScreenReaderReadsAndPressesTheDays)
{
    const CalendarMonth::Day today = CalendarMonth::Day::fromYearMonthDay(2026, 3, 5);
    MonthCalendarView calendar(CalendarMonth{2026, 3}, today);
    calendar.resize(400, 420);
    calendar.setCounts({{today, 2}});
    calendar.setTitles({{today, {QStringLiteral("Пироги"), QStringLiteral("Звонок")}}});
    calendar.setSelected(today.adding(1));
    calendar.show();
    expectReadable(&calendar);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&calendar);
    ASSERT_EQ(grid->text(QAccessible::Name), QStringLiteral("Календарь"));
    std::vector<QAccessibleInterface*> days;
    // The arrows and the other real buttons are widgets with an object behind them. The cells have
    // none, and that is how they are told apart here.
    for (int i = 0; i < grid->childCount(); ++i)
        if (grid->child(i)->role() == QAccessible::Button && grid->child(i)->object() == nullptr)
            days.push_back(grid->child(i));
    // Six weeks from the Monday on or before the first.
    ASSERT_EQ(days.size(), 42u) << dumpAccessibleTree(&calendar).toStdString();
    // The date line names a day; its count of events is its value.
    QAccessibleInterface* fifth =
        findAccessible(&calendar, QAccessible::Button, QStringLiteral("четверг, 5 марта 2026\u202Fг."));
    ASSERT_TRUE(fifth) << dumpAccessibleTree(&calendar).toStdString();
    EXPECT_EQ(fifth->text(QAccessible::Value), QStringLiteral("2 мероприятия"));
    QAccessibleInterface* sixth0 =
        findAccessible(&calendar, QAccessible::Button, QStringLiteral("пятница, 6 марта 2026\u202Fг."));
    ASSERT_TRUE(sixth0);
    // A day without events has no value at all, so a reader doesn't hear a zero in every cell.
    EXPECT_EQ(sixth0->text(QAccessible::Value), QString());
    EXPECT_EQ(fifth->text(QAccessible::Description), QStringLiteral("Пироги, Звонок"));
    EXPECT_FALSE(fifth->state().selected);
    // Accessible rectangles are in screen coordinates, while cellRect() counts from the calendar's
    // corner.
    EXPECT_EQ(fifth->rect(), QRect(calendar.mapToGlobal(calendar.cellRect(today).topLeft()), calendar.cellRect(today).size()));
    // The point one cell's width to the right of Thursday's middle lies on Friday, the day chosen
    // above. So the search by position has to agree with the drawing.
    QAccessibleInterface* sixth = grid->childAt(fifth->rect().center().x() + fifth->rect().width(), fifth->rect().center().y());
    ASSERT_TRUE(sixth);
    EXPECT_TRUE(sixth->state().selected);
    std::optional<CalendarMonth::Day> picked;
    QObject::connect(&calendar, &MonthCalendarView::daySelected, [&picked](const CalendarMonth::Day& d) { picked = d; });
    fifth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, today);

    // The first supported month: the days before it are there, and disabled.
    calendar.moveTo(CalendarMonth::first);
    // Waits for the slide to finish, so that the cells asked for are those of the new month.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar.isSliding(); }));
    picked.reset();
    // The premise: the grid's first cell belongs to a day before the supported range.
    ASSERT_FALSE(MonthCalendarView::isEnabled(CalendarMonth::first.firstVisibleDay()));
    QAccessibleInterface* before = grid->child(0);
    EXPECT_TRUE(before->state().disabled);
    // Pressing a disabled day must do nothing, even through the element, which involves no mouse
    // event that the view could ignore.
    before->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(picked);
}

} // namespace
} // namespace qelt::test
