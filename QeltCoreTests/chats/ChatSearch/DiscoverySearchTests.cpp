#include "ChatSearch/DiscoverySearch.h"

#include "SearchFixture.h"

#include "Api/APIError.h"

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
    // One character as the user sees it, however many code units it takes.
    for (const QString& one : {u"😀"_qs, u"e\u0301"_qs}) {
        search.search(one);
        EXPECT_EQ(search.userResults().phase, DiscoveryFetch<UserSearchResult>::Phase::idle) << one.toStdString();
    }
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

// A failed search names its failure: people in the request's own words, else the network
// text; channels in the words of the channel port, which gets the very failure. An answer
// after the account's scope ended sets nothing.
TEST_F(DiscoverySearchTest, AFailedSearchCarriesTheTextOfItsFailure)
{
    const QString network = u"Ошибка сети. Проверьте подключение."_qs;
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString people;
        QString channels;
        bool stale = false;
    };
    const auto http = [](qint64 status, JSONValue body) {
        return std::make_exception_ptr(APIError::http(status, std::move(body)));
    };
    const auto message = [](const char* text) { return JSONValue::object({{"message", text}}); };
    const std::vector<Case> cases = {
        {"not found", http(404, message("нет")), u"нет"_qs, u"канал 404"_qs},
        {"refused with a message", http(403, message("Только владелец")), u"Только владелец"_qs,
         u"канал 403"_qs},
        {"refused without one", http(500, JSONValue::object({})), network, u"канал 500"_qs},
        {"no answer", std::make_exception_ptr(APIError::transport(URLErrorCode::notConnectedToInternet, u"off"_qs)),
         network, u"канал без ответа"_qs},
        {"not a request", std::make_exception_ptr(std::runtime_error("decode")), network, u"канал без ответа"_qs},
        {"stale", http(403, message("Только владелец")), {}, {}, true},
    };
    const DiscoverySearch::FailureText wording = [](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            if (error.status())
                return u"канал "_qs + QString::number(*error.status());
        } catch (...) {
        }
        return u"канал без ответа"_qs;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountLifetime::Owner scope;
        const auto fail = [&] {
            if (c.stale)
                scope.end();
            std::rethrow_exception(c.failure);
        };
        answer = [&](const APIRequest&) -> APIResponse {
            fail();
            return APIResponse(200, QByteArray("[]"));
        };
        bool channelsDone = false;
        DiscoverySearch::ChannelFetch fetch = [&](QString, TaskContext) -> QCoro::Task<std::vector<FoundChannel>> {
            // Answers after the people's, so that a stale row ends the scope before both.
            QTimer later;
            later.setSingleShot(true);
            later.start(0);
            co_await qCoro(&later, &QTimer::timeout);
            channelsDone = true;
            fail();
            co_return std::vector<FoundChannel>();
        };
        DiscoverySearch search(*client, fetch, wording);
        search.followAccount(scope.lifetime());
        search.debounce().setInterval(0);
        requests.clear();
        search.search(u"анна"_qs);
        ASSERT_TRUE(waitUntil([&] { return !requests.empty() && channelsDone; }));
        QCoreApplication::processEvents();
        using People = DiscoveryFetch<UserSearchResult>::Phase;
        using Channels = DiscoveryFetch<FoundChannel>::Phase;
        if (c.stale) {
            EXPECT_EQ(search.userResults().phase, People::loading);
            EXPECT_EQ(search.channelResults().phase, Channels::loading);
        } else {
            ASSERT_TRUE(waitUntil([&] { return search.userResults().phase == People::failed; }));
            EXPECT_EQ(search.channelResults().phase, Channels::failed);
        }
        EXPECT_EQ(search.userResults().error, c.people);
        EXPECT_EQ(search.channelResults().error, c.channels);
    }
}

// Without a wording of their own, channels fail in the people's words.
TEST_F(DiscoverySearchTest, ChannelsWithoutAWordingReadLikePeople)
{
    answer = [](const APIRequest&) { return json(200, "[]"); };
    DiscoverySearch::ChannelFetch fetch = [](QString, TaskContext) -> QCoro::Task<std::vector<FoundChannel>> {
        throw APIError::http(403, JSONValue::object({{"message", "Только владелец"}}));
        co_return std::vector<FoundChannel>();
    };
    DiscoverySearch search(*client, fetch);
    search.debounce().setInterval(0);
    search.search(u"анна"_qs);
    ASSERT_TRUE(waitUntil([&] { return search.channelResults().phase == DiscoveryFetch<FoundChannel>::Phase::failed; }));
    EXPECT_EQ(search.channelResults().error, u"Только владелец"_qs);
}

} // namespace
