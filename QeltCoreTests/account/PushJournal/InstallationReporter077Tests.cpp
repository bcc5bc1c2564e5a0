/*
 * Runs the reporter through queueing, sending and answers without a network or real time. A queued
 * snapshot becomes a numbered pending report in the state, foreground sends it through the
 * scripted transport, and the answer decides whether it is acknowledged, retried, blocked or
 * dropped. The state is kept in memory and in the container's file, so tests compare both, and a
 * new reporter over the same container picks up what the last one stored. Readiness and session
 * must be set before a reporter takes reports, and time moves only when a test changes the clock.
 */
#include "PushJournal/InstallationReporter077.h"

#include "Harness/TestTask.h"
#include "Push/PushGenerationRecords077.h"
#include "PushJournal/InstallationSnapshots.h"
#include "Support/OneShot.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace qelt;

namespace {

using Reporter = InstallationReporter077;
using Outcome = Reporter::Outcome;
using Result = InstallationTransportResult077;
using State = InstallationReportState077;

// Seconds since the epoch. Being whole, it survives the cut to whole seconds in acknowledgements,
// and sums such as start + 900 compare exactly.
constexpr double start = 1767323000;

// Two sessions with the same owner and sid but different revisions are different sessions that
// share one binding key.
InstallationSession077 sessionOf(const QString& owner, const QString& sid, quint64 revision = 1)
{
    return InstallationSession077::sessionKey(owner, sid, revision, 1);
}

InstallationSnapshot077 snapshot(const QString& version = QStringLiteral("2.4.1"))
{
    return test::desktopSnapshot(version);
}

// A server acknowledgement of the sequence, reported at the given time.
QByteArray ackBody(qint64 sequence, double at)
{
    // The fraction of a second is dropped, and freshness ends exactly one day after the report
    // time. With the clock at start, freshUntil is start + 86400.
    const QDateTime reported = QDateTime::fromSecsSinceEpoch(qint64(at), QTimeZone::utc());
    auto iso = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + 'Z'; };
    return "{\"ok\":true,\"schemaVersion\":1,\"acceptedSequence\":" + QByteArray::number(sequence)
           + ",\"metadataReportedAt\":\"" + iso(reported) + "\",\"freshUntil\":\"" + iso(reported.addDays(1))
           + "\"}";
}

// A body that does not decode gives no value, so the comparison fails with a readable message
// instead of an exception ending the test.
std::optional<qint64> sequenceIn(const QByteArray& body)
{
    try {
        return InstallationPayload077::decode(body).reportSequence;
    } catch (...) {
        return std::nullopt;
    }
}

