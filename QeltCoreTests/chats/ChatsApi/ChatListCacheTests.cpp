#include "ChatsFixture.h"

#include "Api/HTTPExchangePort.h"
#include "ChatsApi/ChatListCache.h"
#include "Harness/WorkerHold.h"
#include "Support/SerialQueue.h"

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

// The list as the cache keeps it, read on its queue.
std::optional<JSONValue> keptList(JSONDiskCache& cache)
{
    const auto snapshot = cache.readChatsSnapshot114(cache.scope()).result();
    return snapshot ? std::optional(snapshot->value) : std::nullopt;
}

class ChatListCacheTest : public ChatsTest {
protected:
    ChatListCache listCache() { return ChatListCache(alice->chats.frame); }
    std::optional<JSONValue> kept() { return keptList(alice->cache); }
    void serveList(const JSONValue& list)
    {
        server->force(QStringLiteral("/api/chats"), TestServer::Answer(200, list.encoded(),
                                                                      {{"Content-Type", "application/json"}}));
    }
};

JSONValue chatList(bool withFlags)
{
    JSONObject chat{{QStringLiteral("id"), "c1"}, {QStringLiteral("title"), "Семья"}};
    if (withFlags)
        chat = chat.setting(QStringLiteral("peerHasStory114"), true);
    return JSONValue::array({JSONValue(chat), "not a chat"});
}

} // namespace

