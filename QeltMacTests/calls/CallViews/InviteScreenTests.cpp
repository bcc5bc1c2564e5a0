/*
 * Runs the invite sheet, and its model alone, against a FixedCallState whose values the tests
 * write and a directory answered from memory. A test edits call->values, announces later edits
 * with call->changed(), and reads back the call's recorded actions, the toasts and the values
 * passed to finish. Picking a person in the list goes through the model to the call, and the
 * call's result comes back as a finish or a toast. The directory answers through coroutines and
 * updates can arrive through the event loop, so tests wait with qWaitFor or settle() before they
 * read such results.
 */
#include "CallViews/InviteScreen.h"

#include "CallHistory/InviteCandidatesStore.h"
#include "CallViews/InviteScreenModel.h"

#include "CallWindows/FixedCallState.h"
#include "Harness/InkHeight.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::CallUI;

namespace {

// The default surname is shared, so tests that do not care about it show names such as "Борис
// Иванова". The login is built from the id and stays distinct when the id does.
InviteCandidate person(const QString& id, const QString& first, const QString& last = QStringLiteral("Иванова"))
{
    return InviteCandidate{id, first, last, std::nullopt, std::nullopt, id + QStringLiteral(".login"), std::nullopt};
}

// Entries made here differ only in peer and title. The peer's id is what links an entry to a
// person of the directory.
CallLogEntry call(const QString& peerId, const QString& title)
{
    return CallLogEntry::make("e", "c", "direct", title, std::nullopt, peerId, std::nullopt, false, title, peerId,
                              std::nullopt, false, 0, false, Date());
}

// A directory whose answer the test releases, so that the loading state can be seen.
struct Directory {
    std::vector<InviteCandidate> users;
    std::vector<CallLogEntry> history;
    // Shared with the functions that make() returns, so a test can release an answer that is
    // already being waited for. It starts true, and tests that do not look at the loading state
    // need not touch it.
    std::shared_ptr<bool> released = std::make_shared<bool>(true);

    // Users and history are copied here, so they have to be filled in before this call; later
    // changes to the vectors do not reach the directory.
    InviteDirectory make() const
    {
        InviteDirectory directory;
        // A coroutine lambda's captures live in the function object and not in the coroutine's
        // frame, so the stored function has to outlive a task suspended in the loop.
        directory.allUsers = [users = users, released = released]() -> QCoro::Task<std::vector<InviteCandidate>> {
            // Looks again every 5 ms and gives the event loop back in between, so the sheet can
            // paint and the test can go on. When already released, the loop is skipped and the
            // answer comes without a suspension.
            while (!*released)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return users;
        };
        // Not held back by released, and the argument is ignored: only the users keep the
        // directory loading.
        directory.history = [history = history](int) -> QCoro::Task<std::vector<CallLogEntry>> { co_return history; };
        return directory;
    }
};

// Has to outlive the model it makes, because the model's callbacks write into toasts and finishes
// through this. Tests therefore declare the Rig before the model or the screen.
struct Rig {
    // The model shares this object, so values changed after model() still reach it.
    std::shared_ptr<FixedCallState> call = std::make_shared<FixedCallState>();
    Directory directory;
    QStringList toasts;
    // One entry for a run of finish: true after an invite that was sent, false when the sheet ends
    // without one.
    std::vector<bool> finishes;

    // Makes a new store from the directory as it is now, so users and history are set before this
    // is called.
    std::unique_ptr<InviteScreenModel> model()
    {
        return std::make_unique<InviteScreenModel>(
            call, std::make_unique<InviteCandidatesStore>(directory.make()), QStringLiteral("me"),
            [this](const QString& text) { toasts << text; }, [this](bool invited) { finishes.push_back(invited); });
    }
};

Peer inCall(const QString& id)
{
    Peer peer;
    peer.id = id;
    return peer;
}

// Runs several rounds because handling one event can post another. It does not wait for time to
// pass, so anything that depends on a timer needs qWaitFor.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Section headers and people share one flat list, so a header takes an index too: with a single
// section the first person is row 1.
QStringList shownRows(const InviteScreen& screen)
{
    QStringList out;
    for (int i = 0; i < screen.rows()->rowCount(); ++i)
        out << screen.rows()->index(i).data().toString();
    return out;
}

} // namespace

