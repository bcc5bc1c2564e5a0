/*
 * Checks which avatars wear a story ring, and for how long. Statuses reach the store from a
 * recorded feed, an author's list or a refresh over the network, and it turns them into a map from
 * author id to unseen or viewed. That map also depends on the viewed ids, the removed ids, the
 * visibility rule, the sign-in and the clock. Tests move the clock by hand through now, or set it
 * to the real time before reading from the test server. A recording carries the session it was
 * asked under, and may carry a mutation number that voids it once the records have moved on.
 */
#include "StatusesStore/StatusesFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <climits>

using namespace qelt;
using namespace qelt::test;

namespace {

using Ring = AvatarStoryState115;

class AvatarStoryRingsTest : public StatusesTest {};

TEST_F(AvatarStoryRingsTest, AnExpiringStoryLeavesItsRingWhenItsOneTimerFires)
{
    // The timer is set for the nearest end: s1 is over in 90 s, long before u3's status, so it
    // waits 90,000 ms.
    store->recordAvatarFeed115({storyEnding("s1", "u2", 90), status("s2", "u3")}, session(), std::nullopt, false);
    EXPECT_EQ(store->avatarStories115().value("u2"), Ring::unseen);
    EXPECT_EQ(store->avatarExpiryInterval115(), 90000);

    now = secondsFrom(now, 90);
    // The clock stands exactly at the end of s1, and that already counts as over.
    store->reconcileAvatarStories115(now);
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
    EXPECT_EQ(store->avatarStories115().value("u3"), Ring::unseen);
    // u3's status ends a day after it was made: the one timer now waits for it.
    EXPECT_EQ(store->avatarExpiryInterval115(), (24 * 3600 - 10 * 60 - 90) * 1000);
}

TEST_F(AvatarStoryRingsTest, TheExpiryTimerArmsOnlyForLaterEndsAndNeverOverflows)
{
    struct Case {
        const char* name;
        double seconds;
        std::optional<int> interval;
    };
    // The interval is an int of milliseconds. Thirty days are 2,592,000,000 ms, more than INT_MAX,
    // so the wait is cut to INT_MAX. A story that is already over arms nothing, and a very near
    // end is raised to 10 ms.
    const std::vector<Case> cases = {
        {"already over", -1, std::nullopt},
        {"5 ms ahead waits 10 ms", 0.005, 10},
        {"two seconds", 2, 2000},
        {"thirty days is reached in steps", 30 * 24 * 3600, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's story and timer, which would otherwise decide the interval.
        store->resetAvatarStories115();
        store->recordAvatarFeed115({storyEnding("s", "u2", c.seconds)}, session(), std::nullopt, true);
        EXPECT_EQ(store->avatarExpiryInterval115(), c.interval);
    }
    // The step fires early: the reconcile then re-arms for what is left.
    now = secondsFrom(now, INT_MAX / 1000.0);
    store->reconcileAvatarStories115(now);
    EXPECT_EQ(store->avatarStories115().value("u2"), Ring::unseen);
    // 2,592,000,000 - 2,147,483,647 leaves 444,516,353 ms, which now fits in one step. The ring
    // stays on because the story itself is not over.
    EXPECT_EQ(store->avatarExpiryInterval115(), std::optional<int>(int(30 * 24 * 3600 * 1000LL - INT_MAX)));
}

TEST_F(AvatarStoryRingsTest, TheRingTimerReallyFiresOnTheEventLoop)
{
    store->recordAvatarFeed115({storyEnding("s1", "u2", 0.05)}, session(), std::nullopt, false);
    ASSERT_EQ(store->avatarStories115().value("u2"), Ring::unseen);
    // The store reads the time from now, which does not run by itself. It is moved past the
    // story's end so that the real timer, when it fires, finds the story expired.
    now = secondsFrom(now, 1);
    EXPECT_TRUE(eventually([&] { return store->avatarStories115().isEmpty(); }));
}

TEST_F(AvatarStoryRingsTest, RingsFollowCompletenessAndTheViewedSet)
{
    const std::vector<StatusItem> two = {status("a", "u2"), status("b", "u2")};
    // The last argument says that the list is complete. Only then can the ring turn to viewed, and
    // only when each of the author's statuses has been seen, so one of two is not enough.
    store->recordAvatarAuthor115(two, "u2", session(), true);
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::unseen); // nothing seen yet
    store->markLocallyViewed075("a");
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::unseen);
    store->markLocallyViewed075("b");
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::viewed);
    EXPECT_EQ(store->avatarStories115().value("u2"), Ring::viewed);
    // An incomplete list may lack an unseen status.
    store->recordAvatarAuthor115(two, "u2", session(), false);
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::unseen);
    // Nobody, the empty id and the system account never wear one.
    for (const std::optional<QString>& id : {std::optional<QString>(), std::optional<QString>(""),
                                             std::optional<QString>("vamo-system")})
        EXPECT_EQ(store->avatarStory115(id, now), Ring::none);
}