TEST(ChatListTrimTest, DropsTheStoryFlagOfEveryChatAndNothingElse)
{
    const JSONValue flagOnly = JSONValue::object({{QStringLiteral("peerHasStory114"), true}});
    struct Case {
        const char* name;
        JSONValue in;
        JSONValue out;
    };
    const Case cases[] = {
        {"a list with flags", chatList(true), chatList(false)},
        {"a list without flags", chatList(false), chatList(false)},
        {"a chat that is only the flag", JSONValue::array({flagOnly}), JSONValue::array({JSONValue(JSONObject())})},
        {"not a list", flagOnly, flagOnly},
        {"null", JSONValue(), JSONValue()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatListCache::trimmed(c.in), c.out) << c.name;
}

TEST_F(ChatListCacheTest, TheListIsAnsweredWholeAndRememberedWithoutStoryFlags)
{
    serveList(chatList(true));
    EXPECT_EQ(runTask(listCache().fetch()), chatList(true));
    alice->cache.drain();
    EXPECT_EQ(kept(), std::optional<JSONValue>(chatList(false)));
    EXPECT_EQ(runTask(listCache().remembered()), std::optional<JSONValue>(chatList(false)));
}

TEST_F(ChatListCacheTest, AnOldListWithFlagsIsAnsweredTrimmedAndRewrittenOnce)
{
    alice->cache.write(ChatListCache::key, chatList(true), alice->cache.scope());
    alice->cache.drain();
    EXPECT_EQ(runTask(listCache().remembered()), std::optional<JSONValue>(chatList(false)));
    alice->cache.drain();
    EXPECT_EQ(kept(), std::optional<JSONValue>(chatList(false)));
}

TEST_F(ChatListCacheTest, NothingIsAnsweredForAnotherSignIn)
{
    alice->cache.write(ChatListCache::key, chatList(false), alice->cache.scope());
    alice->cache.drain();
    const APIRequestSession old = alice->client.requestSession();
    signOut(*alice);
    EXPECT_EQ(runTask(listCache().remembered()), std::nullopt);
    signIn(*alice, QStringLiteral("u1"));
    EXPECT_EQ(runTask(listCache().remembered(TaskContext(old, CancelToken()))), std::nullopt);
}

// The write check reads a list kept as its text on the cache's queue: held there, the check
// waits, whether the list was only fetched or also loaded into the policies; then it refuses
// the read-only chat and lets the other through.
TEST_F(ChatListCacheTest, TheWriteCheckReadsAKeptListOnTheCacheQueue)
{
    const JSONValue list = JSONValue::fromData(R"([{"id":"ro","readOnly":true},{"id":"rw"}])");
    struct Case {
        const char* name;
        bool loaded;
    };
    for (const Case c : {Case{"fetched", false}, Case{"loaded", true}}) {
        SCOPED_TRACE(c.name);
        serveList(list);
        if (c.loaded)
            runTask(alice->chats.list.myChats());
        else
            runTask(listCache().fetch());
        alice->cache.drain();
        WorkerHold hold;
        alice->cache.setDiskHookForTesting(hold.hook());
        alice->cache.write(QStringLiteral("/k"), JSONValue(1), alice->cache.scope());
        hold.waitUntilHeld();
        auto refused = alice->chats.frame.checkChatPolicy(QStringLiteral("ro"));
        auto allowed = alice->chats.frame.checkChatPolicy(QStringLiteral("rw"));
        EXPECT_FALSE(refused.isReady()) << "decided on this thread";
        EXPECT_FALSE(allowed.isReady()) << "decided on this thread";
        EXPECT_TRUE(hold.release());
        EXPECT_THROW(runTask(std::move(refused)), APIError);
        EXPECT_NO_THROW(runTask(std::move(allowed)));
        alice->cache.drain();
        alice->cache.setDiskHookForTesting({});
    }
}

namespace {

// Answers every request at once with its body, and counts the requests.
class ListExchange final : public HTTPExchangePort {
public:
    QByteArray body = JSONValue::array({JSONValue::object({{QStringLiteral("id"), "c1"}})}).encoded();
    mutable int calls = 0;
    QCoro::Task<APIResponse> exchange(APIRequest, std::optional<QString>, CancelToken) const override
    {
        ++calls;
        co_return APIResponse(200, QByteArray(body));
    }
};

// Holds the list's decoder until released, so that a test can act while a list waits there.
class DecoderHold {
public:
    DecoderHold()
    {
        ChatListCache::decoder().submit([gate = m_gate.get_future().share()] { gate.wait(); });
    }
    ~DecoderHold() { release(); }
    void release()
    {
        if (!m_released)
            m_gate.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_gate;
    bool m_released = false;
};

// A client signed in as "u1" whose answers come from the exchange above.
class ChatListDecodeTest : public ::testing::Test {
protected:
    ChatListDecodeTest()
    {
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache.setUser(QStringLiteral("u1"));
        runTask(client.didSaveTokens(QStringLiteral("access")));
    }
    void signOut()
    {
        tokens.clear();
        cache.setUser(std::nullopt);
        runTask(client.didClearTokens());
    }

    TempHome home;
    QTemporaryDir root;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{root.filePath(QStringLiteral("cache"))};
    std::shared_ptr<ListExchange> exchange = std::make_shared<ListExchange>();
    APIClient client{exchange, tokens, cache};
    UploadProgress progress;
    ChatsAPI chats{client, progress};
};

} // namespace

TEST_F(ChatListDecodeTest, AListDecodedAfterItsSignInEndedIsDropped)
{
    // The answer is parsed behind the first hold, the chats decoded behind the second;
    // the sign-in ends while they wait there.
    DecoderHold parse;
    auto listing = chats.list.myChats();
    ASSERT_TRUE(waitUntil([&] { return exchange->calls == 1; }));
    DecoderHold decode;
    parse.release();
    ASSERT_TRUE(waitUntil([&] { return keptList(cache).has_value(); }));
    signOut();
    decode.release();
    EXPECT_THROW(runTask(std::move(listing)), CancellationError);
    EXPECT_EQ(chats.frame.listDecodes(), 0u);
}

TEST_F(ChatListDecodeTest, AnAnswerThatIsNotJSONFailsAsUndecodableAndIsNotRemembered)
{
    exchange->body = "[{\"id\": ";
    try {
        runTask(chats.list.myChats());
        ADD_FAILURE() << "an unreadable list was answered";
    } catch (const APIError& e) {
        EXPECT_NE(e.as<APIError::Undecodable>(), nullptr) << e.description().toStdString();
    }
    EXPECT_FALSE(keptList(cache).has_value());
    EXPECT_EQ(chats.frame.listDecodes(), 0u);

    exchange->body = "[]";
    EXPECT_TRUE(runTask(chats.list.myChats()).empty());
    EXPECT_EQ(chats.frame.listDecodes(), 1u);
}

// A chat whose record is as in the last answer decodes as it did; any change, down to a
// member of its last message, is decoded again.
TEST_F(ChatListDecodeTest, EachAnswerDecodesAsItsRecordsDoAlone)
{
    const auto chat = [](const char* id, const char* title, const char* text, qint64 unread) {
        return JSONValue::object({
            {QStringLiteral("id"), id},
            {QStringLiteral("type"), "group"},
            {QStringLiteral("title"), title},
            {QStringLiteral("unread"), unread},
            {QStringLiteral("lastMessage"),
             JSONValue::object({{QStringLiteral("id"), "m1"},
                                {QStringLiteral("senderId"), "u2"},
                                {QStringLiteral("text"), text},
                                {QStringLiteral("createdAt"), "2024-05-01T10:00:00.000Z"}})},
        });
    };
    const std::vector<JSONArray> answers = {
        {chat("a", "Семья", "один", 0), chat("b", "Работа", "два", 1)},
        {chat("a", "Семья", "один", 0), chat("b", "Работа", "два", 1)}, // the same
        {chat("b", "Работа", "два", 1), chat("a", "Семья", "один", 0)}, // reordered
        // a nested text, a count and a number's kind changed; a chat added
        {chat("b", "Работа", "три", 1), chat("a", "Семья", "один", 2), chat("c", "Дом", "x", 0)},
        {JSONValue::object({{QStringLiteral("id"), "a"}, {QStringLiteral("unread"), 2.0}}), chat("c", "Дом", "x", 0)},
        // an id twice, and a record that is not a chat
        {chat("a", "Семья", "один", 2), JSONValue("not a chat"), chat("a", "Семья 2", "один", 2)},
        {chat("c", "Дом", "x", 0)},
        // a record as in the last answer, twice; then once again, in another place
        {chat("c", "Дом", "x", 0), chat("c", "Дом", "x", 0)},
        {chat("b", "Работа", "три", 1), chat("c", "Дом", "x", 0)},
        {},
        {chat("b", "Работа", "три", 1)},
        // an id of another kind in the same place, and a null record before a chat as it was
        {JSONValue::object({{QStringLiteral("id"), 7}, {QStringLiteral("title"), "Число"}})},
        {JSONValue::object({{QStringLiteral("id"), "7"}, {QStringLiteral("title"), "Текст"}})},
        {JSONValue(), JSONValue::object({{QStringLiteral("id"), "7"}, {QStringLiteral("title"), "Текст"}})},
    };
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        exchange->body = JSONValue(answers[i]).encoded();
        std::vector<ChatSummary> alone;
        for (const JSONValue& item : answers[i])
            if (std::optional<ChatSummary> decoded = ChatSummary::fromJSON(item))
                alone.push_back(*decoded);
        EXPECT_EQ(runTask(chats.list.myChats()), alone);
    }
}

// A list without story flags is stored as its answer came, the body's own text on disk;
// a list with one is stored trimmed. Either file reads back as the remembered list.
TEST_F(ChatListDecodeTest, TheStoredListIsTheAnswersTextUnlessAFlagWasTrimmed)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool trimmed;
    };
    const Case cases[] = {
        {"spaced, escaped and out of order", "[ {\"title\": \"\\u0421\xd0\xb5\xd0\xbc\xd1\x8c\xd1\x8f\", \"id\" : \"c1\", "
                                             "\"unread\": 1.0, \"lastMessage\": {\"text\": \"a\\nb\"}},\n \"x\" ]",
         false},
        {"with a flag", "[{\"id\": \"c1\", \"unread\": 2}, {\"peerHasStory114\": true, \"id\": \"c2\"}]", true},
        {"after a list with a flag", "[{\"id\":\"c1\"}]", false},
    };
    const QString file = root.filePath(QStringLiteral("cache")) + u'/' + JSONDiskCache::fileName(QStringLiteral("u1"))
        + u'/' + JSONDiskCache::fileName(ChatListCache::key) + QStringLiteral(".json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchange->body = c.body;
        const JSONValue stored = ChatListCache::trimmed(JSONValue::fromData(c.body));
        ASSERT_NO_THROW(runTask(chats.list.myChats()));
        cache.drain();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.trimmed ? stored.encoded() : c.body);
        EXPECT_EQ(keptList(cache), std::optional<JSONValue>(stored));
        JSONDiskCache relaunched(root.filePath(QStringLiteral("cache")));
        relaunched.setUser(QStringLiteral("u1"));
        relaunched.whenLoaded().waitForFinished();
        EXPECT_EQ(relaunched.read(ChatListCache::key), std::optional<JSONValue>(stored));
    }
}

