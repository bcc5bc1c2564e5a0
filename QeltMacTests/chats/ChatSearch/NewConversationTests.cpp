/*
 * Drives the group sheet, the conversation picker and the presenter that shows both, with server
 * replies scripted by request path. A test types into the search field, waits for a row to appear,
 * acts on it, then checks what came out: the routes collected in `answers`, or `state.openChat()`
 * where the presenter is in charge. Replies come in through the event loop, which is why most
 * checks after a request sit behind `qWaitFor`. Pairs of `hold` and `release` on the exchange keep
 * a request in flight, so that the state in between can be examined. The theme is shared by the
 * whole process, so tests that alter its scale or colours also put the old values back.
 */
#include "ViewFixture.h"
#include "../../foundation/ViewKit/SymbolWeight.h"
#include <QtWidgets/QLabel>
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/UserAvatar.h"

#include "Appearance/Palette.h"
#include "ChatSearch/ChatSearchPresenter.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "ChatSearch/SearchRows.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "Harness/FocusByTab.h"
#include "Harness/KitButtons.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// The same three people come back whatever was typed, so "ан" and "бор" both find Анна and Борис.
// Only u2 has a login, and u4 is read-only, which must keep that person out of the list.
const QByteArray people = R"([{"id": "u2", "firstName": "Анна", "login": "anna"},
                              {"id": "u3", "firstName": "Борис"}, {"id": "u4", "readOnly": true}])";

// Holds what a sheet refers to: the store, the collected answers and the callback that fills them.
// Each test makes its sheet as a local, so the sheet is destroyed before these members are. The
// store is new for each test, so no choice of people carries over.
class NewChatSheetTest : public ViewFixture {
protected:
    NewChatSheetTest()
    {
        // Any path but the people search is answered with the id p9, so that is the chat a
        // successful creation must report.
        exchange->answer = [](const APIRequest& request) {
            if (request.path == u"/users/search")
                return json(200, people);
            return json(200, R"({"id": "p9"})");
        };
    }
    NewChatStore store{false, *client, *chats};
    // One entry for each call of `done`: a route when a chat was made, an empty optional when the
    // sheet was cancelled. The size therefore also shows that nothing was answered twice.
    std::vector<std::optional<ChatRoute>> answers;
    NewChatSheet::Done done = [this](std::optional<ChatRoute> route) { answers.push_back(std::move(route)); };
};

TEST_F(NewChatSheetTest, ChoosingPeopleMakesChipsAndCreatingAnswersTheRoute)
{
    NewChatSheet sheet(store, done, [this] { ++refreshes; });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.searchField()->lineEdit()->hasFocus());
    EXPECT_FALSE(sheet.chipStrip()->isVisible());
    EXPECT_EQ(sheet.createButton()->text(), u"Создать (0)"_qs);
    EXPECT_EQ(test::systemStyledButtons(sheet), QStringList{});

    // Return in the field tries to create the group. With nobody chosen it must stop at the toast,
    // before a request is sent.
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sheet.toast()->message(), NewChatSheet::needsMembersText);
    EXPECT_EQ(exchange->count(u"/chats/private"_qs), 0);

    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    AddMembersList& list = *sheet.peopleList();
    // The row is looked up again at each use rather than kept, because a plain `QModelIndex` may
    // not be relied on after the model changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(list, u"u2"_qs).isValid(); }));
    // Checked after u2 has arrived; earlier, u4 would be missing simply because there was no
    // answer yet.
    EXPECT_FALSE(personRow(list, u"u4"_qs).isValid());
    EXPECT_EQ(personRow(list, u"u2"_qs).data(AddMembersModel::markRole), u"circle"_qs);
    clickPerson(list, u"u2"_qs);
    EXPECT_TRUE(sheet.chipStrip()->isVisible());
    EXPECT_TRUE(sheet.findChild<QWidget*>(u"chip-u2"_qs));
    EXPECT_EQ(sheet.createButton()->text(), u"Создать (1)"_qs);
    // The chip and the count are expected straight after the click, while the row's mark is given
    // time to turn from the empty circle to the filled one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return personRow(list, u"u2"_qs).data(AddMembersModel::markRole) == u"checkmark.circle.fill"_qs; }));

    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }));
    // The entry is itself optional, so it has to be known to hold a route before the lines below
    // look inside it.
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->chatId, u"p9"_qs);
    EXPECT_EQ(answers[0]->type, u"private"_qs);
    // The reply carries nothing but an id. The title comes from the one chosen person's name.
    EXPECT_EQ(answers[0]->title, u"Анна"_qs);
    // Done never closed the sheet, nor does the window's close button; the presenter does.
    EXPECT_TRUE(sheet.isVisible());
    sheet.close();
    EXPECT_TRUE(sheet.isVisible());
    // The refresh callback is tied to hiding. Creating the chat and the refused `close()` leave
    // the count at 0, and `hide()` takes it to 1.
    EXPECT_EQ(refreshes, 0);
    sheet.hide();
    EXPECT_EQ(refreshes, 1);
}

