/*
 * Follows a message search from the JSON of a page, through the store that turns typed text into
 * phases and hits, to the request that is sent. The store is mostly driven by a fetch that records
 * its calls and holds the answers, so a test decides when each search ends and can have two in
 * flight. Answers reach the store through the event loop, so after a release a test waits for the
 * state it expects. The last tests put the real request code over a client whose answers the
 * fixture supplies.
 */
#include "ChatSearch/MessageSearchStore.h"

#include "Api/APIClient.h"
#include "Values/JSONValue.h"

#include "SearchFixture.h"

#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <deque>

using namespace qelt;
using namespace qelt::test;

namespace {

MessageSearchHit hit(const QString& id)
{
    MessageSearchHit h;
    h.id = id;
    h.chatId = u"c1"_qs;
    return h;
}

// Without a cursor the page is the last one: the store has nothing older to ask for after it.
MessageSearchPage page(std::vector<QString> ids, std::optional<QString> before = std::nullopt)
{
    MessageSearchPage out;
    for (const QString& id : ids)
        out.items.push_back(hit(id));
    out.nextBefore = std::move(before);
    return out;
}

// A fetch whose answers the test releases one by one, in the order the fetches were
// made; none fails the fetch.
class HeldPages final {
public:
    struct Call {
        QString query;
        std::optional<QString> chatId;
        std::optional<QString> before;
    };

    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as a store may fetch. The cancel token is ignored on purpose of the tests: a search
    // that was left still gets its answer, and the store has to turn it away itself.
    MessageSearchStore::Fetch fetch()
    {
        return [this](QString query, std::optional<QString> chatId, std::optional<QString> before, CancelToken) {
            calls.push_back({query, chatId, before});
            auto promise = std::make_shared<QPromise<std::optional<MessageSearchPage>>>();
            promise->start();
            // The queue shares ownership of the promise, since a QPromise destroyed before it is
            // finished cancels its future.
            m_waiting.push_back(promise);
            return held(promise->future());
        };
    }
    // Answers the oldest fetch still waiting, with no value standing for a failure. A fetch must
    // be waiting, as the front of an empty queue is undefined. The promise leaves the queue before
    // it is finished, so a later release cannot meet it again.
    void release(std::optional<MessageSearchPage> page)
    {
        auto promise = m_waiting.front();
        m_waiting.pop_front();
        promise->addResult(std::move(page));
        promise->finish();
    }
    std::vector<Call> calls;

private:
    // The future is taken by value, so it lives in the coroutine's frame and outlasts the call
    // that started the fetch.
    static QCoro::Task<MessageSearchPage> held(QFuture<std::optional<MessageSearchPage>> future)
    {
        const std::optional<MessageSearchPage> answer = co_await future;
        // The failure is thrown from inside the task, so the store meets it where it awaits the
        // page.
        if (!answer)
            throw std::runtime_error("failed");
        co_return *answer;
    }
    std::deque<std::shared_ptr<QPromise<std::optional<MessageSearchPage>>>> m_waiting;
};

// The order of the members matters: the store is built from pages and from a function that reads
// current, so both are declared before it, and it is destroyed before them.
struct StoreHarness {
    bool current = true;
    HeldPages pages;
    MessageSearchStore store{u"c1"_qs, u"Дача"_qs, [this] { return current; }, pages.fetch()};
    // With an interval of 0 the timer fires on a coming turn of the event loop. The search is
    // still not sent inside textChanged, which is why search() below waits.
    StoreHarness() { store.debounce().setInterval(0); }
    // Types the text and waits for its search to be sent.
    void search(const QString& text)
    {
        const size_t before = pages.calls.size();
        store.textChanged(text);
        // A fatal assertion leaves only this helper, and the calling test goes on after it.
        ASSERT_TRUE(waitUntil([&] { return pages.calls.size() == before + 1; }));
    }
};

using Kind = MessageSearchStore::PhaseKind;

TEST(MessageSearchPage, ReadsUsableHitsInOrderAndAnEmptyCursorAsTheEnd)
{
    struct Case {
        const char* json;
        std::vector<QString> ids;
        std::optional<QString> before;
    };
    // In the first case four items give two hits: the item with no chatId is dropped, and the
    // numeric id 7 is read as the text "7", just as the cursor 42 becomes "42" in the second.
    // Items that are not an array, or a top level that is not an object, give an empty page and no
    // error.
    const std::vector<Case> cases = {
        {R"({"items": [{"id": "m1", "chatId": "c1"}, {"id": "", "chatId": "c1"}, {"id": "m2"},
                       {"id": 7, "chatId": "c1"}], "nextBefore": "m7"})",
         {u"m1"_qs, u"7"_qs}, u"m7"_qs},
        {R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": 42})", {u"m1"_qs}, u"42"_qs},
        // Sent back, an empty cursor would ask for the first page again, for ever.
        {R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": ""})", {u"m1"_qs}, std::nullopt},
        {R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": null})", {u"m1"_qs}, std::nullopt},
        {R"({"items": {}})", {}, std::nullopt},
        {R"([1, 2])", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const MessageSearchPage read = MessageSearchPage::fromJSON(JSONValue::fromData(QByteArray(c.json)));
        std::vector<QString> ids;
        for (const MessageSearchHit& h : read.items)
            ids.push_back(h.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(read.nextBefore, c.before);
    }
}

