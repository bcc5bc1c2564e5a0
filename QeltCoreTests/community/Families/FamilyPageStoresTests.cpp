// A family's page store (its card, the events it follows, the crest upload under its
// sign-in), the moderators' two queues with their decisions, and the families' texts.

#include "Events/CommunityFixture.h"

#include "Api/APIError.h"
#include "Families/FamiliesText.h"
#include "Families/FamilyDetailStore.h"
#include "Families/FamilyModerationStore.h"

#include <QtCore/QFile>

namespace qelt::test {
namespace {

// Pure functions only, so a plain TEST without the community fixture is enough: no client, bus or
// sign-in takes part.
TEST(FamiliesTextTest, TheCreateFormsRulesAndFailures)
{
    // An unknown surname still gives the whole sentence, with nothing between the quotes.
    EXPECT_EQ(FamiliesText::createInfo(QString()),
              "Создать фамилию можно только если она совпадает с вашей («»). Вы автоматически станете её модератором.");
    // Outer spaces don't count towards the length: " Я " holds three characters but is refused,
    // while "Ян" with two passes and "  Петров " passes despite its spaces.
    const struct {
        const char* name;
        bool refused;
    } names[] = {{"", true}, {"   ", true}, {" Я ", true}, {"Ян", false}, {"  Петров ", false}};
    for (const auto& c : names)
        EXPECT_EQ(FamiliesText::nameError(QString::fromUtf8(c.name)).has_value(), c.refused) << c.name;
    const auto failure = [](APIError error) { return std::make_exception_ptr(std::move(error)); };
    // The 403 row counts as forbidden although its message says nothing about the surname. The 400
    // row spells "СОВПАДАЕТ" in capitals, so a match on that text has to ignore case, Cyrillic
    // included. A server fault, a lost connection and an exception that is no APIError all end in
    // the general text.
    const struct {
        std::exception_ptr failure;
        QString text;
    } failures[] = {
        {failure(APIError::http(403, JSONValue::object({{QStringLiteral("message"), QStringLiteral("нельзя")}}))),
         FamiliesText::createForbidden},
        {failure(APIError::http(400, JSONValue::object({{QStringLiteral("message"), QStringLiteral("Фамилия не СОВПАДАЕТ")}}))),
         FamiliesText::createForbidden},
        {failure(APIError::http(500, JSONValue::object({{QStringLiteral("message"), QStringLiteral("сбой")}}))),
         FamiliesText::createFailed},
        {failure(APIError::transport(-1001, QStringLiteral("timeout"))), FamiliesText::createFailed},
        {std::make_exception_ptr(std::runtime_error("x")), FamiliesText::createFailed},
    };
    for (const auto& c : failures)
        EXPECT_EQ(FamiliesText::createError(c.failure), c.text);
    // With no name the separator and its trailing space stay.
    EXPECT_EQ(FamiliesText::moderationTitle(QString()), "Модерация · ");
    // Checked while compiling, so a changed limit stops the build instead of failing a run.
    static_assert(FamiliesText::crestMaxSide == 1200);
}

class FamilyPageTest : public CommunityTest {
public:
    // The member count, 5, is what `membersCount` must read back. The card has no `avatarUrl`, so
    // a crest seen on it later can only come from an upload.
    static constexpr const char* card =
        R"({"id": "f1", "name": "Петровы", "_count": {"memberships": 5, "persons": 2},
             "myMembership": {"role": "moderator", "status": "approved"}})";
    // The count runs on through a whole test, so most checks compare it with a value taken just
    // before the step.
    int sentFamily() const { return sentTo("/families/f1", HTTPMethod::Get); }
};