// A found person's mark is the kit's 18-point "circle" at the row's trailing end, and
// stays 18 points at a larger text scale.
TEST_F(NewChatSheetTest, TheSelectionMarkIsAnEighteenPointSymbolWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    // A failed ASSERT leaves the test at once, so the scale is restored by a guard; otherwise
    // later tests would run at 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    AddMembersList& list = *sheet.peopleList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(list, u"u2"_qs).isValid(); }));
    const QRect row = list.visualRect(personRow(list, u"u2"_qs));
    const double side = KitIcons::boxFor(18);
    // Works inwards from the row's trailing edge. `right()` is the last pixel inside, hence the +
    // 1; then come two insets of 8, one more pixel and half of the symbol's box. For a row whose
    // `right()` is 299 and a box of 20, the centre is at 299 + 1 - 8 - 8 - 1 - 10 = 273.
    const QPointF centre(row.right() + 1 - 8 - 8 - 1 - side / 2, QRectF(row).center().y());
    const QImage shot = list.viewport()->grab().toImage();
    // Taken in the mark's own column, just under the row's top edge and clear of the symbol, so
    // the comparison uses the background the row was really painted with.
    const QColor ground = shot.pixelColor(int(centre.x()), row.top() + 1);
    // The size is given as a plain 18 although the text scale is 1.5. A mark that had grown with
    // the text would be 27 points, and would not match the reference closely enough to stay under
    // the limit.
    const test::ClosestWeight drawn =
        test::closestWeight(shot, centre, u"circle"_qs, 18, ground, theme.colors().textSecondary);
    EXPECT_LT(drawn.meanDiff, 1.0);
}

// A chosen person's remove symbol has no font of its own: body text's size, at the text scale.
TEST_F(NewChatSheetTest, AChipsRemoveSymbolIsAtBodySize)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set explicitly, so that the expected box is the unscaled body size whatever scale was in
    // force before.
    theme.setTextScale(1.0);
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(*sheet.peopleList(), u"u2"_qs).isValid(); }));
    clickPerson(*sheet.peopleList(), u"u2"_qs);
    auto* remove = sheet.findChild<IconButton*>(u"removeChip"_qs);
    ASSERT_NE(remove, nullptr);
    const double body = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
    EXPECT_DOUBLE_EQ(remove->symbolBox(), body);
    // The same button is asked again without rebuilding the sheet, so a chip that is already there
    // must follow the scale. Its box grows in proportion: a box of 16 would become 24.
    theme.setTextScale(1.5);
    EXPECT_DOUBLE_EQ(remove->symbolBox(), body * 1.5);
    theme.setTextScale(before);
}

// The search sheets' chips keep the colours of the theme in force when it switches while a
// sheet is open: a chosen person's chip and its remove mark, the category chips' texts.
TEST_F(NewChatSheetTest, TheChipsTakeTheColoursOfASwitchedTheme)
{
    // Copied by value, because the theme's colours are replaced several times before they are put
    // back.
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Starts from the light palette before anything is built, so the first step of the loop below,
    // to dark, is a real change.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(*sheet.peopleList(), u"u2"_qs).isValid(); }));
    clickPerson(*sheet.peopleList(), u"u2"_qs);
    auto* chip = sheet.findChild<QWidget*>(u"chip-u2"_qs);
    ASSERT_NE(chip, nullptr);
    auto* remove = chip->findChild<IconButton*>(u"removeChip"_qs);
    ASSERT_NE(remove, nullptr);
    MacGlobalSearch search(context());
    search.show();
    auto* categoryChip = search.findChild<QToolButton*>(u"chip-photo"_qs);
    ASSERT_NE(categoryChip, nullptr);

    // Pairs a way of reading the colour a widget shows now with the theme field it should equal.
    // The reader is a function so that it runs afresh after each switch, and the field is a member
    // pointer so that it can be applied to whichever colours are in force.
    struct Probe {
        const char* what;
        std::function<QColor()> seen;
        QColor KitColors::*field;
    };
    // The chip is read from a rendered pixel, at the middle of its top edge and one pixel down;
    // the other two are read from properties. A remove mark with no colour of its own yields an
    // invalid `QColor`, which compares as black.
    const std::vector<Probe> probes = {
        {"person chip", [&] { return chip->grab().toImage().pixelColor(chip->width() / 2, 1); }, &KitColors::surface},
        {"remove mark", [&] { return remove->symbolColor().value_or(QColor()); }, &KitColors::textSecondary},
        {"category chip", [&] { return categoryChip->palette().color(QPalette::ButtonText); }, &KitColors::textSecondary},
    };
    const KitColors dark = KitColors::fromPalette(Palette::darkDefault());
    // Without a difference between the two palettes, a widget that ignored the switch would still
    // pass. This stops the test if a probed field is the same in both.
    for (const Probe& probe : probes)
        ASSERT_NE((dark.*probe.field).rgb(), (theme.colors().*probe.field).rgb()) << probe.what;
    // Goes to dark and back to light, so a widget that follows the first switch and misses the
    // next is caught too.
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.what);
            EXPECT_EQ(probe.seen().rgb(), (theme.colors().*probe.field).rgb()) << palette->isDark();
        }
    }
    theme.setColors(before);
}

// A found person's line under the name is in the callout style, and the name may take two lines.
// A small spinner after the search field while the people search runs.
TEST_F(NewChatSheetTest, ASmallSpinnerFollowsTheFieldWhileTheSearchRuns)
{
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // This spinner exists from the start and is merely hidden, so the pointer stays good for the
    // whole test. The picker's search spinner, by contrast, cannot be found at all until a search
    // runs.
    auto* spinner = sheet.findChild<KitSpinner*>(u"searchSpinner"_qs);
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    // Must come before the typing. Otherwise the answer could arrive, and the spinner vanish,
    // before the test sees it.
    exchange->hold(u"/users/search"_qs);
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->isVisible(); }));
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->size(), QSize(16, 16));
    // Both rectangles are brought into the sheet's coordinates, since a widget's own position is
    // relative to its parent. The gap is 8 pixels: a field at x 16 and 300 wide has `right()` 315,
    // and the spinner starts at 324.
    const QRect field(sheet.searchField()->mapTo(&sheet, QPoint(0, 0)), sheet.searchField()->size());
    const QRect at(spinner->mapTo(&sheet, QPoint(0, 0)), spinner->size());
    EXPECT_EQ(at.left(), field.right() + 1 + 8);
    // Integer rectangles round their centres, so widgets of odd and even height may differ by one
    // pixel while properly aligned.
    EXPECT_NEAR(at.center().y(), field.center().y(), 1);
    exchange->release(u"/users/search"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spinner->isVisible(); }));
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_TRUE(personRow(*sheet.peopleList(), u"u2"_qs).isValid());
}

