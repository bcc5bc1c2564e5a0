// A sign-out between an action's request and its answer, where only a fake transport
// can act: the answer is dropped and nothing is written for the sign-in that left.

#include "ActionFakes.h"
#include "Api/FakeExchange.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatsAPIListActions084.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Runs the real client, chats API and adapter over a scripted exchange, with only the list store
// faked. The same sign-in must be known in three places: the token store, the cache's user and the
// list store's session.
class ChatListActionsExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        // onRequest runs after the request has left the client and before the response is
        // returned, which is the gap these tests need. The status and body are read after it, so
        // it could change them too.
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            ++requests;
            if (onRequest)
                onRequest();
            return APIResponse(status, body);
            Q_UNUSED(request);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        network = std::make_unique<ChatsAPIListActions084>(*chats);
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(QStringLiteral("u1"));
        // The token and the cache's user are set before the client is told, and the session is
        // taken only afterwards, so that it belongs to this sign-in.
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
        store.session = client->requestSession();
        ChatSummary c;
        c.id = QStringLiteral("c1");
        c.type = QStringLiteral("group");
        // Starts pinned, so togglePin asks for an unpin and any wrong write shows as a lost pin.
        c.pinnedAt = Date::fromMilliseconds(3);
        store.rows.push_back(c);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building, as each object was built on a reference to
        // the one released after it.
        network.reset();
        chats.reset();
        client.reset();
        cache.reset();
    }
    // As the account session does it; the list store forgets the sign-in at once.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
        store.signOut();
    }
    // The tokens and the user are replaced rather than cleared, so the client still has a sign-in,
    // but a different one. For the list store both ways mean the same: the old sign-in has gone.
    void switchAccount()
    {
        tokens.save(QStringLiteral("b1"), QStringLiteral("rb1"));
        cache->setUser(QStringLiteral("u2"));
        store.signOut();
    }

    // Declared first so that it is destroyed last, after the cache that writes below it.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    // Built from the two stores above, so the order of these members matters.
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chats;
    std::unique_ptr<ChatsAPIListActions084> network;
    FakeListStore store;
    std::function<void()> onRequest;
    // What the exchange answers to each request until a test changes it.
    int status = 200;
    QByteArray body = "{}";
    int requests = 0;
};

} // namespace

// Runs every action twice, once signing out and once switching the account while the request is
// out. Whether the server accepted or refused, the user gets the network text and nothing more is
// written locally.
TEST_F(ChatListActionsExchange, ASignOutBetweenRequestAndAnswerWritesNothingForTheSignInThatLeft)
{
    struct Case {
        const char* name;
        int status;
        std::function<QCoro::Task<std::optional<QString>>(ChatListActions&, const ChatSummary&)> run;
    };
    // The pin cases send an unpin, as the row is pinned. Archive is the one case here that changes
    // the row before its request.
    const std::vector<Case> cases{
        {"pin answered", 200, [](ChatListActions& a, const ChatSummary& c) { return a.togglePin(c); }},
        {"pin refused", 400, [](ChatListActions& a, const ChatSummary& c) { return a.togglePin(c); }},
        {"archive refused", 500, [](ChatListActions& a, const ChatSummary& c) { return a.setArchived(c, true); }},
        {"clear answered", 200, [](ChatListActions& a, const ChatSummary& c) { return a.clear(c); }},
        {"read answered", 200, [](ChatListActions& a, const ChatSummary& c) { return a.setMarkedUnread(c, false); }},
    };
    for (const bool otherAccount : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(otherAccount ? "another account" : "signed out");
            // Signs in again by hand. The store's epoch is not put back, so sources from earlier
            // cases stay stale.
            store.signedIn = true;
            store.commits.clear();
            store.cleared.clear();
            store.locallyRead.clear();
            tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
            cache->setUser(QStringLiteral("u1"));
            ASSERT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
            // The client has a new session after each sign-in; with the old one the store would
            // not match the requests.
            store.session = client->requestSession();
            // The archive case leaves its row archived and unpinned, as nothing rolls it back, so
            // each case puts the row right first.
            store.row(QStringLiteral("c1"))->archived = false;
            store.row(QStringLiteral("c1"))->pinnedAt = Date::fromMilliseconds(3);

            auto actions = runTask(ChatListActions::make(*network, store, nullptr));
            // The counter runs on through all cases, so only the difference tells what this one
            // sent.
            const int before = requests;
            status = c.status;
            body = c.status == 200 ? QByteArray("{}") : QByteArray(R"({"message": "нельзя"})");
            // Captures otherAccount by value and fires inside the exchange, once the action has
            // already passed its checks and sent the request.
            onRequest = [this, otherAccount] { otherAccount ? switchAccount() : signOut(); };
            // The client drops the answer of a sign-in that has gone: not the server's word.
            EXPECT_EQ(runTask(c.run(*actions, *store.row(QStringLiteral("c1")))), ChatsErrorText::network);
            // Exactly one request: the dropped answer is not followed by another try.
            EXPECT_EQ(requests, before + 1);
            EXPECT_TRUE(store.cleared.empty());
            EXPECT_TRUE(store.locallyRead.isEmpty());
            // Only an optimistic change made before the request: never a roll-back or a pin.
            for (const QStringList& ids : store.commits)
                EXPECT_EQ(ids, QStringList{QStringLiteral("c1")});
            // At most the change made before the request. A roll-back would be a second commit,
            // and the answered pin would be a first one that the pin check below catches.
            EXPECT_LE(store.commits.size(), 1u);
            // For archive the pin went with the optimistic commit, and the roll-back is held back
            // by the lost sign-in, so the row stays unpinned. In the other cases the pin of the
            // set-up must still be there.
            const bool optimistic = QLatin1String(c.name).startsWith(QLatin1String("archive"));
            EXPECT_EQ(store.row(QStringLiteral("c1"))->pinned(), !optimistic); // archiving unpins at once
            // Otherwise a request made while the next case signs in would sign it out again.
            onRequest = nullptr;
        }
    }
}
