/*
 * Tests the reading of call log entries and pages from JSON, and the store that loads, pages and
 * refreshes the list. FakeRepository records each request in the order sent and holds it until the
 * test replies to it or fails it by index, so answers can arrive in any order. This lets the tests
 * set a newer load, a sign-out or the end of the store between a request and its answer. A task is
 * started first, then answered, and only then settled; settling it before the answer would wait on
 * a closed gate.
 */
#include "CallHistory/CallsLogStore.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <gtest/gtest.h>

#include <deque>

using namespace qelt;
using qelt::test::runTask;

namespace {

const QTimeZone utc = QTimeZone::utc();
// Stands in for the time a page was read, so that entries without a usable date can be compared
// exactly.
const Date readAt = Date::fromMilliseconds(1'700'000'000'000);

// Holds just the two fields an entry cannot do without; the others take their defaults.
JSONValue entryJSON(const QString& id)
{
    return JSONValue::object({{"id", JSONValue(id)}, {"chatId", JSONValue(QStringLiteral("c1"))}});
}

JSONValue pageJSON(std::initializer_list<QString> ids, std::optional<QString> next)
{
    JSONArray items;
    for (const QString& id : ids)
        items.push_back(entryJSON(id));
    JSONObject page({{"items", JSONValue(std::move(items))}});
    // Without a next cursor the key is left out altogether. setting() returns the changed object,
    // so its result has to be assigned back.
    if (next)
        page = page.setting(QStringLiteral("nextBefore"), JSONValue(*next));
    return JSONValue(page);
}

std::vector<QString> ids(const std::vector<CallLogEntry>& items)
{
    std::vector<QString> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

// A repository whose answers the test releases; the sign-in flag is the client's session.
struct FakeRepository {
    struct Pending {
        QString path;
        CallsLogRepository::Query query;
        SharedTask gate;
        std::optional<JSONValue> answer;
        bool fails = false;
    };
    // Answered requests stay in the list, so an index keeps meaning the same request for the whole
    // test.
    std::deque<std::shared_ptr<Pending>> requests;
    std::optional<JSONValue> saved;
    std::unique_ptr<AccountLifetime::Owner> account = std::make_unique<AccountLifetime::Owner>();

    // The functions capture this object, so it must outlive the store that uses them. The lifetime
    // is taken from the account as it is at this call.
    CallsLogRepository make()
    {
        CallsLogRepository repo;
        repo.get = [this](QString path, CallsLogRepository::Query query) -> QCoro::Task<JSONValue> {
            auto slot = std::make_shared<Pending>();
            slot->path = path;
            slot->query = query;
            requests.push_back(slot);
            // After the await only the local slot is used. The captured pointer lives in the
            // lambda and not in the coroutine's frame, so it must not be needed here: the store
            // that held the lambda may be gone by then.
            co_await slot->gate;
            if (slot->fails)
                throw APIError::transport(-1009, QStringLiteral("offline"));
            co_return *slot->answer;
        };
        repo.savedFirstPage = [this] { return saved; };
        repo.account = account->lifetime();
        return repo;
    }
    void reply(std::size_t index, JSONValue json)
    {
        // The answer is stored before the gate opens, since the request reads it on resuming.
        requests.at(index)->answer = std::move(json);
        requests.at(index)->gate.finish();
    }
    void fail(std::size_t index)
    {
        requests.at(index)->fails = true;
        requests.at(index)->gate.finish();
    }
};

// Pages are read on a worker: let its answer come back.
template <typename T>
void settle(QCoro::Task<T>& task)
{
    // The task is moved out of the caller's variable, so it can be settled only once.
    runTask(std::move(task));
}

} // namespace

TEST(CallLogEntry, ReadsTheServersEntry)
{
    // The id comes as a number and the duration as a string, and both are converted: 42 to "42"
    // and "61" to 61. The caller's name is trimmed, while the empty title is kept as an empty text
    // and does not become an absent one.
    const JSONValue full = JSONValue::fromData(R"({"id":42,"chatId":"c","chatType":"direct","chatTitle":"",
        "peerId":"u2","direction":"outgoing","callerName":"  Аня ","callerId":"u1","status":"missed",
        "durationSec":"61","video":true,"createdAt":"2026-01-02T03:04:05Z"})");
    const auto entry = CallLogEntry::fromJSON(full, readAt, utc);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, "42");
    EXPECT_EQ(entry->chatType, "direct");
    EXPECT_TRUE(entry->isDirect());
    EXPECT_EQ(entry->chatTitle, QString(""));
    EXPECT_EQ(entry->callerName, "Аня");
    EXPECT_TRUE(entry->outgoing);
    EXPECT_TRUE(entry->missed); // whatever the direction says
    // The entry is missed but outgoing, so it is not a missed incoming call.
    EXPECT_FALSE(entry->isMissedIncoming());
    EXPECT_EQ(entry->durationSec, 61);
    EXPECT_TRUE(entry->video);
    EXPECT_TRUE(entry->callable());
    EXPECT_NE(entry->createdAt, readAt);

    struct Row {
        const char* json;
        bool parses;
        const char* resultCode;
        bool outgoing;
    };
    // An entry must be an object with an id and a chat id, neither of them empty. An absent or
    // empty status reads as "unknown". Only the exact word "outgoing" sets the direction, so
    // "Outgoing" and "out" both read as incoming.
    const std::vector<Row> rows{
        {R"({"chatId":"c"})", false, "", false},
        {R"({"id":"","chatId":"c"})", false, "", false},
        {R"({"id":"1","chatId":""})", false, "", false},
        {R"(["id"])", false, "", false},
        {R"({"id":"1","chatId":"c"})", true, "unknown", false},
        {R"({"id":"1","chatId":"c","status":""})", true, "unknown", false},
        {R"({"id":"1","chatId":"c","status":"declined","direction":"Outgoing"})", true, "declined", false},
        {R"({"id":"1","chatId":"c","direction":"out"})", true, "unknown", false},
    };
    for (const Row& row : rows) {
        const auto got = CallLogEntry::fromJSON(JSONValue::fromData(row.json), readAt, utc);
        ASSERT_EQ(bool(got), row.parses) << row.json;
        if (!got)
            continue;
        EXPECT_EQ(got->resultCode, row.resultCode) << row.json;
        EXPECT_EQ(got->outgoing, row.outgoing) << row.json;
        EXPECT_FALSE(got->missed) << row.json;
        EXPECT_EQ(got->chatType, "group");
        EXPECT_EQ(got->createdAt, readAt); // absent: the time the page was read
    }
    // A date that cannot be read is treated like an absent one and does not reject the entry.
    EXPECT_EQ(CallLogEntry::fromJSON(JSONValue::fromData(R"({"id":"1","chatId":"c","createdAt":"soon"})"), readAt, utc)
                  ->createdAt,
              readAt);
    // With no result code given, make() chooses one from the missed flag.
    EXPECT_EQ(CallLogEntry::make("1", "c", "group", {}, {}, {}, {}, false, "", {}, {}, true, 0, false, readAt).resultCode,
              "missed");
    EXPECT_EQ(CallLogEntry::make("1", "c", "group", {}, {}, {}, {}, false, "", {}, {}, false, 0, false, readAt).resultCode,
              "answered");
}