TEST_F(NewChatSheetTest, AFoundPersonsLoginIsInTheCalloutStyleAndTheNameTakesTwoLines)
{
    const QString longName = u"Анна Константиновна Преображенская-Воскресенская из соседнего подъезда третьего дома"_qs;
    // Replaces the fixture's script for every path. The name is captured by reference, which holds
    // because `longName` is declared before the sheet and outlives it.
    exchange->answer = [&](const APIRequest&) {
        return json(200, (u"[{\"id\": \"u2\", \"firstName\": \"Анна\", \"login\": \"anna\"},"
                          u" {\"id\": \"u3\", \"firstName\": \""_qs + longName + u"\", \"login\": \"kost\"}]"_qs)
                             .toUtf8());
    };
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    AddMembersList& list = *sheet.peopleList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(list, u"u3"_qs).isValid(); }));
    const QModelIndex anna = personRow(list, u"u2"_qs);
    EXPECT_EQ(anna.data(), u"Анна"_qs);
    // The model adds the "@" itself, as the reply says plain "anna"; the name stays under the
    // default display role.
    EXPECT_EQ(anna.data(AddMembersModel::loginRole), u"@anna"_qs);
    EXPECT_EQ(list.look().loginStyle, KitTextStyle::callout);
    EXPECT_EQ(list.nameLines(anna.row()), QStringList{u"Анна"_qs});

    const int row = personRow(list, u"u3"_qs).row();
    const QStringList shown = list.nameLines(row);
    // `nameLines` gives the lines as they are shown. The name is too long for two, so the second
    // ends in an ellipsis, while the accessible text keeps the full name.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.last().endsWith(u"…"_qs));
    EXPECT_EQ(personRow(list, u"u3"_qs).data(Qt::AccessibleTextRole), longName) << "a screen reader hears it whole";
    // Two lines of the name over the login: taller than a one-line row, no taller than two.
    const ViewTheme& theme = ViewTheme::current();
    // The upper bound is two body lines, a gap of 1, one callout line and the padding above and
    // below. Row heights are whole numbers, so the sum is rounded up: 61.2 would allow 62.
    const double twoLines = 2 * QFontMetricsF(theme.styleFont(KitTextStyle::body)).lineSpacing() + 1
        + QFontMetricsF(theme.styleFont(KitTextStyle::callout)).height() + 2 * AddMembersList::padY;
    EXPECT_GT(list.rowHeightAt(row), list.rowHeightAt(anna.row()));
    EXPECT_LE(list.rowHeightAt(row), int(std::ceil(twoLines)));
}

TEST_F(NewChatSheetTest, HundredsFoundAreOnePaintedListWithNoWidgetPerPerson)
{
    QString answer = u"["_qs;
    // Joins the people by hand, with a comma before all but the first. `arg` fills both places
    // marked %1, so i = 7 gives the id p7 and the name "Анна 7".
    for (int i = 0; i < 300; ++i)
        answer += (i ? u", "_qs : QString()) + u"{\"id\": \"p%1\", \"firstName\": \"Анна %1\"}"_qs.arg(i);
    answer += u"]"_qs;
    exchange->answer = [answer](const APIRequest&) { return json(200, answer.toUtf8()); };
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Counted once the sheet is on screen and before the search, so any growth must come from the
    // results. The check below has to precede choosing someone, because a chosen person gets a
    // chip widget.
    const qsizetype widgetsBefore = sheet.findChildren<QWidget*>().size();
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    AddMembersList& list = *sheet.peopleList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.people()->rowCount() == 300; }));
    EXPECT_EQ(sheet.findChildren<QWidget*>().size(), widgetsBefore);
    // The last row is reached by the keyboard and brought into view.
    auto* scroll = sheet.findChild<QScrollArea*>(u"peopleScroll"_qs);
    ASSERT_TRUE(scroll);
    // The scroll range follows the list's new height, which may take a turn of the event loop.
    // Pressing End before there is a range could not move the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    list.setFocus();
    // Gives the keyboard a known start: End must then go from p0 to p299, and Space must choose
    // that last row.
    list.setCurrentIndex(personRow(list, u"p0"_qs));
    QTest::keyClick(&list, Qt::Key_End);
    ASSERT_EQ(list.currentIndex(), personRow(list, u"p299"_qs));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(sheet.createButton()->text(), u"Создать (1)"_qs);
}