// The records kept for the next answer serve a refresh that follows soon; once the
// decoder idles they are let go, and the next answer decodes in full, to the same chats.
TEST_F(ChatListDecodeTest, TheKeptRecordsAreLetGoWhenTheDecoderIdles)
{
    SerialQueue& decoder = ChatListCache::decoder();
    decoder.setIdleTime(std::chrono::milliseconds(20));
    struct Restore {
        SerialQueue& queue;
        ~Restore() { queue.setIdleTime(SerialQueue::defaultIdleTime); }
    } restore{decoder};

    const JSONArray items = {
        JSONValue::object({{QStringLiteral("id"), "a"}, {QStringLiteral("title"), "Семья"}}),
        JSONValue::object({{QStringLiteral("id"), "b"}, {QStringLiteral("title"), "Работа"}, {QStringLiteral("unread"), 3}}),
    };
    exchange->body = JSONValue(items).encoded();
    std::vector<ChatSummary> alone;
    for (const JSONValue& item : items)
        alone.push_back(*ChatSummary::fromJSON(item));

    EXPECT_EQ(runTask(chats.list.myChats()), alone);
    const quint64 first = chats.frame.listRecordsReused();
    EXPECT_EQ(runTask(chats.list.myChats()), alone);
    EXPECT_EQ(chats.frame.listRecordsReused(), first + 2);

    // Each round leaves the decoder longer than its idle time before the next answer.
    bool decodedInFull = false;
    for (int round = 0; round < 100 && !decodedInFull; ++round) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        const quint64 before = chats.frame.listRecordsReused();
        EXPECT_EQ(runTask(chats.list.myChats()), alone);
        decodedInFull = chats.frame.listRecordsReused() == before;
    }
    EXPECT_TRUE(decodedInFull);
}
