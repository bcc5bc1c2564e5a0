#include "FeedApi/FeedFixture.h"

#include "ChannelDiscovery/ChannelDiscoveryStore.h"
#include "SocketRouting/SocketEventRouter.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class SilentSource final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

QByteArray subscribed(int first, int count, const char* extra = "")
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QByteArray(R"({"id": "c)") + QByteArray::number(first + i)
            + R"(", "subscribed": true)" + extra + "}";
    return out + "]";
}

class DiscoveryTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        router = std::make_unique<SocketEventRouter>(source);
        store = std::make_unique<ChannelDiscoveryStore>(ChannelsAPI(*client), router.get(), user);
    }
    void TearDown() override
    {
        store.reset();
        router.reset();
        FeedTest::TearDown();
    }
    void emit(const char* name, const char* data)
    {
        router->route(SocketEvent{QString::fromLatin1(name), json(data), std::nullopt});
    }
    const VamoChannel* mine(const char* id) const
    {
        for (const VamoChannel& c : store->mine())
            if (c.id == QLatin1String(id))
                return &c;
        return nullptr;
    }

    SilentSource source;
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<ChannelDiscoveryStore> store;
};

} // namespace

TEST_F(DiscoveryTest, RefreshCollectsPagesAndRemembersThem)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 30));
    // The second request, after the first page, gets the last page.
    during[QStringLiteral("/channels/mine")] = [&] {
        during[QStringLiteral("/channels/mine")] = [&] { answer(QStringLiteral("/channels/mine"), 200, subscribed(30, 3)); };
    };
    runTask(store->refreshMine());
    EXPECT_EQ(store->mine().size(), 32u);
    EXPECT_EQ(sent.back().query.value(QStringLiteral("before")), QStringLiteral("c30"));
    cache->drain();
    // A new store for the same user shows the remembered list at once.
    ChannelDiscoveryStore again(ChannelsAPI(*client), nullptr, user);
    EXPECT_EQ(again.mine().size(), 32u);
}

TEST_F(DiscoveryTest, EndlessPagesFailInsteadOfLooping)
{
    // Every page is full and new: the refresh stops at its bound with the network text.
    int pages = 0;
    std::function<void()> next = [&] {
        ++pages;
        answer(QStringLiteral("/channels/mine"), 200, subscribed(pages * 30, 30));
        during[QStringLiteral("/channels/mine")] = next;
    };
    answer(QStringLiteral("/channels/mine"), 200, subscribed(0, 30));
    during[QStringLiteral("/channels/mine")] = next;
    runTask(store->refreshMine());
    EXPECT_EQ(store->mineError(), QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_LE(pages, ChannelDiscoveryStore::maxPages);
    EXPECT_TRUE(store->mine().empty());
}

TEST_F(DiscoveryTest, RepeatedCursorFails)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 30));
    runTask(store->refreshMine());
    EXPECT_TRUE(store->mineError());
}

TEST_F(DiscoveryTest, AnOldRefreshDoesNotWriteTheNextSignInsCache)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 2));
    // The same user signs out and in again while the answer is on its way: the store of
    // the first sign-in ends with it, and the next one has its own.
    during[QStringLiteral("/channels/mine")] = [&] {
        store.reset();
        signOut();
        signIn();
        store = std::make_unique<ChannelDiscoveryStore>(ChannelsAPI(*client), router.get(), user);
    };
    auto refreshing = store->refreshMine();
    runTask(std::move(refreshing));
    cache->drain();
    EXPECT_FALSE(cache->read(ChannelDiscoveryStore::cacheKey, cache->scope()));
    EXPECT_TRUE(store->mine().empty());
}

TEST_F(DiscoveryTest, PinShowsAtOnceAndAnUnpinEventDuringItWins)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 1));
    runTask(store->refreshMine());
    answer(QStringLiteral("/channels/c1/pin"), 200, R"({"channelId": "c1", "subscribed": true, "pinned": true, "muted": false})");
    during[QStringLiteral("/channels/c1/pin")] = [&] {
        EXPECT_TRUE(mine("c1")->pinned);
        EXPECT_TRUE(store->rowsInFlight().contains(QStringLiteral("c1")));
        emit("channel:member-updated", R"({"channelId": "c1", "subscribed": true, "pinned": false})");
    };
    EXPECT_FALSE(runTask(store->perform(ChannelSwipeAction::pin, QStringLiteral("c1"))));
    EXPECT_FALSE(mine("c1")->pinned);
    EXPECT_TRUE(store->rowsInFlight().isEmpty());
}

