/*
 * Drives the global search window with simulated keys and clicks and checks what it shows, asks
 * for and opens. The first test only feeds inputs to GlobalSearchBlocks::compose; the others share
 * a fixture whose exchange answers requests by path, so that one typed query can yield a chat from
 * the local list, a person and a message. Answers come in through the event loop, which is why a
 * test types, waits with qWaitFor for a known row or count, and only then asserts. Effects are
 * read from shared objects: opened chats from state, stored queries from cache, requests from the
 * exchange. The theme outlives a test, so those that change it put the earlier values back.
 */
#include "ViewFixture.h"

#include "Appearance/Palette.h"
#include "ChatListPane/ChatRowDelegate.h"
#include "ChatSearch/ChatSearchPresenter.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/GlobalSearchRecents.h"
#include "Harness/KitButtons.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// Only the id and the chat are set: the block rules are tested for whether there are hits, not for
// what the hits say.
MessageSearchHit item(const QString& id)
{
    MessageSearchHit out;
    out.id = id;
    out.chatId = u"c1"_qs;
    return out;
}

// Each input is a default or a copy with a field or two changed, so a failing line points at the
// condition that moved.
TEST(GlobalSearchBlocks, WhatTheResultsShowUnderWhichCondition)
{
    const std::vector<ChatSummary> chats = {chatNamed(u"c1"_qs, u"Дача"_qs), chatNamed(u"c2"_qs, u"Работа"_qs)};
    GlobalSearchBlocks::Input empty;
    empty.chats = chats;
    EXPECT_TRUE(GlobalSearchBlocks::compose(empty).recents);
    EXPECT_TRUE(GlobalSearchBlocks::compose(empty).chats.empty());

    GlobalSearchBlocks::Input typed = empty;
    // Lower case and only part of a title: «дач» still finds «Дача», while «Работа» drops out,
    // which leaves one chat.
    typed.text = u"дач"_qs;
    EXPECT_FALSE(GlobalSearchBlocks::compose(typed).recents);
    ASSERT_EQ(GlobalSearchBlocks::compose(typed).chats.size(), 1u);
    // With no chat list at all the same query gives an empty block instead of failing.
    typed.chats.reset();
    EXPECT_TRUE(GlobalSearchBlocks::compose(typed).chats.empty());

    // Blanks list every chat: the filter trims them to nothing.
    GlobalSearchBlocks::Input blank = empty;
    blank.text = u"   "_qs;
    EXPECT_EQ(GlobalSearchBlocks::compose(blank).chats.size(), 2u);
    // Three blanks still count as typed text, so the recent queries give way although the chat
    // filter sees nothing to match.
    EXPECT_FALSE(GlobalSearchBlocks::compose(blank).recents);

    // A category without any text is a search of its own and also replaces the recent queries.
    GlobalSearchBlocks::Input category;
    category.categoryChosen = true;
    EXPECT_FALSE(GlobalSearchBlocks::compose(category).recents);

    // "Продолжить поиск" while the last page reported an incomplete scan, cursor or not.
    GlobalSearchBlocks::Input incomplete;
    incomplete.text = u"x"_qs;
    incomplete.searched = true;
    // There are hits and no cursor is set, so only scanIncomplete can turn the offer to continue
    // on.
    incomplete.hits = {item(u"m1"_qs)};
    EXPECT_FALSE(GlobalSearchBlocks::compose(incomplete).continueSearch);
    incomplete.scanIncomplete = true;
    EXPECT_TRUE(GlobalSearchBlocks::compose(incomplete).continueSearch);

    GlobalSearchBlocks::Input none;
    none.text = u"x"_qs;
    none.searched = true;
    EXPECT_TRUE(GlobalSearchBlocks::compose(none).notFound);
    // An error takes the place of the nothing-found line: a search that failed can't say that
    // nothing matches.
    none.error = u"ошибка"_qs;
    EXPECT_FALSE(GlobalSearchBlocks::compose(none).notFound);
}

// The search window on top of the shared view fixture, with default answers for people and
// messages. A test that needs others replaces exchange->answer before it types.
class MacGlobalSearchTest : public ViewFixture {
protected:
    // The answers and the chat list are set before the window is made, and the debounce is
    // shortened before anything is typed, so no request can meet a half-prepared fixture.
    MacGlobalSearchTest()
    {
        // Any other path gets a 404. The one message lies in c5, which is not in chatList, so
        // opening it shows that a hit needs no row in the local list.
        exchange->answer = [](const APIRequest& request) {
            if (request.path == u"/users/search")
                return json(200, R"([{"id": "u2", "firstName": "Дарья", "login": "dasha"}])");
            if (request.path == u"/chats/search-global")
                return json(200, R"({"scope": "chat-messages", "items": [
                    {"id": "m1", "chatId": "c5", "chatType": "group", "chatTitle": "Соседи", "senderName": "Олег",
                     "text": "на даче", "createdAt": "2026-12-01T10:00:00.000Z"}], "nextCursor": null})");
            return json(404, "{}");
        };
        // For the query «да» the first title matches and the second doesn't, so the same query
        // checks both a kept and a dropped chat.
        chatList = std::vector<ChatSummary>{chatNamed(u"c1"_qs, u"Дача"_qs), chatNamed(u"c2"_qs, u"Работа"_qs)};
        window = std::make_unique<MacGlobalSearch>(context());
        // Takes out the pause between typing and the request. Without this each wait below would
        // also have to sit through the normal delay.
        static_cast<GlobalSearchStore093&>(window->messages()).debounce().setInterval(0);
        window->show();
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and so can't
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Gives null when no child has both this name and this type. Rows may be made again as answers
    // come in, so look a row up after the wait instead of keeping a pointer from before it.
    template<typename T>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

    // A member of the derived class, so it is destroyed before the members of the base fixture
    // that its context comes from.
    std::unique_ptr<MacGlobalSearch> window;
};

