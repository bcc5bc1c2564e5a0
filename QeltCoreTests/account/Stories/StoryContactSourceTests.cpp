/*
 * Tests when a device may publish its matched contacts to the stories contract. The first half
 * runs StoryContactSource114 against the fake server: a test makes the device the source, runs a
 * refresh or a permission check and then looks at the recorded writes. The second half gives
 * StoryPhoneBookProvider114 a scripted phone book and callbacks in place of a server. In both, the
 * sign-in or the permission can change while the book is being read, and the tests fix whether
 * that ends in a failure or a cancellation.
 */
#include "Push/EndpointFixture.h"

#include "Stories/StoryContactSource114.h"
#include "Stories/StoryPhoneBookProvider114.h"

using namespace qelt;
using namespace qelt::test;

namespace {

using Source = StoryContactSource114;
using SourceFailure = StoryContactSource114::FailureCase;
using Snapshot = StoryContactSource114::Snapshot;
using Provider = StoryPhoneBookProvider114;
using ProviderFailure = StoryPhoneBookProvider114::FailureCase;

// Gives a task without a result a value to yield, so that settle and sourceFailureOf can handle it
// like the others. An exception passes through the co_await unchanged.
QCoro::Task<bool> done(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

template<typename T>
std::optional<SourceFailure> sourceFailureOf(const Settled<T>& settled)
{
    const auto failure = settled.template errorAs<Source::Failure>();
    return failure ? std::optional(failure->value()) : std::nullopt;
}

// The contact source against the fake server's stories contract, with a phone book
// permission and a snapshot the test sets.
class StoryContactSourceTest : public EndpointTest {
protected:
    // Signs in first and configures last, as configure also empties the request log: a test starts
    // with nothing recorded.
    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        configure(QJsonObject{{"contract", true}, {"stories", QJsonArray()}});
    }
    // Sends the knob to the fake server as a request of its own and then clears the log, so that
    // this call isn't counted by the tests.
    void configure(const QJsonObject& knob)
    {
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(QJsonDocument(knob).toJson())), false);
        runTask(client->transport().send(request));
        server->clearRequests();
    }
    // The server's record made this device's: selected, current, writable, revision 1.
    void becomeTheSource() { runTask(stories.selectContactSource("0", client->requestSession())); }
    QJsonArray contactWrites() { return server->requests("/api/statuses/stories/contacts"); }
    // Takes the body from the fake's own log of story writes, and gives an empty object when
    // nothing was written.
    QJsonObject lastWrite()
    {
        const QJsonArray writes = featureLog("stories");
        return writes.isEmpty() ? QJsonObject() : writes.last().toObject()["body"].toObject();
    }

    // This has to be declared before source, which is built from it: members are initialised in
    // the order of declaration.
    StoriesAPI114 stories{*client};
    PhoneBookAccess access = PhoneBookAccess::granted;
    std::function<QCoro::Task<Snapshot>(APIRequestSession)> reader = [](APIRequestSession) -> QCoro::Task<Snapshot> {
        co_return Snapshot{{"u2"}, true};
    };
    int reads = 0;
    // The callbacks look up access and reader through this each time they are called, so a test
    // can swap either at any moment, even inside a running read.
    Source source{stories, [this] { return access; },
                  [this](APIRequestSession session) {
                      ++reads;
                      return reader(session);
                  }};
};

} // namespace

TEST_F(StoryContactSourceTest, ASelectionNeedsContactsMatchingAndThePermission)
{
    // A fresh record has revision 0. Each selection that goes through raises it by one, so the
    // steps below take it from 0 to 1 to 2.
    const Source::Selection selection = runTask(source.prepareSelection(client->requestSession()));
    EXPECT_EQ(selection.source.revision, "0");
    EXPECT_TRUE(source.isCurrent(selection));

    access = PhoneBookAccess::limited;
    EXPECT_EQ(sourceFailureOf(runTask(settle(done(source.select(selection))))), SourceFailure::permission);
    EXPECT_EQ(server->requests("/api/statuses/stories/contacts/source").size(), 1); // the read only
    // Unlike select with a prepared selection, this form takes a session and a base revision, and
    // it goes through although access is still limited.
    runTask(source.select(client->requestSession(), "0"));
    EXPECT_EQ(runTask(stories.contactSource()).revision, "1");

    access = PhoneBookAccess::granted;
    // The selection is prepared anew because the first one holds revision 0 and the record is now
    // at 1.
    runTask(source.select(runTask(source.prepareSelection(client->requestSession()))));
    EXPECT_EQ(runTask(stories.contactSource()).revision, "2");

    // These capabilities don't mention contact matching, so prepareSelection stops at them and
    // doesn't go on to read the source record.
    server->force("/api/statuses/stories/capabilities",
                  storyAnswer(200, R"({"schemaVersion":1,"privacyEnforced":true,"protectedMedia":true,"authorContacts":true,"privateStaging":true})"));
    server->clearRequests();
    EXPECT_EQ(sourceFailureOf(runTask(settle(source.prepareSelection(client->requestSession())))),
              SourceFailure::unsupportedProvider);
    EXPECT_EQ(server->requests("/api/statuses/stories/contacts/source").size(), 0);

    // A selection belongs to the user it was prepared for, so another sign-in makes it outdated.
    signIn(QStringLiteral("u2"));
    EXPECT_FALSE(source.isCurrent(selection));
}