TEST(InviteScreenModel, ClosesOnlyOnceTheCallWasActiveAndIsNoLonger)
{
    Rig rig;
    // Not active before the start, like a call that is still connecting. The model has to remember
    // that it saw the call active, or this state would look like an ended call.
    rig.call->values.active = false;
    auto model = rig.model();
    model->start();
    rig.call->changed();
    settle();
    EXPECT_TRUE(rig.finishes.empty()) << "a call still connecting keeps the sheet";
    rig.call->values.active = true;
    rig.call->changed();
    settle();
    EXPECT_TRUE(rig.finishes.empty());
    rig.call->values.active = false;
    rig.call->changed();
    // Announced twice on purpose: the second notice of the same ended call must not finish the
    // sheet again.
    rig.call->changed();
    settle();
    EXPECT_EQ(rig.finishes, std::vector<bool>{false});
    model->close();
    EXPECT_EQ(rig.finishes.size(), 1u) << "finish runs once";
}

TEST(InviteScreenModel, EachInviteResultEndsOrKeepsTheSheet)
{
    // finishes and toasts are what one invite must leave behind, and marked tells whether the
    // person counts as just invited. With no room the sheet stays open and says why; without a
    // call it ends with false and no toast.
    struct Row {
        const char* name;
        CallEngine::InviteResult result;
        std::vector<bool> finishes;
        QStringList toasts;
        bool marked;
    };
    const Row rows[] = {
        {"sent", CallEngine::InviteResult::sent, {true}, {}, true},
        {"no room", CallEngine::InviteResult::noRoom, {}, {u"В звонке всего 6 мест"_qs}, false},
        {"not in call", CallEngine::InviteResult::notInCall, {false}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.call->values.inviteResult = row.result;
        auto model = rig.model();
        model->start();
        model->invite(person(QStringLiteral("u5"), QStringLiteral("Вера")));
        // The call is asked in all three cases; the refusal comes from its result, not from a
        // check made before.
        EXPECT_EQ(rig.call->actions, QStringList{u"invite u5"_qs});
        EXPECT_EQ(rig.finishes, row.finishes);
        EXPECT_EQ(rig.toasts, row.toasts);
        EXPECT_EQ(model->store().justInvited().contains(QStringLiteral("u5")), row.marked);
        // In the "no room" row this close is what adds the single finish. In the other two the
        // invite has finished the sheet already, and neither close may add another.
        model->close();
        model->close();
        EXPECT_EQ(rig.finishes.size(), 1u);
        // After the close nothing reaches the call.
        model->invite(person(QStringLiteral("u6"), QStringLiteral("Галина")));
        model->invite(person(QString(), QStringLiteral("Без id")));
        // Still the one invite of u5: neither of the two people tried after the close got through.
        EXPECT_EQ(rig.call->actions.size(), 1);
    }
}

TEST(InviteScreenModel, RowStatesPutThePeopleInTheCallFirst)
{
    Rig rig;
    // p is in the call, invited by the call's list and marked in the store all at once, and being
    // in the call must win. i is known only from the call's list and j only from the store; either
    // one is enough for waiting. x is in none of them and stays available.
    rig.call->values.peers = {inCall(QStringLiteral("p"))};
    InvitedPeer both, invited;
    both.id = QStringLiteral("p");
    invited.id = QStringLiteral("i");
    rig.call->values.orderedInvited = {both, invited};
    auto model = rig.model();
    model->store().markInvited(QStringLiteral("p"));
    model->store().markInvited(QStringLiteral("j"));
    EXPECT_EQ(model->rowState(person(QStringLiteral("p"), "П")), InviteRowState::inCall);
    EXPECT_EQ(model->rowState(person(QStringLiteral("i"), "И")), InviteRowState::waiting);
    EXPECT_EQ(model->rowState(person(QStringLiteral("j"), "Й")), InviteRowState::waiting);
    EXPECT_EQ(model->rowState(person(QStringLiteral("x"), "Х")), InviteRowState::available);
}

TEST(InviteScreen, LoadingThenNobodyAndTheSectionsASearchLeaves)
{
    Rig rig;
    rig.directory.users = {person(QStringLiteral("u2"), QStringLiteral("Борис"), QStringLiteral("Петров")),
                           person(QStringLiteral("u3"), QStringLiteral("Вера"))};
    rig.directory.history = {call(QStringLiteral("u2"), QStringLiteral("Борис Петров"))};
    *rig.directory.released = false;
    // With the answer held back the load cannot end, so the checks below see the loading state
    // however long showing the sheet takes.
    InviteScreen screen(rig.model());
    screen.show();
    EXPECT_EQ(screen.size(), QSize(420, 560));
    EXPECT_TRUE(screen.loadingBar()->isVisible());
    EXPECT_TRUE(screen.emptyText()->isVisible());
    // The same label serves the loading text here and the "nobody found" text at the end, so its
    // text is checked as well as its visibility.
    EXPECT_EQ(screen.emptyText()->text(), QStringLiteral("Загружаем список…"));
    *rig.directory.released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().store().loading(); }));
    EXPECT_FALSE(screen.loadingBar()->isVisible());
    EXPECT_FALSE(screen.emptyText()->isVisible());
    // Борис has a call in the history, so he is listed under the recent calls and not repeated
    // under the rest.
    EXPECT_EQ(shownRows(screen), QStringList({u"Недавние звонки"_qs, u"Борис Петров"_qs, u"Все"_qs,
                                              u"Вера Иванова"_qs}));

    // Matches without regard to case, and a section left with no match loses its header too.
    screen.search()->setText(QStringLiteral("бор"));
    EXPECT_EQ(shownRows(screen), QStringList({u"Недавние звонки"_qs, u"Борис Петров"_qs}));
    screen.search()->setText(QStringLiteral("ве"));
    EXPECT_EQ(shownRows(screen), QStringList({u"Все"_qs, u"Вера Иванова"_qs}));
    screen.search()->setText(QStringLiteral("никто"));
    EXPECT_TRUE(screen.emptyText()->isVisible());
    EXPECT_EQ(screen.emptyText()->text(), QStringLiteral("Никого не нашлось"));
}