TEST_F(MacGlobalSearchTest, OneQueryFindsAChatAPersonAndAMessageAndAHitOpensAtTheMessage)
{
    // People and messages come from two requests that may finish in either order, so the wait is
    // for both rows. The chat rows are then checked against the local list.
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return hitIds(*window->hitRows()) == QStringList{u"m1"_qs} && find<QWidget>(u"personRow-u2"_qs);
    }));
    EXPECT_TRUE(window->chatRowIds().contains(u"c1"_qs));
    EXPECT_FALSE(window->chatRowIds().contains(u"c2"_qs));

    // One click has several effects, checked in turn: the route names the chat and the message to
    // highlight, the window hides, the query is stored and the shared search is reset.
    clickHit(*window->hitRows(), u"m1"_qs);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, u"c5"_qs);
    EXPECT_EQ(state.openChat()->highlightMessageId, u"m1"_qs);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(GlobalSearchRecents::load(*cache), QStringList{u"да"_qs});
    // Closing reset the shared discovery search.
    EXPECT_TRUE(discovery->query().isEmpty());
}

// The failure line is in the system red and the nothing-found line in the secondary text
// colour, each of the theme in force, also after the theme switches.
TEST_F(MacGlobalSearchTest, TheFailureAndNothingFoundLinesTakeTheNewThemesColours)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const KitColors light = KitColors::fromPalette(Palette::lightDefault());
    const KitColors dark = KitColors::fromPalette(Palette::darkDefault());
    // Each row gives an answer, the name of the line it should bring up, and a function for the
    // expected colour. The function takes a dark flag as well as the colours, since the system red
    // depends on the flag and not on the theme's own colours.
    const struct {
        const char* line;
        int status;
        const char* body;
        QString name;
        std::function<QColor(const KitColors&, bool dark)> ink;
    } cases[] = {{"failure", 500, "{}", u"errorText"_qs,
                  [](const KitColors&, bool dark) { return systemColor(SystemColor::red, dark); }},
                 {"nothing found", 200, R"({"scope": "chat-messages", "items": [], "nextCursor": null})",
                  u"notFound"_qs, [](const KitColors& colors, bool) { return colors.textSecondary; }}};
    int round = 0;
    for (const auto& c : cases) {
        exchange->answer = [&c](const APIRequest& request) {
            if (request.path == u"/chats/search-global")
                return json(c.status, c.body);
            return json(200, "[]");
        };
        // typeText adds to what the field holds, so the text of the round before has to go first.
        window->field()->clear();
        // The number makes the texts differ, «запрос1» and then «запрос2», so the second round is
        // a new query and not a repeat of the first.
        typeText(window->field(), u"запрос"_qs + QString::number(++round));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>(c.name) != nullptr; })) << c.line;
        // The line is on screen before the theme changes, so this tests a switch and not just the
        // first painting. The label is looked up again each time, which lets the check hold
        // whether the window recolours it or makes a new one.
        theme.setColors(light);
        EXPECT_EQ(find<QLabel>(c.name)->palette().color(QPalette::WindowText), c.ink(light, false)) << c.line;
        theme.setColors(dark);
        EXPECT_EQ(find<QLabel>(c.name)->palette().color(QPalette::WindowText), c.ink(dark, true)) << c.line;
        theme.setColors(before);
    }
    // If the palette's own danger colour equalled the system red, the failure case would pass with
    // either of them.
    EXPECT_NE(systemColor(SystemColor::red, false), light.danger) << "the two reds must differ for the check to hold";
}

