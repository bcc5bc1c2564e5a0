/*
 * Drives the sheet that adds people to a chat with real clicks and keys, over a real store whose
 * requests stay open until the test answers them. A search or an add records what it was asked,
 * queues a promise and waits on it; answerSearch() and answerAdd() settle the oldest one, and the
 * test then runs events until the store or the list shows the result. This lets a test look at the
 * sheet while it is still searching or saving. Later tests grab the painted list and compare
 * pixels, sizes and scroll positions.
 */
#include "ChatSearch/AddMembersSheet.h"

#include "ChatInfoStore/AddMembersStore.h"
#include "ChatSearch/AddMembersList.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"
#include "Harness/KitButtons.h"
#include "../../foundation/ViewKit/FakeAvatarDecorations.h"

#include <QtCore/QPromise>
#include <QtCore/QScopeGuard>
#include <QCoro/QCoroFuture>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace qelt {
namespace {

using People = std::vector<UserSearchResult>;

// Only the id, login and first name are filled. A person given neither name nor login is valid and
// tests the sheet's placeholder.
UserSearchResult user(const QString& id, std::optional<QString> first, std::optional<QString> login = std::nullopt)
{
    return UserSearchResult::make(id, std::move(login), std::move(first), std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt);
}

// A store over a search and an add whose answers the test gives.
class AddMembersSheetTest : public ::testing::Test {
protected:
    AddMembersSheetTest()
        : store({}, [this](QString query) { return heldSearch(query); },
                [this](QStringList ids) { return heldAdd(std::move(ids)); })
    {
    }

    // Settles the oldest search still open; there must be one, since front() on an empty deque is
    // undefined. The shared pointer is copied first, so the promise outlives its removal from the
    // queue.
    void answerSearch(People people)
    {
        auto promise = searches.front();
        searches.pop_front();
        promise->addResult(std::move(people));
        promise->finish();
    }
    // True completes the oldest add; false makes heldAdd() throw, which the store sees as a
    // refusal. An add must be waiting.
    void answerAdd(bool ok)
    {
        adds.front()->addResult(ok);
        adds.front()->finish();
        adds.pop_front();
    }
    // The person's row in the sheet's list (invalid when not shown).
    // Forty people found, "u0" to "u39", all in the list.
    bool findForty(AddMembersSheet& sheet)
    {
        People found;
        for (int i = 0; i < 40; ++i)
            found.push_back(user(QStringLiteral("u%1").arg(i), QStringLiteral("Человек %1").arg(i)));
        answerSearch(found);
        // The last person's row stands for the whole answer having reached the list.
        return test::waitUntil([&] { return row(sheet, u"u39"_qs).isValid(); });
    }
    // Gives an invalid index for a person not in the list, so tests can use isValid() both to wait
    // for a row and to check for it.
    static QModelIndex row(AddMembersSheet& sheet, const QString& id)
    {
        AddMembersModel* model = sheet.peopleList()->people();
        const int at = model->rowOf(id);
        return at < 0 ? QModelIndex() : model->index(at);
    }
    // Clicks the middle of the row in the coordinates of the list's own viewport. A failed ASSERT
    // ends just this helper, not the test that called it.
    static void click(AddMembersSheet& sheet, const QString& id)
    {
        AddMembersList* list = sheet.peopleList();
        const QModelIndex index = row(sheet, id);
        ASSERT_TRUE(index.isValid()) << id.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    // The name line, then the login line when the row has one.
    static QStringList lines(AddMembersSheet& sheet, const QString& id)
    {
        const QModelIndex index = row(sheet, id);
        QStringList texts{index.data().toString()};
        if (const QVariant login = index.data(AddMembersModel::loginRole); login.isValid())
            texts << login.toString();
        return texts;
    }
    // The name of the icon the row draws: "checkmark.circle.fill" when picked, "circle" when not.
    static QString mark(AddMembersSheet& sheet, const QString& id)
    {
        return row(sheet, id).data(AddMembersModel::markRole).toString();
    }

    // Queries and added ids are noted as soon as a request starts, before any answer, so a test
    // can check them while the request is still open.
    std::vector<QString> queries;
    std::vector<QStringList> added;
    std::deque<std::shared_ptr<QPromise<People>>> searches;
    std::deque<std::shared_ptr<QPromise<bool>>> adds;
    // Declared after the records and queues its callbacks write to, so those are built before it
    // and destroyed after it.
    AddMembersStore store;

private:
    // Runs up to the await at once, as QCoro tasks start eagerly, so the query and its promise are
    // in place when the store's call returns. The query is taken by value because a coroutine's
    // reference parameters may dangle once it is suspended.
    QCoro::Task<People> heldSearch(QString query)
    {
        queries.push_back(query);
        auto promise = std::make_shared<QPromise<People>>();
        promise->start();
        searches.push_back(promise);
        auto future = promise->future();
        co_return co_await future;
    }
    // Works as heldSearch() does, but the promised bool chooses between a normal end and an
    // exception, the way a failed request is reported.
    QCoro::Task<void> heldAdd(QStringList ids)
    {
        added.push_back(ids);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        adds.push_back(promise);
        auto future = promise->future();
        if (!co_await future)
            throw std::runtime_error("refused");
    }
};

TEST_F(AddMembersSheetTest, OpensSearchingAtOnceAndNamesEachPersonAsTheContactsKnowThem)
{
    // The third argument may replace a name by the person's id: "u2" is found as «Анна» and shown
    // as «Мама», and the others keep the fallback passed in.
    AddMembersSheet sheet(store, {}, [](const QString& id, const QString& fallback) {
        return id == u"u2" ? QStringLiteral("Мама") : fallback;
    });
    sheet.show();
    // No events are run between show() and this check, so the search has to start while the sheet
    // is being built or shown, not after a delay.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], QString());
    EXPECT_TRUE(sheet.busyBar()->isVisible());
    EXPECT_TRUE(sheet.busyBar()->isSpinning());
    EXPECT_EQ(sheet.busyBar()->size(), QSize(16, 16));
    // 12 points all round the spinner, below the rows.
    const QRect spinner(sheet.busyBar()->mapTo(sheet.peopleList()->parentWidget(), QPoint()), sheet.busyBar()->size());
    // QRect::bottom() is the last row inside, hence the extra 1: a list ending at row 99 and a
    // spinner starting at row 112 leave 112 - 99 - 1 = 12.
    EXPECT_EQ(spinner.top() - sheet.peopleList()->geometry().bottom() - 1, 12);
    EXPECT_FALSE(sheet.nobodyLabel()->isVisible());
    // Nobody is picked yet, so there is nothing to add.
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());