TEST(InviteScreen, APersonInTheCallIsDimmedAndNotClickableAndAWaitingOneCanBeAskedAgain)
{
    Rig rig;
    rig.directory.users = {person(QStringLiteral("p"), QStringLiteral("Анна")),
                           person(QStringLiteral("w"), QStringLiteral("Борис"))};
    rig.call->values.peers = {inCall(QStringLiteral("p"))};
    InvitedPeer waiting;
    waiting.id = QStringLiteral("w");
    rig.call->values.orderedInvited = {waiting};
    InviteScreen screen(rig.model());
    screen.show();
    // One header and two people. The history is empty, so there is no section of recent calls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rows()->rowCount() == 3; }));
    EXPECT_EQ(shownRows(screen),
              QStringList({u"Все"_qs, u"Анна Иванова, Уже в разговоре"_qs, u"Борис Иванова, Позван, ждём ответа"_qs}));
    // Hides the helper function of the same name for the rest of this test.
    const QModelIndex inCall = screen.rows()->index(1);
    EXPECT_FALSE(screen.rows()->flags(screen.rows()->index(0)) & Qt::ItemIsEnabled) << "a header";
    // Sent to the viewport because that is what receives the list's mouse events and what
    // visualRect's coordinates refer to.
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, screen.list()->visualRect(inCall).center());
    EXPECT_TRUE(rig.call->actions.isEmpty());
    const QModelIndex again = screen.rows()->index(2);
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, screen.list()->visualRect(again).center());
    EXPECT_EQ(rig.call->actions, QStringList{u"invite w"_qs});
    // Asking a waiting person again ends the sheet just as a first invite does.
    EXPECT_EQ(rig.finishes, std::vector<bool>{true});
}

// A reader hears the section title as a heading and each person as a button: the one in
// the call dimmed, the waiting one pressable, which invites them again.
TEST(InviteScreen, AReaderHearsTheSectionAsAHeadingAndThePeopleAsButtons)
{
    Rig rig;
    rig.directory.users = {person(QStringLiteral("p"), QStringLiteral("Анна")),
                           person(QStringLiteral("w"), QStringLiteral("Борис"))};
    rig.call->values.peers = {inCall(QStringLiteral("p"))};
    InvitedPeer waiting;
    waiting.id = QStringLiteral("w");
    rig.call->values.orderedInvited = {waiting};
    InviteScreen screen(rig.model());
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rows()->rowCount() == 3; }));
    // The list lays out its rows once it is shown in its place.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen.list()->visualRect(screen.rows()->index(2)).intersects(screen.list()->viewport()->rect());
    }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen.list());
    ASSERT_TRUE(list);
    // The rows come first, then the list's own widgets (its scroll bars).
    ASSERT_GE(list->childCount(), 3);
    QAccessibleInterface* header = list->child(0);
    QAccessibleInterface* busy = list->child(1);
    QAccessibleInterface* again = list->child(2);
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Все"));
    EXPECT_EQ(busy->role(), QAccessible::Button);
    EXPECT_TRUE(busy->state().disabled);
    EXPECT_EQ(again->role(), QAccessible::Button);
    EXPECT_FALSE(again->state().disabled);
    // Checked first because an element without actions returns null here.
    ASSERT_TRUE(again->actionInterface());
    // Pressing through accessibility has to reach the same invite as a mouse click on the row.
    again->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.call->actions, QStringList{u"invite w"_qs});
}

