// The administrator's moderation queue: reading proposals, the three queues in their
// order, what a failed queue keeps, decisions, their one-at-a-time rule and the reloads.

#include "Events/CommunityFixture.h"

#include "Moderation/ModerationStore.h"
#include "Moderation/ModerationText.h"

namespace qelt::test {
namespace {

using Kind = PendingContent::Kind;

// The source of the title depends on the kind: events read "title", announcements "text" and polls
// "question", so the announcement row's "title" is ignored. A family counts only as an object with
// a name in it. A null name, a plain string or a missing key gives the fallback "Фамилия".
TEST(PendingContentTest, ReadsTitleAndFamilyByKindWithTheirFallbacks)
{
    // A numeric id is accepted and turned into text, so 42 is read as "42". The json text is
    // printed with most failures because it is what tells the rows apart.
    const struct {
        Kind kind;
        const char* json;
        const char* id;
        const char* title;
        const char* family;
    } cases[] = {
        {Kind::event, R"({"id": "e", "title": "Пикник", "family": {"name": "Петровы"}})", "e", "Пикник", "Петровы"},
        {Kind::announcement, R"({"id": 42, "text": "Уборка", "title": "не то"})", "42", "Уборка", "Фамилия"},
        {Kind::poll, R"({"id": "p", "family": {"name": null}})", "p", "Голосование", "Фамилия"},
        {Kind::poll, R"({"id": "p", "question": "Куда?", "family": "Петровы"})", "p", "Куда?", "Фамилия"},
        {Kind::event, R"({"id": "e"})", "e", "Мероприятие", "Фамилия"},
    };
    for (const auto& c : cases) {
        const auto content = PendingContent::fromJSON(json(c.json), c.kind);
        ASSERT_TRUE(content) << c.json;
        EXPECT_EQ(content->id, c.id) << c.json;
        EXPECT_EQ(content->kind, c.kind);
        EXPECT_EQ(content->title, c.title) << c.json;
        EXPECT_EQ(content->familyName, c.family) << c.json;
    }
    // Without a usable id there is nothing to decide on, so an empty id, a missing id and a root
    // that is not an object are all refused instead of being given a default.
    for (const char* text : {R"({"id": ""})", R"({"title": "без id"})", "[]", "null", R"("e")"})
        EXPECT_FALSE(PendingContent::fromJSON(json(text), Kind::event)) << text;
    // A bad entry costs only itself. Of the four entries, 5 and the one with the empty id drop out
    // and two remain. A root that is not an array gives an empty list, even when it would be a
    // valid entry by itself.
    EXPECT_EQ(PendingContent::list(json(R"([{"id": "a"}, 5, {"id": ""}, {"id": "b"}])"), Kind::poll).size(), 2);
    EXPECT_TRUE(PendingContent::list(json(R"({"id": "a"})"), Kind::poll).isEmpty());
    const PendingContent announcement{"a", Kind::announcement, "Т", "Фамилия"};
    EXPECT_EQ(announcement.headerText(), "Объявление · Фамилия");
    EXPECT_EQ(pendingKindFromRawValue(u"poll"), Kind::poll);
    // Raw values match by exact case, so "Poll" names no kind.
    EXPECT_FALSE(pendingKindFromRawValue(u"Poll"));
    EXPECT_EQ(ModerationText::familiesHeader(3), "Создание фамилий (3)");
    EXPECT_EQ(ModerationText::contentHeader(0), "Мероприятия / объявления / голосования (0)");
    EXPECT_EQ(ModerationText::familyDecision(false), "Фамилия отклонена");
    EXPECT_EQ(ModerationText::contentDecision(true), "Одобрено");
}

// Gives each test one pending family and one entry per queue. A test changes a queue by answering
// its path again. The event and the announcement share the id "1", so code that looks entries up
// by id alone would mix them up.
class ModerationStoreTest : public CommunityTest {
public:
    void SetUp() override
    {
        CommunityTest::SetUp();
        answer("/families/pending", 200, R"([{"id": "fam", "name": "Ивановы"}])");
        answer("/events/pending-moderation", 200, R"([{"id": "1", "title": "Квест"}])");
        answer("/announcements/pending-moderation", 200, R"([{"id": "1", "text": "Уборка"}])");
        answer("/polls/pending-moderation", 200, R"([{"id": "p", "question": "Куда?"}])");
    }
    // Needs the base SetUp to have run, because both APIs are built over its client and the store
    // also takes its context.
    std::unique_ptr<ModerationStore> makeStore()
    {
        return std::make_unique<ModerationStore>(ModerationAPI(*client), FamiliesAPI(*client), context);
    }
    // Puts the kind before each id, so event:1 and announcement:1 stay distinct and one comparison
    // checks content, kind and order together.
    static QStringList ids(const ModerationStore& store)
    {
        QStringList out;
        for (const PendingContent& item : store.content())
            out << rawValue(item.kind) + ":" + item.id;
        return out;
    }
};

TEST_F(ModerationStoreTest, LoadsFamiliesAndTheThreeQueuesInOrderWithTheSpinnerOnlyAtFirst)
{
    auto store = makeStore();
    EXPECT_FALSE(store->showsSpinner());
    std::vector<bool> spinner;
    // Samples showsSpinner() at the moment of each signal. Index 0 is the start of the first load,
    // 1 its end and 2 the start of the reload, which holds only if the first load has ended before
    // refresh() is called. The spin below gives it that time.
    QObject::connect(store.get(), &ModerationStore::isLoadingChanged, [&] { spinner.push_back(store->showsSpinner()); });
    store->load();
    spin(20);
    runTask(store->refresh());
    EXPECT_TRUE(store->loaded());
    ASSERT_EQ(store->families().size(), 1);
    EXPECT_EQ(store->families()[0].name, "Ивановы");
    EXPECT_EQ(ids(*store), (QStringList{"event:1", "announcement:1", "poll:p"}));
    EXPECT_FALSE(store->loadError());
    // The first load showed the spinner, the reload did not.
    ASSERT_GE(spinner.size(), 4u);
    EXPECT_TRUE(spinner[0]);
    EXPECT_FALSE(spinner[2]);
    // load() on a loaded store starts nothing; refresh() always reloads.
    const int before = sentTo("/polls/pending-moderation");
    store->load();
    spin(10);
    EXPECT_EQ(sentTo("/polls/pending-moderation"), before);
    runTask(store->refresh());
    EXPECT_EQ(sentTo("/polls/pending-moderation"), before + 1);
}

TEST_F(ModerationStoreTest, AFailedQueueKeepsItsEntriesAndSaysWhy)
{
    auto store = makeStore();
    runTask(store->refresh());
    ASSERT_EQ(store->content().size(), 3);
    // The server goes down: nothing pending is shown as "no requests".
    for (const char* path : {"/families/pending", "/events/pending-moderation", "/announcements/pending-moderation",
                             "/polls/pending-moderation"})
        answer(path, 503, R"({"message": "Сервер недоступен"})");
    // All four requests fail here, yet each list keeps what the previous load brought. loadError()
    // is what tells kept entries from fresh ones.
    runTask(store->refresh());
    EXPECT_EQ(store->families().size(), 1);
    EXPECT_EQ(ids(*store), (QStringList{"event:1", "announcement:1", "poll:p"}));
    EXPECT_FALSE(store->isEmpty());
    ASSERT_TRUE(store->loadError());
    EXPECT_FALSE(store->loadError()->isEmpty());
    // One queue back with new entries, the others still down.
    answer("/announcements/pending-moderation", 200, R"([{"id": "a2", "text": "Новое"}])");
    runTask(store->refresh());
    // Each queue is replaced or kept separately. The new a2 takes the announcements' place between
    // the kept event and the kept poll, and the error stays while other queues still fail.
    EXPECT_EQ(ids(*store), (QStringList{"event:1", "announcement:a2", "poll:p"}));
    EXPECT_TRUE(store->loadError());
    answer("/events/pending-moderation", 200, "[]");
    answer("/polls/pending-moderation", 200, R"({"not": "a list"})");
    answer("/families/pending", 200, "[]");
    // The polls now answer 200 with an object instead of an array. That counts as a successful
    // empty queue, so p disappears and no error is left. a2 stays because its path still answers
    // with it.
    runTask(store->refresh());
    EXPECT_EQ(ids(*store), (QStringList{"announcement:a2"}));
    EXPECT_TRUE(store->families().isEmpty());
    EXPECT_FALSE(store->loadError());
}

TEST_F(ModerationStoreTest, ADecisionRemovesOnlyItsKindAndTellsTheBus)
{
    auto store = makeStore();
    runTask(store->refresh());
    std::vector<CommunityChange> changes;
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&changes](const CommunityChange& c) { changes.push_back(c); });