    // One person for each way to a name: a first name, a login alone, and neither.
    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, std::nullopt, u"vera"_qs), user(u"u4"_qs, std::nullopt)});
    ASSERT_TRUE(test::waitUntil([&] { return !store.searching(); }));
    EXPECT_FALSE(sheet.busyBar()->isVisible());
    EXPECT_FALSE(sheet.busyBar()->isSpinning());
    EXPECT_FALSE(sheet.nobodyLabel()->isVisible());
    EXPECT_EQ(lines(sheet, u"u2"_qs), QStringList{u"Мама"_qs});
    // The login stands in for the missing name and is still shown on its own line with «@».
    EXPECT_EQ(lines(sheet, u"u3"_qs), (QStringList{u"vera"_qs, u"@vera"_qs}));
    EXPECT_EQ(lines(sheet, u"u4"_qs), QStringList{u"Без имени"_qs});
    // A screen reader hears the name shown.
    EXPECT_EQ(row(sheet, u"u2"_qs).data(Qt::AccessibleTextRole).toString(), u"Мама"_qs);

    // One letter asks nothing new and keeps the list.
    QTest::keyClicks(sheet.searchField()->lineEdit(), QStringLiteral("a"));
    // Return is no way around this either: with nobody picked the add button is disabled, and the
    // field starts no search.
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(queries.size(), 1u);
    EXPECT_TRUE(row(sheet, u"u2"_qs).isValid());
    EXPECT_FALSE(sheet.busyBar()->isVisible());
}

