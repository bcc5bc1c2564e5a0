// The events list and its REST calls over a fake exchange: paths and bodies, the answer
// shown at once and undone on failure (only while it is still this answer), removals and
// creation, the bus, and an account that ended.

#include "Events/CommunityFixture.h"

#include "Events/EventsAPI.h"
#include "Events/EventsStore.h"

namespace qelt::test {
namespace {

// Stores made here share the fixture's client and context, so several in one test see the same
// answers and hear each other's changes over the bus.
class EventsStoreTest : public CommunityTest {
protected:
    // Passing std::nullopt gives the list of all families; the default is the list of one family,
    // "f1".
    std::unique_ptr<EventsStore> makeStore(std::optional<QString> familyId = QStringLiteral("f1"))
    {
        return std::make_unique<EventsStore>(std::move(familyId), EventsAPI(*client), context);
    }
    void loaded(EventsStore& store)
    {
        // Waits for the first fetch to finish. The tests dereference items() afterwards, which
        // holds nothing until a list has arrived.
        runTask(store.refresh());
        ASSERT_TRUE(store.items());
    }
    const FamilyEvent* find(EventsStore& store, const char* id)
    {
        for (const FamilyEvent& e : *store.items())
            if (e.id == QLatin1String(id))
                return &e;
        return nullptr;
    }
};

TEST_F(EventsStoreTest, RequestsGoWhereTheyShouldWithIdsAsOneSegment)
{
    EventsAPI api(*client);
    answer("/events", 200, R"([{"id": "a"}, {"id": ""}, {"id": "b"}])");
    const auto listed = runTask(api.list(QString()));
    // The entry with an empty id is skipped and the rest of the list survives.
    EXPECT_EQ(listed.size(), 2);
    // An empty family id is still a filter and goes out as an empty parameter, while std::nullopt
    // below sends no parameter.
    EXPECT_EQ(sent.back().query, (QMap<QString, QString>{{"familyId", ""}}));
    runTask(api.list(std::nullopt));
    EXPECT_TRUE(sent.back().query.isEmpty());
    // Remembered apart: the unfiltered list and the family's.
    EXPECT_TRUE(api.savedList(std::nullopt));
    // Nothing was fetched for "f9", so asking for it must not return the list remembered for
    // another key.
    EXPECT_FALSE(api.savedList(QStringLiteral("f9")));

    answer("/events/x%2Fapprove%3Fy/rsvp", 204, "");
    // Were the slash and question mark not encoded, this id would turn into a request to another
    // path with a query.
    runTask(api.rsvp(QStringLiteral("x/approve?y"), EventRSVP::declined));
    EXPECT_EQ(sent.back().path, "/events/x%2Fapprove%3Fy/rsvp");
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"rsvp": "declined"})")));
    // Percent-encoding leaves dots as they are, so encoding alone could not keep this id within
    // its segment; it is refused with a ValidationError.
    EXPECT_THROW(runTask(api.archive(QStringLiteral(".."))), ValidationError);

    answer("/events/e1", 204, "");
    runTask(api.remove(QStringLiteral("e1")));
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete);

    // An unreadable created event or details answer is a server error; a 404 stays a 404.
    answer("/events", 200, "not json");
    EXPECT_EQ(statusOf(failureOf(api.create(EventDraft::make(QStringLiteral("T"), std::nullopt, Date::now())))), 500);
    answer("/events/e2/details", 200, R"({"title": "no id"})");
    // The answer is valid JSON with status 200, but without an id it cannot become details, so the
    // caller sees a 500.
    EXPECT_EQ(statusOf(failureOf(api.details(QStringLiteral("e2")))), 500);
    // No answer was set up for this path, and the resulting 404 must reach the caller unchanged.
    EXPECT_EQ(statusOf(failureOf(api.details(QStringLiteral("gone")))), 404);
}

TEST_F(EventsStoreTest, AnObjectAnswerIsAnEmptyListAndIsRemembered)
{
    EventsAPI api(*client);
    EXPECT_FALSE(api.savedArchived());
    answer("/events/archived", 200, R"({"items": [{"id": "a"}]})");
    // The list is expected at the top level; an object is not searched for one under "items", so
    // the result is empty.
    EXPECT_TRUE(runTask(api.listArchived()).isEmpty());
    // A remembered empty list differs from nothing remembered: before the fetch this was unset,
    // now it is set and empty.
    ASSERT_TRUE(api.savedArchived());
    EXPECT_TRUE(api.savedArchived()->isEmpty());
}