TEST_F(FamilyPageTest, LoadShowsTheRememberedCardAndFetchesUntilOneFetchSucceeded)
{
    FamilyDetailStore store(FamiliesAPI(*client), QStringLiteral("f1"), context);
    answer("/families/f1", 500, R"({"message": "Сервер недоступен"})");
    store.load();
    // Both calls come before the event loop runs. Had the first fetch already failed, this call
    // would have sent another, so a count of 1 shows that a running fetch is not doubled.
    store.load();
    spin(10);
    EXPECT_EQ(sentFamily(), 1);
    EXPECT_EQ(store.loadError(), std::optional<QString>("Сервер недоступен"));
    EXPECT_FALSE(store.isLoading());
    // After a failure the next appearance tries again, and the success clears the error.
    answer("/families/f1", 200, card);
    store.load();
    spin(10);
    EXPECT_EQ(sentFamily(), 2);
    ASSERT_TRUE(store.detail());
    EXPECT_EQ(store.detail()->name, "Петровы");
    EXPECT_FALSE(store.loadError());
    // Once a fetch has succeeded, load() sends nothing and the count stays at 2; refresh() sends
    // regardless and brings it to 3.
    store.load();
    spin(10);
    EXPECT_EQ(sentFamily(), 2);
    runTask(store.refresh());
    EXPECT_EQ(sentFamily(), 3);
    // A failed refresh keeps the card.
    answer("/families/f1", 500, R"({"message": "Сбой"})");
    runTask(store.refresh());
    EXPECT_EQ(store.detail()->name, "Петровы");
    // Another page of the same family shows the remembered card before its fetch.
    FamilyDetailStore again(FamiliesAPI(*client), QStringLiteral("f1"), context);
    // Nothing spins between load() and the check, and the server now answers 500, so the card can
    // only be the remembered one, shown at once.
    again.load();
    ASSERT_TRUE(again.detail());
    EXPECT_EQ(again.detail()->membersCount, 5);
}

TEST_F(FamilyPageTest, FollowsOnlyItsOwnFamilysEventsAndTheFamiliesChange)
{
    answer("/families/f1", 200, card);
    // The store is never loaded here, so the fetches counted below come from the events and the
    // bus change alone.
    FamilyDetailStore store(FamiliesAPI(*client), QStringLiteral("f1"), context);
    // An event is skipped only when it clearly names another family, as "f2" does. A missing id or
    // one that isn't a string, such as 7, may concern this family and costs one fetch.
    // "membership:request" is ignored even with the right id: the card doesn't follow it.
    const struct {
        const char* name;
        const char* data;
        int fetches;
    } events[] = {
        {"family:updated", R"({"familyId": "f2"})", 0},
        {"family:updated", R"({"familyId": "f1"})", 1},
        {"family:updated", R"({})", 1},
        {"family:decision", R"({"familyId": 7})", 1},
        {"membership:decision", R"({"familyId": "f1"})", 1},
        {"membership:request", R"({"familyId": "f1"})", 0},
    };
    for (const auto& e : events) {
        const int before = sentFamily();
        socket.push(QString::fromUtf8(e.name), json(e.data));
        spin(10);
        EXPECT_EQ(sentFamily() - before, e.fetches) << e.name << " " << e.data;
    }
    const int before = sentFamily();
    context->publish(CommunityChange::families());
    spin(10);
    EXPECT_EQ(sentFamily(), before + 1);
}

TEST_F(FamilyPageTest, AfterTheSignInEndsNothingLoadsAndLateAnswersAreDropped)
{
    answer("/families/f1", 200, card);
    FamilyDetailStore store(FamiliesAPI(*client), QStringLiteral("f1"), context);
    // The sign-out falls while the request is under way, so a good card arrives for a sign-in that
    // is over. It must not show, and neither must an error.
    during["/families/f1"] = [&] { signOut(); };
    runTask(store.refresh());
    EXPECT_FALSE(store.detail());
    EXPECT_FALSE(store.loadError());
    const int before = sentFamily();
    // The load on appearance and the forced refresh are both tried, since each could send a
    // request by its own way.
    store.load();
    runTask(store.refresh());
    spin(10);
    EXPECT_EQ(sentFamily(), before);
}