TEST_F(AvatarStoryRingsTest, ARemovedStoryStaysOutUntilItsMediaIsConfirmed)
{
    store->recordAvatarAuthor115({status("a", "u2")}, "u2", session(), true);
    // The removed id is remembered, not just erased. A feed or an author's list that was read
    // earlier and still holds the story cannot put the ring back.
    store->removeLocal("a");
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    store->recordAvatarAuthor115({status("a", "u2")}, "u2", session(), true);
    EXPECT_FALSE(store->avatarStories115().contains("u2"));

    store->markLocallyViewed075("a");
    // Confirming the media lifts the ban on this id and records the story again.
    store->confirmAvatarMedia115(status("a", "u2"), session());
    // Back, and its author incomplete: unseen although the story was viewed.
    EXPECT_EQ(store->avatarStories115().value("u2"), Ring::unseen);
}

TEST_F(AvatarStoryRingsTest, AConfirmationPastTheBoundIsDropped)
{
    // One confirmation is tried on either side of the limit of 2000: with 1999 statuses held it
    // still fits, with 2000 it is dropped.
    for (const int held : {1999, 2000}) {
        SCOPED_TRACE(held);
        store->resetAvatarStories115();
        std::vector<StatusItem> items;
        // Spreads the statuses over 300 authors with unique ids, so it is the total that reaches
        // the bound and not one author's share.
        for (int i = 0; i < held; ++i)
            items.push_back(status(QString("s%1").arg(i), QString("a%1").arg(i % 300)));
        store->recordAvatarFeed115(items, session(), std::nullopt, true);
        // Marks "extra" as removed although it was never recorded, so the confirmation has a ban
        // to lift.
        store->removeLocal("extra");
        store->confirmAvatarMedia115(status("extra", "late"), session());
        EXPECT_EQ(store->avatarStories115().contains("late"), held < 2000);
    }
}

TEST_F(AvatarStoryRingsTest, StaleAnswersAndEqualMapsChangeNothing)
{
    QSignalSpy spy(store.get(), &StatusesStore::avatarStories115Changed);
    const quint64 before = store->avatarMutation115();
    // The mutation number is still the current one, so this answer is applied.
    store->recordAvatarFeed115({status("a", "u2")}, session(), before, false);
    ASSERT_EQ(spy.count(), 2); // the adoption's empty map, then the ring
    // Neither the reconcile nor the repeated recording alters the resulting map, so no signal goes
    // out and the count stays at 2.
    store->reconcileAvatarStories115(now);
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    EXPECT_EQ(spy.count(), 2);

    // Removing an id that was never recorded still moves the mutation number on. The answer that
    // carries the earlier number is now stale and is dropped whole.
    store->removeLocal("gone");
    store->recordAvatarFeed115({status("b", "u3")}, session(), before, false);
    EXPECT_FALSE(store->avatarStories115().contains("u3"));

    // Another sign-in's answer does nothing.
    const APIRequestSession old = session();
    signIn(QStringLiteral("u2"));
    User other;
    other.id = QStringLiteral("u2");
    user.setUser(other);
    // The answer names the session of the earlier sign-in, so it is ignored even though no
    // mutation number is given.
    store->recordAvatarFeed115({status("c", "u4")}, old, std::nullopt, false);
    EXPECT_FALSE(store->avatarStories115().contains("u4"));
}

TEST_F(AvatarStoryRingsTest, ANewSessionEmptiesTheRecordsDeniedSetIncluded)
{
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    store->removeLocal("d");
    signIn(QStringLiteral("u1")); // a new token identity for the same user
    // The story "d" was removed under the old sign-in, yet its ring appears now: a new token
    // identity clears the removed ids along with the records.
    store->recordAvatarFeed115({status("d", "u3")}, session(), std::nullopt, false);
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
    EXPECT_EQ(store->avatarStories115().value("u3"), Ring::unseen);
}