// The reporter over a temporary container, a settable clock, a session source and
// a transport that answers from a script (200 with a matching acknowledgement when
// the script is empty), or holds the answer until released.
class InstallationReporterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<InstallationContainer077> container =
        std::make_shared<InstallationContainer077>(dir.path() + QStringLiteral("/Installation077"));
    double clock = start;
    double jitter = 0;
    InstallationSession077 alice = sessionOf(QStringLiteral("alice"), QStringLiteral("s1"));
    // What the session source answers, separate from the session a test passes in; setting it to
    // another one makes the two disagree.
    std::optional<InstallationSession077> current = alice;
    std::deque<Result> script;
    std::vector<InstallationRequest077> sent;
    // While set, the transport records the request and then waits for this before it answers.
    std::shared_ptr<OneShot<bool>> hold;
    // Runs after the request is recorded and before its answer, for changes made in the middle of
    // a pass.
    std::function<void()> duringSend;
    InstallationReadiness077 readiness =
        InstallationReadiness077::fromReferences(QStringLiteral("live-1"), QStringLiteral("accept-1"));
    // Must stay the last member: its initialiser calls make(), which uses the container, and being
    // last it is also destroyed before everything its callbacks read.
    std::unique_ptr<Reporter> reporter = make();

    // The callbacks read the fixture's members when called, so a test can change clock, session or
    // script between passes without a new reporter. Calling this again imitates a restart, as the
    // container and its files are kept.
    std::unique_ptr<Reporter> make()
    {
        auto source = [this]() -> QCoro::Task<std::optional<InstallationSession077>> {
            co_return std::optional<InstallationSession077>(current);
        };
        auto transport = [this](InstallationRequest077 request) -> QCoro::Task<Result> {
            sent.push_back(request);
            if (duringSend)
                duringSend();
            if (hold) {
                // The future is taken before suspending, so a test may settle hold and drop it at
                // once; the coroutine does not touch the member again after waking.
                auto waiting = hold->future();
                co_await waiting;
            }
            if (script.empty())
                co_return Result::http(200, ackBody(request.sequence, clock), std::nullopt);
            // Copied before pop_front, which destroys the element front() refers to.
            Result next = script.front();
            script.pop_front();
            co_return next;
        };
        return std::make_unique<Reporter>(container, source, transport, [this] { return clock; },
                                          [this] { return jitter; });
    }

    // A reporter fresh from make() answers disabled to queue until both are set, so this has to
    // follow each make().
    void ready(const InstallationSession077& session)
    {
        test::runTask(reporter->setReadiness(readiness));
        test::runTask(reporter->setSession(session));
    }
    Outcome queue(const InstallationSnapshot077& s = snapshot()) { return test::runTask(reporter->queue(s, alice)); }
    Outcome pass(bool launch = false) { return test::runTask(reporter->foreground(alice, launch)); }
    // Dereferences without a check, so it may be used only while the reporter has a state, that
    // is, after a session was set.
    const State& state() const { return *reporter->state(); }
    // Reads the file without naming an expected identity, because a load that finds a mismatch
    // deletes the state. No value means no file.
    std::optional<State> stored() const
    {
        std::lock_guard guard(InstallationContainer077::installationLock());
        return container->loadReportState(std::nullopt, std::nullopt);
    }
};

TEST_F(InstallationReporterTest, AQueuedSnapshotIsSentOnceAndAcknowledged)
{
    ready(alice);
    EXPECT_EQ(queue(), Outcome::queued);
    EXPECT_EQ(queue(), Outcome::queued);
    // The first call used sequence 1 and moved the counter to 2. A second number for the same
    // snapshot would have made it 3.
    EXPECT_EQ(state().nextSequence, 2) << "an unchanged snapshot is not queued again";
    EXPECT_EQ(pass(), Outcome::acknowledged);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].session, alice);
    EXPECT_EQ(sent[0].timeout, 5);
    EXPECT_EQ(sequenceIn(sent[0].body), 1);
    EXPECT_FALSE(state().pending);
    ASSERT_TRUE(state().ack);
    EXPECT_EQ(state().ack->acceptedSequence, 1);
    EXPECT_EQ(state().dueAt, start + 900);
    EXPECT_EQ(stored(), state());
    // Nothing is due again before 15 minutes.
    EXPECT_EQ(pass(), Outcome::throttled);
    clock += 900;
    // Nothing was queued in between: once the interval is over, the latest snapshot is reported
    // again under the next sequence.
    EXPECT_EQ(pass(), Outcome::acknowledged);
    EXPECT_EQ(sequenceIn(sent.back().body), 2);
}