// A failed people search shows nothing in the window, neither its header nor the text it
// carries, nor a retry; the chats and messages found stay shown.
TEST_F(MacGlobalSearchTest, AFailedPeopleSearchShowsNothingOfItsOwn)
{
    // Copied before it is replaced, because the new function hands every request but the people
    // search on to it.
    const auto answer = exchange->answer;
    exchange->answer = [answer](const APIRequest& request) {
        if (request.path == u"/users/search")
            return json(403, R"({"message": "Поиск людей закрыт"})");
        return answer(request);
    };
    typeText(window->field(), u"да"_qs);
    // Waits for the failure itself as well as for the hit. Checking earlier would find no error
    // text simply because the answer had not come yet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return discovery->userResults().phase == DiscoveryFetch<UserSearchResult>::Phase::failed
            && hitIds(*window->hitRows()) == QStringList{u"m1"_qs};
    }));
    // Lets events still queued by the failure run, so that a line they would put up is there to be
    // caught.
    QCoreApplication::processEvents();
    // Shows that the message did reach the search object, which gives the missing text in the
    // window its meaning.
    EXPECT_EQ(discovery->userResults().error, u"Поиск людей закрыт"_qs);
    EXPECT_TRUE(window->chatRowIds().contains(u"c1"_qs));
    // Collects the texts of visible labels and push buttons alike, since a header or an error may
    // be a label and a retry a button. Hidden ones are left out because the rule is about what the
    // user sees.
    QStringList shown;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible())
            shown << label->text();
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isVisible())
            shown << button->text();
    EXPECT_FALSE(shown.contains(u"Поиск людей закрыт"_qs)) << shown.join(u" | ").toStdString();
    EXPECT_FALSE(shown.contains(u"Пользователи"_qs));
    EXPECT_FALSE(shown.contains(u"Повторить"_qs));
}

// The open window, its found rows' names and their captions take each new theme's colours.
TEST_F(MacGlobalSearchTest, TheWindowAndItsRowsTakeTheNewThemesColours)
{
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(u"personRow-u2"_qs) != nullptr; }));
    // The label is picked by its text within the row, as the row holds other labels too.
    QLabel* name = nullptr;
    for (QLabel* label : find<QWidget>(u"personRow-u2"_qs)->findChildren<QLabel*>())
        if (label->text() == u"Дарья")
            name = label;
    ASSERT_NE(name, nullptr);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Only the two colours under test differ from the theme in force, so a mismatch can't come
    // from another one.
    KitColors other = before;
    other.background = QColor(0x10, 0x20, 0x30);
    other.text = QColor(0xf0, 0xe0, 0xd0);
    theme.setColors(other);
    EXPECT_EQ(window->palette().color(QPalette::Window), other.background);
    // Uses the pointer found before the switch, so the row has to be recoloured in place. If a
    // theme change came to rebuild the rows, the label would have to be looked up again here.
    EXPECT_EQ(name->palette().color(QPalette::WindowText), other.text);
    theme.setColors(before);
    EXPECT_EQ(window->palette().color(QPalette::Window), before.background);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), before.text);
}

// A found person's long name wraps within the window: the results never scroll sideways.
TEST_F(MacGlobalSearchTest, AFoundPersonsLongNameWrapsWithinTheWindow)
{
    // Both names are long and break only at hyphens, which makes the row want far more width than
    // the window is given below.
    exchange->answer = [](const APIRequest& request) {
        if (request.path == u"/users/search")
            return json(200, R"([{"id": "u2", "firstName": "Дарья-Александра-Виктория-Елизавета",
                                  "lastName": "Константинопольская-Переславская-Залесская", "login": "dasha"}])");
        return json(200, "[]");
    };
    window->resize(420, window->height());
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(u"personRow-u2"_qs) != nullptr; }));
    // One turn of the event loop lets the layout settle before anything is measured.
    QTest::qWait(0);
    auto* results = find<QScrollArea>(u"results"_qs);
    EXPECT_FALSE(results->horizontalScrollBar()->isVisible());
    // A missing scroll bar alone would say little if the area were set never to show one, so the
    // width of the content and the right edge of the row are measured as well.
    EXPECT_LE(results->widget()->width(), results->viewport()->width());
    const QWidget* row = find<QWidget>(u"personRow-u2"_qs);
    // Maps the point at the row's full width into the viewport, which gives the row's right edge
    // in the coordinates the viewport's width is in.
    EXPECT_LE(row->mapTo(results->viewport(), QPoint(row->width(), 0)).x(), results->viewport()->width());
}

// A found person's avatar stands at the results' leading edge, under its header.
TEST_F(MacGlobalSearchTest, AFoundPersonStandsAtTheLeadingEdgeUnderItsHeader)
{
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(u"personRow-u2"_qs) != nullptr; }));
    QTest::qWait(0);
    QWidget* results = find<QScrollArea>(u"results"_qs)->widget();
    const QWidget* row = find<QWidget>(u"personRow-u2"_qs);
    const QWidget* avatar = row->findChild<UserAvatar*>();
    const QLabel* header = nullptr;
    for (const QLabel* label : results->findChildren<QLabel*>())
        if (label->text() == u"Пользователи"_qs && label->isVisible())
            header = label;
    // Both must be found before they are used: the header is searched for by its text and stays
    // null when no visible label carries it.
    ASSERT_TRUE(avatar && header);
    // The two have different parents, so their own x values can't be compared; both are mapped to
    // the results widget first.
    EXPECT_EQ(avatar->mapTo(results, QPoint(0, 0)).x(), header->mapTo(results, QPoint(0, 0)).x());
}