TEST_F(AvatarStoryRingsTest, AfterSignOutNoAvatarWearsARing)
{
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    signOutEverywhere();
    // The lookup checks the sign-in itself and answers none at once. The map is checked only after
    // the reconcile.
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::none);
    store->reconcileAvatarStories115(now);
    EXPECT_TRUE(store->avatarStories115().isEmpty());
}

TEST_F(AvatarStoryRingsTest, HiddenStatusesCountForNoRing)
{
    store->recordAvatarFeed115({status("a", "u2"), status("b", "u2")}, session(), std::nullopt, true);
    store->markLocallyViewed075("b");
    // The predicate returns true for a status to hide. With the unseen "a" hidden only the viewed
    // "b" counts, so the ring turns to viewed. With both hidden the author leaves the map.
    store->setAvatarVisibility115([](const StatusItem& s) { return s.id == "a"; });
    EXPECT_EQ(store->avatarStories115().value("u2"), Ring::viewed);
    store->setAvatarVisibility115([](const StatusItem&) { return true; });
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
}

TEST_F(AvatarStoryRingsTest, AnInvalidatedAuthorLosesItsRingAndCountsComplete)
{
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    store->invalidateAvatarAuthor115("u2", session());
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
    // An empty id matches no story, so the call must change nothing. The next one names "b", the
    // author's last story, and the ring goes with it.
    store->invalidateAvatarStory115("", session()); // ignored
    store->recordAvatarFeed115({status("b", "u2")}, session(), std::nullopt, false);
    store->invalidateAvatarStory115("b", session());
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
}

TEST_F(AvatarStoryRingsTest, AnAuthorsListOfAHundredCountsAsIncomplete)
{
    now = Date::now();
    // A list of 100 may have been cut off at that length, so it is not trusted to be complete.
    // With each status viewed, 99 give a viewed ring, while 100 stay unseen.
    for (const int count : {99, 100}) {
        SCOPED_TRACE(count);
        store->resetAvatarStories115();
        switchClassic(QJsonObject{{"byAuthorCount", count}});
        // Fetching the list also records it, so the test needs no recording of its own before it
        // asks for the ring.
        const std::vector<StatusItem> items = runTask(store->avatarAuthorItems115("u2", session()));
        EXPECT_EQ(int(items.size()), count);
        for (const StatusItem& item : items)
            store->markLocallyViewed075(item.id);
        EXPECT_EQ(store->avatarStory115("u2", now), count < 100 ? Ring::viewed : Ring::unseen);
    }
}

TEST_F(AvatarStoryRingsTest, TheClassicRefreshReadsEveryPageAndAppliesOnce)
{
    QJsonArray seeded;
    for (int i = 0; i < 25; ++i)
        seeded.append(classic(QString("c%1").arg(i), i % 2 ? "u2" : "u1", i));
    seedClassic(seeded);
    now = Date::now();
    // Both calls are made before either is awaited, so the second finds the first still running.
    auto first = store->refreshAvatarStories115();
    auto second = store->refreshAvatarStories115(); // joins the running one
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::unseen);
    EXPECT_EQ(store->avatarStory115("u1", now), Ring::unseen); // the own statuses count too
    // Pages of 30 (25 fit in one), then the empty page: one sequence only.
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), 2);
    EXPECT_FALSE(store->isRefreshingAvatars115());
}

TEST_F(AvatarStoryRingsTest, ARepeatedClassicPageIsACycleThatEmptiesTheRecords)
{
    seedClassic(QJsonArray{classic("c1", "u2")});
    now = Date::now();
    store->recordAvatarFeed115({status("x", "u3")}, session(), std::nullopt, false);
    switchClassic(QJsonObject{{"repeatPage", true}});
    // Reading ends at an empty page, which a repeating server never sends, so a page seen before
    // must end the refresh. It ends as a failure that also clears u3, who was recorded earlier.
    runTask(store->refreshAvatarStories115());
    EXPECT_TRUE(store->avatarStories115().isEmpty());
}

TEST_F(AvatarStoryRingsTest, ARecordingDuringARefreshVoidsIt)
{
    seedClassic(QJsonArray{classic("c1", "u2")});
    now = Date::now();
    const QByteArray page = R"([{"id":"c1","kind":"photo","videoUrl":"/uploads/c1.jpg","author":{"id":"u2"},"createdAt":")"
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + R"("}])";
    // The answer is held back so that the recording below falls between the request and its page.
    server->force(QStringLiteral("/api/statuses"), TestServer::Answer(200, page, {}, 300));
    auto refreshing = store->refreshAvatarStories115();
    // This recording moves the mutation number on. The refresh that started before it then applies
    // nothing, so u3 keeps the ring and u2 from the page gets none.
    store->recordAvatarAuthor115({status("y", "u3")}, "u3", session(), true);
    runTask(std::move(refreshing));
    EXPECT_TRUE(store->avatarStories115().contains("u3"));
    EXPECT_FALSE(store->avatarStories115().contains("u2"));
}

