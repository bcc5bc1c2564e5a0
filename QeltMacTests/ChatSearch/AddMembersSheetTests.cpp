/*
 * Runs the sheet for adding members against a real AddMembersStore whose search and add are
 * coroutines the test holds open. A request is recorded and parked on a promise; the test can look
 * at the waiting state, then answers and waits until the answer has taken effect. Endings reach
 * the test through a callback, which carries the number added, or nothing when the user backs out.
 * Requests are answered oldest first, and one must be pending before it is answered.
 */
#include "ChatSearch/AddMembersSheet.h"

#include "ChatInfoStore/AddMembersStore.h"
#include "ChatSearch/SearchRows.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"
#include "ViewKit/SearchField.h"
#include "Harness/KitButtons.h"

#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace qelt {
namespace {

using People = std::vector<UserSearchResult>;

// Only id, login and first name matter here; the remaining fields stay empty.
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

    // The promise leaves the queue before it finishes, so a search started by the answer cannot be
    // mistaken for this one. The queue must not be empty.
    void answerSearch(People people)
    {
        auto promise = searches.front();
        searches.pop_front();
        promise->addResult(std::move(people));
        promise->finish();
    }
    // False makes heldAdd throw, true lets it return.
    void answerAdd(bool ok)
    {
        adds.front()->addResult(ok);
        adds.front()->finish();
        adds.pop_front();
    }
    // Null while the person is not listed, which the tests use to wait for a row to appear.
    RowButton* row(AddMembersSheet& sheet, const QString& id)
    {
        return sheet.findChild<RowButton*>(QStringLiteral("personRow-") + id);
    }

    // These are declared before the store, so the lists its callbacks write to exist before it and
    // outlast it.
    std::vector<QString> queries;
    std::vector<QStringList> added;
    std::deque<std::shared_ptr<QPromise<People>>> searches;
    std::deque<std::shared_ptr<QPromise<bool>>> adds;
    AddMembersStore store;

private:
    QCoro::Task<People> heldSearch(QString query)
    {
        // Everything up to the await runs within the call, so a query is visible as soon as the
        // store asks, with no wait.
        queries.push_back(query);
        auto promise = std::make_shared<QPromise<People>>();
        promise->start();
        searches.push_back(promise);
        auto future = promise->future();
        co_return co_await future;
    }
    QCoro::Task<void> heldAdd(QStringList ids)
    {
        added.push_back(ids);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        adds.push_back(promise);
        auto future = promise->future();
        // The add task has no result value, so a refusal can reach the store only as an exception.
        if (!co_await future)
            throw std::runtime_error("refused");
    }
};