    answer("/events/1/approve", 204, "");
    EXPECT_TRUE(runTask(store->decideContent(store->content()[0], true)));
    // The events path still answers with event 1, so its absence here comes from the store's own
    // removal and not from a reload. The announcement with the same id is untouched.
    EXPECT_EQ(ids(*store), (QStringList{"announcement:1", "poll:p"}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], CommunityChange::events());

    answer("/families/fam/reject-family", 500, R"({"message": "Нельзя"})");
    // A refused decision leaves no trace: the family stays listed, its busy mark is cleared so the
    // decision can be tried again, and the bus hears nothing, which keeps the count at 1.
    EXPECT_EQ(statusOf(failureOf(store->decideFamily(QStringLiteral("fam"), false))), 500);
    EXPECT_EQ(store->families().size(), 1);
    EXPECT_FALSE(store->isFamilyBusy("fam"));
    EXPECT_EQ(changes.size(), 1u);

    answer("/families/fam/approve-family", 204, "");
    // The queue is emptied before the approval, so a reload that follows the decision cannot bring
    // fam back.
    answer("/families/pending", 200, "[]");
    EXPECT_TRUE(runTask(store->decideFamily(QStringLiteral("fam"), true)));
    EXPECT_TRUE(store->families().isEmpty());
    EXPECT_EQ(changes.back(), CommunityChange::moderation());
}