TEST_F(NewChatSheetTest, EscapeAnswersNothingAndLeavesTheSheetToItsPresenter)
{
    // The refresh callback is left empty here, unlike in the other tests of this class, so the
    // sheet has to manage without one.
    NewChatSheet sheet(store, done, {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Escape);
    ASSERT_EQ(answers.size(), 1u);
    // Cancelling is still an answer: `done` is called once, with an empty optional.
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(sheet.isVisible());
}

// Scripts the replies the picker may ask for and gives the user two existing direct chats, c2 with
// Анна and c8 with Олег. A path outside the script gets 404, so an unexpected request shows up as
// a failure. Tests build their own store and picker, after the chat list is set here.
class PickerTest : public ViewFixture {
protected:
    PickerTest()
    {
        exchange->answer = [](const APIRequest& request) {
            if (request.path == u"/users/search")
                return json(200, people);
            if (request.path == u"/chats/direct")
                return json(200, R"({"id": "d7"})");
            if (request.path == u"/chats/self")
                return json(200, R"({"id": "s1", "type": "direct", "isSelf": true, "peerId": null, "canCall": false})");
            if (request.path == u"/chats/private")
                return json(200, R"({"id": "p5"})");
            return json(404, "{}");
        };
        // The arguments are the chat's id, its name and the other person's id. Rows are named by
        // the person, routes by the chat: clicking `personRow-u2` must give c2.
        chatList = std::vector<ChatSummary>{chatNamed(u"c2"_qs, u"Анна"_qs, u"u2"_qs),
                                            chatNamed(u"c8"_qs, u"Олег"_qs, u"u8"_qs)};
    }
    std::vector<std::optional<ChatRoute>> answers;
    MacConversationPicker::Done done = [this](std::optional<ChatRoute> route) { answers.push_back(std::move(route)); };
};

TEST_F(PickerTest, APersonWithADirectChatOpensItWithoutARequestAndOthersAreAskedForOnce)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(picker.findChild<QWidget*>(u"section-А"_qs));
    ASSERT_TRUE(picker.findChild<QWidget*>(u"section-О"_qs));
    EXPECT_EQ(test::systemStyledButtons(picker), QStringList{});
    // Анна's chat is already in the list, so the answer is there as soon as the click returns, and
    // the exchange has seen no request at all.
    QTest::mouseClick(picker.findChild<QAbstractButton*>(u"personRow-u2"_qs), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->chatId, u"c2"_qs);
    EXPECT_TRUE(exchange->seen.empty());
    EXPECT_FALSE(picker.busy());

    // Found by the search, no chat yet: asked for on the server, a second tap ignored.
    typeText(picker.field(), u"бор"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.findChild<QAbstractButton*>(u"personRow-u3"_qs) != nullptr; }));
    // Typed text filters the known chats as well: Олег does not match "бор", so his letter goes.
    EXPECT_FALSE(picker.findChild<QWidget*>(u"section-О"_qs));
    exchange->hold(u"/chats/direct"_qs);
    picker.openPerson(u"u3"_qs, u"Борис"_qs);
    EXPECT_TRUE(picker.busy());
    auto* busy = picker.findChild<KitSpinner*>(u"busyIndicator"_qs);
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busy->isSpinning());
    EXPECT_EQ(busy->size(), QSize(16, 16));
    // While a request is out, the picker takes neither the same person again nor the chat with
    // oneself. The counts below prove it: one request for a direct chat and none for the self
    // chat.
    picker.openPerson(u"u3"_qs, u"Борис"_qs);
    picker.openSelfChat();
    exchange->release(u"/chats/direct"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1]->chatId, u"d7"_qs);
    // The reply holds just the id d7, so the person's id in the route must come from the call that
    // opened it.
    EXPECT_EQ(answers[1]->peerId, u"u3"_qs);
    EXPECT_EQ(exchange->count(u"/chats/direct"_qs), 1);
    EXPECT_EQ(exchange->count(u"/chats/self"_qs), 0);
    EXPECT_FALSE(picker.busy());
    // The busy spinner is hidden rather than deleted, which is why the pointer found earlier can
    // still be used.
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(busy->isSpinning());
}

// A running people search shows a spinner in the list, and it goes with the answer.
TEST_F(PickerTest, ARunningSearchShowsASpinnerUntilItsAnswer)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_FALSE(picker.findChild<KitSpinner*>(u"searchSpinner"_qs));
    exchange->hold(u"/users/search"_qs);
    typeText(picker.field(), u"бор"_qs);
    // Looks the spinner up at each poll, because it does not exist until the search starts. A
    // spinner that is present but hidden counts as absent.
    const auto shown = [&] {
        auto* spinner = picker.findChild<KitSpinner*>(u"searchSpinner"_qs);
        return spinner && spinner->isVisible() ? spinner : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != nullptr; }));
    KitSpinner* spinner = shown();
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->size(), QSize(20, 20));
    exchange->release(u"/users/search"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.findChild<QAbstractButton*>(u"personRow-u3"_qs) != nullptr; }));
    // The spinner leaves the picker's children when the results come, so the pointer taken above
    // must not be used from here on.
    EXPECT_FALSE(picker.findChild<KitSpinner*>(u"searchSpinner"_qs));
}

// The self row and the person rows stand at the list's leading edge, under the group button
// and their letters, their avatars not pushed in by a padding of their own.
TEST_F(PickerTest, TheRowsAvatarsStandAtTheListsLeadingEdge)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // Positions are measured against the scrolled content, not the scroll area, so they do not
    // depend on how far the list is scrolled.
    QWidget* list = picker.findChild<QScrollArea*>(u"pickerList"_qs)->widget();
    const auto leftOf = [&](const QWidget* w) { return w->mapTo(list, QPoint(0, 0)).x(); };
    const auto avatarOf = [](const QWidget* row) { return row->findChild<UserAvatar*>(); };
    const QWidget* group = picker.findChild<QWidget*>(u"newGroupButton"_qs);
    const QWidget* self = picker.findChild<QWidget*>(u"selfRow"_qs);
    const QWidget* person = picker.findChild<QWidget*>(u"personRow-u2"_qs);
    const QWidget* letter = picker.findChild<QWidget*>(u"section-А"_qs);
    ASSERT_TRUE(group && self && person && letter && avatarOf(self) && avatarOf(person));
    EXPECT_EQ(leftOf(avatarOf(self)), leftOf(group));
    EXPECT_EQ(leftOf(avatarOf(person)), leftOf(letter));
    // The comparisons above would still hold if everything moved together; this one fixes the edge
    // itself.
    EXPECT_EQ(leftOf(avatarOf(person)), 8);
}

