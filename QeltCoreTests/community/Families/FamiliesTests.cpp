// The family records and texts, the families' REST calls, the memberships kept current
// and the search with its joins.

#include "Events/CommunityFixture.h"

#include "Families/FamiliesAPI.h"
#include "Families/FamiliesStores.h"
#include "Families/FamilyRecords.h"

namespace qelt::test {
namespace {

TEST(FamilyRecordsTest, MembershipsReadWithTheirBadges)
{
    // Rows that must not read leave the other expectations empty, since the loop stops before
    // using them.
    struct Case {
        const char* json;
        bool reads;
        QString role;
        std::optional<QString> statusBadge;
        std::optional<QString> membersText;
        bool canOpen;
    };
    // A missing status counts as awaiting moderation. "left" has no badge, just like "approved",
    // yet does not open the family, so a missing badge must not be taken for access. A missing or
    // null role shows as a plain participant. Without a family that has an id, the whole
    // membership is refused.
    const Case cases[] = {
        {R"({"id": 5, "status": "approved", "family": {"id": "f", "_count": {"memberships": "1"}}})", true, "Участник",
         std::nullopt, QStringLiteral("1 чел."), true},
        {R"({"id": "m", "role": null, "family": {"id": "f"}})", true, "Участник", QStringLiteral("На модерации"),
         std::nullopt, false},
        {R"({"id": "m", "role": "moderator", "status": "rejected", "family": {"id": "f"}})", true, "Модератор",
         QStringLiteral("Отклонено"), std::nullopt, false},
        {R"({"id": "m", "status": "left", "family": {"id": "f"}})", true, "Участник", std::nullopt, std::nullopt, false},
        {R"({"id": "m"})", false, {}, {}, {}, false},
        {R"({"id": "m", "family": {"name": "без id"}})", false, {}, {}, {}, false},
        {R"({"id": ""})", false, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto membership = Membership::fromJSON(json(c.json));
        // Stops the test on a mismatch, so below a missing membership is always an expected one.
        ASSERT_EQ(membership.has_value(), c.reads);
        if (!membership)
            continue;
        EXPECT_EQ(membership->roleBadge(), c.role);
        EXPECT_EQ(membership->statusBadge(), c.statusBadge);
        EXPECT_EQ(membership->membersText(), c.membersText);
        EXPECT_EQ(membership->canOpen(), c.canOpen);
    }
}

TEST(FamilyRecordsTest, InitialsKeepAWholeGrapheme)
{
    // An initial is one visible character, not one code unit. The family emoji is several code
    // points joined together, and the accented e is a letter plus a combining mark that must
    // survive upper-casing. An empty name gives "?".
    const struct {
        QString name;
        QString initial;
    } cases[] = {
        {QStringLiteral("петровы"), QStringLiteral("П")},
        {QStringLiteral("smith"), QStringLiteral("S")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("👨‍👩‍👧 Семья"), QStringLiteral("👨‍👩‍👧")},
        {QStringLiteral("e\u0301cole"), QStringLiteral("E\u0301")},
    };
    for (const auto& c : cases) {
        Family family;
        family.name = c.name;
        EXPECT_EQ(family.initial(), c.initial) << c.name.toStdString();
    }
}

TEST(FamilyRecordsTest, CardsRequestsAndPendingFamiliesWordThemselves)
{
    const auto detail = FamilyDetail::fromJSON(
        json(R"({"id": "f", "name": "Петровы", "_count": {"memberships": 11, "persons": 0}})"));
    ASSERT_TRUE(detail);
    // Eleven ends in 1 but takes the plural form in Russian, and a count of zero is still written
    // out.
    EXPECT_EQ(detail->countsText(), "11 участников · 0 в древе");
    // The argument grants the right whatever the role is; without it the role decides, and the
    // moderator copy below passes with false.
    EXPECT_FALSE(detail->canEditCrest(false));
    EXPECT_TRUE(detail->canEditCrest(true));
    auto moderator = *detail;
    moderator.myRole = QStringLiteral("moderator");
    EXPECT_TRUE(moderator.canEditCrest(false));
    EXPECT_FALSE(FamilyDetail::fromJSON(json(R"([{"id": "f"}])")));

    const auto request = JoinRequest::fromJSON(json(R"({"id": "r"})"));
    ASSERT_TRUE(request);
    // A request without a user gets no substitute name: the name is empty and the login is a bare
    // "@". The creator of a pending family, further down, does get a default word.
    EXPECT_EQ(request->applicantName(), "");
    EXPECT_EQ(request->loginText(), "@");
    EXPECT_FALSE(request->userId());
    const auto named = JoinRequest::fromJSON(
        json(R"({"id": "r", "message": "  ", "user": {"id": 3, "login": "anna", "firstName": "Анна", "lastName": "Петрова"}})"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->loginText(), "@anna");
    EXPECT_EQ(named->userId(), std::optional<QString>("3"));
    // A message of spaces counts as a message and is returned untrimmed.
    EXPECT_EQ(named->visibleMessage(), std::optional<QString>("  "));

    const auto pending = PendingFamily::fromJSON(json(R"({"id": "p", "createdBy": "кто-то"})"));
    ASSERT_TRUE(pending);
    // The creator is given as text where an object is expected, so the text is ignored and the
    // default word is used.
    EXPECT_EQ(pending->creatorText(), "Создал: Пользователь");
}

TEST(FamilyRecordsTest, TheFamilyChatIsTheFirstOfTypeFamily)
{
    ChatSummary group;
    group.id = QStringLiteral("g");
    group.familyId = QStringLiteral("f");
    group.type = QStringLiteral("group");
    // Copies the family id as well, so the two chats differ only in id and type. The group is
    // listed first below, so a search by family id alone would find the wrong one.
    ChatSummary family = group;
    family.id = QStringLiteral("c");
    family.type = QStringLiteral("family");
    EXPECT_EQ(FamilyChat::find({group, family}, QStringLiteral("f"))->id, "c");
    EXPECT_FALSE(FamilyChat::find({}, QStringLiteral("f")));
    EXPECT_FALSE(FamilyChat::find({group, family}, QStringLiteral("x")));
}

class FamiliesTest : public CommunityTest {};

TEST_F(FamiliesTest, RequestsCarryTheirPathsQueriesAndBodies)
{
    FamiliesAPI api(*client);
    answer("/families/search", 200, R"([{"id": "f", "name": "Петровы"}])");
    EXPECT_EQ(runTask(api.search(QStringLiteral("Пет ров"))).size(), 1);
    // The recorded query holds the plain text, with its inner space.
    EXPECT_EQ(sent.back().query, (QMap<QString, QString>{{"q", "Пет ров"}}));
    answer("/families", 200, R"({"id": "n", "name": "Ивановы"})");
    EXPECT_EQ(runTask(api.create(QStringLiteral("Ивановы"), QString()))->id, "n");
    // An empty description is left out of the body instead of being sent as an empty string.
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"name": "Ивановы"})")));
    answer("/families/f%2F..%2Fadmin/join", 204, "");
    runTask(api.join(QStringLiteral("f/../admin"), std::nullopt));
    // An absent message, by contrast, is sent as an explicit null.
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"message": null})")));
    answer("/families/f/approve-family", 204, "");
    runTask(api.approveFamily(QStringLiteral("f")));
    EXPECT_EQ(sent.back().path, "/families/f/approve-family");
    answer("/families/memberships/r1/reject", 204, "");
    // Rejecting names the membership, not the family, hence the different path.
    runTask(api.rejectMembership(QStringLiteral("r1")));
    answer("/families/f", 200, R"({"name": "без id"})");
    EXPECT_EQ(statusOf(failureOf(api.detail(QStringLiteral("f")))), 500);
}