TEST(MessageSearchPage, AHitWithoutAReadableTimeHasNone)
{
    // A made-up time would stop the walk back through the history before the message.
    const MessageSearchPage read = MessageSearchPage::fromJSON(JSONValue::fromData(QByteArray(R"({"items": [
        {"id": "m1", "chatId": "c1"}, {"id": "m2", "chatId": "c1", "createdAt": "вчера"},
        {"id": "m3", "chatId": "c1", "createdAt": "2026-12-01T10:00:00.000Z"}]})")));
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0].createdAt, std::nullopt);
    EXPECT_EQ(read.items[1].createdAt, std::nullopt);
    // The expected time comes from JSONValue's own date(), so this checks that the field is taken
    // over, not how a date is parsed.
    EXPECT_EQ(read.items[2].createdAt, JSONValue(u"2026-12-01T10:00:00.000Z"_qs).date());
}

TEST(MessageSearchStore, TwoLettersSearchAfterThePauseAndOneLetterEmptiesTheHits)
{
    StoreHarness h;
    h.store.textChanged(u"д"_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
    // One letter is too short to search, so the pause is not even started.
    EXPECT_FALSE(h.store.debounce().isActive());
    h.store.textChanged(u"  да "_qs);
    // The phase turns to searching as soon as the text is long enough, while the pause still runs
    // and before a request has gone out.
    EXPECT_EQ(h.store.phase().kind, Kind::searching);
    ASSERT_TRUE(waitUntil([&] { return h.pages.calls.size() == 1; }));
    // The spaces around the text are trimmed off before it is sent, so "  да " counts as two
    // letters.
    EXPECT_EQ(h.pages.calls[0].query, u"да"_qs);
    EXPECT_EQ(h.pages.calls[0].chatId, u"c1"_qs);
    EXPECT_EQ(h.pages.calls[0].before, std::nullopt);
    h.pages.release(page({u"m1"_qs, u"m2"_qs}, u"m2"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    EXPECT_EQ(h.store.phase().kind, Kind::results);
    EXPECT_TRUE(h.store.hasMore());

    // Going back to one letter empties the hits and the cursor at once, with no turn of the event
    // loop, and sends nothing: the count of calls stays 1.
    h.store.textChanged(u"д"_qs);
    EXPECT_TRUE(h.store.items().empty());
    EXPECT_FALSE(h.store.hasMore());
    EXPECT_EQ(h.store.query(), u"д"_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
    EXPECT_EQ(h.pages.calls.size(), 1u);
}

TEST(MessageSearchStore, AnAnswerOfASearchTheUserLeftChangesNothing)
{
    StoreHarness h;
    h.search(u"дача"_qs);
    h.store.textChanged(u"д"_qs);
    h.pages.release(page({u"m1"_qs}));
    // Nothing is expected to change, so there is no condition to wait for; the turns of the event
    // loop give the late answer its chance to arrive and be ignored.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.store.items().empty());
    EXPECT_FALSE(h.store.searched());

    // The older of two searches in flight lands only while it is the newest one.
    h.search(u"дача"_qs);
    // Searches the same text again without the pause, while the search before it is unanswered.
    // That makes three calls: the abandoned one, this pair's older one and its newer one.
    h.store.searchNow();
    ASSERT_EQ(h.pages.calls.size(), 3u);
    // Answers go out in the order of the fetches, so "old" comes first. It must neither be shown
    // nor be left beside "new", hence the check for exactly one hit.
    h.pages.release(page({u"old"_qs}));
    h.pages.release(page({u"new"_qs}));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    ASSERT_EQ(h.store.items().size(), 1u);
    EXPECT_EQ(h.store.items()[0].id, u"new"_qs);
}

TEST(MessageSearchStore, OlderPagesAppendAndAFailedOneKeepsItsCursor)
{
    StoreHarness h;
    h.search(u"дача"_qs);
    h.pages.release(page({u"m1"_qs}, u"m1"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));

    h.store.loadMore();
    EXPECT_TRUE(h.store.loadingMore());
    h.store.loadMore(); // one page at a time
    ASSERT_EQ(h.pages.calls.size(), 2u);
    EXPECT_EQ(h.pages.calls[1].before, u"m1"_qs);
    EXPECT_EQ(h.pages.calls[1].query, u"дача"_qs);
    h.pages.release(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !h.store.loadingMore(); }));
    // A failed older page leaves the cursor where it was, so the next attempt asks for the same
    // page, and it sets no error, which would put a failure in place of the hits already shown.
    EXPECT_EQ(h.store.nextBefore(), u"m1"_qs);
    EXPECT_EQ(h.store.error(), std::nullopt);

    h.store.loadMore();
    ASSERT_EQ(h.pages.calls.size(), 3u);
    EXPECT_EQ(h.pages.calls[2].before, u"m1"_qs);
    // This page has no cursor: the hits grow from 1 to 3 and the walk ends, so the loadMore()
    // after it sends no fourth request.
    h.pages.release(page({u"m2"_qs, u"m3"_qs}));
    ASSERT_TRUE(waitUntil([&] { return h.store.items().size() == 3; }));
    EXPECT_FALSE(h.store.hasMore());
    h.store.loadMore();
    EXPECT_EQ(h.pages.calls.size(), 3u);
}

TEST(MessageSearchStore, NothingFoundNamesTheQuerySearchedAndTheBarTextsNameTheChat)
{
    StoreHarness h;
    EXPECT_EQ(h.store.placeholder(), u"Поиск в этом чате"_qs);
    EXPECT_EQ(h.store.scopeBanner(), u"Ищем только в чате «Дача»"_qs);
    h.search(u"дача"_qs);
    h.pages.release(page({}));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    // The phase carries the searched text with it, so the message can name what was not found.
    EXPECT_EQ(h.store.phase(), (MessageSearchStore::Phase{Kind::nothingFound, u"дача"_qs}));

    // A store with no chat searches everywhere, so it has a general placeholder and no banner.
    MessageSearchStore anywhere(std::nullopt, std::nullopt, [] { return true; }, h.pages.fetch());
    EXPECT_EQ(anywhere.placeholder(), u"Что найти?"_qs);
    EXPECT_EQ(anywhere.scopeBanner(), std::nullopt);
}

TEST(MessageSearchAPI, TheRequestCarriesTheQueryAsGivenAndTheChatAndCursorOnlyWhenGiven)
{
    // The spaces stay in the query here: trimming is the store's work, and the request passes on
    // what it is given.
    const APIRequest all = MessageSearchAPI::request(u" дача "_qs, u"c1"_qs, u""_qs);
    EXPECT_EQ(all.method, HTTPMethod::Get);
    EXPECT_EQ(all.path, u"/chats/search"_qs);
    EXPECT_EQ(all.query,
              (APIClient::Query{{u"q"_qs, u" дача "_qs}, {u"chatId"_qs, u"c1"_qs}, {u"before"_qs, u""_qs}}));
    EXPECT_TRUE(all.authorized);
    EXPECT_EQ(all.timeout, 20);
    EXPECT_EQ(all.body, APIRequest::Body::none());
    // A chat or a cursor that is not given is left out of the query altogether, so q is the only
    // parameter.
    EXPECT_EQ(MessageSearchAPI::request(u""_qs, std::nullopt, std::nullopt).query,
              (APIClient::Query{{u"q"_qs, u""_qs}}));
}

class MessageSearchAPITest : public SearchFixture {};

TEST_F(MessageSearchAPITest, SendsTheQueryTheChatAndTheCursorAndTakesANonJSONAnswerAsNoPage)
{
    answer = [](const APIRequest&) {
        return json(200, R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": "m1"})");
    };
    const APIRequestSession session = client->requestSession();
    // The API object is a temporary, which is enough because runTask finishes the search before
    // the full expression ends.
    const MessageSearchPage read = runTask(MessageSearchAPI{*client}.search(u"дача"_qs, u"c1"_qs, u"m0"_qs, session));
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].id, u"m1"_qs);
    EXPECT_EQ(read.nextBefore, u"m1"_qs);
    EXPECT_EQ(requests.back().path, u"/chats/search"_qs);
    EXPECT_EQ(requests.back().query,
              (APIClient::Query{{u"q"_qs, u"дача"_qs}, {u"chatId"_qs, u"c1"_qs}, {u"before"_qs, u"m0"_qs}}));

    answer = [](const APIRequest&) { return json(200, "<html>"); };
    // A body that is not JSON, though the status is 200, reads as a page with no hits and no
    // cursor, and nothing is thrown.
    EXPECT_EQ(runTask(MessageSearchAPI{*client}.search(u"дача"_qs, std::nullopt, std::nullopt, session)),
              MessageSearchPage{});
    EXPECT_EQ(requests.back().query, (APIClient::Query{{u"q"_qs, u"дача"_qs}}));
}