// The group button's symbol stands in its label as its text does: body text's size, growing
// with the text scale.
TEST_F(PickerTest, TheGroupButtonsSymbolFollowsTheTextScale)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    auto* group = picker.findChild<QAbstractButton*>(u"newGroupButton"_qs);
    ASSERT_NE(group, nullptr);
    // Icon sizes are whole pixels, so the scaled box is rounded before it is compared.
    const auto boxAt = [](double scale) {
        const int side = int(std::lround(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale)));
        return QSize(side, side);
    };
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    EXPECT_EQ(group->iconSize(), boxAt(before));
    theme.setTextScale(1.5);
    const QSize scaled = group->iconSize();
    // The size at 1.5 is already stored, so the scale can go back before the checks, and the last
    // of them can see the icon shrink again.
    theme.setTextScale(before);
    EXPECT_EQ(scaled, boxAt(1.5));
    // Pins the actual number. The check above derives its expectation from the kit's own sizes and
    // would move along with them.
    EXPECT_EQ(scaled, QSize(24, 24));
    EXPECT_EQ(group->iconSize(), boxAt(before));
}

// The open picker takes a new theme: its background and the group button's symbol.
TEST_F(PickerTest, TheOpenPickerTakesTheNewThemesColours)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    auto* group = picker.findChild<QAbstractButton*>(u"newGroupButton"_qs);
    ASSERT_NE(group, nullptr);
    // `QIcon` has no equality of its own, so icons are rendered to images and compared by pixels.
    // The fixed size and a pixel ratio of 1 keep the result independent of the screen.
    auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Changes two fields and leaves the rest, so the window's background and the symbol's colour
    // are each tied to one field.
    KitColors other = before;
    other.text = QColor(0x5a, 0x2d, 0x87);
    other.background = QColor(0x2d, 0x87, 0x5a);
    theme.setColors(other);
    EXPECT_EQ(picker.palette().color(QPalette::Window), other.background);
    EXPECT_EQ(drawn(group->icon()),
              drawn(KitIcons::drawnIcon(u"person.2.badge.plus"_qs, 14, QSizeF(16, 16), other.text)));
    // Going back must redraw the symbol too, in the old text colour.
    theme.setColors(before);
    EXPECT_EQ(drawn(group->icon()),
              drawn(KitIcons::drawnIcon(u"person.2.badge.plus"_qs, 14, QSizeF(16, 16), before.text)));
}

TEST_F(PickerTest, DownFromTheFieldEntersTheRowsAndReturnOpensTheFocusedPerson)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    // `focusWidget()` is null unless one of the application's windows is active, so being exposed
    // is not enough for a keyboard test.
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    typeText(picker.field(), u"бор"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.findChild<QAbstractButton*>(u"personRow-u3"_qs) != nullptr; }));
    // Runs the event loop once more, so work still queued when the row appeared is done before the
    // key is pressed.
    QTest::qWait(0);
    QTest::keyClick(picker.field(), Qt::Key_Down);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first);
    EXPECT_TRUE(picker.findChild<QScrollArea*>(u"pickerList"_qs)->widget()->isAncestorOf(first));
    QStringList stops;
    // Tabs from the first stop in the list to Борис's row. The limit of 20 ends the walk if the
    // row cannot be reached, and the ASSERT after it then reports the failure.
    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != u"personRow-u3"_qs; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QString::fromLatin1(QApplication::focusWidget()->metaObject()->className());
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), u"personRow-u3"_qs);
    // Each class that took the focus on the way was recorded. The scroll area must not be among
    // them, or the user would need an extra Tab that does nothing useful.
    EXPECT_FALSE(stops.contains(u"QScrollArea"_qs)) << stops.join(u", "_qs).toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0]->peerId, u"u3"_qs);
}

TEST_F(PickerTest, OneSelfMeansTheSelfChatAndAFailureShowsAToastOnlyForTheCurrentSignIn)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    // u1 is the signed-in user, so opening that person has to go to the self chat's path and never
    // to the direct one.
    picker.openPerson(u"u1"_qs, u"Я"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0]->chatId, u"s1"_qs);
    EXPECT_EQ(exchange->count(u"/chats/direct"_qs), 0);

    exchange->answer = [](const APIRequest&) { return json(500, R"({"message": "Сбой"})"); };
    picker.openPerson(u"u9"_qs, u"Вера"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.busy(); }));
    EXPECT_EQ(picker.toast()->message(), u"Сбой"_qs);
    // Cleared so that the last part starts without a message; a leftover one would look like a new
    // toast.
    picker.toast()->setMessage(std::nullopt);

    exchange->hold(u"/chats/direct"_qs);
    picker.openPerson(u"u9"_qs, u"Вера"_qs);
    // The sign-in ends while the request is held, so its failure arrives for a user who has gone.
    // The picker must stop being busy but show no toast and add no answer.
    signOut();
    exchange->release(u"/chats/direct"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.busy(); }));
    EXPECT_FALSE(picker.toast()->message());
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PickerTest, TheRailShowsWithTwoSectionsAndScrollsToTheLetter)
{
    std::vector<ChatSummary> many;
    // Twenty-four people under two letters, enough to make the list scroll. The twelve under А
    // come first and push the header of Я down.
    for (int i = 0; i < 12; ++i) {
        many.push_back(chatNamed(u"a%1"_qs.arg(i), u"Анна %1"_qs.arg(i), u"ua%1"_qs.arg(i)));
        many.push_back(chatNamed(u"b%1"_qs.arg(i), u"Яна %1"_qs.arg(i), u"ub%1"_qs.arg(i)));
    }
    chatList = many;
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_TRUE(picker.rail()->isVisible());
    QTest::mouseClick(picker.findChild<QToolButton*>(u"rail-Я"_qs), Qt::LeftButton);
    QWidget* header = picker.findChild<QWidget*>(u"section-Я"_qs);
    ASSERT_TRUE(header);
    // A list cannot scroll past its end. With the header at 500 and a maximum of 420, the bar
    // stops at 420, and that counts as reaching the letter. The next check rules out a list too
    // short to scroll, where both sides would be 0.
    EXPECT_EQ(picker.list()->verticalScrollBar()->value(), std::min(header->y(), picker.list()->verticalScrollBar()->maximum()));
    EXPECT_GT(picker.list()->verticalScrollBar()->value(), 0);

    // This text fits names under Я alone, and the rail goes away with it.
    typeText(picker.field(), u"яна 1"_qs);
    EXPECT_FALSE(picker.rail()->isVisible());
}