// A found chat's row stands at the results' edges as the other results do: its avatar is its
// own padding of 8 in from the header's edge (the chat list's side margin is the list's).
TEST_F(MacGlobalSearchTest, AFoundChatsRowStandsAtTheResultsEdges)
{
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->chatRowIds().contains(u"c1"_qs); }));
    QTest::qWait(0);
    QWidget* results = find<QScrollArea>(u"results"_qs)->widget();
    QListView* rows = window->chatRows();
    const QLabel* header = nullptr;
    // The header is looked for inside the wait, since the matching ids can be there before the
    // header is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QLabel* label : results->findChildren<QLabel*>())
            if (label->text() == u"Чаты"_qs && label->isVisible())
                header = label;
        return header != nullptr;
    }));
    // The avatar is painted by the delegate and is no widget, so its place is asked of
    // avatarCircle with the rectangle of the first row.
    const QRectF circle = ChatRowDelegate::avatarCircle(rows->visualRect(rows->model()->index(0, 0)));
    // visualRect and thus the circle are in the coordinates of the list's viewport, so the
    // viewport's own place in the results is added.
    const double circleLeft = rows->viewport()->mapTo(results, QPoint(0, 0)).x() + circle.left();
    // The circle should start 10 to the right of the header: 8 of padding and (52 - 48) / 2 = 2
    // more.
    EXPECT_DOUBLE_EQ(circleLeft, header->mapTo(results, QPoint(0, 0)).x() + 8 + (52 - 48) / 2);
}

TEST_F(MacGlobalSearchTest, FoundChatsAreOneListPaintedAsTheChatListAndAClickOpensTheChat)
{
    // Most of a long list matches: still one view, not a widget per chat.
    std::vector<ChatSummary> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(chatNamed(QStringLiteral("d%1").arg(i), QStringLiteral("Дача %1").arg(i)));
    // The list is replaced after the window was made, so the search has to work on the current
    // chats and not on those it started with.
    chatList = many;
    typeText(window->field(), u"дача"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->chatRowIds().size() == 3000; }));
    QListView* rows = window->chatRows();
    ASSERT_NE(qobject_cast<ChatRowDelegate*>(rows->itemDelegate()), nullptr);
    // The bound leaves room for the chips and the other buttons and is still far below one button
    // for each of the 3000 chats.
    EXPECT_LT(window->findChildren<QAbstractButton*>().size(), 40);
    // The view is as tall as all its rows together, so the results area around it does the
    // scrolling and the list has nothing to scroll itself.
    EXPECT_EQ(rows->height(), 3000 * ChatRowMetrics::rowHeight(1));

    // Typing on keeps the view and its rows that still match.
    typeText(window->field(), u" 12"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->chatRowIds().size() < 3000; }));
    EXPECT_EQ(window->chatRows(), rows);
    EXPECT_TRUE(window->chatRowIds().contains(u"d12"_qs));
    EXPECT_FALSE(window->chatRowIds().contains(u"d13"_qs));

    // The position among the rows left after filtering, which need not be the number in the id, so
    // it is looked up.
    const int at = int(window->chatRowIds().indexOf(u"d12"_qs));
    window->findChild<QScrollArea*>(u"results"_qs)->ensureWidgetVisible(rows);
    // Item views take mouse events on their viewport, and visualRect is in its coordinates, so the
    // click goes there and not to the view.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(at, 0)).center());
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, u"d12"_qs);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MacGlobalSearchTest, ReturnSearchesAndRemembersWithoutPressingAnyButton)
{
    // The window was already shown by the fixture before this query was stored. Hiding and showing
    // it makes it read the stored list again.
    GlobalSearchRecents::remember(*cache, {}, u"старое"_qs);
    window->hide();
    window->show();
    ASSERT_TRUE(find<QPushButton>(u"recent-0"_qs));
    EXPECT_EQ(test::systemStyledButtons(*window), QStringList{});
    // The blanks around the word must not be stored: the list below has «дача», with the newest
    // query first.
    typeText(window->field(), u"  дача "_qs);
    QTest::keyClick(window->field(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    // The window's own list and the stored one are checked separately, as a query could reach one
    // without the other.
    EXPECT_EQ(window->recents(), (QStringList{u"дача"_qs, u"старое"_qs}));
    EXPECT_EQ(GlobalSearchRecents::load(*cache), (QStringList{u"дача"_qs, u"старое"_qs}));
}

TEST_F(MacGlobalSearchTest, APersonOpensTheApplicationsCardAndLeavesTheWindowOpen)
{
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(u"personRow-u2"_qs) != nullptr; }));
    QTest::mouseClick(find<QAbstractButton>(u"personRow-u2"_qs), Qt::LeftButton);
    // Opening a person differs from opening a chat or a message: the window stays, and the query
    // is not added to the recents.
    EXPECT_EQ(window->person(), u"u2"_qs);
    ASSERT_TRUE(window->personCard());
    // The card the application makes for that person, not one of the window's own.
    EXPECT_EQ(cardsShown, QStringList{u"u2"_qs});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->recents().isEmpty());
    // Closing the card must also clear the chosen person, or the window would go on reporting
    // someone whose card is gone.
    QTest::mouseClick(window->personCard()->findChild<QPushButton*>(u"closeCard"_qs), Qt::LeftButton);
    EXPECT_FALSE(window->person());
}