TEST_F(InstallationReporterTest, EveryAnswerLeadsToItsOutcome)
{
    // The request will carry sequence 1, so this well-formed acknowledgement of 9 must not count,
    // although its status is 200.
    const QByteArray wrongAck = ackBody(9, start);
    const struct {
        const char* name;
        Result result;
        Outcome outcome;
        std::optional<State::Block> block;
        bool pendingKept;
    } cases[] = {
        {"ack of another sequence", Result::http(200, wrongAck, std::nullopt), Outcome::retryScheduled, {}, true},
        {"bad request", Result::http(400, {}, std::nullopt), Outcome::identityReviewRequired, State::Block::identity, false},
        {"conflict", Result::http(409, {}, std::nullopt), Outcome::identityReviewRequired, State::Block::identity, false},
        {"unauthorised", Result::http(401, {}, std::nullopt), Outcome::authConfirmationRequired, State::Block::auth, true},
        {"forbidden", Result::http(403, {}, std::nullopt), Outcome::authConfirmationRequired, State::Block::auth, true},
        {"not found", Result::http(404, {}, std::nullopt), Outcome::suspended, State::Block::unsupported, true},
        {"unprocessable", Result::http(422, {}, std::nullopt), Outcome::suspended, State::Block::unsupported, true},
        {"timeout", Result::http(408, {}, std::nullopt), Outcome::retryScheduled, {}, true},
        {"server error", Result::http(503, {}, std::nullopt), Outcome::retryScheduled, {}, true},
        {"teapot", Result::http(418, {}, std::nullopt), Outcome::identityReviewRequired, State::Block::identity, false},
        // A portal's redirect or a proxy asking for credentials is not the server's word.
        {"portal redirect", Result::http(302, {}, std::nullopt), Outcome::retryScheduled, {}, true},
        {"proxy credentials", Result::http(407, {}, std::nullopt), Outcome::retryScheduled, {}, true},
        {"network", Result::networkFailure(), Outcome::retryScheduled, {}, true},
        {"cancelled", Result::cancelled(), Outcome::cancelled, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file goes before the new reporter is made, otherwise the previous case's block and
        // counter would be loaded. The clock is reset because the retried cases move it on.
        container->clearAccountState();
        reporter = make();
        clock = start;
        ready(alice);
        queue();
        script = {c.result};
        EXPECT_EQ(pass(), c.outcome);
        EXPECT_EQ(state().block, c.block);
        // An identity block drops both the pending report and the latest snapshot; the other
        // outcomes keep both, so the report can go out later.
        EXPECT_EQ(state().pending.has_value(), c.pendingKept);
        EXPECT_EQ(state().latest.has_value(), c.pendingKept);
        EXPECT_EQ(stored(), state());
        if (c.block == State::Block::unsupported) {
            EXPECT_EQ(state().unsupportedUntil, start + 86400);
        }
        if (!c.block) {
            // Retried after the back-off, counted from the answer.
            EXPECT_EQ(state().dueAt, start + 900);
            EXPECT_EQ(pass(), Outcome::throttled);
            // The script holds one answer and is used up by now, so the transport acknowledges the
            // next request by itself.
            clock += 900;
            EXPECT_EQ(pass(), Outcome::acknowledged);
        }
    }
}

TEST_F(InstallationReporterTest, BackOffFollowsTheAttemptCountAndClampsTheJitter)
{
    // The base delay is 900 and doubles with each attempt: 900, 1800, 3600. Jitter adds a share
    // between 0 and 0.1, so 0.05 gives 900 * 1.05 = 945, and 0.3 is cut to 0.1 for 1980. A
    // negative value counts as 0, and so does one that is not finite, rather than as the maximum.
    const struct {
        int attempts;
        double jitter;
        double delay;
    } cases[] = {
        {1, 0.05, 945},
        {2, 0.3, 1800 * 1.1},
        {3, 0, 3600},
        {4, -1, 3600},
        {1, INFINITY, 900},
        {2, NAN, 1800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reporter::retryDelay(c.attempts, c.jitter), c.delay) << c.attempts << " " << c.jitter;
}

TEST_F(InstallationReporterTest, RetryAfterIsReadStrictly)
{
    const double now = 1767323045; // Fri, 02 Jan 2026 03:04:05 GMT
    // A header that cannot be read strictly falls back to 900, the delay without a header. A date
    // counts from now, so 03:05:05 is 60 seconds away, and a past date gives 0. The weekday must
    // fit the date and the day needs two digits. A number of 300 digits still fits a double, while
    // 400 digits overflow to infinity and fall back.
    const struct {
        std::optional<QString> header;
        double delay;
    } cases[] = {
        {std::nullopt, 900},
        {QStringLiteral("0"), 0},
        {QStringLiteral("120"), 120},
        {QStringLiteral("-5"), 900},
        {QStringLiteral("1.5"), 900},
        {QStringLiteral(" 120"), 900},
        {QStringLiteral("Fri, 02 Jan 2026 03:05:05 GMT"), 60},
        {QStringLiteral("Thu, 01 Jan 2026 03:04:05 GMT"), 0},
        {QStringLiteral("Mon, 02 Jan 2026 03:05:05 GMT"), 900},
        {QStringLiteral("Fri, 2 Jan 2026 03:05:05 GMT"), 900},
        // The server's wish holds however long it is.
        {QStringLiteral("99999999999"), 99999999999},
        {QString(300, u'9'), QString(300, u'9').toDouble()},
        {QString(400, u'9'), 900},
        {QStringLiteral("Fri, 02 Jan 2099 03:05:05 GMT"), 4071006305 - now},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reporter::retryAfterDelay(c.header, now), c.delay) << c.header.value_or("none").toStdString();
}

TEST_F(InstallationReporterTest, RateLimitHoldsBackUntilRetryAfter)
{
    ready(alice);
    queue();
    script = {Result::http(429, {}, QStringLiteral("5000"))};
    EXPECT_EQ(pass(), Outcome::retryScheduled);
    // Kept apart from dueAt. The bound is inclusive: one second before it the pass is held back,
    // and exactly at it the report goes out.
    EXPECT_EQ(state().rateNotBefore, start + 5000);
    clock = start + 4999;
    EXPECT_EQ(pass(), Outcome::throttled);
    clock = start + 5000;
    EXPECT_EQ(pass(), Outcome::acknowledged);
}

TEST_F(InstallationReporterTest, ARateLimitLongerThanAnyClockStopsAtTheDistantFuture)
{
    ready(alice);
    queue();
    // The delay itself is a finite double, so it is not replaced by the default; only its sum with
    // the clock is capped. The capped time must also survive the file.
    script = {Result::http(429, {}, QString(300, u'9'))};
    EXPECT_EQ(pass(), Outcome::retryScheduled);
    EXPECT_EQ(state().rateNotBefore, distantFutureSeconds077);
    EXPECT_EQ(stored()->rateNotBefore, distantFutureSeconds077);
}

TEST_F(InstallationReporterTest, FourAttemptsPerWindowThenANewSequence)
{
    ready(alice);
    queue();
    script = {Result::networkFailure(), Result::networkFailure(), Result::networkFailure(), Result::networkFailure()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pass(), Outcome::retryScheduled) << i;
        // Jumps to the moment the next try is allowed. With no jitter, the four attempts fall at
        // start, start + 900, start + 2700 and start + 6300.
        clock = state().dueAt;
    }
    EXPECT_EQ(state().pending->attempts, 4);
    // The due time has been reached, so only the count of four holds this pass back.
    EXPECT_EQ(pass(), Outcome::throttled);
    // One day after the first attempt the report gets a new sequence, 2, instead of a fifth try
    // under 1. The throttled pass sent nothing, which makes five requests.
    clock = start + 86400;
    EXPECT_EQ(pass(), Outcome::acknowledged);
    EXPECT_EQ(sequenceIn(sent.back().body), 2);
    EXPECT_EQ(sent.size(), 5u);
}

TEST_F(InstallationReporterTest, AQueuedChangeWaitsUnlessTheVersionChanged)
{
    ready(alice);
    queue();
    pass();
    clock = start + 100;
    InstallationSnapshot077 other = snapshot();
    other.osVersion = QStringLiteral("6.9.0");
    queue(other);
    // A change waits for the later of the existing due time and 30 seconds from now. At start +
    // 100 that is start + 900, not start + 130; at start + 890 below it becomes start + 920.
    EXPECT_EQ(state().dueAt, start + 900);
    clock = start + 890;
    InstallationSnapshot077 third = other;
    third.osVersion = QStringLiteral("6.9.1");
    queue(third);
    EXPECT_EQ(state().dueAt, start + 920);
    queue(snapshot(QStringLiteral("2.5.0")));
    // A new app version skips the wait and is due at the current clock.
    EXPECT_EQ(state().dueAt, start + 890);
}

TEST_F(InstallationReporterTest, UnsupportedIsLiftedByALaunchAfterADayOrANewConfiguration)
{
    ready(alice);
    queue();
    script = {Result::http(404, {}, std::nullopt)};
    EXPECT_EQ(pass(), Outcome::suspended);
    clock = start + 86400;
    // The day is over, but an ordinary foreground pass does not lift the block; the same pass
    // marked as a launch does.
    EXPECT_EQ(pass(false), Outcome::suspended);
    EXPECT_EQ(pass(true), Outcome::acknowledged);

    script = {Result::http(404, {}, std::nullopt)};
    clock += 900;
    queue(snapshot(QStringLiteral("2.5.0")));
    EXPECT_EQ(pass(), Outcome::suspended);
    // Only the first reference differs. The block goes at once, without the day's wait or a
    // launch, but the report still keeps to its due time, hence the clock step below.
    test::runTask(reporter->setReadiness(
        InstallationReadiness077::fromReferences(QStringLiteral("live-2"), QStringLiteral("accept-1"))));
    EXPECT_FALSE(state().block);
    clock = state().dueAt;
    EXPECT_EQ(pass(), Outcome::acknowledged);
}

TEST_F(InstallationReporterTest, AnAuthBlockEndsOnlyForItsSession)
{
    ready(alice);
    queue();
    script = {Result::http(401, {}, std::nullopt)};
    EXPECT_EQ(pass(), Outcome::authConfirmationRequired);
    // A confirmation for another session must not release this one, or the report would go out
    // again with access the server had just rejected.
    test::runTask(reporter->authenticationConfirmed(sessionOf(QStringLiteral("bob"), QStringLiteral("s9"))));
    EXPECT_EQ(pass(), Outcome::authConfirmationRequired);
    test::runTask(reporter->authenticationConfirmed(alice));
    clock = state().dueAt;
    EXPECT_EQ(pass(), Outcome::acknowledged);
}

TEST_F(InstallationReporterTest, OneRequestPerSessionAndAReportQueuedMeanwhileWins)
{
    ready(alice);
    queue();
    hold = std::make_shared<OneShot<bool>>();
    QCoro::Task<Outcome> first = reporter->foreground(alice, false);
    // Waits until the request is out, so that the pass and the queue call below really meet a
    // report in flight.
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(pass(), Outcome::busy);
    EXPECT_EQ(queue(snapshot(QStringLiteral("2.5.0"))), Outcome::queued);
    // Settled before being dropped, as the transport waits on this object; dropped so that later
    // requests are not held.
    hold->settle(true);
    hold.reset();
    // The answer acknowledges sequence 1, but the pending report is now 2. Applying it would mark
    // the newer report as delivered, so it changes neither pending nor ack.
    EXPECT_EQ(test::runTask(std::move(first)), Outcome::superseded);
    ASSERT_TRUE(state().pending);
    EXPECT_EQ(state().pending->sequence, 2);
    EXPECT_FALSE(state().ack);
}

TEST_F(InstallationReporterTest, EqualReadinessLetsAPassInProgressComplete)
{
    ready(alice);
    queue();
    const quint64 epoch = reporter->epoch();
    // Setting the same readiness again must not move the epoch, since the pass would then find
    // itself outdated and discard its answer.
    duringSend = [this] { reporter->setReadiness(readiness); };
    EXPECT_EQ(pass(), Outcome::acknowledged);
    EXPECT_EQ(reporter->epoch(), epoch);
}

TEST_F(InstallationReporterTest, ASessionSourceNamingAnotherSessionIsAdopted)
{
    ready(alice);
    queue();
    // Same owner and sid, next revision: another session, but the same binding key.
    const InstallationSession077 renewed = sessionOf(QStringLiteral("alice"), QStringLiteral("s1"), 2);
    current = renewed;
    EXPECT_EQ(pass(), Outcome::sessionChanged);
    // The session is checked with the source before anything is sent, so no request goes out for
    // the outdated one.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(stored(), state());
    // Same binding key: the counter and times stay, the reports of the old session go.
    EXPECT_EQ(state().nextSequence, 2);
    EXPECT_FALSE(state().latest);
    EXPECT_FALSE(state().pending);
    // The reporter now belongs to the renewed session, so the session it started with is turned
    // away.
    EXPECT_EQ(test::runTask(reporter->queue(snapshot(), alice)), Outcome::sessionChanged);
}

TEST_F(InstallationReporterTest, SignOutAndAnotherBindingKeyStartAfresh)
{
    ready(alice);
    queue();
    pass();
    test::runTask(reporter->setSession(std::nullopt));
    EXPECT_EQ(stored(), std::nullopt);
    test::runTask(reporter->setSession(alice));
    // The counter had moved on before signing out. It starts at 1 again because signing out
    // removed the stored state.
    EXPECT_EQ(state().nextSequence, 1);
    queue();
    const InstallationSession077 bob = sessionOf(QStringLiteral("bob"), QStringLiteral("s2"));
    current = bob;
    // Switches directly, without signing out first; the different binding key alone is enough to
    // start a new state.
    test::runTask(reporter->setSession(bob));
    EXPECT_EQ(state().nextSequence, 1);
    EXPECT_EQ(state().bindingKey, bob.bindingKey);
    EXPECT_EQ(stored()->bindingKey, bob.bindingKey);
}

TEST_F(InstallationReporterTest, QueueAnswersInOrderOfItsChecks)
{
    InstallationSnapshot077 invalid = snapshot();
    // Capabilities out of order make the snapshot invalid. The same snapshot is used in all three
    // calls, so the results show the order of the checks: readiness first, then the session, and
    // the content last.
    invalid.capabilities = {QStringLiteral("z"), QStringLiteral("a")};
    EXPECT_EQ(test::runTask(reporter->queue(invalid, alice)), Outcome::disabled);
    ready(alice);
    EXPECT_EQ(test::runTask(reporter->queue(invalid, sessionOf(QStringLiteral("bob"), QStringLiteral("x")))),
              Outcome::sessionChanged);
    EXPECT_THROW(test::runTask(reporter->queue(invalid, alice)), InstallationValidation077);
    // The refused snapshot used up no sequence.
    EXPECT_EQ(state().nextSequence, 1);
}

TEST_F(InstallationReporterTest, AReportBeyondTheLastSequenceIsRefusedAndChangesNothing)
{
    ready(alice);
    State last = state();
    last.nextSequence = State::maxNextSequence;
    {
        std::lock_guard guard(InstallationContainer077::installationLock());
        // Saved behind the running reporter's back, which has its own copy in memory; the reporter
        // made below reads it from the file.
        container->saveReportState(last);
    }
    reporter = make();
    ready(alice);
    try {
        queue();
        ADD_FAILURE() << "queued past the last sequence";
    } catch (const InstallationValidation077& error) {
        EXPECT_EQ(error.value(), InstallationValidation077::Case::value);
    }
    // The counter must neither move nor wrap, and the refused snapshot must not linger as the
    // latest one.
    EXPECT_EQ(state().nextSequence, State::maxNextSequence);
    EXPECT_FALSE(state().pending);
    EXPECT_FALSE(state().latest);
}

TEST_F(InstallationReporterTest, TimesLeftByAClockThatWentBackDoNotHoldReportsBack)
{
    ready(alice);
    queue();
    // Written while the clock stood ten years ahead.
    const double ahead = start + 10 * 365 * 86400.0;
    script = {Result::http(500, {}, std::nullopt)};
    clock = ahead;
    EXPECT_EQ(pass(), Outcome::retryScheduled);
    // The file now holds a due time about ten years after the clock set below; taken at its word,
    // it would silence the reporter for that long.
    EXPECT_GT(stored()->dueAt, ahead);

    clock = start + 10;
    // A new reporter has to judge the stored times against its own clock when it takes the state
    // over.
    reporter = make();
    ready(alice);
    queue();
    EXPECT_EQ(pass(), Outcome::acknowledged);
}

TEST_F(InstallationReporterTest, TheBindingIsGivenOnlyWhileFreshAndAgreeingWithTheFile)
{
    ready(alice);
    queue();
    ASSERT_EQ(pass(), Outcome::acknowledged);
    const QString id = container->installationID();
    // Microseconds to seconds, the unit of the clock. The acknowledgement was made at start, so
    // this is start + 86400.
    const double fresh = double(state().ack->freshUntil.microsecondsSinceEpoch) / 1e6;

    clock = fresh - 1;
    EXPECT_EQ(test::runTask(reporter->pushAcknowledgedBinding(alice)), (PushAcknowledgedBinding077{alice, id}));
    // The end is exclusive: one second earlier the binding is still given, at this very moment no
    // longer.
    clock = fresh;
    EXPECT_EQ(test::runTask(reporter->pushAcknowledgedBinding(alice)), std::nullopt);

    clock = fresh - 1;
    // Changes only the configuration key, and only in the file. The reporter's memory still holds
    // a fresh acknowledgement, so the missing binding shows that the file is consulted on each
    // request.
    State changed = state();
    changed.configurationKey = QString(64, u'0');
    {
        std::lock_guard guard(InstallationContainer077::installationLock());
        container->saveReportState(changed);
    }
    EXPECT_EQ(test::runTask(reporter->pushAcknowledgedBinding(alice)), std::nullopt);
    EXPECT_EQ(test::runTask(reporter->pushAcknowledgedBinding(sessionOf(QStringLiteral("bob"), QStringLiteral("x")))),
              std::nullopt);
}

TEST_F(InstallationReporterTest, AFailedWriteSendsNothing)
{
    ready(alice);
    queue();
    // A folder in place of the file: the attempt cannot be stored, so it is not made.
    const QString file = container->root() + u'/' + InstallationContainer077::reportStateName;
    // Queueing has already written the file, so it must go before a folder can take its name.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_EQ(pass(), Outcome::storageFailure);
    EXPECT_TRUE(sent.empty());
}

TEST(InstallationReadiness, KeyDependsOnWhereTheReferencesSplit)
{
    using R = InstallationReadiness077;
    EXPECT_THROW(R::fromReferences(QString(), QStringLiteral("a")), InstallationValidation077);
    EXPECT_THROW(R::fromReferences(QStringLiteral("a"), QString()), InstallationValidation077);
    // Both pairs join to "abc", so a key over the plain concatenation would be the same for both;
    // the boundary has to enter the key.
    const QString ab_c = R::fromReferences(QStringLiteral("ab"), QStringLiteral("c")).configurationKey();
    const QString a_bc = R::fromReferences(QStringLiteral("a"), QStringLiteral("bc")).configurationKey();
    EXPECT_NE(ab_c, a_bc);
    EXPECT_EQ(ab_c.size(), 64);
    EXPECT_EQ(ab_c, ab_c.toLower());
    // The same two texts give another key as a session binding, so a key of one kind cannot pass
    // for the other.
    EXPECT_NE(ab_c, InstallationSession077::bindingKeyOf(QStringLiteral("ab"), QStringLiteral("c")));
}

} // namespace
