/*
 * Checks that the chat list is handed out whole after a fetch but kept in the disk cache without
 * its story flags. The tests force a server answer or write the cache directly, then compare what
 * the list cache returns with what the disk holds. Cache writes are drained before the disk is
 * read, since they may still be pending when a call returns.
 */
#include "ChatsFixture.h"

#include "ChatsApi/ChatListCache.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class ChatListCacheTest : public ChatsTest {
protected:
    // Builds a new object on every call, so a list remembered between two calls must have come
    // through alice's cache and not from a member.
    ChatListCache listCache() { return ChatListCache(alice->chats.frame); }
    void serveList(const JSONValue& list)
    {
        server->force(QStringLiteral("/api/chats"), TestServer::Answer(200, list.encoded(),
                                                                      {{"Content-Type", "application/json"}}));
    }
};

// The second entry is a bare string on purpose: trimming has to pass over things that are not
// chats and leave them in place.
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
    // A chat holding nothing but the flag becomes an empty object and is not removed from the
    // list. The same object outside a list keeps its flag, as trimming looks just at the entries
    // of an array.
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
    // The caller of fetch() still sees the flags; they are taken out of the remembered copy alone.
    EXPECT_EQ(runTask(listCache().fetch()), chatList(true));
    alice->cache.drain();
    EXPECT_EQ(alice->cache.read(ChatListCache::key), std::optional<JSONValue>(chatList(false)));
    EXPECT_EQ(listCache().remembered(), std::optional<JSONValue>(chatList(false)));
}

TEST_F(ChatListCacheTest, AnOldListWithFlagsIsAnsweredTrimmedAndRewrittenOnce)
{
    // Written past the list cache, so the flags really reach the disk, as no trimming happens on
    // this way.
    alice->cache.write(ChatListCache::key, chatList(true), alice->cache.scope());
    alice->cache.drain();
    EXPECT_EQ(listCache().remembered(), std::optional<JSONValue>(chatList(false)));
    // Reading the old list also queued its trimmed form for writing; the second drain lets that
    // write land before the disk is checked.
    alice->cache.drain();
    EXPECT_EQ(alice->cache.read(ChatListCache::key), std::optional<JSONValue>(chatList(false)));
}

TEST_F(ChatListCacheTest, NothingIsAnsweredForAnotherSignIn)
{
    alice->cache.write(ChatListCache::key, chatList(false), alice->cache.scope());
    alice->cache.drain();
    // Has to be taken before the sign-out, as it stands for a caller that began under the earlier
    // session.
    const APIRequestSession old = alice->client.requestSession();
    signOut(*alice);
    EXPECT_EQ(listCache().remembered(), std::nullopt);
    signIn(*alice, QStringLiteral("u1"));
    // The user is u1 again, but the context carries the session from before the sign-out, so
    // nothing is answered: the same user id is not enough.
    EXPECT_EQ(listCache().remembered(TaskContext(old, CancelToken())), std::nullopt);
}