TEST_F(PickerTest, TheRailsLettersReachedByTabAreOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    ASSERT_TRUE(picker.rail()->isVisible());
    // The letters of the fixture's two chats, Анна and Олег.
    for (const QString& name : {u"rail-А"_qs, u"rail-О"_qs}) {
        SCOPED_TRACE(name.toStdString());
        auto* letter = picker.findChild<QToolButton*>(name);
        ASSERT_NE(letter, nullptr);
        EXPECT_TRUE(outlinedOnceTabbedTo(letter, ViewTheme::current().colors().primary));
    }
}

// The self row, a person's row and a rail letter are plain buttons: held down, each looks
// as it does at rest.
TEST_F(PickerTest, APressedRowOrRailLetterLooksAsItDoesAtRest)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(picker.rail()->isVisible());
    auto* self = picker.findChild<QAbstractButton*>(u"selfRow"_qs);
    // Ends up as the first visible person's row. It stays null if there is none, and the loop
    // below then fails on it instead of using it.
    QAbstractButton* person = nullptr;
    for (auto* button : picker.findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(u"personRow-"_qs) && button->isVisible())
            person = person ? person : button;
    auto* letter = picker.findChild<QToolButton*>(u"rail-А"_qs);
    // The cast gives all three entries one type, without which the braced list could not be
    // deduced.
    for (QAbstractButton* button : {self, person, static_cast<QAbstractButton*>(letter)}) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->objectName().toStdString());
        const QImage rest = button->grab().toImage();
        // Sets the pressed look without a mouse event, so no hover is mixed in and no click is
        // sent that would open a chat.
        button->setDown(true);
        EXPECT_EQ(button->grab().toImage(), rest);
        button->setDown(false);
    }
}

// The rail's letters are 20 by 22 in a rail 24 wide at the usual text scale; at a larger
// one they grow with their line, and the rail with them.
TEST_F(PickerTest, TheRailsLettersGrowWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        NewChatStore store(false, *client, *chats);
        MacConversationPicker picker(context(), store, done);
        // Put back before the picker is shown, so the sizes checked below are those the rail took
        // when it was built under the tested scale.
        theme.setTextScale(before);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        ASSERT_TRUE(picker.rail()->isVisible());
        auto* letter = picker.findChild<QToolButton*>(u"rail-А"_qs);
        ASSERT_NE(letter, nullptr);
        const QFontMetrics metrics(letter->font());
        if (scale == 1.0) {
            EXPECT_EQ(letter->size(), QSize(20, 22));
            EXPECT_EQ(picker.rail()->width(), 24);
        } else {
            EXPECT_GT(letter->width(), 20);
            EXPECT_GT(letter->height(), 22);
            // The room about the letter's line it has at the usual scale.
            const int usual = QFontMetrics(KitFonts::font(KitFonts::baseSize(KitTextStyle::caption), QFont::Bold)).height();
            // The space around the line must stay the same in pixels. If the usual line is 14
            // high, the space is 22 - 14 = 8, and a letter whose line is 18 must be 26 high.
            EXPECT_EQ(letter->height() - metrics.height(), 22 - usual);
        }
        EXPECT_GE(letter->width(), metrics.horizontalAdvance(letter->text()));
        // The rail keeps the margin it has at the usual scale, 24 - 20 = 4, however wide the
        // letter becomes.
        EXPECT_GE(picker.rail()->width(), letter->width() + 4);
    }
}

TEST_F(PickerTest, EachShowingReadsTheActivityWhichFillsTheFrequentPeopleWhileThePickerLasts)
{
    NewChatStore store(false, *client, *chats);
    using Read = std::function<void(QHash<QString, MyChatActivity>)>;
    // The callbacks are stored instead of answered, so the test decides when each read completes,
    // even after its picker has gone.
    std::vector<Read> reads;
    ChatSearchContext c = context();
    c.activity = [&reads](QString, Date, Read read) { reads.push_back(std::move(read)); };
    QHash<QString, MyChatActivity> activity;
    // Activity is keyed by chat while the rows are named by person: c8 is the chat with u8, hence
    // `frequentRow-u8`.
    activity.insert(u"c8"_qs, {u"c8"_qs, 5, std::nullopt});
    {
        MacConversationPicker picker(c, store, done);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_FALSE(picker.findChild<QWidget*>(u"frequentRow-u8"_qs));
        reads[0](activity);
        EXPECT_TRUE(picker.findChild<QWidget*>(u"frequentRow-u8"_qs));
        picker.hide();
        picker.show();
        // Showing the picker again starts a second read. It is left unanswered, and the end of
        // this block destroys the picker while it is outstanding.
        ASSERT_EQ(reads.size(), 2u);
    }
    // The answer of a picker that has gone changes nothing.
    reads[1](activity);
}

TEST_F(PickerTest, TheFrequentPeopleShowOnlyWhileNothingIsTyped)
{
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    QHash<QString, MyChatActivity> activity;
    activity.insert(u"c8"_qs, {u"c8"_qs, 5, std::nullopt});
    picker.setActivity(activity);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_TRUE(picker.findChild<QWidget*>(u"frequentRow-u8"_qs));
    EXPECT_FALSE(picker.findChild<QWidget*>(u"frequentRow-u2"_qs));
    // The two rules differ for a lone blank: the frequent rows go by the text as typed and
    // disappear, while the store starts no search.
    typeText(picker.field(), u" "_qs);
    EXPECT_FALSE(picker.findChild<QWidget*>(u"frequentRow-u8"_qs));
    // Blanks reach the search as nothing; the sections still list everyone.
    EXPECT_TRUE(picker.findChild<QWidget*>(u"personRow-u8"_qs));
    EXPECT_FALSE(store.searching());
}