TEST_F(MacGlobalSearchTest, ChipsTintTheChosenCategoryAndSearchAtOnce)
{
    // Nothing is typed in this test, so the search that follows comes from the category alone.
    QTest::mouseClick(find<QToolButton>(u"chip-video"_qs), Qt::LeftButton);
    EXPECT_EQ(window->messages().category(), GlobalSearchCategory093::video);
    EXPECT_TRUE(find<QToolButton>(u"chip-video"_qs)->property("tinted").toBool());
    EXPECT_FALSE(find<QToolButton>(u"chip-photo"_qs)->property("tinted").toBool());
    // The chosen chip in the application's accent, the readable tint, not the raw primary.
    const KitColors& colors = ViewTheme::current().colors();
    // The next check tells the tint from the raw primary only while the two differ in this theme.
    ASSERT_NE(kitColor(colors.palette.systemTint()), colors.primary);
    EXPECT_EQ(find<QToolButton>(u"chip-video"_qs)->palette().color(QPalette::ButtonText),
              kitColor(colors.palette.systemTint()));
    EXPECT_EQ(find<QToolButton>(u"chip-photo"_qs)->palette().color(QPalette::ButtonText), colors.textSecondary);
    EXPECT_FALSE(find<QPushButton>(u"recent-0"_qs));
    // The clear button comes with the recents block even when nothing is stored, as the last line
    // shows, so its absence means that the block is gone.
    EXPECT_FALSE(find<QWidget>(u"clearRecents"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hitIds(*window->hitRows()).contains(u"m1"_qs); }));
    // The last request is read only after the hit has arrived, so it is the message search this
    // click caused and not an earlier one.
    EXPECT_EQ(exchange->seen.back().query.value(u"category"_qs), u"video"_qs);
    QTest::mouseClick(find<QToolButton>(u"chip-all"_qs), Qt::LeftButton);
    EXPECT_TRUE(find<QWidget>(u"clearRecents"_qs));
}

// The chips need not all fit the window's width: the last one, cut at the edge, comes into
// view with the wheel of a mouse that has no sideways wheel, and with the keys.
TEST_F(MacGlobalSearchTest, TheWheelAndTheKeysBringTheLastChipIntoView)
{
    auto* strip = find<QScrollArea>(u"chipStrip"_qs);
    ASSERT_TRUE(strip);
    QToolButton* last = find<QToolButton>(u"chip-event"_qs);
    ASSERT_TRUE(last);
    // True only when the whole chip is inside the strip's viewport; a chip cut at either edge
    // counts as not shown.
    const auto shown = [&] {
        const int left = last->mapTo(strip->viewport(), QPoint(0, 0)).x();
        return left >= 0 && left + last->width() <= strip->viewport()->width();
    };
    // Wider chips than the window holds, whatever fonts this machine has.
    QFont large = last->font();
    // QFontInfo gives the size really in use. The font's own pixelSize() is -1 when the size was
    // set in points, and doubling that would be useless.
    large.setPixelSize(QFontInfo(last->font()).pixelSize() * 2);
    for (QToolButton* chip : strip->widget()->findChildren<QToolButton*>())
        chip->setFont(large);
    // The new fonts take effect with the next layout, so this waits for the chip to be pushed out.
    // A strip with room for everything fails here and doesn't pass for nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 2000)) << "the chips fit: nothing to scroll";
    QScrollBar* bar = strip->horizontalScrollBar();
    const QPoint at = strip->viewport()->rect().center();
    // Each event is one notch of a plain wheel: -120 vertically, nothing sideways and no pixel
    // distance. The limit of 20 ends the loop if the strip ignores the wheel.
    for (int i = 0; i < 20 && !shown(); ++i) {
        QWheelEvent down(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &down);
    }
    EXPECT_TRUE(shown());
    EXPECT_EQ(bar->value(), bar->maximum());
    // Back to the start, and the last chip by Tab from the one before it.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent up(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &up);
    }
    // The strip must really be back at its start, or the last chip would still be in view and the
    // Tab below would prove nothing.
    EXPECT_EQ(bar->value(), 0);
    find<QToolButton>(u"chip-poll"_qs)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(shown());
}

TEST_F(MacGlobalSearchTest, TypingAfterTheSignInEndedIsNotTakenAndFetchesNothing)
{
    typeText(window->field(), u"д"_qs);
    // Waiting for the first request keeps it from being counted after the sign-out, where the
    // number must stay at 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->count(u"/chats/search-global"_qs) == 1; }));
    signOut();
    typeText(window->field(), u"а"_qs);
    EXPECT_TRUE(window->isVisible());
    // The letter is refused by the field itself and not just left out of the search.
    EXPECT_EQ(window->field()->text(), u"д"_qs);
    // A request would leave from the event loop, so the loop gets some time to send one before the
    // count is compared.
    QTest::qWait(20);
    EXPECT_EQ(exchange->count(u"/chats/search-global"_qs), 1);
}