TEST_F(EventsStoreTest, AnAnswerShowsAtOnceAndAFailureRestoresIt)
{
    // The id appears twice, with an answer only on the first copy, to show which copy an answer
    // touches.
    answer("/events", 200, R"([{"id": "e1", "myRsvp": "maybe"}, {"id": "e1"}])");
    auto store = makeStore();
    loaded(*store);
    int busBefore = 0;
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&busBefore](const CommunityChange&) { ++busBefore; });

    bool seenOptimistic = false;
    // The hook runs while the request is waiting, the only time the early answer can be seen,
    // because the failure takes it back before failureOf returns.
    during["/events/e1/rsvp"] = [&] {
        // Three things hold at once: the first copy shows the new answer, the id is marked busy,
        // and the second copy is untouched.
        seenOptimistic = store->items()->at(0).myRsvp == std::optional<QString>("going")
                      && store->busyIds().contains("e1") && !store->items()->at(1).myRsvp;
    };
    answer("/events/e1/rsvp", 500, R"({"message": "Сервер недоступен"})");
    const auto failure = failureOf(store->rsvp(QStringLiteral("e1"), EventRSVP::going));
    EXPECT_TRUE(seenOptimistic);
    EXPECT_EQ(statusOf(failure), 500);
    // The earlier answer comes back, not an empty one, and the busy mark goes with it. The bus
    // hears of accepted answers only, so its count is still 0 here and 1 after the successful call
    // below.
    EXPECT_EQ(store->items()->at(0).myRsvp, std::optional<QString>("maybe"));
    EXPECT_FALSE(store->busyIds().contains("e1"));
    EXPECT_EQ(busBefore, 0);

    answer("/events/e1/rsvp", 204, "");
    runTask(store->rsvp(QStringLiteral("e1"), EventRSVP::declined));
    EXPECT_EQ(store->items()->at(0).myRsvp, std::optional<QString>("declined"));
    EXPECT_EQ(busBefore, 1);
}

TEST_F(EventsStoreTest, AFailureDoesNotOverwriteAnAnswerThatChangedMeanwhile)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    loaded(*store);
    // A refresh lands during the request with the server's own answer.
    during["/events/e1/rsvp"] = [&] {
        // Puts "maybe" in place of the "going" the store had just shown. Undoing blindly would
        // reset the row to no answer, its state before the call, and lose the refreshed value.
        QList<FamilyEvent> refreshed = *store->items();
        refreshed[0].myRsvp = QStringLiteral("maybe");
        store->setItems(refreshed);
    };
    answer("/events/e1/rsvp", 500, "{}");
    EXPECT_TRUE(failureOf(store->rsvp(QStringLiteral("e1"), EventRSVP::going)));
    EXPECT_EQ(store->items()->at(0).myRsvp, std::optional<QString>("maybe"));

    // An answer for an event the list does not hold is sent and changes nothing.
    answer("/events/zz/rsvp", 500, "{}");
    EXPECT_TRUE(failureOf(store->rsvp(QStringLiteral("zz"), EventRSVP::going)));
    EXPECT_EQ(store->items()->size(), 1);
    EXPECT_EQ(sentTo("/events/zz/rsvp"), 1);
}

TEST_F(EventsStoreTest, ArchiveAndDeleteRemoveEveryCopyAndTellTheBus)
{
    struct Case {
        bool forever;
        const char* path;
        HTTPMethod method;
    };
    // Archiving and deleting must behave alike and differ only in path and method, so one body
    // checks both.
    const Case cases[] = {{false, "/events/e1/archive", HTTPMethod::Post}, {true, "/events/e1", HTTPMethod::Delete}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // "e1" is listed twice, so a removal that stopped at the first match would leave two
        // entries instead of one.
        answer("/events", 200, R"([{"id": "e1"}, {"id": "e2"}, {"id": "e1"}])");
        auto store = makeStore();
        loaded(*store);
        int changes = 0;
        QObject watcher;
        context->bus().subscribe(&watcher, {}, [&changes](const CommunityChange& ch) {
            // Adds 1 only for an events change; other kinds on the bus are not counted.
            changes += ch == CommunityChange::events();
        });
        answer(c.path, 500, R"({"message": "Нельзя"})");
        auto failed = c.forever ? store->deleteForever(QStringLiteral("e1")) : store->archive(QStringLiteral("e1"));
        EXPECT_TRUE(failureOf(std::move(failed)));
        // A refused removal keeps all three entries: they leave the list only after the server
        // accepts.
        EXPECT_EQ(store->items()->size(), 3);
        answer(c.path, 204, "");
        auto done = c.forever ? store->deleteForever(QStringLiteral("e1")) : store->archive(QStringLiteral("e1"));
        runTask(std::move(done));
        ASSERT_EQ(store->items()->size(), 1);
        EXPECT_EQ(store->items()->at(0).id, "e2");
        EXPECT_EQ(changes, 1);
        // One refused and one accepted request make two, yet only one change was published.
        EXPECT_EQ(sentTo(QString::fromLatin1(c.path), c.method), 2);
        EXPECT_TRUE(store->busyIds().isEmpty());
    }
}