TEST_F(AddMembersSheetTest, OpensSearchingAtOnceAndNamesEachPersonAsTheContactsKnowThem)
{
    // The resolver gets the id and a fallback name, and only u2 is known to it under another name.
    AddMembersSheet sheet(store, {}, [](const QString& id, const QString& fallback) {
        return id == u"u2" ? QStringLiteral("Мама") : fallback;
    });
    sheet.show();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], QString());
    // The search is still parked: the bar is up, and the sheet does not yet claim that nobody was
    // found.
    EXPECT_TRUE(sheet.busyBar()->isVisible());
    EXPECT_FALSE(sheet.nobodyLabel()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());

    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, std::nullopt, u"vera"_qs), user(u"u4"_qs, std::nullopt)});
    ASSERT_TRUE(test::waitUntil([&] { return !store.searching(); }));
    EXPECT_FALSE(sheet.busyBar()->isVisible());
    EXPECT_FALSE(sheet.nobodyLabel()->isVisible());
    const auto lines = [&](const QString& id) {
        QStringList texts;
        for (QLabel* label : row(sheet, id)->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    // u2 shows the contact's name and has no login line. u3 has no first name, so the login serves
    // as the name and follows again with @. u4 has neither and gets the placeholder.
    EXPECT_EQ(lines(u"u2"_qs), QStringList{u"Мама"_qs});
    EXPECT_EQ(lines(u"u3"_qs), (QStringList{u"vera"_qs, u"@vera"_qs}));
    EXPECT_EQ(lines(u"u4"_qs), QStringList{u"Без имени"_qs});

    // One letter asks nothing new and keeps the list.
    QTest::keyClicks(sheet.searchField()->lineEdit(), QStringLiteral("a"));
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(queries.size(), 1u);
    EXPECT_TRUE(row(sheet, u"u2"_qs));
}

// The confirm button is the default one, so a Return that got through to the dialog could press
// it. In the search field the key must search instead. A person is picked first because an add is
// possible only then.
TEST_F(AddMembersSheetTest, ReturnInTheSearchFieldSearchesAtOnceAndNeverAddsThePicked)
{
    int finished = 0;
    AddMembersSheet sheet(store, [&](std::optional<int>) { ++finished; });
    sheet.show();
    answerSearch({user(u"u2"_qs, u"Анна"_qs)});
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u2"_qs) != nullptr; }));
    QTest::mouseClick(row(sheet, u"u2"_qs), Qt::LeftButton);
    EXPECT_TRUE(store.isPicked(u"u2"_qs));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.confirmButton()->text(), u"Добавить (1)"_qs);
    EXPECT_EQ(test::systemStyledButtons(sheet), QStringList{});
    EXPECT_TRUE(sheet.confirmButton()->isDefault());

    sheet.searchField()->lineEdit()->setFocus();
    QTest::keyClicks(sheet.searchField()->lineEdit(), QStringLiteral("bo"));
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    // Searched without waiting for the pause, and nothing added.
    ASSERT_EQ(queries.size(), 2u);
    // This second search is never answered; the rows from the first stay, so u2 can still be
    // unpicked below.
    EXPECT_EQ(queries[1], u"bo"_qs);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(finished, 0);

    // Unpicking turns the mark back and disables the button; Return then does nothing.
    QTest::mouseClick(row(sheet, u"u2"_qs), Qt::LeftButton);
    EXPECT_FALSE(store.isPicked(u"u2"_qs));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(row(sheet, u"u2"_qs)->findChild<SymbolView*>(QStringLiteral("mark"))->symbol(), u"circle"_qs);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(added.empty());
}

// A refusal and a retry in one sheet: the error shows, the picks survive, and the second click
// needs no new picking. The callback runs only after the success.
TEST_F(AddMembersSheetTest, AddsOnceAndTellsHowManyAFailureStaysOpenWithItsError)
{
    std::vector<std::optional<int>> endings;
    AddMembersSheet sheet(store, [&](std::optional<int> added) { endings.push_back(added); });
    sheet.show();
    answerSearch({user(u"u2"_qs, u"Анна"_qs), user(u"u3"_qs, u"Борис"_qs)});
    ASSERT_TRUE(test::waitUntil([&] { return row(sheet, u"u3"_qs) != nullptr; }));
    QTest::mouseClick(row(sheet, u"u2"_qs), Qt::LeftButton);
    QTest::mouseClick(row(sheet, u"u3"_qs), Qt::LeftButton);

    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1u);
    // Both picks go out in one request.
    EXPECT_EQ(added[0], (QStringList{u"u2"_qs, u"u3"_qs}));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()); // while saving
    answerAdd(false);
    ASSERT_TRUE(test::waitUntil([&] { return !store.saving(); }));
    EXPECT_TRUE(endings.empty());
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), store.error().value_or(QString()));
    EXPECT_TRUE(store.isPicked(u"u2"_qs));

    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    answerAdd(true);
    ASSERT_TRUE(test::waitUntil([&] { return !endings.empty(); }));
    // The ending carries the number of people added, two, and comes once although the button was
    // pressed twice.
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

    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.close();
    // Escape and close each report an ending without a number, and the sheet stays visible: taking
    // it down is left to whoever receives the callback.
    EXPECT_EQ(endings, (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(sheet.isVisible());
}

} // namespace
} // namespace qelt