TEST_F(MacGlobalSearchTest, EscClosesAndTheCtrlFRequestOpensOneWindow)
{
    QTest::keyClick(window->field(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    QWidget host;
    host.show();
    // Declared after the host, so it is destroyed first and never outlives the widget it was
    // given.
    ChatSearchPresenter presenter(context(), &host);
    state.send(MainState::Request::focusSearch);
    // Read straight after send with no wait, so the presenter has to open the window within that
    // call.
    MacGlobalSearch* first = presenter.searchWindow();
    ASSERT_TRUE(first);
    state.send(MainState::Request::focusSearch);
    // The same pointer means that the second request reused the open window and didn't make
    // another.
    EXPECT_EQ(presenter.searchWindow(), first);
}

// The first page's indicator stands at the results' leading edge with 12 around it, the next
// page's at the same edge without.
TEST_F(MacGlobalSearchTest, TheSearchIndicatorStandsAtTheLeadingEdgePaddedTwelve)
{
    // Holding the answer back keeps the search in its loading state, so the indicator stays up
    // while it is measured.
    exchange->hold(u"/chats/search-global"_qs);
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<KitSpinner>(u"loading"_qs) != nullptr; }));
    KitSpinner* loading = find<KitSpinner>(u"loading"_qs);
    QTest::qWait(0);
    QWidget* results = find<QScrollArea>(u"results"_qs)->widget();
    const QRect at(loading->mapTo(results, QPoint(0, 0)), loading->size());
    // The spinner's parent is the padded box around it. Both rectangles are mapped to the results
    // widget so that their edges can be compared.
    const QRect around(loading->parentWidget()->mapTo(results, QPoint(0, 0)), loading->parentWidget()->size());
    EXPECT_EQ(around.left(), 8);
    // The box starts at 8 and the spinner 12 further in, at 20. Vertically it is centred in a box
    // at least 20 + 24 = 44 high.
    EXPECT_EQ(at.left(), 8 + 12);
    EXPECT_EQ(at.top() - around.top(), (around.height() - at.height()) / 2);
    EXPECT_GE(around.height(), at.height() + 24);
    EXPECT_EQ(loading->size(), QSize(20, 20));
    EXPECT_TRUE(loading->isSpinning());
    // Lets the held request finish before the fixture is taken down.
    exchange->release(u"/chats/search-global"_qs);
}

TEST_F(MacGlobalSearchTest, ScrollingToTheLastHitLoadsTheNextPageOnce)
{
    exchange->answer = [](const APIRequest& request) {
        if (request.path != u"/chats/search-global")
            return json(200, "[]");
        // The first request has no cursor and gets m0 to m29 with the cursor k1; the one with a
        // cursor gets n0 to n2 and a null cursor. Different letters keep the ids of the two pages
        // apart, so the total grows from 30 to 33.
        const bool next = request.query.contains(u"cursor"_qs);
        QByteArray items;
        for (int i = 0; i < (next ? 3 : 30); ++i)
            items += (i ? "," : "") + QByteArray(R"({"id": ")") + (next ? "n" : "m") + QByteArray::number(i)
                + R"(", "chatId": "c1", "text": "строка", "createdAt": "2026-12-01T10:00:00.000Z"})";
        return json(200, R"({"scope": "chat-messages", "items": [)" + items + "], \"nextCursor\": "
                             + (next ? QByteArray("null") : QByteArray("\"k1\"")) + "}");
    };
    QTest::mouseClick(find<QToolButton>(u"chip-photo"_qs), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->messages().items().size() == 30; }));
    QTest::qWait(0);
    // A full first page must not fetch the next one by itself; only reaching the end of the list
    // does.
    EXPECT_EQ(exchange->count(u"/chats/search-global"_qs), 1);
    auto* scroll = find<QScrollArea>(u"results"_qs);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->messages().items().size() == 33; }));
    // Going up and reaching the end a second time must fetch nothing, since the second page gave
    // no cursor. The count therefore stays at 2.
    scroll->verticalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(0);
    EXPECT_EQ(exchange->count(u"/chats/search-global"_qs), 2);
    EXPECT_EQ(exchange->seen.back().query.value(u"cursor"_qs), u"k1"_qs);
}

// What a keyboard user reaches: focus moves one stop at a time from the field.
QStringList tabStops(QWidget& window, QWidget* from, int most = 40)
{
    QStringList names;
    from->setFocus(Qt::TabFocusReason);
    // The limit keeps the loop finite if focus never comes back to where it began.
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // Ends when focus is lost, has come full circle or has left the window. The starting
        // widget is thus not among the names.
        if (!at || at == from || !window.isAncestorOf(at))
            break;
        // A stop without an object name is added as an empty string, so an unexpected one still
        // shows up in the comparison.
        names << at->objectName();
    }
    return names;
}