TEST_F(FamiliesTest, RememberedMembershipsBelongToTheirSignIn)
{
    FamiliesAPI api(*client);
    EXPECT_FALSE(api.savedMine());
    answer("/families/mine", 200,
           R"([{"id": "m1", "status": "approved", "family": {"id": "f1"}}, {"id": "bad"},
               {"id": "m2", "family": {"id": "f2"}}])");
    // "bad" has no family and is skipped, leaving two of three.
    EXPECT_EQ(runTask(api.mine()).size(), 2);
    ASSERT_TRUE(api.savedMine());
    EXPECT_EQ(api.savedMine()->size(), 2);
    signOut();
    // The same API object must stop returning the list once the sign-in it was saved under is
    // over.
    EXPECT_FALSE(api.savedMine());
}

TEST_F(FamiliesTest, MembershipsFollowEventsAndChangesAndCreateTellsTheBus)
{
    answer("/families/mine", 200,
           R"([{"id": "m1", "status": "approved", "family": {"id": "f1"}}, {"id": "m2", "family": {"id": "f2"}}])");
    MyFamiliesStore store(FamiliesAPI(*client), context);
    EXPECT_TRUE(store.approved().isEmpty());
    runTask(store.refresh());
    // "m2" has no status, so it is not approved, but it is still held and can be found below by
    // its family's id.
    ASSERT_EQ(store.approved().size(), 1);
    EXPECT_EQ(store.membership(QStringLiteral("f2"))->id, "m2");
    EXPECT_FALSE(store.membership(QStringLiteral("f9")));
    const int before = sentTo("/families/mine");
    socket.push(QStringLiteral("family:decision"));
    spin(10);
    EXPECT_EQ(sentTo("/families/mine"), before + 1);
    answer("/families", 200, R"({"id": "f3"})");
    runTask(store.create(QStringLiteral("  Ивановы "), QStringLiteral("   ")));
    // Read before spinning, because the reload that the creation causes would then be the last
    // request sent. The name is trimmed and the blank description left out.
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"name": "Ивановы"})")));
    spin(10);
    // One fetch came from the pushed decision, the second from the change published by the
    // creation.
    EXPECT_EQ(sentTo("/families/mine"), before + 2);
    store.reset();
    EXPECT_TRUE(store.approved().isEmpty());
}