// With access denied, reconcilePermission ends in the permission failure in both situations, but
// it writes to the server only when this device is the writing source. A completed withdrawal
// isn't reported as success, so the caller has to handle the failure either way.
TEST_F(StoryContactSourceTest, WithoutThePermissionTheWritingSourceWithdrawsItsSnapshot)
{
    // Not the source: nothing to take back.
    access = PhoneBookAccess::denied;
    Source::Selection selection = runTask(source.prepareSelection(client->requestSession()));
    EXPECT_EQ(sourceFailureOf(runTask(settle(done(source.reconcilePermission(selection))))), SourceFailure::permission);
    EXPECT_EQ(contactWrites().size(), 0);

    access = PhoneBookAccess::granted;
    becomeTheSource();
    // Taken again because the earlier selection holds the record from before this device became
    // the source.
    selection = runTask(source.prepareSelection(client->requestSession()));
    runTask(source.reconcilePermission(selection)); // nothing to do while granted
    EXPECT_EQ(contactWrites().size(), 0);

    access = PhoneBookAccess::denied;
    EXPECT_EQ(sourceFailureOf(runTask(settle(done(source.reconcilePermission(selection))))), SourceFailure::permission);
    ASSERT_EQ(contactWrites().size(), 1);
    // A withdrawal is a write on top of revision 1 that clears both flags and leaves no ids
    // behind.
    EXPECT_EQ(lastWrite(), (QJsonObject{{"schemaVersion", 1}, {"baseRevision", "1"}, {"available", false},
                                        {"complete", false}, {"userIds", QJsonArray()}}));
}

TEST_F(StoryContactSourceTest, ARefreshUploadsAFreshCompleteSnapshot)
{
    becomeTheSource();
    // becomeTheSource left the record at revision 1, and the upload moves it to 2.
    const StoryContract114::ContactSource record = runTask(source.refresh(client->requestSession()));
    EXPECT_EQ(record.revision, "2");
    EXPECT_TRUE(record.available && record.complete && record.isCurrentSource);
    EXPECT_EQ(lastWrite()["userIds"].toArray(), QJsonArray({"u2"}));
    EXPECT_EQ(reads, 1);
}

TEST_F(StoryContactSourceTest, ARefreshFallsShortOnTheRecordTheSnapshotOrTheAnswer)
{
    // p0 to p500, one id more than a snapshot may hold.
    QStringList many;
    for (int i = 0; i < 501; ++i)
        many.append(QStringLiteral("p%1").arg(i));
    struct Case {
        const char* name;
        bool source; // this device selected first
        Snapshot snapshot;
        std::optional<SourceFailure> failure;
        // Whether the phone book is read at all: a device that isn't the writer is turned away
        // before that.
        bool reads;
        std::optional<QByteArray> answer = std::nullopt;
    };
    // A well-formed answer whose validUntil is long past: the upload goes through, and the refresh
    // still has to end as unavailable.
    const QByteArray stale = R"({"schemaVersion":1,"revision":"2","selected":true,"isCurrentSource":true,"canWrite":true,"available":true,"complete":true,"validUntil":"2020-01-01T00:00:00.000Z"})";
    // The repeat row takes p0 to p498 and adds p0 again. Its 500 ids pass the count, but one
    // occurs twice, so the failure is incomplete and not tooMany.
    const std::vector<Case> cases{
        {"not a writer", false, {{"u2"}, true}, SourceFailure::sourceChoice, false},
        {"incomplete", true, {{"u2"}, false}, SourceFailure::incomplete, true},
        {"501 ids", true, {many, true}, SourceFailure::tooMany, true},
        {"500 ids with a repeat", true, {many.mid(0, 499) + QStringList{"p0"}, true}, SourceFailure::incomplete, true},
        {"validity over", true, {{"u2"}, true}, SourceFailure::unavailable, true, stale},
    };
    for (const Case& c : cases) {
        // Signing in and configuring again starts each row from revision 0, which becomeTheSource
        // names as its base.
        signIn(QStringLiteral("u1"));
        configure(QJsonObject{{"contract", true}, {"stories", QJsonArray()}});
        if (c.source)
            becomeTheSource();
        if (c.answer)
            server->force("/api/statuses/stories/contacts", storyAnswer(200, *c.answer));
        // The coroutine reads snapshot from the lambda object, not from a copy in its own frame.
        // Storing the lambda in reader keeps it alive until the read is done.
        reader = [snapshot = c.snapshot](APIRequestSession) -> QCoro::Task<Snapshot> { co_return snapshot; };
        reads = 0;
        EXPECT_EQ(sourceFailureOf(runTask(settle(source.refresh(client->requestSession())))), c.failure) << c.name;
        EXPECT_EQ(reads > 0, c.reads) << c.name;
    }
    // The client refuses a snapshot naming the signed-in user; the refresh passes that on.
    reader = [](APIRequestSession) -> QCoro::Task<Snapshot> { co_return Snapshot{{"u2", "u1"}, true}; };
    // The last row made this device the source, so the refresh gets past the record check.
    const auto own = runTask(settle(source.refresh(client->requestSession())));
    EXPECT_EQ(own.errorAs<StoryMediaTransport114::Failure>(),
              StoryMediaTransport114::Failure(StoryMediaTransport114::Failure::Case::invalidPayload));
}