TEST_F(AddMembersSheetTest, ReturnIsTheAddButtonsEvenInTheSearchField)
{
    int finished = 0;
    AddMembersSheet sheet(store, [&](std::optional<int>) { ++finished; });
    sheet.show();
    answerSearch({user(u"u2"_qs, u"Анна"_qs)});
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u2"_qs).isValid(); }));
    click(sheet, u"u2"_qs);
    EXPECT_TRUE(store.isPicked(u"u2"_qs));
    EXPECT_EQ(mark(sheet, u"u2"_qs), u"checkmark.circle.fill"_qs);
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.confirmButton()->text(), u"Добавить (1)"_qs);
    EXPECT_EQ(test::systemStyledButtons(sheet), QStringList{});
    // Being the default button is what brings it the Return pressed elsewhere in the dialog.
    EXPECT_TRUE(sheet.confirmButton()->isDefault());

    // Typing in the field searches after the pause; Return there is the default button's
    // and adds the one picked, with no search of its own.
    sheet.searchField()->lineEdit()->setFocus();
    QTest::keyClicks(sheet.searchField()->lineEdit(), QStringLiteral("bo"));
    // Pressed straight after typing, before the pause has passed, so the query count below would
    // show a search started by Return itself.
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], QStringList{u"u2"_qs});
    EXPECT_EQ(queries.size(), 1u);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()); // while saving
    answerAdd(false);
    ASSERT_TRUE(test::waitUntil([&] { return !store.saving(); }));
    // A refused add must not end the sheet; the callback is kept for success and for leaving.
    EXPECT_EQ(finished, 0);

    // Unpicking turns the mark back and disables the button; Return then does nothing,
    // in the field as on the sheet.
    click(sheet, u"u2"_qs);
    EXPECT_FALSE(store.isPicked(u"u2"_qs));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(mark(sheet, u"u2"_qs), u"circle"_qs);
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    // Still the one add from before: a disabled default button takes neither Return.
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(AddMembersSheetTest, AddsOnceAndTellsHowManyAFailureStaysOpenWithItsError)
{
    std::vector<std::optional<int>> endings;
    // Inside the lambda, added is its own parameter, the number of people; outside it is the
    // fixture's record of the ids sent.
    AddMembersSheet sheet(store, [&](std::optional<int> added) { endings.push_back(added); });
    sheet.show();
    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, u"Борис"_qs)});
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u3"_qs).isValid(); }));
    click(sheet, u"u2"_qs);
    click(sheet, u"u3"_qs);

    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (QStringList{u"u2"_qs, u"u3"_qs}));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()); // while saving
    answerAdd(false);
    ASSERT_TRUE(test::waitUntil([&] { return !store.saving(); }));
    // After a refusal the sheet reports no ending, shows the store's error and keeps the picks, so
    // the next press can send the same people again.
    EXPECT_TRUE(endings.empty());
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), store.error().value_or(QString()));
    EXPECT_TRUE(store.isPicked(u"u2"_qs));

    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    answerAdd(true);
    ASSERT_TRUE(test::waitUntil([&] { return !endings.empty(); }));
    // Two failed or finished adds make one ending, and its value is the number of people added,
    // here both of those picked.
    EXPECT_EQ(endings, (std::vector<std::optional<int>>{2}));
}