TEST_F(FamilyPageTest, TheCrestUploadReplacesTheCrestAndTellsTheBus)
{
    const QString picture = folder.filePath(QStringLiteral("crest-picked.png"));
    {
        // The inner scope matters: leaving it closes the file and flushes the bytes, so the upload
        // finds them on disk.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png-bytes");
    }
    int families = 0;
    QObject watcher;
    // The comparison gives a bool, so a families change adds 1 and any other change adds 0.
    context->bus().subscribe(&watcher, {}, [&families](const CommunityChange& c) { families += c == CommunityChange::families(); });
    FamilyDetailStore store(FamiliesAPI(*client), QStringLiteral("f1"), context);
    // Before the card is loaded: no card changes, the bus still hears of it.
    answer("/families/f1/avatar", 200, R"({"id": "f1", "avatarUrl": "/uploads/crest-1.jpg"})");
    // The families change makes the store fetch its card. With this failing, the card stays empty,
    // which shows that the upload's answer alone is not taken for a card.
    answer("/families/f1", 500, "{}");
    std::vector<bool> uploading;
    // The signal brings no value, so the slot reads the property itself. The sequence true, false
    // therefore also proves that the property has changed by the time the signal fires, and that
    // it fires once per change.
    QObject::connect(&store, &FamilyDetailStore::isUploadingCrestChanged, [&] { uploading.push_back(store.isUploadingCrest()); });
    runTask(store.uploadCrest(picture));
    EXPECT_FALSE(store.detail());
    EXPECT_EQ(families, 1);
    // The picture goes under "file" with its own name and the type of its extension.
    const auto upload = std::find_if(sent.rbegin(), sent.rend(),
                                     [](const SentRequest& r) { return r.path == u"/families/f1/avatar"; });
    ASSERT_NE(upload, sent.rend());
    ASSERT_TRUE(upload->data);
    // Only fragments are compared, since the rest of a multipart body, such as its boundary, is
    // not fixed by this test.
    EXPECT_TRUE(upload->data->contains(
        "Content-Disposition: form-data; name=\"file\"; filename=\"crest-picked.png\"\r\nContent-Type: image/png"));
    EXPECT_TRUE(upload->data->contains("png-bytes"));
    EXPECT_EQ(uploading, (std::vector<bool>{true, false}));
    answer("/families/f1", 200, card);
    runTask(store.refresh());
    // The refetch the bus change starts fails: the crest shown is the upload's answer.
    during["/families/f1/avatar"] = [&] { answer("/families/f1", 500, "{}"); };
    // When the upload shows as ended, the new crest stands and the bus has heard of it.
    std::optional<QString> crestAtEnd;
    // Starts at a value no count can have, so the comparison below fails if the end of the upload
    // is never signalled.
    int familiesAtEnd = -1;
    // The state is recorded inside the signal. Read after the task, it would look the same even if
    // the crest or the bus change came later than the end of the upload.
    const QMetaObject::Connection atEnd = QObject::connect(&store, &FamilyDetailStore::isUploadingCrestChanged, [&] {
        if (!store.isUploadingCrest()) {
            crestAtEnd = store.detail() ? store.detail()->avatarUrl : std::nullopt;
            familiesAtEnd = families;
        }
    });
    const int familiesBefore = families;
    runTask(store.uploadCrest(picture));
    QObject::disconnect(atEnd);
    EXPECT_EQ(crestAtEnd, std::optional<QString>("/uploads/crest-1.jpg"));
    EXPECT_EQ(familiesAtEnd, familiesBefore + 1);
    EXPECT_EQ(store.detail()->avatarUrl, std::optional<QString>("/uploads/crest-1.jpg"));
    // The upload's answer has no name, so the name survives only if the crest is put into the card
    // already shown and the answer doesn't replace it.
    EXPECT_EQ(store.detail()->name, "Петровы");
    // A failed upload passes its error on and changes nothing.
    answer("/families/f1/avatar", 413, R"({"message": "Слишком большой файл"})");
    EXPECT_EQ(statusOf(failureOf(store.uploadCrest(picture))), 413);
    EXPECT_FALSE(store.isUploadingCrest());
    EXPECT_EQ(store.detail()->avatarUrl, std::optional<QString>("/uploads/crest-1.jpg"));
    // A missing file fails before anything is sent.
    const int sentBefore = sentTo("/families/f1/avatar");
    // Compared with the count before it and not with zero, since earlier uploads went to the same
    // path.
    EXPECT_TRUE(failureOf(store.uploadCrest(folder.filePath(QStringLiteral("gone.jpg")))));
    EXPECT_EQ(sentTo("/families/f1/avatar"), sentBefore);
    // Once the account's sign-in ended, no upload goes out under it.
    signOut();
    // The picture still exists, so this failure comes from the ended sign-in and not from a
    // missing file.
    EXPECT_TRUE(failureOf(store.uploadCrest(picture)));
    EXPECT_EQ(sentTo("/families/f1/avatar"), sentBefore);
}