TEST_F(DiscoveryTest, FailedMuteRollsBackAndLeaveWaitsForTheAnswer)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 2));
    runTask(store->refreshMine());
    answer(QStringLiteral("/channels/c1/mute"), 500, R"({"message": "Сбой"})");
    EXPECT_EQ(runTask(store->perform(ChannelSwipeAction::mute, QStringLiteral("c1"))), QStringLiteral("Сбой"));
    EXPECT_FALSE(mine("c1")->muted);

    answer(QStringLiteral("/channels/c2/subscribe"), 200, R"({"id": "c2", "subscribed": false})");
    during[QStringLiteral("/channels/c2/subscribe")] = [&] { EXPECT_TRUE(mine("c2")); };
    EXPECT_FALSE(runTask(store->perform(ChannelSwipeAction::leave, QStringLiteral("c2"))));
    EXPECT_FALSE(mine("c2"));
    // An action the row does not offer sends nothing.
    const std::size_t before = sent.size();
    EXPECT_FALSE(runTask(store->perform(ChannelSwipeAction::unpin, QStringLiteral("c1"))));
    EXPECT_EQ(sent.size(), before);
}

TEST_F(DiscoveryTest, MembershipEvents)
{
    answer(QStringLiteral("/channels/mine"), 200, subscribed(1, 1, R"(, "muted": true)"));
    runTask(store->refreshMine());
    emit("channel:member-updated", R"({"channelId": "c1", "subscribed": true, "pinned": true})");
    EXPECT_TRUE(mine("c1")->pinned);
    EXPECT_TRUE(mine("c1")->muted);
    emit("channel:member-updated", R"({"channelId": "c1", "subscribed": "false"})");
    EXPECT_TRUE(mine("c1"));
    emit("channel:member-updated", R"({"channelId": "c1", "subscribed": false})");
    EXPECT_FALSE(mine("c1"));
}

// The search shows the catalog's channels in the server's order, the user's own among them
// where the server finds them, with the membership known here; every membership the store
// comes to know is told for the channels a search shows.
TEST_F(DiscoveryTest, SearchShowsTheCatalogsChannelsAndMembershipsAreTold)
{
    answer(QStringLiteral("/channels/mine"), 200,
           R"([{"id": "c1", "name": "Семёновы", "slug": "semenovy", "subscribed": true},
               {"id": "c2", "name": "Дача", "slug": "dacha", "subscribed": true}])");
    runTask(store->refreshMine());
    answer(QStringLiteral("/channels"), 200,
           R"([{"id": "c3", "name": "Семеновка", "slug": "semenovka"},
               {"id": "c2", "name": "Дача", "slug": "dacha", "subscribed": true}])");
    QStringList ids;
    for (const VamoChannel& c : runTask(store->searchCatalog(QStringLiteral("Семенов"))))
        ids << c.id;
    EXPECT_EQ(ids, (QStringList{"c3", "c2"}));
    EXPECT_EQ(sent.back().query.value(QStringLiteral("search")), QStringLiteral("Семенов"));

    std::vector<ChannelMembershipUpdate> told;
    QObject::connect(store.get(), &ChannelDiscoveryStore::membershipApplied,
                     [&](const ChannelMembershipUpdate& update) { told.push_back(update); });
    emit("channel:member-updated", R"({"channelId": "c2", "subscribed": false})");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].channelId, QStringLiteral("c2"));
    EXPECT_FALSE(told[0].subscribed);
}

// A live update for a channel that only the search shows is completed from what the
// search shows: a flag it leaves out keeps the shown one, not an older guess of the store;
// a channel shown nowhere takes the store's last known membership.
TEST_F(DiscoveryTest, LiveUpdatesForAChannelOnlyFoundAreCompletedFromTheShownResult)
{
    store->setShownResults([](const QString& id) -> std::optional<ChannelMembershipUpdate> {
        if (id == QLatin1String("c5"))
            return ChannelMembershipUpdate{id, true, false, true};
        return std::nullopt;
    });
    std::vector<ChannelMembershipUpdate> told;
    QObject::connect(store.get(), &ChannelDiscoveryStore::membershipApplied,
                     [&](const ChannelMembershipUpdate& update) { told.push_back(update); });
    answer(QStringLiteral("/channels/mine"), 200, "[]");
    emit("channel:member-updated", R"({"channelId": "c9", "subscribed": true, "pinned": false, "muted": true})");
    emit("channel:member-updated", R"({"channelId": "c5", "subscribed": true, "muted": true})");
    emit("channel:member-updated", R"({"channelId": "c9", "subscribed": true})");
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[1], (ChannelMembershipUpdate{QStringLiteral("c5"), true, true, true}));
    EXPECT_EQ(told[2], (ChannelMembershipUpdate{QStringLiteral("c9"), false, true, true}));
}