// The phone book is read after the sheet opened: its person joins the letters with
// nothing typed, under the book's name.
TEST_F(PickerTest, APhoneBookContactReadWhileTheSheetIsOpenJoinsTheLetters)
{
    // The context's callbacks capture these two by reference, so they are declared before the
    // picker and outlive it.
    std::vector<ContactMatch> matches;
    std::function<void()> changed;
    ChatSearchContext c = context();
    c.contactMatches = [&] { return matches; };
    // Knows the person's name just as long as there is a match, as a phone book that has not been
    // read yet would.
    c.contactName = [&](const QString& userId, const QString& fallback) {
        return userId == u"u5" && !matches.empty() ? u"Оля Р"_qs : fallback;
    };
    c.onContactsChanged = [&](QObject*, std::function<void()> run) { changed = std::move(run); };
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(std::move(c), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_FALSE(picker.findChild<QWidget*>(u"personRow-u5"_qs));
    // The picker must have registered its listener by now. Calling an empty `std::function` would
    // throw instead of failing the test clearly.
    ASSERT_TRUE(changed);

    // The match says "Ольга Петрова" while `contactName` says "Оля Р". The different names show
    // which of the two sources the row uses.
    matches.push_back(ContactMatch{u"u5"_qs, u"olya"_qs, u"Ольга"_qs, u"Петрова"_qs, {}, {}, {}, u"+79991000005"_qs});
    changed();
    auto* row = picker.findChild<QAbstractButton*>(u"personRow-u5"_qs);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->accessibleName().contains(u"Оля Р"_qs)) << row->accessibleName().toStdString();
    EXPECT_FALSE(store.searching());
}

// The landing's phone-book block is the application's one; a person picked there is opened
// under the book's name, or «Контакт», and one's own number gives the chat with oneself.
TEST_F(PickerTest, ThePhoneBookBlockShowsWithNothingTypedAndOpensThePersonPicked)
{
    // Receives the picker's own callback when the block is built; calling it stands for picking a
    // person in the block.
    std::function<void(const QString&)> select;
    int made = 0;
    ChatSearchContext c = context();
    c.contactsBlock = [&](std::function<void(const QString&)> picked, QWidget* parent) -> QWidget* {
        ++made;
        select = std::move(picked);
        auto* block = new QWidget(parent);
        block->setObjectName(u"contactsBlock"_qs);
        return block;
    };
    c.contactName = [](const QString& userId, const QString& fallback) {
        return userId == u"u5" ? u"Оля Р"_qs : fallback;
    };
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(std::move(c), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(picker.contactsBlock());
    EXPECT_TRUE(picker.contactsBlock()->isVisible());
    // Any text, a blank too, hides it; it is the same block when it comes back.
    typeText(picker.field(), u" "_qs);
    EXPECT_FALSE(picker.contactsBlock()->isVisible());
    QTest::keyClick(picker.field(), Qt::Key_Backspace);
    EXPECT_TRUE(picker.contactsBlock()->isVisible());
    EXPECT_EQ(made, 1);

    ASSERT_TRUE(select);
    exchange->hold(u"/chats/direct"_qs);
    select(u"u5"_qs);
    // The count rises when the request is sent, not when it is answered, as it reaches 1 here
    // while the reply is still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->count(u"/chats/direct"_qs) == 1; }));
    exchange->release(u"/chats/direct"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }));
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->title, u"Оля Р"_qs);

    // The user's own id leads to the self chat, so the number of direct requests stays at 1.
    select(u"u1"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }));
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(answers[1]->chatId, u"s1"_qs);
    EXPECT_EQ(exchange->count(u"/chats/direct"_qs), 1);
}

// Takes over the picker's scripted replies and chats and adds a window for the presenter to work
// on. The host is shown first, because a child of a hidden window does not become visible. Here
// the presenter supplies the callbacks, so results are read from `state` instead of `answers`.
class PresenterTest : public PickerTest {
protected:
    QWidget host;
    PresenterTest() { host.show(); }
};

TEST_F(PresenterTest, ALateAnswerOfAClosedPickerOpensItsChatWithoutClosingTheNewOne)
{
    ChatSearchPresenter presenter(context(), &host);
    state.send(MainState::Request::newChat);
    // The picker is deleted during the test. A `QPointer` turns null when that happens, which is
    // also how the wait below learns of it.
    QPointer<MacConversationPicker> first = presenter.picker();
    ASSERT_TRUE(first);
    exchange->hold(u"/chats/direct"_qs);
    first->openPerson(u"u3"_qs, u"Борис"_qs);
    QTest::keyClick(first->field(), Qt::Key_Escape);
    // The presenter lets go of the picker as soon as it is closed, although its request is still
    // out.
    EXPECT_FALSE(presenter.picker());

    state.send(MainState::Request::newChat);
    QPointer<MacConversationPicker> second = presenter.picker();
    ASSERT_TRUE(second);
    exchange->release(u"/chats/direct"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->count(u"/chats/direct"_qs) == 1 && !first; }));
    // Gives a late answer one more turn of the event loop, so the next checks would notice if it
    // closed the second picker.
    QTest::qWait(0);
    EXPECT_EQ(presenter.picker(), second.data());
    EXPECT_TRUE(second && second->isVisible());
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, u"d7"_qs);

    // The picker still shown opens its chat and is closed by the presenter.
    second->openPerson(u"u2"_qs, u"Анна"_qs);
    // No wait is needed: u2 already has a chat, so the route is given without a request.
    EXPECT_EQ(state.openChat()->chatId, u"c2"_qs);
    EXPECT_FALSE(presenter.picker());
}