// The first search succeeds and leaves one hit and the cursor m1, the second fails with the status
// of the case. The text shown depends on the status, and the "нет" in the server's answer does not
// appear in it.
TEST_F(MessageSearchAPITest, AFailedSearchSaysWhyKeepsTheEarlierHitsAndPagesNoFurther)
{
    struct Case {
        int status;
        QString text;
    };
    for (const Case& c : {Case{403, u"Нет доступа к этому чату."_qs},
                          Case{500, u"Не удалось выполнить поиск.\nПроверьте подключение к интернету."_qs}}) {
        SCOPED_TRACE(c.status);
        answer = [](const APIRequest&) {
            return json(200, R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": "m1"})");
        };
        MessageSearchStore store(*client, u"c1"_qs, u"Дача"_qs);
        store.textChanged(u"дача"_qs);
        // This store keeps its usual pause, so the test sends the search at once instead of
        // waiting for the timer.
        store.searchNow();
        ASSERT_TRUE(waitUntil([&] { return store.searched(); }));
        answer = [&c](const APIRequest&) { return json(c.status, R"({"message": "нет"})"); };
        store.searchNow();
        ASSERT_TRUE(waitUntil([&] { return store.error().has_value(); }));
        EXPECT_EQ(store.phase(), (MessageSearchStore::Phase{Kind::failed, c.text}));
        EXPECT_EQ(store.items().size(), 1u);
        const std::size_t sent = requests.size();
        // The first page did give a cursor, but after a failed search the store asks for nothing
        // older, so the count of requests stays as it was.
        store.loadMore();
        EXPECT_EQ(requests.size(), sent);
    }
}

} // namespace