TEST_F(AddMembersSheetTest, WithNobodyFoundItSaysSoUnlessAnErrorShowsAndEscapeEndsWithNothing)
{
    std::vector<std::optional<int>> endings;
    AddMembersSheet sheet(store, [&](std::optional<int> added) { endings.push_back(added); });
    sheet.show();
    answerSearch({});
    ASSERT_TRUE(test::waitUntil([&] { return !store.searching(); }));
    EXPECT_TRUE(sheet.nobodyLabel()->isVisible());
    EXPECT_EQ(sheet.nobodyLabel()->text(), u"Никого не нашлось"_qs);
    // The hidden spinner leaves no gap: the text sits right under the rows with its own padding.
    sheet.nobodyLabel()->parentWidget()->layout()->activate();
    // bottom() + 1 is the first row below the list. The layout is activated by hand above, because
    // hiding the spinner would otherwise move the label only when events next run.
    EXPECT_EQ(sheet.nobodyLabel()->geometry().top(), sheet.peopleList()->geometry().bottom() + 1);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible()); // the presenter closes it on the answer
    // The title bar's close control (and a quit) answers nothing too, and the window goes.
    sheet.windowHandle()->close();
    // Two entries, one from Escape and one from closing the window. An empty value means left
    // without adding, as against a count.
    EXPECT_EQ(endings, (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(AddMembersSheetTest, ThePicksStayMarkedInANewAnswerAndSpaceOnTheListPicks)
{
    AddMembersSheet sheet(store, {});
    sheet.show();
    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, u"Борис"_qs)});
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u3"_qs).isValid(); }));
    click(sheet, u"u2"_qs);

    // Another search finds her again, in another place: still marked, and said so.
    sheet.searchField()->lineEdit()->setFocus();
    // Two letters are enough for a search, which starts after the pause, so the next line waits
    // for the second query.
    QTest::keyClicks(sheet.searchField()->lineEdit(), QStringLiteral("an"));
    ASSERT_TRUE(test::waitUntil([&] { return queries.size() == 2u; }));
    answerSearch({user(u"u4"_qs, u"Вера"_qs), user(u"u2"_qs, u"Анна"_qs)});
    // Waits for "u4", who is in the second answer alone; "u2" was listed before and would end the
    // wait too early.
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u4"_qs).isValid(); }));
    EXPECT_EQ(mark(sheet, u"u2"_qs), u"checkmark.circle.fill"_qs);
    // The pick is also given as a check state, so it can be told without seeing the icon.
    EXPECT_EQ(row(sheet, u"u2"_qs).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(mark(sheet, u"u4"_qs), u"circle"_qs);
    EXPECT_EQ(row(sheet, u"u4"_qs).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // On the list Space picks the current row; Return is the add button's, as anywhere but the field.
    AddMembersList* list = sheet.peopleList();
    list->setFocus();
    // Sets the current row without picking it; the Space that follows does the picking.
    list->setCurrentIndex(row(sheet, u"u4"_qs));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(store.isPicked(u"u4"_qs));
    EXPECT_EQ(mark(sheet, u"u4"_qs), u"checkmark.circle.fill"_qs);
    EXPECT_EQ(sheet.confirmButton()->text(), u"Добавить (2)"_qs);
    QTest::keyClick(list, Qt::Key_Return);
    // Return on the list adds and must not toggle the current row, so the pick is still there.
    EXPECT_TRUE(store.isPicked(u"u4"_qs));
    ASSERT_EQ(added.size(), 1u);
    // The ids go in the order of picking, not that of the rows, where "u4" now stands above "u2".
    EXPECT_EQ(added[0], (QStringList{u"u2"_qs, u"u4"_qs}));
    // Lets the add run to its end while the sheet and the store are both alive.
    answerAdd(true);
    ASSERT_TRUE(test::waitUntil([&] { return !store.saving(); }));
}

TEST_F(AddMembersSheetTest, TheRowsPaintTheirMarksAndTheKeyboardScrollsToItsRow)
{
    AddMembersSheet sheet(store, {});
    sheet.show();
    ASSERT_TRUE(findForty(sheet));
    // "u1" is picked and its neighbour "u2" is not, so the two marks can be compared in one list.
    click(sheet, u"u1"_qs);

    // The picked mark is painted in the primary colour, the empty one is not.
    AddMembersList* list = sheet.peopleList();
    const QColor primary = ViewTheme::current().colors().primary;
    // Counts the pixels of a row's mark that are close to the primary colour. The box sits padX in
    // from the row's right edge, centred on its height.
    const auto primaryInMark = [&](const QString& id) {
        const QRect band = list->visualRect(row(sheet, id));
        const int side = int(list->markSide());
        const QRect markBox(band.right() - int(AddMembersList::padX) - side, band.center().y() - side / 2, side, side);
        const QImage shot = list->viewport()->grab(markBox).toImage();
        int hits = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds up the differences of the three channels: off by 5, 10 and 10 makes 25 and
                // counts, while 10, 10 and 10 makes 30 and does not.
                hits += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                        + std::abs(c.blue() - primary.blue()) < 30;
            }
        return hits;
    };
    EXPECT_GT(primaryInMark(u"u1"_qs), 20);
    EXPECT_EQ(primaryInMark(u"u2"_qs), 0);
    // Picking fills the circle in place: both marks are the same width.
    const auto markWidth = [&](const QString& id) {
        const QRect band = list->visualRect(row(sheet, id));
        const int side = int(list->markSide());
        const QRect markBox(band.right() - int(AddMembersList::padX) - side, band.center().y() - side / 2, side, side);
        const QImage shot = list->viewport()->grab(markBox).toImage();
        // The corner of the box lies outside the round mark, so it gives the background to compare
        // with, whatever the theme or the row's state.
        const QColor ground = shot.pixelColor(0, 0);
        // Starts with the ends crossed, so that any inked pixel narrows them. A blank box 20 wide
        // gives -1 - 20 + 1 = -20, which no mark can have.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                        + std::abs(c.blue() - ground.blue()) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // Both end columns count: ink from column 3 to column 18 is 16 wide.
        return right - left + 1;
    };
    EXPECT_NEAR(markWidth(u"u1"_qs), markWidth(u"u2"_qs), 1);

    // The list never scrolls itself: the sheet follows the row the keyboard reached.
    QScrollArea* scroll = sheet.scrollArea();
    // The scroll range is known once the rows are laid out. A maximum above 0 also shows that
    // forty rows do not fit the page, without which End would have nothing to scroll.
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
    list->setFocus();
    list->setCurrentIndex(row(sheet, u"u0"_qs));
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_EQ(list->currentIndex(), row(sheet, u"u39"_qs));
    const QRect last = list->visualRect(row(sheet, u"u39"_qs));
    // Brings the row from the list's coordinates into those of the scroll area, where being seen
    // is decided.
    const QRect shown(list->viewport()->mapTo(scroll->viewport(), last.topLeft()), last.size());
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // contains() asks for the whole row, so one cut by the edge of the page fails.
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " " << scroll->viewport()->height();
}

