/*
 * Runs a message search through three layers: the store that holds the text, category, hits and
 * paging, the request and its answer, and the reading of a page. The store tests put a
 * hand-released fetch under the store, so each can look at it while a search is under way, after
 * the answer, and after a reset or sign-out in between. The fixture tests go through the client
 * instead, with a canned server answer, and check what was sent and what was thrown. Answers
 * arrive through the event loop, so a test waits for a state, or turns the loop once to show that
 * nothing changed.
 */
#include "ChatSearch/GlobalSearch093.h"

#include "SearchFixture.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <deque>

using namespace qelt;
using namespace qelt::test;

namespace {

// A hit with the least the store tests need. They tell hits apart by id, and all of them share the
// chat c1.
MessageSearchHit hit(const QString& id)
{
    MessageSearchHit item;
    item.id = id;
    item.chatId = u"c1"_qs;
    return item;
}

// A fetch whose pages the test releases one by one.
class HeldPages final : public QObject {
    Q_OBJECT
public:
    // What the store asked for, kept in call order, so that a test can check both how often it
    // fetched and with what.
    struct Call {
        QString query;
        std::optional<GlobalSearchCategory093> category;
        std::optional<QString> cursor;
    };

    // The returned function holds a pointer to this object, which therefore has to outlive the
    // store using it. The cancel token is ignored: a fetch the store has given up still takes its
    // page, which is how a late answer can be produced.
    GlobalSearchStore093::Fetch fetch()
    {
        return [this](QString query, std::optional<GlobalSearchCategory093> category, std::optional<QString> cursor,
                      CancelToken) { return held(std::move(query), category, std::move(cursor)); };
    }
    // Answers the oldest waiting fetch; an empty page list fails it.
    void release(std::optional<GlobalSearchPage093> page)
    {
        // Queued before the signal goes out, because a waiting fetch looks at the queue when it
        // wakes. The queue also keeps an answer released before its fetch has started.
        m_answers.push_back(std::move(page));
        Q_EMIT released();
    }
    // Grows by one as soon as a fetch starts, before any answer, so its size is the number of
    // fetches made so far.
    std::vector<Call> calls;

Q_SIGNALS:
    void released();

private:
    QCoro::Task<GlobalSearchPage093> held(QString query, std::optional<GlobalSearchCategory093> category,
                                          std::optional<QString> cursor)
    {
        calls.push_back({query, category, cursor});
        // This call's number, from 1. It may go on once that many answers have been released,
        // counting those taken and those still queued. With two calls open and one release, the
        // first sees 0 + 1 < 1 fail and takes the page, while the second still sees a total of 1 <
        // 2 and waits. So pages go to the calls in the order they were made.
        const size_t mine = calls.size();
        QPointer<HeldPages> self(this);
        while (self && m_taken + m_answers.size() < mine)
            co_await qCoro(this, &HeldPages::released);
        // Counted together with the removal from the queue below, with no suspension in between,
        // so the total of taken and queued answers stays the number released.
        ++m_taken;
        std::optional<GlobalSearchPage093> page = std::move(m_answers.front());
        m_answers.pop_front();
        // Only nullopt fails the fetch. A page without hits is a normal answer.
        if (!page)
            throw std::runtime_error("failed");
        co_return *page;
    }
    std::deque<std::optional<GlobalSearchPage093>> m_answers;
    size_t m_taken = 0;
};

// Builds a page from hit ids alone. Its categories and attachments stay empty, and a test that
// needs them fills them in afterwards.
GlobalSearchPage093 page(std::vector<QString> ids, std::optional<QString> cursor = std::nullopt,
                         bool incomplete = false)
{
    GlobalSearchPage093 out;
    for (const QString& id : ids)
        out.items.push_back(hit(id));
    out.nextCursor = std::move(cursor);
    out.scanIncomplete = incomplete;
    return out;
}

// A store over held pages, with the sign-in played by a flag. The members' order matters: the
// store is made from the pages and the flag, and goes before them on destruction. Both functions
// given to the store point into this object, so it has to stay where it was made.
struct StoreHarness {
    bool current = true;
    HeldPages pages;
    GlobalSearchStore093 store{[this] { return current; }, pages.fetch()};
    // With no pause the search still starts from the timer, that is, only when the event loop
    // turns. Edits made in a row without turning it count as quick ones.
    StoreHarness() { store.debounce().setInterval(0); }
};

// Each edit restarts the pause, so three edits lead to one fetch carrying the last text. That text
// has two spaces on either side of 120 letters, and the query is exactly the 120 letters.
TEST(GlobalSearchStore093, QuickEditsFetchOnceAfterThePauseWithTheWholeTrimmedText)
{
    StoreHarness h;
    h.store.textChanged(u"п"_qs);
    h.store.textChanged(u"пр"_qs);
    h.store.textChanged(u"  "_qs + QString(120, u'я') + u"  "_qs);
    EXPECT_TRUE(h.store.debounce().isActive());
    EXPECT_TRUE(h.pages.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return h.pages.calls.size() == 1; }));
    // A long text is searched whole, not by its start.
    EXPECT_EQ(h.pages.calls[0].query, QString(120, u'я'));
    EXPECT_TRUE(h.store.loading());
    h.pages.release(page({u"m1"_qs, u"m2"_qs}, u"k1"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    EXPECT_EQ(h.store.items().size(), 2u);
    EXPECT_EQ(h.store.nextCursor(), u"k1"_qs);
    EXPECT_FALSE(h.store.loading());
    EXPECT_EQ(h.pages.calls.size(), 1u);
}

// Blank text starts neither the pause nor a direct search. A category alone is enough to search:
// selecting one fetches at once, without the pause, and the three spaces still in the text go out
// as an empty query.
TEST(GlobalSearchStore093, BlankTextWithoutACategorySearchesNothing)
{
    StoreHarness h;
    h.store.textChanged(u"   "_qs);
    EXPECT_FALSE(h.store.debounce().isActive());
    h.store.searchNow();
    EXPECT_FALSE(h.store.loading());
    h.store.select(GlobalSearchCategory093::document);
    ASSERT_EQ(h.pages.calls.size(), 1u);
    EXPECT_EQ(h.pages.calls[0].category, GlobalSearchCategory093::document);
    EXPECT_EQ(h.pages.calls[0].query, QString());
}

// Pages overlap here on purpose: m1, m2 and then m2, m3 must give three hits in the order first
// seen.
TEST(GlobalSearchStore093, PagesAppendNewHitsOnceAndARepeatedCursorEndsThePaging)
{
    StoreHarness h;
    h.store.select(GlobalSearchCategory093::photo);
    h.pages.release(page({u"m1"_qs, u"m2"_qs}, u"k1"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    h.store.loadMore();
    h.store.loadMore(); // a page already on its way
    ASSERT_EQ(h.pages.calls.size(), 2u);
    EXPECT_EQ(h.pages.calls[1].cursor, u"k1"_qs);
    EXPECT_TRUE(h.store.loadingMore());
    // The answer repeats the cursor it was asked with, k1. Following it would fetch the same page
    // again without end, so the store drops the cursor and a further loadMore asks nothing.
    h.pages.release(page({u"m2"_qs, u"m3"_qs}, u"k1"_qs, true));
    ASSERT_TRUE(waitUntil([&] { return !h.store.loadingMore(); }));
    ASSERT_EQ(h.store.items().size(), 3u);
    EXPECT_EQ(h.store.items()[2].id, u"m3"_qs);
    EXPECT_FALSE(h.store.nextCursor());
    EXPECT_TRUE(h.store.scanIncomplete());
    h.store.loadMore();
    EXPECT_EQ(h.pages.calls.size(), 2u);
}

// Covers both ways an answer becomes stale: the search was reset, or the sign-in ended while the
// fetch was out.
TEST(GlobalSearchStore093, AnAnswerAfterInvalidateOrASignOutIsDropped)
{
    StoreHarness h;
    h.store.select(GlobalSearchCategory093::link);
    h.store.invalidate();
    // Taken by the fetch made before the reset. It has to be used up here, or the next release
    // would go to that old fetch and not to the one of the second select.
    h.pages.release(page({u"m1"_qs}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.store.items().empty());
    EXPECT_FALSE(h.store.searched());

    h.store.select(GlobalSearchCategory093::link);
    h.current = false;
    h.pages.release(page({u"m1"_qs}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.store.items().empty());
    // A dropped answer touches nothing at all, so even the loading flag set at the start of the
    // fetch stays.
    EXPECT_TRUE(h.store.loading());
    // Once the sign-in has ended, edits are not taken.
    h.store.textChanged(u"новое"_qs);
    EXPECT_EQ(h.store.text(), QString());
}

// A failure while paging is not a failed search: m1 from the first page stays visible beside the
// error text, and the paging flag is cleared.
TEST(GlobalSearchStore093, AFailedPageShowsTheTextAndKeepsTheEarlierHits)
{
    StoreHarness h;
    h.store.select(GlobalSearchCategory093::video);
    h.pages.release(page({u"m1"_qs}, u"k1"_qs));
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    h.store.loadMore();
    h.pages.release(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return h.store.error().has_value(); }));
    EXPECT_EQ(*h.store.error(), GlobalSearchStore093::failureText);
    EXPECT_EQ(h.store.items().size(), 1u);
    EXPECT_FALSE(h.store.loadingMore());
}

// The hit m2 comes on both pages. It is listed once, yet what the second page says of it still
// counts: photo becomes photo and link. A hit with no categories, m3, keeps an entry with an empty
// list.
TEST(GlobalSearchStore093, TheCategoriesAndAttachmentsOfEveryPageAreKeptPerHitUntilAReset)
{
    StoreHarness h;
    h.store.select(GlobalSearchCategory093::photo);
    GlobalSearchPage093 first = page({u"m1"_qs, u"m2"_qs}, u"k1"_qs);
    first.categories = {{u"m1"_qs, {u"photo"_qs}}, {u"m2"_qs, {u"photo"_qs}}};
    first.attachments = {{u"m1"_qs, {JSONValue(u"a1"_qs)}}};
    h.pages.release(first);
    ASSERT_TRUE(waitUntil([&] { return h.store.searched(); }));
    h.store.loadMore();
    GlobalSearchPage093 second = page({u"m2"_qs, u"m3"_qs});
    second.categories = {{u"m2"_qs, {u"photo"_qs, u"link"_qs}}, {u"m3"_qs, {}}};
    second.attachments = {{u"m3"_qs, {JSONValue(u"a3"_qs)}}};
    h.pages.release(second);
    ASSERT_TRUE(waitUntil([&] { return !h.store.loadingMore(); }));
    EXPECT_EQ(h.store.categories(), (QHash<QString, QStringList>{{u"m1"_qs, {u"photo"_qs}},
                                                                {u"m2"_qs, {u"photo"_qs, u"link"_qs}},
                                                                {u"m3"_qs, {}}}));
    // Two entries for three hits, as neither page lists attachments for m2.
    EXPECT_EQ(h.store.attachments().size(), 2);
    EXPECT_EQ(h.store.attachments().value(u"m3"_qs), std::vector<JSONValue>{JSONValue(u"a3"_qs)});

    h.store.invalidate();
    EXPECT_TRUE(h.store.categories().isEmpty());
    EXPECT_TRUE(h.store.attachments().isEmpty());
}

// Reads an answer with loosely typed fields. The first one mixes kept and dropped elements and
// repeats m1; the second has m1 once, so that its own lists can be seen before anything replaces
// them.
TEST(GlobalSearchPage093, KeepsDatedHitsAndEachHitsCategoriesAndAttachments)
{
    const GlobalSearchPage093 read = GlobalSearchPage093::fromAnswer(JSONValue::fromData(QByteArray(R"({
        "scope": "chat-messages", "nextCursor": "", "scanIncomplete": "TRUE", "items": [
        {"id": "m1", "chatId": "c1", "createdAt": "2026-12-01T10:00:00.000Z",
         "categories": ["photo", 3, null, {}], "attachments": [{"kind": "image"}, 7]},
        {"id": "m2", "chatId": "c1", "categories": ["photo"]},
        {"id": "m3", "chatId": "c1", "createdAt": "вчера"},
        {"id": "m4", "createdAt": "2026-12-01T09:00:00.000Z"},
        {"id": "m5", "chatId": "c1", "chatType": "direct", "createdAt": "2026-12-01T08:00:00.000Z",
         "categories": "photo"},
        {"id": "m1", "chatId": "c1", "createdAt": "2026-12-01T07:00:00.000Z", "categories": ["link"]}]})")));
    std::vector<QString> ids;
    for (const MessageSearchHit& h : read.items)
        ids.push_back(h.id);
    // Undated and chatless elements are dropped; repeats are the store's to remove.
    EXPECT_EQ(ids, (std::vector<QString>{u"m1"_qs, u"m5"_qs, u"m1"_qs}));
    EXPECT_EQ(read.items[1].chatType, u"direct"_qs);
    // An empty cursor means there is no further page, just like a missing one.
    EXPECT_EQ(read.nextCursor, std::nullopt);
    // The text "TRUE" is read as true. The second answer below has no such field and reads as
    // false.
    EXPECT_TRUE(read.scanIncomplete);
    // The later element of an id replaces what the earlier one listed.
    EXPECT_EQ(read.categories, (QHash<QString, QStringList>{{u"m1"_qs, {u"link"_qs}}, {u"m5"_qs, {}}}));
    EXPECT_EQ(read.attachments.value(u"m1"_qs), std::vector<JSONValue>{});
    EXPECT_FALSE(read.categories.contains(u"m2"_qs));

    const GlobalSearchPage093 once = GlobalSearchPage093::fromAnswer(JSONValue::fromData(QByteArray(R"({
        "scope": "chat-messages", "nextCursor": 60, "items": [
        {"id": "m1", "chatId": "c1", "createdAt": "2026-12-01T10:00:00.000Z",
         "categories": ["photo", 3, null], "attachments": [{"kind": "image"}, 7]}]})")));
    // A numeric cursor is taken as its text. In the same way the category 3 becomes "3" below and
    // null is skipped, whereas attachments keep their JSON as it came, the bare number 7 included.
    EXPECT_EQ(once.nextCursor, u"60"_qs);
    EXPECT_FALSE(once.scanIncomplete);
    EXPECT_EQ(once.categories.value(u"m1"_qs), (QStringList{u"photo"_qs, u"3"_qs}));
    ASSERT_EQ(once.attachments.value(u"m1"_qs).size(), 2u);
    EXPECT_EQ(once.attachments.value(u"m1"_qs)[1], JSONValue(qint64(7)));
}

// The request does no trimming: two spaces are sent as they are, since the store trims before it
// asks. An empty query is left out, but a cursor that is given is sent even when empty.
TEST(GlobalSearchAPI093, TheRequestSendsALimitAlwaysAndTheRestOnlyWhenGiven)
{
    const APIRequest spaces = GlobalSearchAPI093::request(u"  "_qs, GlobalSearchCategory093::document, u""_qs);
    EXPECT_EQ(spaces.method, HTTPMethod::Get);
    EXPECT_EQ(spaces.path, u"/chats/search-global"_qs);
    EXPECT_EQ(spaces.query, (APIClient::Query{{u"limit"_qs, u"30"_qs}, {u"q"_qs, u"  "_qs},
                                              {u"category"_qs, u"document"_qs}, {u"cursor"_qs, u""_qs}}));
    EXPECT_TRUE(spaces.authorized);
    EXPECT_EQ(spaces.timeout, 20);
    EXPECT_EQ(GlobalSearchAPI093::request(QString(), std::nullopt, std::nullopt).query,
              (APIClient::Query{{u"limit"_qs, u"30"_qs}}));
    // Raw values are matched with their case, so "Photo" is no category.
    EXPECT_EQ(fromRawValue<GlobalSearchCategory093>(u"Photo"), std::nullopt);
}

// Here the client is real and the server is played: `answer` gives the response to a request, and
// `requests` keeps what was sent.
class GlobalSearchAPI093Test : public SearchFixture {};

// The second element, m2, has neither a chat nor a date and is dropped, which leaves one hit of
// two. The sender's id is read from the nested sender object.
TEST_F(GlobalSearchAPI093Test, SendsOnlyTheGivenParametersAndReadsThePage)
{
    answer = [](const APIRequest&) {
        return json(200, R"({"scope": "chat-messages", "nextCursor": "k2", "scanIncomplete": true, "items": [
            {"id": "m1", "chatId": "c1", "chatType": "group", "chatTitle": "Дача", "senderName": "Анна",
             "sender": {"id": "u2"}, "text": "привет", "createdAt": "2026-12-01T10:00:00.000Z"},
            {"id": "m2"}]})");
    };
    const APIRequestSession session = client->requestSession();
    const auto result = runTask(GlobalSearchAPI093{*client}.search(u"при"_qs, GlobalSearchCategory093::poll,
                                                                   u"k1"_qs, session));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].chatTitle, u"Дача"_qs);
    EXPECT_EQ(result.items[0].senderId, u"u2"_qs);
    EXPECT_EQ(result.nextCursor, u"k2"_qs);
    EXPECT_TRUE(result.scanIncomplete);
    const APIRequest& sent = requests.back();
    EXPECT_EQ(sent.path, u"/chats/search-global"_qs);
    EXPECT_EQ(sent.query, (APIClient::Query{{u"limit"_qs, u"30"_qs}, {u"q"_qs, u"при"_qs},
                                            {u"category"_qs, u"poll"_qs}, {u"cursor"_qs, u"k1"_qs}}));

    runTask(GlobalSearchAPI093{*client}.search(QString(), std::nullopt, std::nullopt, session));
    EXPECT_EQ(requests.back().query, (APIClient::Query{{u"limit"_qs, u"30"_qs}}));
}

// The search ends with a cancellation, not an empty page, whenever the answer can't be taken as
// its own. The last case has the right scope, but the sign-in the session was taken from ends
// before the answer is read.
TEST_F(GlobalSearchAPI093Test, AnAnswerOfAnotherScopeAndOneAfterASignOutAreCancelled)
{
    const APIRequestSession session = client->requestSession();
    // Another scope, none, or no JSON at all: not a page of this search, even with hits.
    const char* hit = R"({"id": "m1", "chatId": "c1", "createdAt": "2026-12-01T10:00:00.000Z"})";
    // Held in a variable because the loop below uses a pointer into its bytes.
    const QByteArray withHit = QByteArray(R"({"scope": "chats", "items": [)") + hit + "]}";
    for (const char* body : {R"({"items": []})", withHit.constData(), R"({"scope": null})", "<html>"}) {
        SCOPED_TRACE(body);
        answer = [body](const APIRequest&) { return json(200, body); };
        EXPECT_THROW(runTask(GlobalSearchAPI093{*client}.search(u"x"_qs, std::nullopt, std::nullopt, session)),
                     CancellationError);
    }
    answer = [this](const APIRequest&) {
        signOut();
        return json(200, R"({"scope": "chat-messages", "items": []})");
    };
    EXPECT_THROW(runTask(GlobalSearchAPI093{*client}.search(u"x"_qs, std::nullopt, std::nullopt, session)),
                 CancellationError);
}

// The store keeps the text as typed, spaces included, and trims only the query. Signing in again
// as u1 does not revive it: it is bound to the one sign-in, not to the user, so a new sign-in
// needs a new store.
TEST_F(GlobalSearchAPI093Test, AStoreOverTheClientSearchesForTheSignInItWasMadeInOnly)
{
    answer = [](const APIRequest&) {
        return json(200, R"({"scope": "chat-messages", "items": [{"id": "m1", "chatId": "c1",
            "createdAt": "2026-12-01T10:00:00.000Z"}]})");
    };
    GlobalSearchStore093 store(*client);
    store.textChanged(u" дача "_qs);
    store.searchNow();
    ASSERT_TRUE(waitUntil([&] { return store.searched(); }));
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(requests.back().path, u"/chats/search-global"_qs);
    EXPECT_EQ(requests.back().query.value(u"q"_qs), u"дача"_qs);

    // Signed in again, as anyone: the store's sign-in has ended, and it asks nothing more.
    signOut();
    signIn(QStringLiteral("u1"));
    const std::size_t sent = requests.size();
    store.textChanged(u"новое"_qs);
    store.searchNow();
    // Gives a search that was wrongly started the chance to reach the client before the requests
    // are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), sent);
    EXPECT_EQ(store.text(), u" дача "_qs);
}