TEST_F(EventsStoreTest, CreateDoesNotInsertButTheChangeReloadsEveryOpenList)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    // A second open list without a family filter; it takes no part in the creation and must learn
    // of it over the bus.
    auto other = makeStore(std::nullopt);
    loaded(*store);
    loaded(*other);
    // Counted after both lists have loaded, so only fetches caused by the creation or made later
    // go into the difference.
    const int fetchesBefore = sentTo("/events", HTTPMethod::Get);
    // POST answers the created event; the later GETs are answered with the list.
    answer(HTTPMethod::Post, "/events", 200, R"({"id": "new", "title": "Пикник", "approvedAt": null})");
    answer("/events", 200, R"([{"id": "e1"}, {"id": "new"}])");
    const int listedBefore = int(store->items()->size());
    const FamilyEvent created = runTask(store->create(EventDraft::make(QStringLiteral("Пикник"), "f1", Date::now())));
    EXPECT_EQ(created.id, "new");
    EXPECT_TRUE(created.isPendingModeration);
    EXPECT_EQ(listedBefore, 1);
    // Lets the event loop run the reloads that the published change started.
    spin(20);
    runTask(store->refresh());
    EXPECT_GE(sentTo("/events", HTTPMethod::Get) - fetchesBefore, 2);
    // Nobody refreshed this store by hand after the creation, so its second entry can only come
    // from the reload the change caused.
    EXPECT_EQ(other->items()->size(), 2);
}

TEST_F(EventsStoreTest, EventsAndReconnectionReloadAShownList)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    loaded(*store);
    const int before = sentTo("/events");
    socket.push(QStringLiteral("membership:request"));
    spin();
    // A membership event does not concern the events list and must cause no fetch.
    EXPECT_EQ(sentTo("/events"), before);
    socket.push(QStringLiteral("event:updated"), json(R"({"eventId": "e1"})"));
    spin(10);
    EXPECT_EQ(sentTo("/events"), before + 1);
    socket.reconnect();
    spin(10);
    // Reconnecting reloads the list once, without any event being pushed.
    EXPECT_EQ(sentTo("/events"), before + 2);
}

TEST_F(EventsStoreTest, AStalePageOfAnEndedAccountSendsNothing)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    loaded(*store);
    // The store outlives its account and still holds its list, like a page left open.
    context->end();
    const auto sentBefore = sent.size();
    EXPECT_TRUE(failureOf(store->rsvp(QStringLiteral("e1"), EventRSVP::going)));
    EXPECT_TRUE(failureOf(store->archive(QStringLiteral("e1"))));
    EXPECT_EQ(sent.size(), sentBefore);
    // The refused call leaves no early answer behind on the row.
    EXPECT_EQ(store->items()->at(0).myRsvp, std::nullopt);
}

TEST_F(EventsStoreTest, ASignOutDuringTheFetchDropsItsAnswer)
{
    answer("/events", 200, R"([{"id": "e1"}])");
    auto store = makeStore();
    // Signs out while the list is being fetched, so the answer arrives for an account that is no
    // longer signed in.
    during["/events"] = [&] { signOut(); };
    store->load();
    spin(10);
    runTask(store->refresh());
    EXPECT_FALSE(store->items());
    // A dropped answer is not a failure: the store shows neither a list nor an error.
    EXPECT_FALSE(store->loadError());
}

} // namespace
} // namespace qelt::test