TEST_F(ModerationStoreTest, OneDecisionPerIdAtATimeAndIdsStayOneSegment)
{
    auto store = makeStore();
    // Put into a path as it stands, this id would add a segment at "/" and begin a query at "?".
    // Escaped as %2F and %3F it stays one segment.
    answer("/announcements/pending-moderation", 200, R"([{"id": "a/b?c", "text": "Хитрый id"}])");
    runTask(store->refresh());
    const PendingContent tricky = store->content()[1];
    const QString path = "/announcements/a%2Fb%3Fc/reject";
    answer(path, 204, "");
    // Starts as true, so the false expected below can come only from the hook having run and the
    // second decision having been refused.
    bool second = true;
    // The hook runs while the reject request is in flight, which is the time when the entry must
    // count as busy.
    during[path] = [&] {
        EXPECT_TRUE(store->isBusy(tricky));
        // Approve after reject from a second window: refused, nothing sent.
        second = runTask(store->decideContent(tricky, true));
    };
    EXPECT_TRUE(runTask(store->decideContent(tricky, false)));
    EXPECT_FALSE(second);
    EXPECT_EQ(sentTo(path), 1);
    EXPECT_EQ(sentTo("/announcements/a%2Fb%3Fc/approve"), 0);
    EXPECT_FALSE(store->isBusy(tricky));

    // Dots are not changed by percent-encoding, and ".." as a segment means the parent path. Such
    // an id therefore fails the decision, and it must not leave a busy mark behind.
    const PendingContent dots{"..", Kind::poll, "?", "Фамилия"};
    EXPECT_TRUE(failureOf(store->decideContent(dots, true)));
    EXPECT_FALSE(store->isBusy(dots));
}

