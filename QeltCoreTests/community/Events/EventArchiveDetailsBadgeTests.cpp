// The events archive (restore and delete, one at a time per event), one event's details
// (read once, followed by its own updates, kept over a failed reload) and the upcoming-events
// badge (seeded from the remembered list, recounted when its window changes, reset).

#include "Events/CommunityFixture.h"

#include "Account/LocalSettingsStore.h"
#include "Dates/DartDateTime.h"
#include "Dates/HumanDate.h"
#include "Events/EventArchiveStore.h"
#include "Events/EventBadgeStore.h"
#include "Events/EventDetailsStore.h"
#include "Events/EventsStore.h"

namespace qelt::test {
namespace {

// For text known to parse: the optional result is dereferenced without a check.
Date iso(const char* text) { return *HumanDate::parseServerDate(QString::fromLatin1(text), QTimeZone::utc()); }

class EventArchiveTest : public CommunityTest {
protected:
    std::unique_ptr<EventArchiveStore> makeStore() { return std::make_unique<EventArchiveStore>(EventsAPI(*client), context); }
    int changes = 0;
    std::unique_ptr<QObject> watcher;
    // Starts a new count. Replacing watcher destroys the former object and with it its
    // subscription, so a change is counted once even when this is called again in a loop.
    void countChanges()
    {
        changes = 0;
        watcher = std::make_unique<QObject>();
        context->bus().subscribe(watcher.get(), {}, [this](const CommunityChange& change) {
            if (change.is<CommunityChange::Events>())
                ++changes;
        });
    }
};

TEST_F(EventArchiveTest, RestoreAndDeleteRemoveOnlyOnceConfirmed)
{
    struct Case {
        bool forever;
        const char* path;
        HTTPMethod method;
        int status;
    };
    const Case cases[] = {
        {false, "/events/e1/unarchive", HTTPMethod::Post, 204},
        {true, "/events/e1", HTTPMethod::Delete, 204},
        {false, "/events/e1/unarchive", HTTPMethod::Post, 500},
        {true, "/events/e1", HTTPMethod::Delete, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        // e1 is listed twice on purpose: a confirmed removal has to take out both entries, not
        // just the first match.
        answer("/events/archived", 200, R"([{"id": "e1"}, {"id": "e2"}, {"id": "e1"}])");
        auto store = makeStore();
        runTask(store->refresh());
        // Started after the refresh, so that the count covers the removal alone.
        countChanges();
        answer(c.method, QString::fromLatin1(c.path), c.status, "{}");
        bool busyMeanwhile = false;
        // A second removal while the first one runs sends nothing.
        during[QString::fromLatin1(c.path)] = [&] {
            busyMeanwhile = store->isBusy("e1");
            auto again = c.forever ? store->deleteForever("e1") : store->unarchive("e1");
            // A QCoro task starts running when it is called, so the second removal is really
            // attempted here although nothing awaits it.
            Q_UNUSED(again);
        };
        const auto failure = failureOf(c.forever ? store->deleteForever("e1") : store->unarchive("e1"));
        EXPECT_TRUE(busyMeanwhile);
        // The second attempt came while the first was in the exchange. Had it been let through,
        // the count would be 2.
        EXPECT_EQ(sentTo(QString::fromLatin1(c.path), c.method), 1);
        EXPECT_FALSE(store->isBusy("e1"));
        const bool ok = c.status < 300;
        EXPECT_EQ(bool(failure), !ok);
        EXPECT_EQ(changes, ok ? 1 : 0);
        // From three entries, success removes both e1 and leaves e2, so 1. After a 500 or a 404
        // all 3 stay, so a deletion answered with "not found" is not taken as done.
        EXPECT_EQ(store->items()->size(), ok ? 1 : 3);
        // The cases use the same paths again, so requests left over from an earlier case would
        // break the exact count of 1.
        sent.clear();
    }
}

TEST_F(EventArchiveTest, TheListSendsOneArchiveOrDeletionOfAnEventAtATime)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    EventsStore store(QStringLiteral("f1"), EventsAPI(*client), context);
    runTask(store.refresh());
    answer(HTTPMethod::Delete, "/events/e1", 204, "");
    answer("/events/e1/archive", 204, "");
    // Confirmed again while the first one runs: the second request would fail after a success.
    during["/events/e1/archive"] = [&] {
        // Archiving and deleting bar each other as well as themselves: while the first archive
        // runs, neither of these two calls may reach the exchange.
        auto archiving = store.archive("e1");
        auto deleting = store.deleteForever("e1");
        Q_UNUSED(archiving);
        Q_UNUSED(deleting);
    };
    runTask(store.archive("e1"));
    EXPECT_EQ(sentTo("/events/e1/archive"), 1);
    EXPECT_EQ(sentTo("/events/e1", HTTPMethod::Delete), 0);
    // Once it ended, the event may be removed again (a retry after a failure).
    runTask(store.deleteForever("e1"));
    // One deletion in all: the one barred earlier was dropped and not queued to run after the
    // archive.
    EXPECT_EQ(sentTo("/events/e1", HTTPMethod::Delete), 1);
}

TEST_F(EventArchiveTest, WithoutAListARestoreStillTellsTheOthers)
{
    // The store is not refreshed, so it holds no list when the restore is confirmed.
    auto store = makeStore();
    countChanges();
    answer("/events/e1/unarchive", 204, "");
    runTask(store->unarchive("e1"));
    // A restore does not invent an empty list; the store still counts as not loaded, though the
    // change is published.
    EXPECT_FALSE(store->items());
    EXPECT_EQ(changes, 1);
}

TEST_F(EventArchiveTest, ReloadsOnUpdatesOnlyAndWritesTheStart)
{
    answer("/events/archived", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    runTask(store->refresh());
    const int before = sentTo("/events/archived");
    // The payload names an event that is in the archive, and still a new-event signal causes no
    // reload.
    socket.push(QStringLiteral("event:new"), json(R"({"eventId": "e1"})"));
    spin(10);
    EXPECT_EQ(sentTo("/events/archived"), before);
    // Sent without a payload: the archive reloads on this signal without needing to know which
    // event changed.
    socket.push(QStringLiteral("event:updated"));
    spin(10);
    EXPECT_EQ(sentTo("/events/archived"), before + 1);

    FamilyEvent event;
    event.startsAt = iso("2026-03-04T21:30:00Z");
    event.endsAt = iso("2026-03-09T10:00:00Z");
    // 21:30 UTC on 4 March is 00:30 on 5 March in Moscow, three hours ahead, so the day changes
    // with the zone. The end on 9 March is left out of the text.
    EXPECT_EQ(EventArchiveStore::dateText(event, QTimeZone("Europe/Moscow")), "5 мар. 2026, 00:30");
}

class EventDetailsStoreTest : public CommunityTest {
protected:
    // The default id consists of digits, so a payload can carry it either as text or as a number.
    std::unique_ptr<EventDetailsStore> makeStore(const char* id = "42")
    {
        return std::make_unique<EventDetailsStore>(EventsAPI(*client), QString::fromLatin1(id), context);
    }
};

TEST_F(EventDetailsStoreTest, ReadsOnceThenFollowsItsOwnUpdates)
{
    answer("/events/42/details", 200, R"({"id": "42", "title": "Сбор"})");
    auto store = makeStore();
    store->load();
    store->load();
    runTask(store->refresh());
    // The second load joined the running read; refresh asked for exactly one more.
    EXPECT_LE(sentTo("/events/42/details"), 2);
    ASSERT_TRUE(store->details());
    EXPECT_EQ(store->details()->title, "Сбор");
    const int before = sentTo("/events/42/details");
    // With details already held, load() sends nothing; a new read takes refresh() or an update
    // from the socket.
    store->load();
    spin(10);
    EXPECT_EQ(sentTo("/events/42/details"), before);

    struct Case {
        const char* payload;
        int reads;
    };
    // An update for another event or without an id is ignored. The number 42 has to match the
    // store's text id "42", as servers may send either form.
    const Case cases[] = {
        {R"({"eventId": "41"})", 0},
        {R"({})", 0},
        {R"({"eventId": 42})", 1},
        {R"({"eventId": "42"})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Taken anew for each case because the reads add up: the last case starts one read higher
        // than the one before it.
        const int at = sentTo("/events/42/details");
        socket.push(QStringLiteral("event:updated"), json(c.payload));
        spin(10);
        EXPECT_EQ(sentTo("/events/42/details"), at + c.reads);
    }
}

TEST_F(EventDetailsStoreTest, AFailedReloadKeepsTheDetailsAndWordsTheError)
{
    auto store = makeStore();
    answer("/events/42/details", 503, R"({"message": "Сервер перегружен"})");
    // refresh() reports a failure through loadError() and does not throw; otherwise runTask would
    // rethrow it here and end the test.
    runTask(store->refresh());
    EXPECT_FALSE(store->details());
    EXPECT_EQ(store->loadError(), std::optional<QString>("Сервер перегружен"));
    EXPECT_FALSE(store->isLoading());

    answer("/events/42/details", 200, R"({"id": "42", "title": "Сбор"})");
    runTask(store->refresh());
    // A successful read clears the earlier error, so the error checked further down can only come
    // from the next failure.
    EXPECT_FALSE(store->loadError());
    answer("/events/42/details", 500, R"({"message": "Сбой"})");
    runTask(store->refresh());
    // Details and error are held side by side: the title from the 200 stays while the text of the
    // later 500 is set.
    ASSERT_TRUE(store->details());
    EXPECT_EQ(store->details()->title, "Сбор");
    EXPECT_EQ(store->loadError(), std::optional<QString>("Сбой"));

    // An ended account reads nothing more.
    context->end();
    const auto before = sent.size();
    // The task still completes after the account's end, but without sending a request.
    runTask(store->refresh());
    EXPECT_EQ(sent.size(), before);
}

class EventBadgeTest : public CommunityTest {
protected:
    // Builds the answer as JSON relative to the given moment, so the counts hold on whatever day
    // the tests run. Offset 2, for instance, gives id e2 with a start exactly 48 hours after now,
    // written in UTC.
    static QByteArray eventsAround(Date now)
    {
        const qint64 day = 86'400'000'000;
        QByteArray body = "[";
        // Today, tomorrow, the day after, in 5 days and in 20 days.
        const qint64 offsets[] = {0, 1, 2, 5, 20};
        for (qint64 offset : offsets) {
            const Date at{now.microsecondsSinceEpoch + offset * day};
            if (body.size() > 1)
                body += ",";
            body += QByteArray(R"({"id": "e)") + QByteArray::number(offset) + R"(", "startsAt": ")"
                  + DartDateTime::fromDate(at, true).toIso8601String(QTimeZone::utc()).toUtf8() + "\"}";
        }
        return body + "]";
    }
};

TEST_F(EventBadgeTest, CountsFollowTheWindowWithoutARequest)
{
    const Date now = Date::now();
    answer("/events", 200, eventsAround(now));
    LocalSettingsStore local(settings);
    local.setEventBadgeDays(3);
    EventBadgeStore badge(EventsAPI(*client), context, &local);
    // Before a list has been received the counts are all zero, not unknown.
    EXPECT_EQ(badge.counts(), EventDayCounts{});
    runTask(badge.refresh());
    // Today, tomorrow and the day after have one event each. The window of 3 days takes offsets 0,
    // 1 and 2, which makes 3, and leaves out 5 and 20.
    EXPECT_EQ(badge.counts(), (EventDayCounts{1, 1, 1, 3}));
    const int requests = sentTo("/events");
    local.setEventBadgeDays(30);
    // With 30 days all five offsets fall inside. The recount uses the list already held, so the
    // number of requests does not move.
    EXPECT_EQ(badge.counts().window, 5);
    EXPECT_EQ(sentTo("/events"), requests);

    // A failed refresh keeps the counts; reset forgets them.
    answer("/events", 500, "{}");
    runTask(badge.refresh());
    // Still 5 from the earlier list, although the latest answer was a 500.
    EXPECT_EQ(badge.counts().window, 5);
    badge.reset();
    EXPECT_FALSE(badge.events());
    EXPECT_EQ(badge.counts(), EventDayCounts{});
}

TEST_F(EventBadgeTest, SeedsFromTheRememberedListAndFollowsEvents)
{
    const Date now = Date::now();
    answer("/events", 200, eventsAround(now));
    // Run for its side effect: the client remembers the list. The answer then turns into a 500, so
    // what the badge shows next can only come from that memory.
    runTask(EventsAPI(*client).list(std::nullopt));
    answer("/events", 500, "{}");
    // Made without a settings store, so the window falls back to 14 days.
    EventBadgeStore badge(EventsAPI(*client), context);
    EXPECT_EQ(badge.windowDays(), 14);
    badge.refreshSoon();
    // Shown at once from memory, before any answer.
    ASSERT_TRUE(badge.events());
    // Within 14 days lie offsets 0, 1, 2 and 5, so 4; the event in 20 days is outside.
    EXPECT_EQ(badge.counts().window, 4);
    // Lets the failing request finish before the answer is changed and the baseline is taken, or
    // it could be counted as the socket's reload.
    spin(10);
    answer("/events", 200, "[]");
    const int before = sentTo("/events");
    socket.push(QStringLiteral("event:new"));
    spin(10);
    EXPECT_EQ(sentTo("/events"), before + 1);
    // An empty list that was received replaces the remembered one, unlike a failure, which would
    // have kept the 4.
    EXPECT_EQ(badge.counts(), EventDayCounts{});
    // A change from inside the app, sent over the bus, causes one reload just as the socket's
    // signal does.
    context->bus().send(CommunityChange::events());
    spin(10);
    EXPECT_EQ(sentTo("/events"), before + 2);
}

TEST_F(EventBadgeTest, ARefreshDoesNotSeedFromTheRememberedList)
{
    answer("/events", 200, eventsAround(Date::now()));
    runTask(EventsAPI(*client).list(std::nullopt));
    answer("/events", 500, "{}");
    EventBadgeStore badge(EventsAPI(*client), context);
    const int before = sentTo("/events");
    // Unlike refreshSoon(), refresh() does not fall back on the remembered list, even though the
    // call above has put one there.
    runTask(badge.refresh());
    EXPECT_EQ(sentTo("/events"), before + 1);
    // The request failed: nothing was received, so nothing is counted.
    EXPECT_FALSE(badge.events());
    EXPECT_EQ(badge.counts(), EventDayCounts{});
}

TEST_F(EventBadgeTest, EveryReconnectionCatchesTheCountsUpAndTheAccountsEndForgetsThem)
{
    const Date now = Date::now();
    answer("/events", 500, "{}");
    EventBadgeStore badge(EventsAPI(*client), context);
    runTask(badge.refresh());
    // Makes sure that the badge holds nothing, so the counts after the reconnection come from the
    // new request.
    ASSERT_FALSE(badge.events());
    // Nothing shown yet: a reconnection still fetches, and its answer counts.
    answer("/events", 200, eventsAround(now));
    const int before = sentTo("/events");
    socket.reconnect();
    spin(10);
    EXPECT_EQ(sentTo("/events"), before + 1);
    EXPECT_EQ(badge.counts().window, 4);
    // The end takes effect at once: the list is gone on the next line, with no run of the event
    // loop between.
    context->end();
    EXPECT_FALSE(badge.events());
    EXPECT_EQ(badge.counts(), EventDayCounts{});
    socket.reconnect();
    spin(10);
    // The same total as before the end, so the second reconnection sent nothing.
    EXPECT_EQ(sentTo("/events"), before + 1);
}

} // namespace
} // namespace qelt::test