TEST(InviteScreen, EscapeAndTheCloseButtonCloseThroughTheModel)
{
    for (const bool escape : {true, false}) {
        Rig rig;
        InviteScreen screen(rig.model());
        screen.show();
        if (escape)
            QTest::keyClick(&screen, Qt::Key_Escape);
        else
            screen.findChild<QPushButton*>(QStringLiteral("close"))->click();
        // The model reports the end, but the sheet does not hide itself on these two ways out.
        EXPECT_EQ(rig.finishes, std::vector<bool>{false});
        EXPECT_TRUE(screen.isVisible()) << "the owner takes the sheet down";
    }
    // The title bar's close control (and a quit) closes the model and the window at once.
    Rig rig;
    InviteScreen screen(rig.model());
    screen.show();
    // Closes the native window rather than the widget, the way the platform does. The handle
    // exists only once the widget has its native window, so show() has to come first.
    screen.windowHandle()->close();
    EXPECT_EQ(rig.finishes, std::vector<bool>{false});
    EXPECT_FALSE(screen.isVisible());
}

TEST(InviteScreen, TheClearButtonShowsWithTextAndClearingTakesTheFocusAway)
{
    Rig rig;
    InviteScreen screen(rig.model());
    screen.show();
    QLineEdit* edit = screen.search()->lineEdit();
    EXPECT_FALSE(edit->hasFocus()) << "no focus until the user clicks the search";
    // The click goes to the box itself, 24 to the left of the place kept for the 36-wide clear
    // button, so the box has to pass the focus on to its line edit.
    QTest::mouseClick(screen.search(), Qt::LeftButton, {}, QPoint(screen.search()->width() - 60, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); })) << "a click anywhere in the box";
    EXPECT_FALSE(screen.search()->clearButton()->isVisible());
    QTest::keyClicks(edit, QStringLiteral("a"));
    ASSERT_TRUE(screen.search()->clearButton()->isVisible());
    EXPECT_EQ(screen.search()->clearButton()->size(), QSize(36, 36));
    screen.search()->clearButton()->click();
    EXPECT_TRUE(edit->text().isEmpty());
    // Clearing ends the search altogether: the text goes, and the focus with it.
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(screen.search()->clearButton()->isVisible());
}

// The search row: the magnifier 12 in from the box's leading edge and hidden from readers,
// 8 between the row's items, and the clear button's 36-point frame at the trailing edge. The
// sheet gives its symbols no font: they take body text's size and grow with the text scale,
// the clear button's frame keeping its 36 points.
TEST(InviteScreen, TheSearchRowIsInsetTwelveWithItemsEightApart)
{
    Rig rig;
    InviteScreen screen(rig.model());
    screen.show();
    SearchField* search = screen.search();
    // The clear button is shown only while there is text, and its geometry is measured below.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("a"));
    ASSERT_TRUE(search->clearButton()->isVisible());
    const QRect symbol = search->symbol()->geometry();
    const QRect edit = search->lineEdit()->geometry();
    const QRect clear = search->clearButton()->geometry();
    EXPECT_EQ(symbol.left(), 12);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a symbol from 12
    // to 31 and an edit starting at 40 leave 40 - 31 - 1 = 8.
    EXPECT_EQ(edit.left() - symbol.right() - 1, 8);
    EXPECT_EQ(clear.left() - edit.right() - 1, 8);
    EXPECT_EQ(clear.right() + 1, search->width());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(search->symbol());
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    // Read straight after the change with no events run in between, so the field has to resize its
    // items at once and not on a later layout.
    const QSize symbolAtLarger = search->symbol()->size();
    const QSize clearAtLarger = search->clearButton()->size();
    const QSize glyphAtLarger = search->clearGlyph()->size();
    theme.setTextScale(1.0);
    const QSize symbolAtBody = search->symbol()->size();
    const QSize glyphAtBody = search->clearGlyph()->size();
    // Restored before the comparisons, so the shared theme is back in its earlier state whatever
    // they find.
    theme.setTextScale(before);
    const int body = int(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body))));
    EXPECT_EQ(symbolAtBody, QSize(body, body));
    EXPECT_EQ(glyphAtBody, QSize(body, body));
    // The scale is applied to the font size before boxFor and the rounding up. Scaling the rounded
    // box instead could be a pixel off.
    const int larger = int(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * 1.5)));
    EXPECT_EQ(symbolAtLarger, QSize(larger, larger));
    EXPECT_EQ(glyphAtLarger, QSize(larger, larger));
    EXPECT_EQ(clearAtLarger, QSize(36, 36));
}

