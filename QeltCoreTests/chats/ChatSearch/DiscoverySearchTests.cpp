#include "ChatSearch/DiscoverySearch.h"

#include "SearchFixture.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(DiscoverySearch, NormalisesLikeTheChannelSearch)
{
    EXPECT_EQ(DiscoverySearch::normalised(u"  @ anna \n"_qs), u"anna"_qs);
    EXPECT_EQ(DiscoverySearch::normalised(u"@@x"_qs), u"@x"_qs);
    EXPECT_EQ(DiscoverySearch::normalised(QString(130, u'ж')), QString(100, u'ж'));
}

class DiscoverySearchTest : public SearchFixture {};

TEST_F(DiscoverySearchTest, LooksForPeopleFromTwoCharactersWithoutChannelsWhenNoneAreServed)
{
    answer = [](const APIRequest&) {
        return json(200, R"([{"id": "u2", "firstName": "Анна"}, {"id": "u3", "readOnly": true}])");
    };
    DiscoverySearch search(*client);
    search.debounce().setInterval(0);
    search.search(u"@а"_qs);
    EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::idle);
    search.search(u"@ан"_qs);
    EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::loading);
    ASSERT_TRUE(waitUntil([&] { return search.userResults().isLoaded(); }));
    ASSERT_EQ(search.userResults().items.size(), 1u);
    EXPECT_EQ(requests.back().query.value(u"q"_qs), u"ан"_qs);
    EXPECT_EQ(search.channelResults().phase, DiscoveryFetch<FoundChannel>::Phase::idle);
    search.resetSearch();
    EXPECT_TRUE(search.userResults().items.empty());
    EXPECT_TRUE(search.query().isEmpty());
}

TEST_F(DiscoverySearchTest, AnAnswerAfterASignOutOrAResetIsDropped)
{
    answer = [this](const APIRequest&) {
        signOut();
        return json(200, R"([{"id": "u2"}])");
    };
    DiscoverySearch search(*client);
    search.debounce().setInterval(0);
    search.search(u"анна"_qs);
    ASSERT_TRUE(waitUntil([&] { return !requests.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(search.userResults().isLoaded());
    EXPECT_TRUE(search.userResults().items.empty());
}

} // namespace