TEST_F(StoryContactSourceTest, ASignOutOrALostPermissionWhileThePhoneBookIsReadEndsTheRefresh)
{
    becomeTheSource();
    // Signed out while the book is read: nothing is uploaded.
    reader = [this](APIRequestSession) -> QCoro::Task<Snapshot> {
        cache->setUser(std::nullopt); // the sign-in is gone
        co_return Snapshot{{"u2"}, true};
    };
    server->clearRequests();
    // The session is taken before the refresh starts, so it still belongs to u1 when the sign-in
    // disappears during the read.
    EXPECT_TRUE(runTask(settle(source.refresh(client->requestSession()))).cancelled());
    EXPECT_EQ(contactWrites().size(), 0);

    // The permission goes and the read fails: the permission is what the caller hears,
    // after this device withdrew its snapshot.
    signIn(QStringLiteral("u1"));
    reader = [this](APIRequestSession) -> QCoro::Task<Snapshot> {
        access = PhoneBookAccess::denied;
        throw std::runtime_error("book unreadable");
        // Never reached, but without a co_return this lambda wouldn't be a coroutine, and the
        // throw would leave the call itself instead of the task.
        co_return Snapshot{};
    };
    server->clearRequests();
    EXPECT_EQ(sourceFailureOf(runTask(settle(source.refresh(client->requestSession())))), SourceFailure::permission);
    ASSERT_EQ(contactWrites().size(), 1);
    // With true as the default, a body that lacks the key fails the check as well.
    EXPECT_EQ(lastWrite()["available"].toBool(true), false);

    // The read fails with the permission held: its own error.
    access = PhoneBookAccess::granted;
    reader = [](APIRequestSession) -> QCoro::Task<Snapshot> {
        throw std::runtime_error("book unreadable");
        co_return Snapshot{};
    };
    const auto failed = runTask(settle(source.refresh(client->requestSession())));
    // Neither a source failure nor a cancellation, yet an error: the reader's own exception came
    // through.
    EXPECT_FALSE(failed.errorAs<Source::Failure>().has_value());
    EXPECT_FALSE(failed.cancelled());
    EXPECT_TRUE(failed.error);
}

// MARK: - The phone-book provider

namespace {

// A phone book under the test's control. onRead runs inside phoneNumbers before the numbers are
// returned, so a test can take away the sign-in or the permission at exactly that point.
class ScriptedBook final : public PhoneBook {
public:
    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return access; }
    QCoro::Task<QStringList> phoneNumbers() override
    {
        ++reads;
        if (onRead)
            onRead();
        co_return numbers;
    }
    PhoneBookAccess access = PhoneBookAccess::granted;
    QStringList numbers;
    std::function<void()> onRead;
    int reads = 0;
};

std::optional<ProviderFailure> providerFailureOf(const Settled<Snapshot>& settled)
{
    const auto failure = settled.errorAs<Provider::Failure>();
    return failure ? std::optional(failure->value()) : std::nullopt;
}

} // namespace