TEST(CallLogEntry, PagesSkipBadEntriesAndEndOnAnEmptyCursor)
{
    const JSONValue json = JSONValue::fromData(
        R"({"items":[{"id":"a","chatId":"c"},{"id":"b"},7,{"id":"c","chatId":"c"}],"nextBefore":"","missedUnseen":3})");
    // The entry "b" lacks a chat id and 7 is not an object; both are skipped without losing their
    // neighbours. The empty cursor reads as none, so paging ends instead of asking again from the
    // start.
    const CallsLogPage page = CallsLogPage::fromJSON(json, readAt, utc);
    EXPECT_EQ(ids(page.items), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(page.nextBefore, std::nullopt);
    EXPECT_EQ(page.missedUnseen, 3);
    EXPECT_EQ(CallsLogPage::fromJSON(JSONValue::fromData("[1]"), readAt, utc), CallsLogPage{});
    // Items of the wrong type give no entries, but the cursor beside them is still read.
    EXPECT_EQ(CallsLogPage::fromJSON(JSONValue::fromData(R"({"items":{},"nextBefore":"x"})"), readAt, utc).nextBefore,
              QStringLiteral("x"));
}

TEST(CallsLogStore, LoadsThenPagesBackAndKeepsRepeatedEntries)
{
    FakeRepository server;
    int missedRefreshes = 0;
    CallsLogStore store(server.make(), [&] { ++missedRefreshes; });
    // With no remembered page the store counts as loading from the start, before load() is called.
    EXPECT_TRUE(store.loading());
    EXPECT_TRUE(store.needsLoad());

    auto load = store.load();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0]->path, "/calls/history");
    EXPECT_TRUE(server.requests[0]->query.isEmpty());
    server.reply(0, pageJSON({"a", "b", "c", "d"}, QStringLiteral("cur1")));
    settle(load);
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_FALSE(store.loading());
    EXPECT_FALSE(store.needsLoad());
    EXPECT_EQ(missedRefreshes, 1);
    // A cursor is left and there are only four items, so even the first row asks for more.
    EXPECT_TRUE(store.shouldLoadMore(0));

    auto more = store.loadMore();
    EXPECT_TRUE(store.loadingMore());
    // This call has to return without a request of its own. If it sent one, runTask would wait at
    // a gate that nobody opens.
    runTask(store.loadMore()); // one page at a time
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1]->query, (CallsLogRepository::Query{{"before", "cur1"}}));
    // The second page begins with "d", which also ended the first one. It is appended as it comes,
    // so "d" is in the list twice.
    server.reply(1, pageJSON({"d", "e"}, std::nullopt));
    settle(more);
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"a", "b", "c", "d", "d", "e"}));
    EXPECT_FALSE(store.loadingMore());
    EXPECT_EQ(store.nextBefore(), std::nullopt);
    // Only a first page refreshes the missed count; a page of older calls leaves it alone.
    EXPECT_EQ(missedRefreshes, 1);
    for (qint64 index : {0, 5, 100})
        EXPECT_FALSE(store.shouldLoadMore(index));
    // Without a cursor there is nothing to ask for, so the number of requests stays at two.
    runTask(store.loadMore());
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST(CallsLogStore, ARememberedPageStaysWithoutAnErrorWhenOffline)
{
    FakeRepository server;
    // Has to be set before the store is built, because the remembered page is shown straight after
    // construction.
    server.saved = pageJSON({"s1", "s2"}, QStringLiteral("old"));
    CallsLogStore store(server.make(), [] {});
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"s1", "s2"}));
    EXPECT_FALSE(store.loading());
    EXPECT_TRUE(store.needsLoad());

    auto load = store.load();
    EXPECT_FALSE(store.loading()); // no spinner over a remembered list
    server.fail(0);
    settle(load);
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"s1", "s2"}));
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_TRUE(store.needsLoad());

    // A refresh replaces the list but not the remembered mark: only a load clears it.
    auto refresh = store.refresh();
    server.reply(1, pageJSON({"n1"}, std::nullopt));
    settle(refresh);
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"n1"}));
    EXPECT_TRUE(store.needsLoad());
}