TEST(InviteScreen, ManyPeopleScrollInsideTheFixedSheetAndTheCallsErrorShowsUnderIt)
{
    Rig rig;
    for (int i = 0; i < 500; ++i)
        rig.directory.users.push_back(person(QStringLiteral("u%1").arg(i), QStringLiteral("Имя%1").arg(i)));
    InviteScreen screen(rig.model());
    screen.show();
    // 500 people and one header.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rows()->rowCount() == 501; }));
    EXPECT_EQ(screen.size(), QSize(420, 560));
    EXPECT_GT(screen.list()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(screen.errorText()->isVisible());
    // Writing the value alone tells nobody; changed() is what makes the sheet read it.
    rig.call->values.inviteError = QStringLiteral("Не удалось позвать");
    rig.call->changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.errorText()->isVisible(); }));
    EXPECT_EQ(screen.errorText()->text(), QStringLiteral("Не удалось позвать"));
}

// A row's state symbol is set in points like the row's texts: its ink grows with the text scale.
TEST(InviteScreen, TheRowsSymbolFollowsTheTextScale)
{
    Rig rig;
    rig.directory.users = {person(QStringLiteral("a"), QStringLiteral("Анна"))};
    InviteScreen screen(rig.model());
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rows()->rowCount() == 2; }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // An ASSERT leaves the test early, and the guard still restores the shared scale then.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // The rows of the symbol's colour at the row's trailing edge, where nothing else is drawn.
    const auto inkHeight = [&] {
        // Lets the list lay out its rows for the new scale before the row is measured and grabbed.
        settle();
        const QRect row = screen.list()->visualRect(screen.rows()->index(1));
        const QImage shot = screen.list()->viewport()->grab().toImage();
        // The strip is 40 wide and ends 16 short of the row's edge: for a row whose last column is
        // 379 it covers columns 323 to 362.
        return test::inkHeight(shot, QRect(row.right() - 16 - 40, row.top(), 40, row.height()),
                               theme.colors().primary, 40);
    };
    theme.setTextScale(1.0);
    const int base = inkHeight();
    theme.setTextScale(1.5);
    const int grown = inkHeight();
    // Makes sure the symbol was found at all: with no ink in either shot both heights would be 0
    // and the comparison below would pass.
    ASSERT_GT(base, 10);
    // A symbol 20 high has to become 30, give or take 2 for rounding and smoothed edges.
    EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
}

// A long name is shown whole on more lines; its row grows to hold them.
TEST(InviteScreen, ALongNameWrapsAndItsRowGrows)
{
    Rig rig;
    const QString longFirst = QStringLiteral("Александра-Виктория Мария-Антуанетта Владимировна-Алексеевна");
    rig.directory.users = {person(QStringLiteral("a"), QStringLiteral("Анна")),
                           person(QStringLiteral("b"), longFirst, QStringLiteral("Константинопольская-Преображенская"))};
    InviteScreen screen(rig.model());
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rows()->rowCount() == 3; }));
    // The rows need their layout for the wrapped name before their rectangles are read.
    settle();
    // Sorted by name: the long one first.
    const QRect longRow = screen.list()->visualRect(screen.rows()->index(1));
    const QRect shortRow = screen.list()->visualRect(screen.rows()->index(2));
    // Confirms the sort order the two rectangles rely on; with the rows swapped the height checks
    // would measure the wrong people.
    ASSERT_TRUE(shownRows(screen)[2].startsWith(u"Анна"_qs));
    // The height of a row whose name fits on one line, which the long row has to exceed.
    EXPECT_EQ(shortRow.height(), 56);
    const QFont body = ViewTheme::current().styleFont(KitTextStyle::body);
    // What the row leaves for the name: at a width of 420 that is 322 less boxFor(24). The figures
    // have to follow the row's own layout, since too large a width here would count too few lines
    // and ask too little of the row.
    const double width = longRow.width() - 16 - 44 - 14 - 8 - KitIcons::boxFor(24) - 16;
    const QString name = longFirst + QStringLiteral(" Константинопольская-Преображенская");
    // The height of 1e6 is only there to leave room for any number of wrapped lines; the width
    // decides where they break.
    const QRectF lines = QFontMetricsF(body).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, name);
    // Two lines would be about twice the font's height and three about three times, so 2.5
    // separates them.
    ASSERT_GT(lines.height(), 2.5 * QFontMetricsF(body).height()) << "the name takes three lines or more";
    EXPECT_GE(longRow.height(), int(lines.height()) + 12);
}