// The mark has no font of its own: its circle is a symbol at body text's size, grown with
// the text scale, and the texts give it room.
TEST_F(AddMembersSheetTest, TheMarkTakesBodyTextsSizeInTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Restores the shared text scale however the test ends, a failed ASSERT included.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // Set before the sheet is built, so the first measurements do not depend on the scale in force
    // earlier.
    theme.setTextScale(1.0);
    AddMembersSheet sheet(store, {});
    sheet.resize(420, 600);
    sheet.show();
    ASSERT_TRUE(findForty(sheet));
    AddMembersList* list = sheet.peopleList();
    // The inked width of the empty circle, in a box wide enough for any scale.
    const auto circleWidth = [&] {
        const QRect band = list->visualRect(row(sheet, u"u2"_qs));
        // A fixed box rather than markSide(), so the measured width does not rest on the value
        // under test.
        const int side = 40;
        const QRect markBox(band.right() - int(AddMembersList::padX) - side, band.center().y() - side / 2, side, side);
        const QImage shot = list->viewport()->grab(markBox).toImage();
        const QColor ground = shot.pixelColor(0, 0);
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                        + std::abs(c.blue() - ground.blue()) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return right - left + 1;
    };
    for (const double scale : {1.0, 1.6}) {
        theme.setTextScale(scale);
        // Lets the rows take the new scale before they are measured and grabbed.
        QCoreApplication::processEvents();
        const double glyph = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale);
        EXPECT_DOUBLE_EQ(list->markSide(), glyph + 2) << scale;
        // The circle and its stroke fill 22 of the icon's 24 units.
        EXPECT_NEAR(circleWidth(), glyph * 22 / 24, 2) << scale;
        // The text gets what is left of a row 400 wide after the padding on both sides, the
        // avatar's full width, a gap on each side of the text, and the mark. A larger mark thus
        // narrows the text by as much as it grows.
        EXPECT_DOUBLE_EQ(list->textWidth(400), 400 - 2 * AddMembersList::padX - 2 * AddMembersList::avatarRadius
                                                    - 2 * AddMembersList::spacing - (glyph + 2))
            << scale;
    }
}