class ModerationTest : public CommunityTest {
public:
    void SetUp() override
    {
        CommunityTest::SetUp();
        // "j2" has no user at all and must still be kept, as the tests expect two requests in this
        // queue.
        answer("/families/f1/requests", 200,
               R"([{"id": "j1", "user": {"login": "olya", "lastName": "Петрова"}}, {"id": "j2"}])");
        answer("/families/f1/tree/requests/pending", 200, R"([{"id": "t1", "kind": "add_person"}])");
    }
    // Each queue has a path and a counter of its own, so a test can tell which of the two was
    // fetched.
    int joins() const { return sentTo("/families/f1/requests"); }
    int trees() const { return sentTo("/families/f1/tree/requests/pending"); }
};

TEST_F(ModerationTest, LoadFetchesEachQueueOnceAndEventsRefetchTheirOwnQueue)
{
    FamilyModerationStore store(QStringLiteral("f1"), FamiliesAPI(*client), TreeAPI(*client), context);
    // A reconnection before anything was loaded fetches nothing.
    socket.reconnect();
    store.load();
    store.load();
    spin(10);
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(trees(), 1);
    ASSERT_TRUE(store.joinRequests());
    EXPECT_EQ(store.joinRequests()->size(), 2);
    EXPECT_EQ(store.treeRequests()->size(), 1);
    store.load();
    spin(10);
    // One fetch per queue, 1 + 1, is still the total: a repeated load() adds none.
    EXPECT_EQ(joins() + trees(), 2);
    // Names count by their prefix with the colon: "membership:anything" refetches the join queue,
    // while a bare "membership" does nothing. The id pushed below is another family's, yet the
    // queues are still refetched, unlike the family card, which skips such events.
    const struct {
        const char* name;
        int joins, trees;
    } events[] = {
        {"membership:request", 1, 0},
        {"membership:anything", 1, 0},
        {"tree:updated", 0, 1},
        {"membership", 0, 0},
        {"family:updated", 0, 0},
    };
    for (const auto& e : events) {
        const int j = joins(), t = trees();
        socket.push(QString::fromUtf8(e.name), json(R"({"familyId": "other"})"));
        spin(10);
        EXPECT_EQ(joins() - j, e.joins) << e.name;
        EXPECT_EQ(trees() - t, e.trees) << e.name;
    }
    // A failed tree fetch sets its own error only and keeps its queue.
    answer("/families/f1/tree/requests/pending", 500, R"({"message": "Сбой древа"})");
    runTask(store.refreshTree());
    EXPECT_EQ(store.treeError(), std::optional<QString>("Сбой древа"));
    EXPECT_EQ(store.treeRequests()->size(), 1);
    EXPECT_FALSE(store.joinError());
}

