/*
 * Checks a store that searches for people and adds the picked ones, using searches and adds whose
 * answers the test gives by hand. The store's calls land in a record of promises, in call order,
 * and the test settles one by its index, so an earlier search can be answered after a later one.
 * Settling also turns the event loop, because the store's coroutines resume from there. The record
 * has to outlive the store, whose functions point back into it. The last test builds a store with
 * empty functions instead.
 */
#include "ChatInfoStore/AddMembersStore.h"

#include "ChatListSync/ChatsErrorText.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace qelt;
using namespace qelt::test;

namespace {

// Not an answer of the server: worded as a network failure. (The server's own words go
// through the same wording; the info store's tests show them.)
[[noreturn]] void refuse()
{
    throw std::runtime_error("refused");
}

using Answer = std::optional<std::vector<UserSearchResult>>; // none: the search fails

// Searches and adds that answer only when the test says so.
struct Pending {
    struct Call {
        QString query;
        // Shared between this record and the waiting coroutine, so a store that gives up on a
        // search does not take the promise from the test.
        std::shared_ptr<QPromise<Answer>> promise;
    };
    std::vector<Call> searches;
    std::vector<std::pair<QStringList, std::shared_ptr<QPromise<bool>>>> adds;

    static QCoro::Task<std::vector<UserSearchResult>> wait(std::shared_ptr<QPromise<Answer>> promise)
    {
        QFuture<Answer> future = promise->future();
        const Answer answer = co_await future;
        // An empty answer throws after the wait, so the store meets the failure at its co_await
        // and not while calling the search function.
        if (!answer)
            refuse();
        co_return *answer;
    }
    static QCoro::Task<void> waitAdd(std::shared_ptr<QPromise<bool>> promise)
    {
        QFuture<bool> future = promise->future();
        if (!co_await future)
            refuse();
    }
    AddMembersStore::Search search()
    {
        return [this](QString query) {
            auto promise = std::make_shared<QPromise<Answer>>();
            promise->start();
            searches.push_back({query, promise});
            return wait(promise);
        };
    }
    AddMembersStore::Add add()
    {
        return [this](QStringList ids) {
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            adds.emplace_back(ids, promise);
            return waitAdd(promise);
        };
    }
    template<typename T>
    static void settle(QPromise<T>& promise, T value)
    {
        promise.addResult(std::move(value));
        promise.finish();
        // The coroutine is woken through the event loop, not inside finish(). Several rounds leave
        // room for the store's own continuations before the test reads its state.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

UserSearchResult person(const char* id, bool readOnly = false)
{
    UserSearchResult p;
    p.id = QString::fromLatin1(id);
    p.readOnly = readOnly;
    return p;
}

QStringList ids(const std::vector<UserSearchResult>& people)
{
    QStringList out;
    for (const UserSearchResult& p : people)
        out << p.id;
    return out;
}

class AddMembersStoreTest : public ::testing::Test {
protected:
    void waitForSearches(size_t count)
    {
        QElapsedTimer clock;
        clock.start();
        while (pending.searches.size() < count && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Declared before the store so that it is built first and destroyed last: the store's
    // functions keep a pointer to it.
    Pending pending;
    AddMembersStore store {{u"member"_qs, u"me"_qs}, pending.search(), pending.add()};
};

} // namespace

TEST_F(AddMembersStoreTest, OffersTheAnswerWithoutExcludedReadOnlyOrSystemPeople)
{
    store.queryChanged(u"   "_qs, true);
    ASSERT_EQ(pending.searches.size(), 1u);
    EXPECT_EQ(pending.searches[0].query, QString()); // spaces count as empty
    EXPECT_TRUE(store.searching());
    // Six people go in and two come out. The ids member and me are on the store's excluded list,
    // ro is read-only, and the system id is refused by itself. The rest keep the answer's order, b
    // before a, and are not sorted.
    Pending::settle<Answer>(*pending.searches[0].promise,
                            std::vector {person("b"), person("member"), person("me"), person("ro", true),
                                         person("vamo-system"), person("a")});
    EXPECT_EQ(ids(store.results()), (QStringList {u"b"_qs, u"a"_qs}));
    EXPECT_FALSE(store.searching());
}

TEST_F(AddMembersStoreTest, EditsWithinTheDelayRunOneSearchWithTheLatestQuery)
{
    store.setDelay(0.05);
    store.queryChanged(u"а"_qs);
    EXPECT_FALSE(store.searching()); // one letter asks nothing
    store.queryChanged(u"ан"_qs);
    store.queryChanged(u"анн"_qs);
    EXPECT_TRUE(pending.searches.empty());
    waitForSearches(1);
    // Turns the loop after the first search too, so that a search left over from an earlier edit
    // would show up as a second one.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(pending.searches.size(), 1u);
    EXPECT_EQ(pending.searches[0].query, u"анн"_qs);
}

TEST_F(AddMembersStoreTest, OneCharacterAsAPersonSeesItAsksNothing)
{
    // An emoji and a letter with a combining accent are one character; two letters are two.
    for (const QString& one : {u"а"_qs, QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"е\u0301")}) {
        // The emoji is two UTF-16 units and so is the accented letter, so QString::size() would
        // call both long enough to search.
        store.queryChanged(one, true);
        EXPECT_TRUE(pending.searches.empty()) << one.toStdString();
        EXPECT_FALSE(store.searching());
    }
    store.queryChanged(QString::fromUcs4(U"\U0001F600\U0001F600"), true);
    ASSERT_EQ(pending.searches.size(), 1u);
    EXPECT_TRUE(store.searching());
}

TEST_F(AddMembersStoreTest, ALaterQueryDropsTheAnswerAndTheFailureOfAnEarlierOne)
{
    store.queryChanged(u"ан"_qs, true);
    store.queryChanged(u"а"_qs, true);
    // The one-letter query ended the search: nothing is searching, and its answer is dropped.
    EXPECT_FALSE(store.searching());
    Pending::settle<Answer>(*pending.searches[0].promise, std::vector {person("x")});
    EXPECT_TRUE(store.results().empty());
    EXPECT_FALSE(store.searching());

    // The one-letter query made no search, so the record holds ан at 0, and бо and бор become 1
    // and 2.
    store.queryChanged(u"бо"_qs, true);
    store.queryChanged(u"бор"_qs, true);
    // The search for бо fails while бор is still out: the failure is not shown and the busy state
    // stays on for бор.
    Pending::settle<Answer>(*pending.searches[1].promise, std::nullopt);
    EXPECT_FALSE(store.error());
    EXPECT_TRUE(store.searching());
    Pending::settle<Answer>(*pending.searches[2].promise, std::vector {person("b")});
    EXPECT_EQ(ids(store.results()), QStringList {u"b"_qs});

    // A failure of the current search says so and keeps what was found.
    store.queryChanged(u"борис"_qs, true);
    Pending::settle<Answer>(*pending.searches[3].promise, std::nullopt);
    EXPECT_EQ(store.error(), ChatsErrorText::network);
    EXPECT_EQ(ids(store.results()), QStringList {u"b"_qs});
    EXPECT_FALSE(store.searching());
}

TEST_F(AddMembersStoreTest, PicksAndTheConfirmTitle)
{
    EXPECT_EQ(store.confirmTitle(), u"Добавить (0)"_qs);
    store.toggle(person("ro", true));
    store.toggle(person("vamo-system"));
    EXPECT_TRUE(store.picked().empty());
    store.toggle(person("a"));
    store.toggle(person("b"));
    store.toggle(person("c"));
    EXPECT_EQ(store.confirmTitle(), u"Добавить (3)"_qs);
    // A second toggle takes the pick back; a and c keep the order they were picked in.
    store.toggle(person("b"));
    EXPECT_EQ(ids(store.picked()), (QStringList {u"a"_qs, u"c"_qs}));
    EXPECT_FALSE(store.isPicked(u"b"_qs));
}

TEST_F(AddMembersStoreTest, ConfirmAddsOnceAndKeepsThePicksWhenRefused)
{
    EXPECT_FALSE(runTask(store.confirm()));
    EXPECT_TRUE(pending.adds.empty());

    store.toggle(person("a"));
    store.toggle(person("c"));
    // The task runs up to its first wait as soon as it is called, so saving is on and the add is
    // recorded before anyone awaits it.
    auto first = store.confirm();
    EXPECT_TRUE(store.saving());
    EXPECT_FALSE(runTask(store.confirm()));
    ASSERT_EQ(pending.adds.size(), 1u);
    EXPECT_EQ(pending.adds[0].first, (QStringList {u"a"_qs, u"c"_qs}));
    // False makes the add throw in waitAdd. The picks survive it, which lets the later confirm
    // send the same two people.
    Pending::settle(*pending.adds[0].second, false);
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_FALSE(store.saving());
    EXPECT_EQ(store.error(), ChatsErrorText::network);
    EXPECT_EQ(store.picked().size(), 2u);

    auto again = store.confirm();
    Pending::settle(*pending.adds[1].second, true);
    EXPECT_TRUE(runTask(std::move(again)));
}

TEST_F(AddMembersStoreTest, OneLetterAfterAWaitingQueryEndsTheBusyStateAndKeepsWhatWasFound)
{
    store.queryChanged(u"ан"_qs, true);
    Pending::settle<Answer>(*pending.searches[0].promise, std::vector {person("a")});
    store.setDelay(0.05);
    store.queryChanged(u"бо"_qs);
    // Busy from the moment the query is accepted, although it is still waiting out the delay and
    // only the first search was made.
    EXPECT_TRUE(store.searching());
    store.queryChanged(u"б"_qs);
    EXPECT_FALSE(store.searching());
    // Well past the delay: the waiting query never goes out.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(pending.searches.size(), 1u);
    EXPECT_EQ(ids(store.results()), QStringList {u"a"_qs});
    EXPECT_FALSE(store.searching());
}

// A store made without a search function: no query may leave the busy bar on.
TEST(AddMembersStoreWithoutSearch, NeverStaysSearching)
{
    struct Case {
        QString query;
        bool immediately;
    };
    for (const Case& c : {Case {QString(), true}, Case {QString(), false}, Case {u"ан"_qs, true},
                          Case {u"ан"_qs, false}}) {
        AddMembersStore store({}, {}, {});
        store.setDelay(0.01);
        // Counts the change signals that find the store searching, so a busy state that comes on
        // and goes off again is caught, not just the final one.
        int turnedOn = 0;
        QObject::connect(&store, &AddMembersStore::searchingChanged, [&] { turnedOn += store.searching(); });
        store.queryChanged(c.query, c.immediately);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(store.searching()) << c.query.toStdString() << c.immediately;
        EXPECT_EQ(turnedOn, 0) << c.query.toStdString() << c.immediately;
        EXPECT_TRUE(store.results().empty());
    }
}
