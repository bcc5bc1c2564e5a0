#include "ChatSearch/DiscoverySearch.h"

#include "SearchFixture.h"

#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(DiscoverySearch, NormalisesLikeTheChannelSearch)
{
    EXPECT_EQ(DiscoverySearch::normalised(u"  @ anna \n"_qs), u"anna"_qs);
    EXPECT_EQ(DiscoverySearch::normalised(u"@@x"_qs), u"@x"_qs);
    EXPECT_EQ(DiscoverySearch::normalised(QString(130, u'ж')), QString(100, u'ж'));
    EXPECT_EQ(DiscoverySearch::normalised(u" @ "_qs), QString());
    // A byte order mark counts as white space, also before the "@" and after it.
    EXPECT_EQ(DiscoverySearch::normalised(u"\uFEFF@anna\uFEFF"_qs), u"anna"_qs);
    EXPECT_EQ(DiscoverySearch::normalised(u"@\uFEFFanna"_qs), u"anna"_qs);
    // Characters as the user sees them: a letter with its accent counts once.
    QString accented;
    for (int i = 0; i < 120; ++i)
        accented += u"е\u0301"_qs;
    EXPECT_EQ(DiscoverySearch::normalised(accented), accented.left(200));
}

class DiscoverySearchTest : public SearchFixture {};

// The signed-in user (u1) is never among the people found, nor a read-only account.
TEST_F(DiscoverySearchTest, LooksForPeopleFromTwoCharactersWithoutChannelsWhenNoneAreServed)
{
    answer = [](const APIRequest&) {
        return json(200, R"([{"id": "u1", "firstName": "Анатолий"}, {"id": "u2", "firstName": "Анна"},
                             {"id": "u3", "readOnly": true}])");
    };
    DiscoverySearch search(*client);
    search.debounce().setInterval(0);
    search.search(u"@а"_qs);
    EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::idle);
    search.search(u"@ан"_qs);
    EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::loading);
    ASSERT_TRUE(waitUntil([&] { return search.userResults().isLoaded(); }));
    ASSERT_EQ(search.userResults().items.size(), 1u);
    EXPECT_EQ(search.userResults().items.front().id, u"u2"_qs);
    EXPECT_EQ(requests.back().query.value(u"q"_qs), u"ан"_qs);
    EXPECT_EQ(search.channelResults().phase, DiscoveryFetch<FoundChannel>::Phase::idle);
    search.resetSearch();
    EXPECT_TRUE(search.userResults().items.empty());
    EXPECT_TRUE(search.query().isEmpty());
}

// The account's scope ends at a sign-out before its tokens go; the channels answer after
// that without asking the account themselves.
TEST_F(DiscoverySearchTest, AnAnswerAfterASignOutOrAResetIsDropped)
{
    AccountLifetime::Owner scope;
    answer = [this, &scope](const APIRequest&) {
        scope.end();
        signOut();
        return json(200, R"([{"id": "u2"}])");
    };
    QTimer release;
    release.setSingleShot(true);
    release.setInterval(0);
    bool channelsAsked = false;
    DiscoverySearch::ChannelFetch fetch = [&](QString, TaskContext) -> QCoro::Task<std::vector<FoundChannel>> {
        channelsAsked = true;
        co_await qCoro(&release, &QTimer::timeout);
        co_return std::vector<FoundChannel>{{u"c1"_qs, u"Дача"_qs, u"dacha"_qs, {}, false, false, {}}};
    };
    DiscoverySearch search(*client, fetch);
    search.followAccount(scope.lifetime());
    search.debounce().setInterval(0);
    search.search(u"анна"_qs);
    ASSERT_TRUE(waitUntil([&] { return !requests.empty() && channelsAsked; }));
    QCoreApplication::processEvents();
    release.start();
    ASSERT_TRUE(waitUntil([&] { return !release.isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::loading);
    EXPECT_TRUE(search.userResults().items.empty());
    EXPECT_EQ(search.channelResults().phase, DiscoveryFetch<FoundChannel>::Phase::loading);
    EXPECT_TRUE(search.channelResults().items.empty());
}

// A membership known after the search answered reaches the channels it shows: a pin or
// mute where given, a leave clearing both; a channel not found and a search not loaded stay.
TEST_F(DiscoverySearchTest, FoundChannelsFollowTheMembershipsKnownAfterTheAnswer)
{
    answer = [](const APIRequest&) { return json(200, "[]"); };
    DiscoverySearch::ChannelFetch fetch = [](QString, TaskContext) -> QCoro::Task<std::vector<FoundChannel>> {
        co_return std::vector<FoundChannel>{{u"c1"_qs, u"Дача"_qs, u"dacha"_qs, {}, false, true, {}, false},
                                            {u"c2"_qs, u"Дачники"_qs, u"dachniki"_qs, {}, true, false, {}, true}};
    };
    DiscoverySearch search(*client, fetch);
    search.applyMembership(u"c1"_qs, true, std::nullopt, true); // nothing found yet
    search.debounce().setInterval(0);
    search.search(u"дач"_qs);
    ASSERT_TRUE(waitUntil([&] { return search.channelResults().isLoaded(); }));
    const auto flags = [&](std::size_t i) {
        const FoundChannel& c = search.channelResults().items.at(i);
        return std::pair(c.pinned, c.muted);
    };
    EXPECT_EQ(flags(0), std::pair(false, true));
    EXPECT_EQ(search.foundChannel(u"c2"_qs), &search.channelResults().items.at(1));
    EXPECT_EQ(search.foundChannel(u"c9"_qs), nullptr);
    // Joined: shown subscribed with the pin given.
    search.applyMembership(u"c1"_qs, true, std::nullopt, true);
    EXPECT_EQ(flags(0), std::pair(true, true));
    EXPECT_TRUE(search.channelResults().items.at(0).subscribed);
    // Left: stays found, unsubscribed.
    search.applyMembership(u"c2"_qs, std::nullopt, std::nullopt, false);
    EXPECT_EQ(flags(1), std::pair(false, false));
    EXPECT_FALSE(search.channelResults().items.at(1).subscribed);
    EXPECT_EQ(search.channelResults().items.size(), 2u);
    search.applyMembership(u"c9"_qs, true, true, true);
    EXPECT_EQ(flags(0), std::pair(true, true));
}

} // namespace