// The flags read and matched show how far a case gets. Missing support or limited access stops it
// before the book is read, numbers out of bounds stop it before matching, and a poor match result
// fails it afterwards. An empty book is no failure and still goes to the matcher.
TEST(StoryPhoneBookProviderTest, TheSnapshotHoldsOnlyWithinBoundsAndThePermission)
{
    const APIRequestSession session{{QStringLiteral("u1"), 1}, 1};
    struct Case {
        const char* name;
        bool supported;
        PhoneBookAccess access;
        QStringList numbers;
        Snapshot answer;
        std::optional<ProviderFailure> failure;
        bool read;
        bool matched;
    };
    QStringList five;
    for (int i = 0; i < 501; ++i)
        five.append(QStringLiteral("p%1").arg(i));
    // Both limits reached at once: 2000 numbers of 32 UTF-16 units. One more number, or a single
    // number of 33 units, is out of bounds.
    const QStringList full(2000, QString(32, u'7'));
    const std::vector<Case> cases{
        {"matched", true, PhoneBookAccess::granted, {"+7 999"}, {{"u2"}, true}, std::nullopt, true, true},
        {"unsupported", false, PhoneBookAccess::granted, {"1"}, {{}, true}, ProviderFailure::unsupported, false, false},
        {"limited", true, PhoneBookAccess::limited, {"1"}, {{}, true}, ProviderFailure::permission, false, false},
        {"2000 of 32", true, PhoneBookAccess::granted, full, {{}, true}, std::nullopt, true, true},
        {"2001 numbers", true, PhoneBookAccess::granted, full + QStringList{"1"}, {{}, true}, ProviderFailure::bounds, true, false},
        {"33 units", true, PhoneBookAccess::granted, {QString(33, u'7')}, {{}, true}, ProviderFailure::bounds, true, false},
        {"500 ids", true, PhoneBookAccess::granted, {"1"}, {five.mid(0, 500), true}, std::nullopt, true, true},
        {"501 ids", true, PhoneBookAccess::granted, {"1"}, {five, true}, ProviderFailure::incomplete, true, true},
        {"repeated id", true, PhoneBookAccess::granted, {"1"}, {{"a", "a"}, true}, ProviderFailure::incomplete, true, true},
        {"incomplete match", true, PhoneBookAccess::granted, {"1"}, {{"a"}, false}, ProviderFailure::incomplete, true, true},
        {"empty book", true, PhoneBookAccess::granted, {}, {{}, true}, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        ScriptedBook book;
        book.access = c.access;
        book.numbers = c.numbers;
        int matches = 0;
        const Provider provider(
            book, [](const APIRequestSession&) { return true; },
            [supported = c.supported](APIRequestSession) -> QCoro::Task<bool> { co_return supported; },
            [&](QStringList numbers, APIRequestSession, Provider::Admission) -> QCoro::Task<Snapshot> {
                ++matches;
                // The numbers reach the matcher as the book gave them: +7 999 keeps its plus sign
                // and its space.
                EXPECT_EQ(numbers, c.numbers) << c.name;
                co_return c.answer;
            });
        const auto settled = runTask(settle(provider.snapshot(session)));
        EXPECT_EQ(providerFailureOf(settled), c.failure) << c.name;
        EXPECT_EQ(book.reads > 0, c.read) << c.name;
        EXPECT_EQ(matches > 0, c.matched) << c.name;
        if (!c.failure) {
            EXPECT_EQ(settled.value, (Snapshot{c.answer.ids, true})) << c.name;
        }
    }
}

// A lost permission shows differently depending on the moment. During the read it is a permission
// failure; during the match it is a cancellation, because the matcher asks the admission and gives
// up. A sign-out during the read is a cancellation too.
TEST(StoryPhoneBookProviderTest, ASignOutOrARevokedPermissionEndsTheSnapshot)
{
    const APIRequestSession session{{QStringLiteral("u1"), 1}, 1};
    ScriptedBook book;
    book.numbers = {"1"};
    bool current = true;
    bool admittedDuringMatch = true;
    std::function<void()> duringMatch;
    const Provider provider(
        book, [&](const APIRequestSession&) { return current; },
        [](APIRequestSession) -> QCoro::Task<bool> { co_return true; },
        [&](QStringList, APIRequestSession, Provider::Admission admission) -> QCoro::Task<Snapshot> {
            if (duringMatch)
                duringMatch();
            // Asked after duringMatch has run, so the admission has to judge the access as it is
            // now, not as it was at the start.
            admittedDuringMatch = admission();
            if (!admittedDuringMatch)
                throw CancellationError();
            co_return Snapshot{{"u2"}, true};
        });

    book.onRead = [&] { current = false; };
    EXPECT_TRUE(runTask(settle(provider.snapshot(session))).cancelled());

    current = true;
    book.onRead = {};
    duringMatch = [&] { book.access = PhoneBookAccess::denied; };
    EXPECT_TRUE(runTask(settle(provider.snapshot(session))).cancelled());
    EXPECT_FALSE(admittedDuringMatch);

    // With access still denied from the step before, the same failure could come up before the
    // book is read, and onRead wouldn't be its cause.
    book.access = PhoneBookAccess::granted;
    book.onRead = [&] { book.access = PhoneBookAccess::denied; };
    duringMatch = {};
    EXPECT_EQ(providerFailureOf(runTask(settle(provider.snapshot(session)))), ProviderFailure::permission);
}