// The pixel just inside a chat row's left edge, where the focus mark runs, read off the view.
QColor leftEdgeOf(QAbstractItemView& list, int row)
{
    // The rectangle and the point are in the viewport's logical units. On a dense screen the
    // grabbed image has more pixels than that, so the point is multiplied by the image's ratio
    // before it is read.
    const QRect box = list.visualRect(list.model()->index(row, 0));
    const QImage image = list.viewport()->grab().toImage();
    return image.pixelColor(QPoint(box.left() + int(ChatRowMetrics::kMarginX) + 1, box.center().y())
                            * image.devicePixelRatio());
}

TEST_F(MacGlobalSearchTest, TabGoesThroughTheResultsInTheOrderShownAndOnlyThroughStopsThatShow)
{
    // Keyboard focus only moves in an active window; being visible is not enough for the Tab keys
    // that follow.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return hitIds(*window->hitRows()) == QStringList{u"m1"_qs} && find<QWidget>(u"personRow-u2"_qs);
    }));
    QTest::qWait(0);
    QStringList expected{u"clearButton"_qs, u"closeButton"_qs, u"chip-all"_qs};
    // Taken from the enum, so a new category is expected in its place without a change here.
    for (GlobalSearchCategory093 category : allCases<GlobalSearchCategory093>)
        expected << u"chip-"_qs + rawValue(category);
    // Shown as chats, people, messages; no stop for the chip strip or the results area.
    expected << u"chatRows"_qs << u"personRow-u2"_qs << u"hitRows"_qs;
    // The chat list and the hit list are one stop each however many rows they have, while each
    // person row is a stop of its own.
    EXPECT_EQ(tabStops(*window, window->field()), expected);
}

TEST_F(MacGlobalSearchTest, DownFromTheFieldReachesTheFirstFoundChatWhichShowsItsFocusUntilAClick)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    typeText(window->field(), u"да"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->chatRowIds() == QStringList{u"c1"_qs}; }));
    QTest::qWait(0);
    QListView* rows = window->chatRows();
    // Read before the list has focus, to have a colour to compare with both for the mark appearing
    // and for it going away.
    const QColor unfocused = leftEdgeOf(*rows, 0);
    QTest::keyClick(window->field(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), rows);
    EXPECT_EQ(rows->currentIndex().row(), 0);
    const QColor accent = ViewTheme::current().colors().primary;
    EXPECT_EQ(leftEdgeOf(*rows, 0), accent);
    // Guards the check above: if the plain edge already had the accent colour, no mark would be
    // needed to pass it.
    EXPECT_NE(unfocused, accent);
    // A pointer user sees the rows as before.
    QTest::mousePress(rows->viewport(), Qt::RightButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    EXPECT_EQ(leftEdgeOf(*rows, 0), unfocused);
}

// A row is a plain button: the pointer over it or holding it down changes nothing.
TEST_F(MacGlobalSearchTest, AResultRowShowsTheKeyboardsFocusAsAnOutlineAndNoHoverOrPressedFill)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    typeText(window->field(), u"да"_qs);
    // Once every answer is in, the rows are made for the last time.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return hitIds(*window->hitRows()) == QStringList{u"m1"_qs} && find<QWidget>(u"personRow-u2"_qs);
    }));
    QTest::qWait(0);
    auto* row = find<QAbstractButton>(u"personRow-u2"_qs);
    ASSERT_NE(row, nullptr);
    // Just inside the row's right edge, where the outline runs past the empty end of the
    // row, and a little further in (the avatar stands at the left edge).
    const auto pixels = [&] {
        const QImage image = row->grab().toImage();
        const int y = row->height() / 2;
        return std::pair{image.pixelColor(QPoint(row->width() - 2, y) * image.devicePixelRatio()),
                         image.pixelColor(QPoint(row->width() - 6, y) * image.devicePixelRatio())};
    };
    // Taken with neither focus nor pointer on the row, as the reference for the three states
    // below.
    const auto [plainEdge, plainInside] = pixels();
    const KitColors& colors = ViewTheme::current().colors();

    window->field()->setFocus(Qt::TabFocusReason);
    // Focus comes by real Tab presses, as the outline is meant for the keyboard. The limit of 20
    // stops the loop if the row is never reached, and the next line then fails.
    for (int i = 0; i < 20 && QApplication::focusWidget() != row; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    const auto [focusedEdge, focusedInside] = pixels();
    EXPECT_EQ(focusedEdge, colors.primary);
    // Only the edge changes with focus; the same colour further in shows an outline and not a
    // fill.
    EXPECT_EQ(focusedInside, plainInside);

    // Focus has to leave the row first, or its outline would still be in the pixels compared for
    // hover and press.
    window->field()->setFocus(Qt::TabFocusReason);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(row, &enter);
    const auto [hoveredEdge, hoveredInside] = pixels();
    EXPECT_EQ(hoveredEdge, plainEdge);
    EXPECT_EQ(hoveredInside, plainInside);
    // setDown puts the button in its pressed state without a click, so no card opens in the middle
    // of the test.
    row->setDown(true);
    const auto [downEdge, downInside] = pixels();
    row->setDown(false);
    EXPECT_EQ(downEdge, plainEdge);
    EXPECT_EQ(downInside, plainInside);
    // The row at rest has no line of its own at the edge, so the colour seen under focus comes
    // from the outline alone.
    EXPECT_EQ(plainEdge, plainInside);
}