TEST_F(AvatarStoryRingsTest, ARefreshOutlivedByItsSignInLeavesTheRecordsAlone)
{
    now = Date::now();
    const APIRequestSession before = session();
    store->recordAvatarFeed115({status("x", "u3")}, before, std::nullopt, false);
    // Only the refresh may touch the records here, not the watch.
    store->setAvatarSessionWatch115(false);
    seedClassic(QJsonArray{classic("c1", "u2")});
    server->force(QStringLiteral("/api/statuses"), TestServer::Answer(200, "[]", {}, 300));
    auto refreshing = store->refreshAvatarStories115();
    // The same user signs in again while the page is on its way: the answer belongs to
    // a sign-in that has ended, and the refresh fails without emptying the records.
    QTimer::singleShot(100, [this] { tokens.save(QStringLiteral("access-again"), QStringLiteral("refresh-u1")); });
    runTask(std::move(refreshing));
    // Proves that the old session really ended. Without that the surviving u3 would say nothing
    // about late answers.
    EXPECT_FALSE(client->isCurrent(before));
    EXPECT_TRUE(store->avatarStories115().contains("u3"));
}

TEST_F(AvatarStoryRingsTest, TheStoriesRefreshReadsBothFeedsAndTheOwnStories)
{
    // Switches from the classic statuses to the store's stories mode, which reads another path.
    makeStore(true);
    const auto seed = [&](const QJsonArray& stories) {
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(
                                     QJsonDocument(QJsonObject{{"contract", true}, {"stories", stories}}).toJson())),
                                 false);
        runTask(client->transport().send(request));
    };
    seed(QJsonArray{QJsonObject{{"id", "c1"}, {"authorId", "u2"}, {"audience", "contacts"}},
                    QJsonObject{{"id", "p1"}, {"authorId", "u2"}, {"minutesAgo", 3}},
                    QJsonObject{{"id", "own"}, {"authorId", "u1"}, {"audience", "contacts"}}});
    now = Date::now();
    runTask(store->refreshAvatarStories115());
    EXPECT_EQ(store->avatarStory115("u2", now), Ring::unseen);
    EXPECT_EQ(store->avatarStory115("u1", now), Ring::unseen);
    QStringList scopes;
    for (const auto& entry : server->requests(QStringLiteral("/api/statuses/stories")))
        scopes << entry.toObject()["query"].toString();
    // One request per scope, contacts first and public second. The ASSERT guards the two indexes
    // below.
    ASSERT_EQ(scopes.size(), 2);
    EXPECT_TRUE(scopes[0].contains("scope=contacts"));
    EXPECT_TRUE(scopes[1].contains("scope=public"));
}

TEST_F(AvatarStoryRingsTest, TheWatchResetsOnSignOutAndRebindsOnANewSignIn)
{
    store->recordAvatarFeed115({status("a", "u2", 1)}, session(), std::nullopt, false);
    EXPECT_TRUE(store->isAvatarWatchRunning115());
    // The watch can be stopped and started by hand without a new recording, and it runs again at
    // once.
    store->setAvatarSessionWatch115(false);
    EXPECT_FALSE(store->isAvatarWatchRunning115());
    store->setAvatarSessionWatch115(true);
    EXPECT_TRUE(store->isAvatarWatchRunning115());

    signIn(QStringLiteral("u1")); // same user, new token identity
    seedClassic(QJsonArray{classic("fresh", "u3", 0)});
    now = Date::now();
    // Nothing here asks for a refresh. The running watch must notice the new token identity by
    // itself, drop the records of the old one and read the list again.
    EXPECT_TRUE(eventually([&] { return store->avatarStories115().contains("u3"); }));
    EXPECT_FALSE(store->avatarStories115().contains("u2"));

    signOutEverywhere();
    // Signing out stops the watch for good reason: there is no session left to follow. The map
    // must be empty by the time it has stopped.
    EXPECT_TRUE(eventually([&] { return !store->isAvatarWatchRunning115(); }));
    EXPECT_TRUE(store->avatarStories115().isEmpty());
}

} // namespace