TEST(CallsLogStore, AFailedFirstLoadShowsTheErrorAndStopsPaging)
{
    FakeRepository server;
    CallsLogStore store(server.make(), [] {});
    auto load = store.load();
    server.fail(0);
    settle(load);
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(store.error(), CallsLogStore::loadError);
    // The failed load left no cursor, so asking for more sends nothing and the first request stays
    // the only one.
    runTask(store.loadMore());
    EXPECT_EQ(server.requests.size(), 1u);

    // A silent refresh failure changes nothing; a good one clears the error.
    auto failing = store.refresh();
    server.fail(1);
    settle(failing);
    EXPECT_EQ(store.error(), CallsLogStore::loadError);
    auto good = store.refresh();
    server.reply(2, pageJSON({"a"}, std::nullopt));
    settle(good);
    EXPECT_EQ(store.error(), std::nullopt);
}

TEST(CallsLogStore, TheLatestFirstPageWinsAndDropsAnOlderPageOfMore)
{
    FakeRepository server;
    CallsLogStore store(server.make(), [] {});
    auto first = store.load();
    server.reply(0, pageJSON({"a"}, QStringLiteral("cur")));
    settle(first);

    // The three requests get their indexes in this order: 1 for the older page, 2 for the refresh
    // and 3 for the load.
    auto more = store.loadMore();
    auto refresh = store.refresh();
    auto load = store.load();
    // The load was started last and is answered first. The two answers after it are dropped:
    // "older" belongs to a cursor of the list just replaced, and "fromRefresh" to a first page
    // asked for earlier. Taking either would put outdated calls into the newer list.
    server.reply(3, pageJSON({"fromLoad"}, std::nullopt));
    server.reply(1, pageJSON({"older"}, std::nullopt));
    settle(more);
    EXPECT_FALSE(store.loadingMore()); // cleared by the newer first page, not by the dropped one
    server.reply(2, pageJSON({"fromRefresh"}, std::nullopt)); // the refresh answers last
    settle(refresh);
    settle(load);
    EXPECT_EQ(ids(store.items()), (std::vector<QString>{"fromLoad"}));
}

TEST(CallsLogStore, ASignOutBetweenRequestAndAnswerDropsTheAnswer)
{
    FakeRepository server;
    int missedRefreshes = 0;
    CallsLogStore store(server.make(), [&] { ++missedRefreshes; });
    auto load = store.load();
    // The scope ends while the request is open. The answer still arrives, but it changes no items,
    // sets no error and does not refresh the missed count.
    server.account->end(); // the account's scope is gone
    server.reply(0, pageJSON({"theirs"}, QStringLiteral("cur")));
    settle(load);
    EXPECT_TRUE(store.items().empty());
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_EQ(missedRefreshes, 0);

    // The scope has already ended, yet load() still sends its request, which is number 1 here.
    auto failed = store.load();
    server.account->end();
    server.fail(1);
    settle(failed);
    EXPECT_EQ(store.error(), std::nullopt); // no error for a sign-in that is gone
}

TEST(CallsLogStore, AnAnswerAfterTheStoreIsGoneIsDropped)
{
    FakeRepository server;
    bool told = false;
    auto store = std::make_unique<CallsLogStore>(server.make(), [&] { told = true; });
    auto load = store->load();
    // The test still holds the task, so the load resumes after its store has been destroyed. It
    // must then finish without touching the store or calling the callback.
    store.reset();
    server.reply(0, pageJSON({"a"}, std::nullopt));
    settle(load);
    EXPECT_FALSE(told);
}