TEST_F(MacGlobalSearchTest, ReturnOrSpaceOpensTheFocusedChatPersonOrMessage)
{
    enum class Target { chat, person, message };
    const struct {
        Qt::Key key;
        Target target;
    } cases[] = {
        {Qt::Key_Return, Target::chat},   {Qt::Key_Space, Target::chat},   {Qt::Key_Enter, Target::chat},
        {Qt::Key_Return, Target::person}, {Qt::Key_Space, Target::person}, {Qt::Key_Return, Target::message},
        {Qt::Key_Space, Target::message},
    };
    // Each case makes its own window, and the fixture's would only compete with them for
    // activation.
    window.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", target " << int(c.target));
        // Another chat is opened first in each round. Otherwise c1 or c5 left from the case before
        // would satisfy the check even if the key did nothing.
        state.open(ChatRoute::fromChat(chatNamed(u"c0"_qs, u"Другой"_qs)));
        MacGlobalSearch search(context());
        static_cast<GlobalSearchStore093&>(search.messages()).debounce().setInterval(0);
        search.show();
        search.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
        typeText(search.field(), u"да"_qs);
        // The walk by Tab starts only once all answers are in, as rows made again halfway would
        // take the focus with them.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return hitIds(*search.hitRows()) == QStringList{u"m1"_qs}
                && search.findChild<QWidget*>(u"personRow-u2"_qs);
        }));
        QTest::qWait(0);
        const QString stop = c.target == Target::chat     ? u"chatRows"_qs
                             : c.target == Target::person ? u"personRow-u2"_qs
                                                          : u"hitRows"_qs;
        // Starts from the field each time and tabs until the wanted stop has focus, so the key
        // goes to a widget that a keyboard user can reach.
        search.field()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != stop; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), stop);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        // A chat or a message opens in the main state and hides the window; a person opens a card
        // and leaves the window where it is.
        switch (c.target) {
        case Target::chat:
            ASSERT_TRUE(state.openChat());
            EXPECT_EQ(state.openChat()->chatId, u"c1"_qs);
            EXPECT_FALSE(search.isVisible());
            break;
        case Target::person:
            EXPECT_EQ(search.person(), u"u2"_qs);
            EXPECT_TRUE(search.personCard());
            EXPECT_TRUE(search.isVisible());
            break;
        case Target::message:
            ASSERT_TRUE(state.openChat());
            EXPECT_EQ(state.openChat()->chatId, u"c5"_qs);
            EXPECT_FALSE(search.isVisible());
            break;
        }
    }
}

TEST_F(MacGlobalSearchTest, ClearingTheRecentQueriesEmptiesTheStoredList)
{
    GlobalSearchRecents::remember(*cache, {}, u"старое"_qs);
    window->hide();
    window->show();
    ASSERT_TRUE(find<QPushButton>(u"recent-0"_qs));
    QTest::mouseClick(find<QPushButton>(u"clearRecents"_qs), Qt::LeftButton);
    EXPECT_TRUE(window->recents().isEmpty());
    EXPECT_FALSE(find<QPushButton>(u"recent-0"_qs));
    EXPECT_TRUE(GlobalSearchRecents::load(*cache).isEmpty());
    // Only the entries go. The block with its clear button stays, since the field is empty and the
    // recents are still what the window shows.
    EXPECT_TRUE(find<QPushButton>(u"clearRecents"_qs));
}

} // namespace

TEST_F(MacGlobalSearchTest, TheClearSymbolIsSetAtBodySizeAndFollowsTheTextScale)
{
    auto* clear = find<IconButton>(u"clearButton"_qs);
    ASSERT_TRUE(clear);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The same button is measured at both scales, so it has to follow the change while the window
    // is open. At 1.5 the expected box is the one for one and a half times the body size.
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(clear->symbolBox(), KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale))
            << scale;
    }
    theme.setTextScale(before);
}

#include "moc_ViewFixture.cpp"

// Qt takes a single ampersand in a button's text as the mark of a shortcut key and a doubled one
// as the character itself. The button's text may therefore differ from the query, so the test
// checks what is drawn and read out and doesn't compare text() with the query.
TEST_F(MacGlobalSearchTest, ARecentQueryWithAnAmpersandIsShownAndReadAsTyped)
{
    GlobalSearchRecents::remember(*cache, {}, u"Tom & Jerry"_qs);
    window->hide();
    window->show();
    auto* button = find<QPushButton>(u"recent-0"_qs);
    // The button stays unchanged through the checks below, so this one lookup after the window is
    // shown again is enough.
    ASSERT_TRUE(button);
    // No key of its own, and a reader hears the query itself.
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(readable);
    EXPECT_EQ(readable->text(QAccessible::Name), u"Tom & Jerry"_qs);
    // Drawn with one «&»: as wide as the query's own text.
    EXPECT_EQ(button->sizeHint().width(),
              QFontMetrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold))
                      .horizontalAdvance(u"Tom & Jerry"_qs)
                  + 28);
}