TEST_F(AddMembersSheetTest, ThePeopleShownThroughTheSheetAreTrackedAndAnOnlinePersonsAvatarGlows)
{
    // Declared before the sheet, which is handed a pointer to it, and so destroyed after it.
    test::FakeAvatarDecorations people;
    people.states.insert(u"u1"_qs, {true, AvatarStoryState115::none});
    AddMembersSheet sheet(store, {});
    // Handed over before the sheet is shown, so the first rows on screen are already reported to
    // it.
    AvatarDecorationSource::handTo(sheet, &people);
    sheet.show();
    ASSERT_TRUE(findForty(sheet));
    // The list is as tall as its rows; only those the sheet's page shows count.
    const auto tracked = [&] { return people.tracked.empty() ? QSet<QString>() : people.tracked.back(); };
    ASSERT_TRUE(test::waitUntil([&] { return tracked().contains(u"u0"_qs); })) << tracked().size();
    // The last row exists in the list but lies below the page, so it must not be counted as shown.
    EXPECT_FALSE(tracked().contains(u"u39"_qs));

    AddMembersList* list = sheet.peopleList();
    const QImage shot = list->viewport()->grab().toImage();
    const auto beside = [&](const QString& id) {
        // Samples 2 points to the left of the avatar's circle, where a glow would spill over. The
        // image is in device pixels, hence the ratio: at a ratio of 2 the point (14, 30) is pixel
        // (28, 60).
        const QRectF circle = list->avatarCircle(QRectF(list->visualRect(row(sheet, id))));
        const QColor c =
            shot.pixelColor((QPointF(circle.left() - 2, circle.center().y()) * shot.devicePixelRatio()).toPoint());
        // Green less red is near zero on a grey background and rises where the glow tints it.
        return c.green() - c.red();
    };
    // "u2" has no state set and serves as the plain background; the margin of 20 keeps slight
    // differences in shade from passing.
    EXPECT_GT(beside(u"u1"_qs), beside(u"u2"_qs) + 20);

    QScrollBar* bar = sheet.scrollArea()->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return tracked().contains(u"u39"_qs); }));
    // Each report replaces the one before: the first person is dropped once scrolled out of the
    // page, not kept beside the new ones.
    EXPECT_FALSE(tracked().contains(u"u0"_qs));
}

} // namespace
} // namespace qelt

namespace qelt {
namespace {

// A long name is shown whole on more lines; its row grows, the others keep their height.
TEST_F(AddMembersSheetTest, ALongNameWrapsAndItsRowGrows)
{
    AddMembersSheet sheet(store, {});
    sheet.show();
    const QString longName = QStringLiteral("Александра-Виктория Мария-Антуанетта Владимировна-Алексеевна");
    // The short name is there for comparison: its row must keep the ordinary height beside the
    // tall one.
    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, longName)});
    ASSERT_TRUE(test::waitUntil([&] { return !store.searching(); }));
    // Row heights depend on the width the layout gives, so pending events run before they are
    // read.
    QCoreApplication::processEvents();
    AddMembersList* list = sheet.peopleList();
    const QRect shortRow = list->visualRect(row(sheet, u"u2"_qs));
    const QRect longRow = list->visualRect(row(sheet, u"u3"_qs));
    EXPECT_EQ(shortRow.height(), list->rowHeight());
    const QFont body = ViewTheme::current().styleFont(KitTextStyle::body);
    // Measures the wrapped name apart from the list, in the theme's body font. The rectangle is a
    // million high, so width alone decides where lines break.
    const QRectF lines = QFontMetricsF(body).boundingRect(
        QRectF(0, 0, longRow.width() - 16 - 2 * 16 - 10 - 10 - 20 - 16, 1e6), Qt::TextWordWrap, longName);
    // Makes sure the name really wraps at this width; on one line the height check below would say
    // nothing about growth.
    ASSERT_GT(lines.height(), 1.5 * QFontMetricsF(body).height()) << "the name takes more than one line";
    EXPECT_GE(longRow.height(), int(lines.height()) + 12);
    // The sheet's scroll area does the scrolling, not the list, so the list has to be as tall as
    // its rows together.
    EXPECT_GE(list->height(), shortRow.height() + longRow.height()) << "the list holds both rows whole";
}

} // namespace
} // namespace qelt