TEST_F(FamiliesTest, ASignOutDuringTheMembershipsFetchDropsItsAnswer)
{
    answer("/families/mine", 200, R"([{"id": "m1", "family": {"id": "f1"}}])");
    MyFamiliesStore store(FamiliesAPI(*client), context);
    during["/families/mine"] = [&] { signOut(); };
    runTask(store.refresh());
    // The list fetched for the account that signed out is not kept, and dropping it does not count
    // as an error.
    EXPECT_FALSE(store.items());
    EXPECT_FALSE(store.loadError());
}

TEST_F(FamiliesTest, SearchSendsOnlyRealQueriesAndTheNewestAnswerWins)
{
    FindFamilyStore store(FamiliesAPI(*client), context);
    // Trimmed, this query is a single character and is not sent; the two characters of "Пе" below
    // are enough.
    runTask(store.search(QStringLiteral(" п ")));
    EXPECT_EQ(sentTo("/families/search"), 0);
    int shown = 0;
    QObject::connect(&store, &FindFamilyStore::resultsChanged, [&shown] { ++shown; });
    answer("/families/search", 200, R"([{"id": "old"}])");
    // A newer search starts while the first waits for its answer.
    during["/families/search"] = [&] {
        answer("/families/search", 200, R"([{"id": "new"}])");
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        store.search(QStringLiteral("Петр"));
    };
    runTask(store.search(QStringLiteral("  Пе  ")));
    spin(10);
    EXPECT_EQ(sent.front().query.value("q"), "Пе");
    ASSERT_EQ(store.results().size(), 1);
    EXPECT_EQ(store.results()[0].id, "new");
    // Two searches overlapped but the results changed once, so the overtaken answer was never
    // shown, not even briefly.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(store.isSearching());
    // A failed search keeps the earlier results.
    answer("/families/search", 500, "{}");
    // The failure does not come out of the task as an exception, so no failureOf is needed here.
    runTask(store.search(QStringLiteral("Си")));
    EXPECT_EQ(store.results()[0].id, "new");
    answer("/families/search", 200, "[]");
    runTask(store.search(QStringLiteral("Си")));
    // A successful empty answer does replace the results, unlike the failure before it.
    EXPECT_TRUE(store.results().isEmpty());
}

TEST_F(FamiliesTest, EachJoinGoesOutAndAFailedOneCanBeTriedAgain)
{
    FindFamilyStore store(FamiliesAPI(*client), context);
    answer("/families/f1/join", 409, R"({"message": "Заявка уже отправлена"})");
    EXPECT_EQ(statusOf(failureOf(store.join(QStringLiteral("f1")))), 409);
    // A refused join leaves no mark, so the family can be asked for again.
    EXPECT_FALSE(store.isJoined("f1"));
    int families = 0;
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&families](const CommunityChange& c) { families += c == CommunityChange::families(); });
    answer("/families/f1/join", 204, "");
    // Every join asks the server, also one for a family already asked for.
    runTask(store.join(QStringLiteral("f1")));
    runTask(store.join(QStringLiteral("f1")));
    // One refused and two accepted requests; being marked as joined does not hold back the third.
    EXPECT_EQ(sentTo("/families/f1/join"), 3);
    EXPECT_TRUE(store.isJoined("f1"));
    // Only accepted joins publish a change, one each.
    EXPECT_EQ(families, 2);
}

// The find screen may close while its join waits: an accepted request still tells the
// families list, a refused one tells nothing.
TEST_F(FamiliesTest, AJoinTheServerTookTellsTheBusThoughItsScreenWent)
{
    int families = 0;
    // The subscription belongs to this object, not to the store, so it keeps counting after the
    // store is destroyed.
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&families](const CommunityChange& c) { families += c == CommunityChange::families(); });
    struct Case {
        int status;
        int published;
    };
    for (const Case& c : {Case{204, 1}, Case{409, 0}}) {
        // The watcher serves both cases, so its count starts afresh for each.
        families = 0;
        auto store = std::make_unique<FindFamilyStore>(FamiliesAPI(*client), context);
        answer("/families/f1/join", c.status, c.status == 204 ? "" : R"({"message": "Заявка уже отправлена"})");
        // Destroys the store while its own join is still waiting, so whatever the join does
        // afterwards must not rely on the store.
        during["/families/f1/join"] = [&store] { store.reset(); };
        QCoro::Task<void> joining = store->join(QStringLiteral("f1"));
        spin(10);
        // Shows that the hook really ran and the store was gone before the outcome is judged.
        EXPECT_FALSE(store);
        EXPECT_EQ(families, c.published) << c.status;
        // The hook refers to this round's local store, so it has to go before that variable does;
        // a later request to the path would otherwise use a dead reference.
        during.erase("/families/f1/join");
    }
}

} // namespace
} // namespace qelt::test
