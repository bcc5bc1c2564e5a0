/*
 * Checks message search at three depths: the reading of one page from JSON and the building of its
 * request, the store that drives searches from typed text, and both behind a client with canned
 * answers or a test server. The store tests put HeldPages in place of the network, so a test acts
 * on the store, waits for the fetch to be recorded, releases its answer and waits for the state to
 * settle. Answers go out in the order of the fetches, so a test that wants a stale answer must
 * count which fetch comes first. Where the expected result is that nothing changes, there is no
 * state to wait for, and the tests run the event loop by hand instead.
 */
#include "ChatSearch/MessageSearchStore.h"

#include "Api/APIClient.h"
#include "Values/JSONValue.h"

#include "SearchFixture.h"

#include "Harness/TestServer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>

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

// Without a cursor the page is the last one: the store then reports no more hits to load.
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
    // What the store asked for, recorded as soon as the fetch is called, so a test can check a
    // request before answering it.
    struct Call {
        QString query;
        std::optional<QString> chatId;
        std::optional<QString> before;
    };

    // What is still held fails: a future given up unanswered has no result to read.
    ~HeldPages()
    {
        while (!m_waiting.empty())
            release(std::nullopt);
    }

    MessageSearchStore::Fetch fetch()
    {
        // The cancel token is ignored on purpose of the tests here: a search that was given up
        // still holds its place in the queue, and its late answer can be released to see that the
        // store drops it.
        return [this](QString query, std::optional<QString> chatId, std::optional<QString> before, CancelToken) {
            calls.push_back({query, chatId, before});
            // Shared because a QPromise can only be moved, while both this lambda and the queue
            // hold it.
            auto promise = std::make_shared<QPromise<std::optional<MessageSearchPage>>>();
            promise->start();
            m_waiting.push_back(promise);
            return held(promise->future());
        };
    }
    // Answers the oldest waiting fetch. One must be waiting, as front() on an empty deque is
    // undefined; tests therefore check calls.size() first. The promise leaves the queue before it
    // finishes, so anything that finishing sets off sees the queue without it.
    void release(std::optional<MessageSearchPage> page)
    {
        auto promise = m_waiting.front();
        m_waiting.pop_front();
        promise->addResult(std::move(page));
        promise->finish();
    }
    std::vector<Call> calls;

private:
    // Static, with the future taken by value into the coroutine's frame: it touches no member, so
    // it can still resume after HeldPages is gone, as happens when the destructor releases the
    // rest.
    static QCoro::Task<MessageSearchPage> held(QFuture<std::optional<MessageSearchPage>> future)
    {
        const std::optional<MessageSearchPage> answer = co_await future;
        // Turns the empty answer into an exception, the way a fetch tells the store that it
        // failed.
        if (!answer)
            throw std::runtime_error("failed");
        co_return *answer;
    }
    std::deque<std::shared_ptr<QPromise<std::optional<MessageSearchPage>>>> m_waiting;
};

// A store for chat "c1" wired to held pages. The order of the members matters: the store is built
// from pages and reads current through this, so it comes last and is destroyed first. The captured
// this also means the harness must stay where it was built.
struct StoreHarness {
    bool current = true;
    HeldPages pages;
    MessageSearchStore store{u"c1"_qs, u"Дача"_qs, [this] { return current; }, pages.fetch()};
    // A zero interval still goes through the event loop: the search is sent on a later pass, not
    // inside textChanged(), which is why search() has to wait.
    StoreHarness() { store.debounce().setInterval(0); }
    // Types the text and waits for its search to be sent.
    void search(const QString& text)
    {
        // Counted before the edit, so the helper works after any number of earlier searches. It
        // waits for exactly one more fetch and leaves that fetch unanswered.
        const size_t before = pages.calls.size();
        store.textChanged(text);
        ASSERT_TRUE(waitUntil([&] { return pages.calls.size() == before + 1; }));
    }
    // Searches "дача" and shows its first page, of one hit and a cursor.
    void showFirstPage()
    {
        search(u"дача"_qs);
        pages.release(page({u"m1"_qs}, u"m1"_qs));
        ASSERT_TRUE(waitUntil([&] { return store.searched(); }));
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
    // In the first case four items give two hits: the empty id and the missing chatId drop theirs,
    // while the number 7 is read as the id "7". The cursor follows the same rule, 42 becoming
    // "42". Items that are not an array, or a top level that is not an object, give an empty page
    // rather than an error.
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
    // An unreadable time costs the hit only its time, not its place in the list.
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0].createdAt, std::nullopt);
    EXPECT_EQ(read.items[1].createdAt, std::nullopt);
    // The expected value comes from the same JSON date conversion, so this checks that the field
    // is carried over, not how a date is parsed.
    EXPECT_EQ(read.items[2].createdAt, JSONValue(u"2026-12-01T10:00:00.000Z"_qs).date());
}

