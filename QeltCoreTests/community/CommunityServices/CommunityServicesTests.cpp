// The account's community container: its warm-up, the stores it makes for pages, and its
// end, after which nothing of the account's stores is fetched, sent or published.

#include "Events/CommunityFixture.h"

#include "CommunityServices/CommunityServices.h"
#include "Dates/HumanDate.h"

namespace qelt::test {
namespace {

// Adds nothing to the base fixture: each test makes its own container, and so decides when it
// starts and ends.
class CommunityServicesTest : public CommunityTest {};

TEST_F(CommunityServicesTest, StartsTheMembershipsAndMakesIndependentPageStores)
{
    answer("/families/mine", 200, R"([{"id": "m", "status": "approved", "family": {"id": "f"}}])");
    answer("/events", 200, R"([{"id": "e1"}])");
    CommunityServices community(*client, router.get());
    community.start();
    spin(10);
    runTask(community.myFamilies().refresh());
    EXPECT_EQ(community.myFamilies().approved().size(), 1);
    auto first = community.eventsStore(QStringLiteral("f"));
    auto second = community.eventsStore(QStringLiteral("f"));
    runTask(first->refresh());
    runTask(second->refresh());
    // Taken after both stores have read their lists, so the difference below leaves out the first
    // reads.
    const int before = sentTo("/events");
    // One change reaches both.
    community.context()->publish(CommunityChange::events());
    spin(10);
    runTask(first->refresh());
    // A lower bound and not an exact count, because the refresh just awaited may add a request of
    // its own to the reloads the change started.
    EXPECT_GE(sentTo("/events") - before, 2);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(CommunityServicesTest, ItsEndSilencesTheStoresPagesStillHold)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    // Held by pointer so that the hook below can destroy it between a request and its answer.
    auto community = std::make_unique<CommunityServices>(*client, router.get());
    auto events = community->eventsStore(QStringLiteral("f"));
    int published = 0;
    QObject watcher;
    community->bus().subscribe(&watcher, {}, [&published](const CommunityChange&) { ++published; });
    // The account ends while the list's answer is on its way.
    during["/events"] = [&] { community.reset(); };
    events->load();
    spin(20);
    // The answer was a 200 with one event, yet the store drops it because its account ended first.
    EXPECT_FALSE(events->items());
    const auto sentBefore = sent.size();
    // The store outlives the container, and a command on it ends in an exception, not in a request
    // or a quiet success.
    EXPECT_TRUE(failureOf(events->rsvp(QStringLiteral("e1"), EventRSVP::going)));
    // The socket and the router belong to the fixture and still work, so these signals would cause
    // a reload if a store were still listening.
    socket.push(QStringLiteral("event:new"));
    socket.reconnect();
    spin(10);
    EXPECT_EQ(sent.size(), sentBefore);
    EXPECT_EQ(published, 0);
}

TEST_F(CommunityServicesTest, ItsStartCountsTheBadgeAndItsMakersGiveNewStoresAndDrafts)
{
    answer("/events", 200, R"([{"id": "e1", "startsAt": "2000-01-01T00:00:00Z"}])");
    CommunityServices services(*client, router.get());
    services.start();
    runTask(services.eventBadge().refresh());
    // The one event lies in the year 2000, so this checks that a list is held, not that anything
    // is counted.
    EXPECT_TRUE(services.eventBadge().events());
    auto first = services.eventDetailsStore("a");
    auto second = services.eventDetailsStore("a");
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->eventId(), "a");
    // The badge is one shared object for the container's life, while each call for a details store
    // makes a new one.
    EXPECT_EQ(&services.eventBadge(), &services.eventBadge());
    const Date now = *HumanDate::parseServerDate(QStringLiteral("2026-03-01T10:00:00Z"), QTimeZone::utc());
    const EventDraft draft = CommunityServices::eventDraft(QStringLiteral("  Пикник "), QStringLiteral("f1"), now);
    EXPECT_EQ(draft.title, "  Пикник ");
    // The draft starts one day after the given moment: 24 × 3600 × 1,000,000 = 86,400,000,000
    // microseconds, here 2026-03-02T10:00Z. The title and the question keep their outer spaces.
    EXPECT_EQ(draft.startsAt.microsecondsSinceEpoch - now.microsecondsSinceEpoch, 86'400'000'000);
    EXPECT_EQ(draft.familyId, std::optional<QString>("f1"));
    EXPECT_EQ(CommunityServices::pollDraft(QStringLiteral(" Куда? ")).question, " Куда? ");
}

} // namespace
} // namespace qelt::test