// The queues hold an event and an announcement both "1", and a family "1": while the
// event's decision is on its way, the others are free and each decision goes out.
TEST_F(ModerationStoreTest, TheSameIdInAnotherKindIsAnotherItem)
{
    answer("/families/pending", 200, R"([{"id": "1", "name": "Ивановы"}])");
    auto store = makeStore();
    runTask(store->refresh());
    const PendingContent event = store->content()[0];
    const PendingContent announcement = store->content()[1];
    // The test proves nothing unless the two ids really are equal, so it stops here if the
    // fixture's answers change.
    ASSERT_EQ(event.id, announcement.id);
    answer("/events/1/approve", 204, "");
    answer("/announcements/1/approve", 204, "");
    answer("/families/1/approve-family", 204, "");
    // Both start empty, and an empty optional does not equal true, so the checks after the
    // decision also prove that the hook ran.
    std::optional<bool> otherKind, family;
    // The two inner decisions run to their end while the event's is still open. A busy set keyed
    // by the bare id would refuse both, since all three items are called "1".
    during["/events/1/approve"] = [&] {
        EXPECT_TRUE(store->isBusy(event));
        EXPECT_FALSE(store->isBusy(announcement));
        EXPECT_FALSE(store->isFamilyBusy(event.id));
        otherKind = runTask(store->decideContent(announcement, true));
        family = runTask(store->decideFamily(event.id, true));
    };
    EXPECT_TRUE(runTask(store->decideContent(event, true)));
    EXPECT_EQ(otherKind, true);
    EXPECT_EQ(family, true);
    EXPECT_EQ(sentTo("/announcements/1/approve"), 1);
    EXPECT_EQ(sentTo("/families/1/approve-family"), 1);
    EXPECT_FALSE(store->isBusy(event));
}

TEST_F(ModerationStoreTest, ReloadsOnItsEventsAndChangesButNotAFamilysOwn)
{
    auto store = makeStore();
    runTask(store->refresh());
    // One queue's path stands for the whole reload, since a reload asks for it once.
    const auto reloads = [&] { return sentTo("/events/pending-moderation"); };
    const struct {
        std::function<void()> trigger;
        bool reloads;
    } cases[] = {
        {[&] { socket.push(QStringLiteral("family:request")); }, true},
        {[&] { socket.push(QStringLiteral("moderation:request")); }, true},
        {[&] { socket.reconnect(); }, true},
        {[&] { socket.push(QStringLiteral("family:updated")); }, false},
        {[&] { context->publish(CommunityChange::polls()); }, true},
        {[&] { context->publish(CommunityChange::families()); }, true},
        {[&] { context->publish(CommunityChange::familyModeration(QStringLiteral("f"))); }, false},
    };
    // The count is taken anew for each case, and the spin lets a started reload send its request
    // before the difference is read. A trigger that reloaded twice would fail as well, because the
    // expected difference is exactly 1 or 0.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int before = reloads();
        cases[i].trigger();
        spin(20);
        EXPECT_EQ(reloads() - before, cases[i].reloads ? 1 : 0) << "case " << i;
    }
}

TEST_F(ModerationStoreTest, AfterTheAccountEndsNothingIsShownOrSent)
{
    auto store = makeStore();
    runTask(store->refresh());
    answer("/events/pending-moderation", 200, R"([{"id": "late"}])");
    // The account ends in the middle of the reload. The events path has "late" to offer, but the
    // lists stay as they were, so a load that outlives its account applies none of its answers.
    during["/polls/pending-moderation"] = [&] { context->end(); };
    runTask(store->refresh());
    EXPECT_EQ(ids(*store), (QStringList{"event:1", "announcement:1", "poll:p"}));
    // Taken after the reload, whose own requests were allowed. From here a decision must fail and
    // a socket event must start nothing, both without a request.
    const auto sentBefore = sent.size();
    EXPECT_TRUE(failureOf(store->decideFamily(QStringLiteral("fam"), true)));
    socket.push(QStringLiteral("moderation:request"));
    spin(10);
    EXPECT_EQ(sent.size(), sentBefore);
}

} // namespace
} // namespace qelt::test