TEST(MessageSearchStore, TwoLettersSearchAfterThePauseAndOneLetterEmptiesTheHits)
{
    StoreHarness h;
    h.store.textChanged(u"д"_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
    EXPECT_FALSE(h.store.debounce().isActive());
    // A byte order mark pasted with the letter is white space too: still one letter.
    h.store.textChanged(u"\uFEFFд"_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
    EXPECT_FALSE(h.store.debounce().isActive());
    // The spaces are trimmed before the length is judged and before the query is sent. The phase
    // is already searching during the pause, before any request has gone out.
    h.store.textChanged(u"  да "_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::searching);
    ASSERT_TRUE(waitUntil([&] { return h.pages.calls.size() == 1; }));
    EXPECT_EQ(h.pages.calls[0].query, u"да"_qs);
    EXPECT_EQ(h.pages.calls[0].chatId, u"c1"_qs);
    EXPECT_EQ(h.pages.calls[0].before, std::nullopt);
    h.pages.release(page({u"m1"_qs, u"m2"_qs}, u"m2"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    EXPECT_EQ(h.store.phase().kind, Kind::results);
    EXPECT_TRUE(h.store.hasMore());

    // Falling back below two letters drops the hits and the cursor at once, within the call, and
    // sends no request: the count stays at 1.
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
    // The request for "дача" is still waiting here; the one-letter text makes its answer stale.
    h.store.textChanged(u"д"_qs);
    h.pages.release(page({u"m1"_qs}));
    // Gives the stale answer the chance to arrive. Without these passes the checks below would
    // hold simply because nothing had been delivered yet.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.store.items().empty());
    EXPECT_FALSE(h.store.searched());

    // The older of two searches in flight lands only while it is the newest one.
    h.search(u"дача"_qs);
    // Sends at once, with no pause, so the count is checked without waiting: one search from the
    // first half of the test, one from search() and this one make 3. The releases below then
    // answer the second and the third.
    h.store.searchNow();
    ASSERT_EQ(h.pages.calls.size(), 3u);
    h.pages.release(page({u"old"_qs}));
    h.pages.release(page({u"new"_qs}));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    ASSERT_EQ(h.store.items().size(), 1u);
    EXPECT_EQ(h.store.items()[0].id, u"new"_qs);
}

TEST(MessageSearchStore, OlderPagesAppendAndAFailedOneKeepsItsCursor)
{
    StoreHarness h;
    h.showFirstPage();

    h.store.loadMore();
    // loadMore() sends its request before it returns, so the flag and the count can be checked
    // straight away.
    EXPECT_TRUE(h.store.loadingMore());
    h.store.loadMore(); // one page at a time
    ASSERT_EQ(h.pages.calls.size(), 2u);
    EXPECT_EQ(h.pages.calls[1].before, u"m1"_qs);
    EXPECT_EQ(h.pages.calls[1].query, u"дача"_qs);
    // A failed older page leaves the hits and the cursor in place and sets no error, so the same
    // page can be asked for again; the next request again carries "m1".
    h.pages.release(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !h.store.loadingMore(); }));
    EXPECT_EQ(h.store.nextBefore(), u"m1"_qs);
    EXPECT_EQ(h.store.error(), std::nullopt);

    h.store.loadMore();
    ASSERT_EQ(h.pages.calls.size(), 3u);
    EXPECT_EQ(h.pages.calls[2].before, u"m1"_qs);
    // One hit shown and two more make 3. This page has no cursor, which ends the paging: a further
    // loadMore() sends nothing.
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
    EXPECT_EQ(h.store.phase(), (MessageSearchStore::Phase{Kind::nothingFound, u"дача"_qs}));

    // With no chat given the search covers all chats: a general placeholder and no banner.
    MessageSearchStore anywhere(std::nullopt, std::nullopt, [] { return true; }, h.pages.fetch());
    EXPECT_EQ(anywhere.placeholder(), u"Что найти?"_qs);
    EXPECT_EQ(anywhere.scopeBanner(), std::nullopt);
}

TEST(MessageSearchAPI, TheRequestCarriesTheQueryAsGivenAndTheChatAndCursorOnlyWhenGiven)
{
    // The request is built without trimming; that is the store's part. An empty cursor is still a
    // given one and is sent as an empty value, while std::nullopt leaves the parameter out.
    const APIRequest all = MessageSearchAPI::request(u" дача "_qs, u"c1"_qs, u""_qs);
    EXPECT_EQ(all.method, HTTPMethod::Get);
    EXPECT_EQ(all.path, u"/chats/search"_qs);
    EXPECT_EQ(all.query,
              (APIClient::Query{{u"q"_qs, u" дача "_qs}, {u"chatId"_qs, u"c1"_qs}, {u"before"_qs, u""_qs}}));
    EXPECT_TRUE(all.authorized);
    EXPECT_EQ(all.timeout, 20);
    EXPECT_EQ(all.body, APIRequest::Body::none());
    EXPECT_EQ(MessageSearchAPI::request(u""_qs, std::nullopt, std::nullopt).query,
              (APIClient::Query{{u"q"_qs, u""_qs}}));
}

TEST(MessageSearchStore, EditsWithinThePauseSendOneSearchOfTheLastTextAndAnEmojiIsTwoUnits)
{
    // The loop below never returns to the event loop between edits, so even a zero pause cannot
    // end before the last one.
    StoreHarness h;
    // The pause restarts with every edit: ten edits before it ends give one request.
    for (const QString& text : {u"д"_qs, u"да"_qs, u"дач"_qs, u"дача"_qs, u"дача "_qs, u"дача н"_qs, u"дача на"_qs,
                                u"дача на "_qs, u"дача на о"_qs, u"дача на оз"_qs})
        h.store.textChanged(text);
    ASSERT_TRUE(waitUntil([&] { return h.pages.calls.size() == 1; }));
    EXPECT_EQ(h.pages.calls[0].query, u"дача на оз"_qs);
    h.pages.release(page({u"m1"_qs}));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    EXPECT_EQ(h.pages.calls.size(), 1u);

    // One emoji is two UTF-16 units, which is enough to meet the minimum of two, though the user
    // sees a single character.
    h.search(u" 😀 "_qs);
    EXPECT_EQ(h.pages.calls.back().query, u"😀"_qs);

    // Return with a text too short to search sends nothing.
    h.store.textChanged(u"я"_qs);
    h.store.searchNow();
    // Still 2: one search for the edits and one for the emoji, whose answer is left to the
    // destructor of HeldPages.
    EXPECT_EQ(h.pages.calls.size(), 2u);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
}

TEST(MessageSearchStore, AnEarlierAnswerLandsWhileALongerTextWaitsAndNothingFoundNamesItsQuery)
{
    StoreHarness h;
    h.search(u"дача"_qs);
    // The next edit waits out its pause: the first answer still holds the newest token.
    h.store.debounce().setInterval(60'000);
    h.store.textChanged(u"дачу"_qs);
    // Loading speaks of the request for "дача", still unanswered. It ends with that answer,
    // although the pause for "дачу" is running.
    EXPECT_TRUE(h.store.loading());
    h.pages.release(page({}));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    EXPECT_FALSE(h.store.loading());
    // The phase names the query that was answered, not the newer text in the field.
    EXPECT_EQ(h.store.phase(), (MessageSearchStore::Phase{Kind::nothingFound, u"дача"_qs}));

    h.store.searchNow(); // ends the pause at once
    EXPECT_FALSE(h.store.debounce().isActive());
    ASSERT_EQ(h.pages.calls.size(), 2u);
    EXPECT_EQ(h.pages.calls[1].query, u"дачу"_qs);
    EXPECT_EQ(h.store.phase().kind, Kind::searching);
}

TEST(MessageSearchStore, AnOlderPageLandsOnlyWhileItsSearchIsTheNewestAndLoadsNothingBesideAnother)
{
    StoreHarness h;
    h.showFirstPage();

    // During the pause of a new text the hits shown are still the query's: appended.
    h.store.debounce().setInterval(60'000);
    h.store.loadMore();
    h.store.textChanged(u"дачу"_qs);
    // Answers the older page, the second fetch. The new text has sent nothing yet, so the page
    // still belongs to the newest search and its cursor "m2" replaces "m1".
    h.pages.release(page({u"m2"_qs}, u"m2"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.items().size() == 2; }));
    EXPECT_EQ(h.store.nextBefore(), u"m2"_qs);

    // Nothing pages while a first page is awaited.
    h.store.loadMore();
    EXPECT_EQ(h.pages.calls.size(), 2u);

    // A new first page started after the older page was asked for drops that page.
    h.store.debounce().setInterval(0);
    // This edit restarts the pause with the zero interval, so "дачу" is never sent and the third
    // fetch is for "дача".
    h.store.textChanged(u"дача"_qs);
    ASSERT_TRUE(waitUntil([&] { return h.pages.calls.size() == 3; }));
    h.pages.release(page({u"n1"_qs}, u"n1"_qs));
    ASSERT_TRUE(waitUntil([&] { return !h.store.loading(); }));
    h.store.loadMore();
    ASSERT_EQ(h.pages.calls.size(), 4u);
    // The older page is fetch 4 and this new first page is fetch 5. The releases below answer them
    // in that order, so "old" reaches a store that has already moved on.
    h.store.searchNow();
    ASSERT_EQ(h.pages.calls.size(), 5u);
    h.pages.release(page({u"old"_qs}));
    h.pages.release(page({u"n2"_qs}));
    ASSERT_TRUE(waitUntil([&] { return !h.store.loading(); }));
    // One more pass, so that a wrongly kept older page would show up before the hits are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(h.store.items().size(), 1u);
    EXPECT_EQ(h.store.items()[0].id, u"n2"_qs);
    EXPECT_FALSE(h.store.loadingMore());
}

TEST(MessageSearchStore, ClearEmptiesEverythingAndTheBannerNamesAChatWithoutATitle)
{
    StoreHarness h;
    h.showFirstPage();
    // Leaves an older page in flight, so that clear() has to end the loading state and also make
    // the answer released later stale.
    h.store.loadMore();
    h.store.clear();
    EXPECT_EQ(h.store.text(), QString());
    EXPECT_TRUE(h.store.items().empty());
    EXPECT_FALSE(h.store.hasMore());
    EXPECT_FALSE(h.store.loading());
    EXPECT_FALSE(h.store.loadingMore());
    EXPECT_FALSE(h.store.searched());
    EXPECT_EQ(h.store.error(), std::nullopt);
    EXPECT_EQ(h.store.phase().kind, Kind::prompt);
    h.pages.release(page({u"m2"_qs}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.store.items().empty());

    // A missing title is replaced by a general phrase, while an empty one is a title like any
    // other and is shown as it is, between the quotes.
    MessageSearchStore untitled(u"c2"_qs, std::nullopt, [] { return true; }, h.pages.fetch());
    EXPECT_EQ(untitled.scopeBanner(), u"Ищем только в чате «этот чат»"_qs);
    MessageSearchStore emptyTitle(u"c2"_qs, u""_qs, [] { return true; }, h.pages.fetch());
    EXPECT_EQ(emptyTitle.scopeBanner(), u"Ищем только в чате «»"_qs);
    MessageSearchStore anywhere(std::nullopt, std::nullopt, [] { return true; }, h.pages.fetch());
    anywhere.textChanged(u"дача"_qs);
    // Skips the default pause of this store, so its request is the last one recorded when the next
    // line reads it.
    anywhere.searchNow();
    EXPECT_EQ(h.pages.calls.back().chatId, std::nullopt);
}

// Runs the store through a real client against a test server, signed in as "u1". The server has to
// start first, since the client needs its address and the sign-in needs tokens it has issued.
class MessageSearchServerTest : public SearchClientFixture {
protected:
    MessageSearchServerTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        makeClient(server->baseURL());
        const auto pair = server->issueTokens(u"u1"_qs);
        signIn(u"u1"_qs, pair.first, pair.second);
    }
    // Creates a group of both users and then fills it with messages from "u2", so the signed-in
    // user finds messages of someone else. The start time goes into JSON as a double, which holds
    // millisecond times of this size exactly.
    void seedChat(const QString& id, int count, qint64 startMs)
    {
        server->control("POST", u"/api/__chats/chat"_qs,
                        {{"id", id}, {"type", "group"}, {"title", "Дача"}, {"members", QJsonArray{"u1", "u2"}}});
        server->control("POST", u"/api/__room/seed"_qs,
                        {{"chatId", id}, {"senderId", "u2"}, {"count", count}, {"startMs", double(startMs)}});
    }
    std::unique_ptr<TestServer> server;
};

TEST_F(MessageSearchServerTest, PagesThroughThreeHundredHitsOfOneChatNewestFirst)
{
    seedChat(u"c300"_qs, 300, 1'700'000'000'000);
    // These messages are newer than those of "c300", so a search that ignored the chat would show
    // them first and break the count of 300.
    seedChat(u"other"_qs, 5, 1'800'000'000'000);
    MessageSearchStore store(*client, u"c300"_qs, u"Дача"_qs);
    store.debounce().setInterval(0);
    // Spaces and capitals around the seeded word check trimming and case-blind matching on the way
    // to the server.
    store.textChanged(u" SEED "_qs);
    ASSERT_TRUE(waitUntil([&] { return store.searched(); }));
    while (store.hasMore()) {
        const std::size_t before = store.items().size();
        store.loadMore();
        ASSERT_TRUE(waitUntil([&] { return !store.loadingMore(); }));
        // Each round must add hits. A failed older page keeps its cursor, so hasMore() would stay
        // true and the loop would not end without this check.
        ASSERT_GT(store.items().size(), before) << store.error().value_or(QString()).toStdString();
    }
    ASSERT_EQ(store.items().size(), 300u);
    QSet<QString> ids;
    for (std::size_t i = 0; i < store.items().size(); ++i) {
        const MessageSearchHit& hit = store.items()[i];
        ids.insert(hit.id);
        EXPECT_EQ(hit.chatId, u"c300"_qs);
        EXPECT_EQ(hit.chatTitle, u"Дача"_qs);
        EXPECT_EQ(hit.chatType, u"group"_qs);
        EXPECT_FALSE(hit.readOnly);
        EXPECT_EQ(hit.senderId, u"u2"_qs);
        ASSERT_TRUE(hit.createdAt);
        if (i > 0) {
            // Strictly older than the hit before it, also across the edges of pages, so neither a
            // repeated nor a misplaced hit gets through.
            ASSERT_LT(*hit.createdAt, *store.items()[i - 1].createdAt);
        }
    }
    EXPECT_EQ(ids.size(), 300);
    EXPECT_EQ(store.phase().kind, Kind::results);
    // 300 hits in pages of 20 are 15 requests, the first page included: the last full page must
    // already come without a cursor, or a sixteenth would follow.
    EXPECT_EQ(server->requests(u"/api/chats/search"_qs).size(), 15); // pages of 20
}

TEST_F(MessageSearchServerTest, AChatOfOthersSaysItIsClosed)
{
    // The signed-in "u1" is not a member of this chat, so the server refuses the search and the
    // store turns the refusal into its own text.
    server->control("POST", u"/api/__chats/chat"_qs,
                    {{"id", "closed"}, {"type", "group"}, {"title", "Чужие"}, {"members", QJsonArray{"u2"}}});
    MessageSearchStore store(*client, u"closed"_qs, u"Чужие"_qs);
    store.textChanged(u"дача"_qs);
    store.searchNow();
    ASSERT_TRUE(waitUntil([&] { return store.error().has_value(); }));
    EXPECT_EQ(store.phase(), (MessageSearchStore::Phase{Kind::failed, u"Нет доступа к этому чату."_qs}));
}

class MessageSearchAPITest : public SearchFixture {};

TEST_F(MessageSearchAPITest, SendsTheQueryTheChatAndTheCursorAndTakesANonJSONAnswerAsNoPage)
{
    answer = [](const APIRequest&) {
        return json(200, R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": "m1"})");
    };
    const APIRequestSession session = client->requestSession();
    const MessageSearchPage read = runTask(MessageSearchAPI{*client}.search(u"дача"_qs, u"c1"_qs, u"m0"_qs, session));
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].id, u"m1"_qs);
    EXPECT_EQ(read.nextBefore, u"m1"_qs);
    EXPECT_EQ(requests.back().path, u"/chats/search"_qs);
    EXPECT_EQ(requests.back().query,
              (APIClient::Query{{u"q"_qs, u"дача"_qs}, {u"chatId"_qs, u"c1"_qs}, {u"before"_qs, u"m0"_qs}}));

    // A successful status with a body that is not JSON gives an empty page, not an exception. With
    // neither chat nor cursor given, only the query is sent.
    answer = [](const APIRequest&) { return json(200, "<html>"); };
    EXPECT_EQ(runTask(MessageSearchAPI{*client}.search(u"дача"_qs, std::nullopt, std::nullopt, session)),
              MessageSearchPage{});
    EXPECT_EQ(requests.back().query, (APIClient::Query{{u"q"_qs, u"дача"_qs}}));
}

TEST_F(MessageSearchAPITest, AFailedSearchSaysWhyKeepsTheEarlierHitsAndPagesNoFurther)
{
    struct Case {
        int status;
        QString text;
    };
    // A refusal has its own text and the server error gets the general one. In both cases the
    // message in the answer's body is not what the user sees.
    for (const Case& c : {Case{403, u"Нет доступа к этому чату."_qs},
                          Case{500, u"Не удалось выполнить поиск.\nПроверьте подключение к интернету."_qs}}) {
        SCOPED_TRACE(c.status);
        answer = [](const APIRequest&) {
            return json(200, R"({"items": [{"id": "m1", "chatId": "c1"}], "nextBefore": "m1"})");
        };
        MessageSearchStore store(*client, u"c1"_qs, u"Дача"_qs);
        store.textChanged(u"дача"_qs);
        store.searchNow();
        ASSERT_TRUE(waitUntil([&] { return store.searched(); }));
        // Swapped only after the first search has landed, so the second one fails with a hit and a
        // cursor already in the store.
        answer = [&c](const APIRequest&) { return json(c.status, R"({"message": "нет"})"); };
        store.searchNow();
        ASSERT_TRUE(waitUntil([&] { return store.error().has_value(); }));
        EXPECT_EQ(store.phase(), (MessageSearchStore::Phase{Kind::failed, c.text}));
        EXPECT_EQ(store.items().size(), 1u);
        const std::size_t sent = requests.size();
        // The hit stays, but its cursor is not followed after a failed first page. This differs
        // from a failed older page, after which loadMore() tries again.
        store.loadMore();
        EXPECT_EQ(requests.size(), sent);
    }
}

} // namespace