// The request layer reports such an answer as a cancellation. With the sign-in still current, the
// store must not drop it silently, or it would stay loading for good; it shows the failure text
// and stops loading.
TEST_F(GlobalSearchAPI093Test, AStoreShowsAnAnswerOfAnotherScopeAsAFailedSearch)
{
    answer = [](const APIRequest&) {
        return json(200, R"({"scope": "chats", "items": [{"id": "m1", "chatId": "c1",
            "createdAt": "2026-12-01T10:00:00.000Z"}]})");
    };
    GlobalSearchStore093 store(*client);
    store.textChanged(u"дача"_qs);
    store.searchNow();
    ASSERT_TRUE(waitUntil([&] { return store.error().has_value(); }));
    EXPECT_EQ(store.error(), GlobalSearchStore093::failureText);
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(store.loading());
}

// Fixes the order of the categories, their raw values and their titles together, and checks that
// each raw value reads back to its own category. The raw values are what the request sends as the
// category parameter, so changing one changes the query.
TEST(GlobalSearchCategory093, RawValuesAndTitlesInChipOrder)
{
    QStringList raws;
    QStringList titles;
    for (auto category : allCases<GlobalSearchCategory093>) {
        raws << rawValue(category);
        titles << title(category);
        EXPECT_EQ(fromRawValue<GlobalSearchCategory093>(rawValue(category)), category);
    }
    EXPECT_EQ(raws.join(u','), u"photo,gif,link,video,document,audio,poll,event"_qs);
    EXPECT_EQ(titles.join(u','), u"Фото,GIF,Ссылки,Видео,Документы,Аудио,Опросы,Мероприятия"_qs);
}

} // namespace

#include "GlobalSearch093Tests.moc"