TEST_F(ModerationTest, ReconnectionRefetchesOnlyTheLoadedQueue)
{
    FamilyModerationStore store(QStringLiteral("f1"), FamiliesAPI(*client), TreeAPI(*client), context);
    // Only the join queue is loaded, so the store has to keep track of each queue separately to
    // answer the reconnection correctly.
    runTask(store.refreshJoins());
    const int j = joins(), t = trees();
    socket.reconnect();
    spin(10);
    EXPECT_EQ(joins(), j + 1);
    EXPECT_EQ(trees(), t);
}

TEST_F(ModerationTest, ADecisionRemovesItsRequestOnceAndTellsTheBus)
{
    FamilyModerationStore store(QStringLiteral("f1"), FamiliesAPI(*client), TreeAPI(*client), context);
    runTask(store.refreshJoins());
    runTask(store.refreshTree());
    std::vector<QString> moderated;
    QObject watcher;
    // Records the family of each change on the bus, which checks both how many there were and whom
    // they concern.
    context->bus().subscribe(&watcher, {}, [&moderated](const CommunityChange& c) { moderated.push_back(c.familyId()); });
    answer("/families/memberships/j1/approve", 204, "");
    bool busyDuring = false;
    int overlapping = 0;
    // Runs while the approval waits for its answer. The served list shrinks to "j2" here, so a
    // refetch after the decision can't bring "j1" back.
    during["/families/memberships/j1/approve"] = [&] {
        busyDuring = store.isBusy("j1");
        // A second decision on the same request is refused while the first runs.
        answer("/families/f1/requests", 200, R"([{"id": "j2"}])");
        runTask(store.decideJoin(QStringLiteral("j1"), false));
        overlapping = sentTo("/families/memberships/j1/reject");
    };
    runTask(store.decideJoin(QStringLiteral("j1"), true));
    EXPECT_TRUE(busyDuring);
    EXPECT_EQ(overlapping, 0);
    ASSERT_EQ(store.joinRequests()->size(), 1);
    EXPECT_EQ(store.joinRequests()->front().id, "j2");
    EXPECT_FALSE(store.isBusy("j1"));
    // One entry for two calls: the approval is published, the refused second decision is not.
    EXPECT_EQ(moderated, (std::vector<QString>{"f1"}));
    // Gives work started by the decision time to finish before the next answers are set.
    spin(10);
    // A failed tree rejection keeps the request, clears the mark and reaches the caller.
    answer("/tree/requests/t1/reject", 500, R"({"message": "Сбой"})");
    EXPECT_EQ(statusOf(failureOf(store.decideTree(QStringLiteral("t1"), false))), 500);
    EXPECT_EQ(store.treeRequests()->size(), 1);
    EXPECT_FALSE(store.isBusy("t1"));
    // Still 1, because a failed decision publishes nothing.
    EXPECT_EQ(moderated.size(), 1u);
    answer("/tree/requests/t1/approve", 204, "");
    runTask(store.decideTree(QStringLiteral("t1"), true));
    const auto approval = std::find_if(sent.begin(), sent.end(),
                                       [](const SentRequest& s) { return s.path == u"/tree/requests/t1/approve"; });
    ASSERT_NE(approval, sent.end());
    // An approval without a note sends the key with null and doesn't leave it out.
    EXPECT_EQ(approval->body, std::optional(json(R"({"note": null})")));
    EXPECT_EQ(moderated.size(), 2u);
}

TEST_F(ModerationTest, NoDecisionGoesOutOnceTheSignInEnded)
{
    FamilyModerationStore store(QStringLiteral("f1"), FamiliesAPI(*client), TreeAPI(*client), context);
    signOut();
    // The server would accept the approval, so a failure can only mean that the decision stopped
    // before sending.
    answer("/families/memberships/j1/approve", 204, "");
    EXPECT_TRUE(failureOf(store.decideJoin(QStringLiteral("j1"), true)));
    EXPECT_EQ(sentTo("/families/memberships/j1/approve"), 0);
    // The busy mark must not stay behind when a decision ends before its request.
    EXPECT_FALSE(store.isBusy("j1"));
}

} // namespace
} // namespace qelt::test