TEST_F(PresenterTest, AGroupCreatedAfterTheUserCancelledItStillOpensAndClosesThePicker)
{
    ChatSearchPresenter presenter(context(), &host);
    state.send(MainState::Request::newChat);
    MacConversationPicker* picker = presenter.picker();
    ASSERT_TRUE(picker);
    picker->openGroup();
    NewChatSheet* sheet = picker->groupSheet();
    ASSERT_TRUE(sheet);
    // Put together by hand and toggled in the store, which chooses a member without going through
    // a search.
    UserSearchResult anna;
    anna.id = u"u2"_qs;
    anna.firstName = u"Анна"_qs;
    sheet->store().toggle(anna);
    exchange->hold(u"/chats/private"_qs);
    sheet->create();
    // Cancelling closes the group sheet but does not take back the request, so the group is still
    // created when the reply is released.
    sheet->reject();
    EXPECT_FALSE(picker->groupSheet());
    exchange->release(u"/chats/private"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->count(u"/chats/private"_qs) == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.openChat().has_value(); }));
    EXPECT_EQ(state.openChat()->chatId, u"p5"_qs);
    EXPECT_FALSE(presenter.picker());
    // Moves to another chat first. With p5 still open, the wait for the second group would be met
    // at once by the first one's result.
    state.open(ChatRoute::fromChat(chatNamed(u"c2"_qs, u"Анна"_qs, u"u2"_qs)));

    // Created from a group sheet still shown (of a new picker: a store creates once): the
    // chat opens and both sheets close.
    state.send(MainState::Request::newChat);
    MacConversationPicker* again = presenter.picker();
    ASSERT_TRUE(again);
    again->openGroup();
    again->groupSheet()->store().toggle(anna);
    again->groupSheet()->create();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.openChat()->chatId == u"p5"; }));
    EXPECT_EQ(state.openChat()->chatId, u"p5"_qs);
    EXPECT_FALSE(presenter.picker());
}

} // namespace

TEST_F(PickerTest, ALongNameShowsWholeOnMoreLinesWithinTheList)
{
    const QString longName = u"Анна Константиновна Преображенская-Воскресенская из соседнего подъезда третьего дома"_qs;
    chatList = std::vector<ChatSummary>{chatNamed(u"c2"_qs, longName, u"u2"_qs)};
    NewChatStore store(false, *client, *chats);
    MacConversationPicker picker(context(), store, done);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // A wrapped label's height depends on the width the layout gives it, so one turn of the event
    // loop lets the layout settle before measuring.
    QTest::qWait(0);
    auto* scroll = picker.findChild<QScrollArea*>(u"pickerList"_qs);
    const QWidget* row = picker.findChild<QWidget*>(u"personRow-u2"_qs);
    ASSERT_TRUE(row);
    // Takes the row's first label; the comparison with the full name below confirms that it is the
    // right one.
    const QLabel* name = row->findChild<QLabel*>();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), longName);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the list does not spill sideways";
    EXPECT_LE(name->mapTo(scroll->viewport(), QPoint(name->width(), 0)).x(), scroll->viewport()->width());
    EXPECT_GE(name->height(), 2 * name->fontMetrics().lineSpacing()) << "the name wraps instead of being cut";
    // A label at least as high as its text needs at this width has no line cut off at the bottom.
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
}

TEST_F(NewChatSheetTest, AChipsRemoveSymbolIsInTheSecondaryTextColour)
{
    NewChatSheet sheet(store, done, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    typeText(sheet.searchField()->lineEdit(), u"ан"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(*sheet.peopleList(), u"u2"_qs).isValid(); }));
    clickPerson(*sheet.peopleList(), u"u2"_qs);
    QWidget* chip = sheet.findChild<QWidget*>(u"chip-u2"_qs);
    ASSERT_TRUE(chip);
    auto* remove = chip->findChild<QAbstractButton*>(u"removeChip"_qs);
    ASSERT_TRUE(remove);
    const KitColors& colors = ViewTheme::current().colors();
    const QImage image = remove->grab().toImage();
    // The corner lies outside the symbol, so it gives the background the symbol is drawn on.
    const QColor ground = image.pixelColor(0, 0);
    // Adds up the differences of the three channels: (10, 20, 30) and (15, 18, 30) are 5 + 2 + 0 =
    // 7 apart.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The strongest ink of the symbol, drawn a little translucent over the chip.
    QColor ink = ground;
    // Finds the pixel furthest from the background. Smoothed edges are blends and so lie nearer to
    // it, which leaves the solid part of a stroke.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixelColor(x, y), ground) > distance(ink, ground))
                ink = image.pixelColor(x, y);
    // Gives the colour that a nearly opaque ink would show over the background, channel by
    // channel: 100 over 200 becomes 100 * 0.85 + 200 * 0.15 = 115.
    const auto over = [&](QColor color) {
        const double a = 0.85;
        return QColor(int(color.red() * a + ground.red() * (1 - a)), int(color.green() * a + ground.green() * (1 - a)),
                      int(color.blue() * a + ground.blue() * (1 - a)));
    };
    // If nothing were drawn, the ink would still equal the background and the comparison below
    // would mean nothing.
    ASSERT_GT(distance(ink, ground), 20) << "a symbol is drawn";
    // Asks which of the two text colours is nearer rather than for an exact match, so the opacity
    // assumed above need not be precise.
    EXPECT_LT(distance(ink, over(colors.textSecondary)), distance(ink, over(colors.text)));
}
