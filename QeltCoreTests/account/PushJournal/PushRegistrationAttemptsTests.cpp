/*
 * Checks how the registration journal admits, sends and settles attempts for one reserved provider
 * revision, with a temporary directory, a clock and a jitter under the test's control. SetUp
 * reconciles the domain and reserves revision 1; beginAttempt then claims the file and writes the
 * next due time, markTransportStarted records the sending, and complete stores the answer and
 * gives the claim back. The outcome is read from the file and from the returned status. Due times,
 * blocks and claims each can hold back the next attempt, so tests move the clock or abandon an
 * attempt before going on.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace {

using State = PushJournalState077;
using Status = PushJournalStatus077;
using Completion = PushGenerationCompletion077;
using Attempt = PushGenerationAttempt077;
using Admission = PushGenerationAdmission077;
using Platform = InstallationSnapshot077::Platform;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString epoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
constexpr double start = 1767323000;

// A journal with one pending reservation of revision 1, and the transport's side of an attempt.
class PushRegistrationAttemptsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    double clock = start;
    double jitter = 0;
    // Declared after dir, clock and jitter because make() needs the directory's path at once and
    // its lambdas read the other two later.
    std::unique_ptr<PushRegistrationJournal077> journal = make();
    InstallationSession077 alice = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 1, 1);
    PushAcknowledgedBinding077 binding{alice, installation};
    PushJournalDomain077 domain = PushJournalDomain077::make(alice, epoch, installation);

    std::unique_ptr<PushRegistrationJournal077> make()
    {
        // The clock and jitter are read through this at each call, so assigning the fields acts on
        // journals that already exist. A second journal made here shares the directory and so the
        // file.
        auto j = std::make_unique<PushRegistrationJournal077>(PushJournalDisk077(dir.path()), [this] { return clock; },
                                                              [this] { return jitter; });
        j->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        return j;
    }
    void SetUp() override
    {
        // Reconcile comes first so that the file belongs to this domain when the provider is
        // reserved in it.
        test::runTask(journal->reconcile(domain, binding));
        test::runTask(journal->reserve(domain, binding,
                                       PushGenerationProvider077::make(1, Platform::ios, QStringLiteral("fcm"),
                                                                       std::nullopt, std::nullopt, std::nullopt)));
    }
    // Asks for revision 1, on the fixture's journal unless another one is given. The launch flag
    // matters for ending a suspension.
    Admission begin(bool launch = false, PushRegistrationJournal077* on = nullptr)
    {
        return test::runTask((on ? on : journal.get())->beginAttempt(domain, binding, 1, launch));
    }
    // Gives nullopt when the attempt was admitted, so comparing with nullopt means that nothing
    // stood in the way.
    static std::optional<Status> blocked(const Admission& a)
    {
        const auto* b = std::get_if<Admission::Blocked>(&a.value);
        return b ? std::optional(b->status) : std::nullopt;
    }
    Attempt admitted(bool launch = false)
    {
        const Admission a = begin(launch);
        EXPECT_EQ(blocked(a), std::nullopt);
        // If the admission was blocked, the expectation above has already failed the test; an
        // empty attempt is returned so that the variant is not read with the wrong type.
        return std::get_if<Attempt>(&a.value) ? std::get<Attempt>(a.value) : Attempt{};
    }
    // Takes an admitted attempt through readback, start and completion. The start has to come
    // before complete, which answers stale for an attempt that was never started.
    Status finish(const Attempt& a, Completion result)
    {
        EXPECT_TRUE(test::runTask(journal->readback(a, domain, binding, 1)));
        EXPECT_TRUE(test::runTask(journal->markTransportStarted(a, domain, binding, 1)));
        return test::runTask(journal->complete(a, domain, binding, 1, std::move(result)));
    }
    static Completion failure() { return Completion{Completion::Failure::networkFailure}; }
    std::optional<State> stored() const
    {
        // A new disk object reads the file itself, so expectations see what was really written and
        // not what a journal keeps in memory.
        const PushJournalDisk077 disk(dir.path());
        return disk.read(disk.fileURL());
    }
    PushGenerationACK077 ackFor(const Attempt& a) const
    {
        // The acknowledgement repeats the attempt's own registration id and sequence, as an answer
        // to exactly this request.
        return PushGenerationACK077{a.request.registrationID, a.request.sequence, MessageSoundChoice::system};
    }
};

TEST_F(PushRegistrationAttemptsTest, FourAttemptsPerWindowWithDoublingBackOff)
{
    // The delay doubles from 900 to 1800 and 3600 and then stays there, so the fourth attempt
    // waits no longer than the third.
    const double delays[] = {900, 1800, 3600, 3600};
    for (int i = 0; i < 4; ++i) {
        const Attempt a = admitted();
        EXPECT_EQ(a.attemptNumber, i + 1);
        EXPECT_EQ(a.retryDelay, delays[i]);
        // The due time is stored on admission. An attempt that never reports back therefore still
        // costs its delay.
        EXPECT_EQ(stored()->entry->dueAt, clock + delays[i]) << "written before anything is sent";
        EXPECT_EQ(finish(a, failure()), Status::retryWait);
        clock = stored()->entry->dueAt;
    }
    // The clock has reached the due time, but the four attempts of this window are used up, so the
    // wait goes on.
    EXPECT_EQ(blocked(begin()), Status::dueWait);
    // The window counts from the first attempt, made at start. The four delays add up to 9900,
    // well short of 86400; at that point the count and the delay begin again at 1 and 900.
    clock = start + 86400;
    const Attempt next = admitted();
    EXPECT_EQ(next.attemptNumber, 1);
    EXPECT_EQ(next.retryDelay, 900);
}

TEST_F(PushRegistrationAttemptsTest, JitterSpreadsTheBackOffWithinItsBounds)
{
    const struct {
        double jitter;
        int priorAttempts;
        double delay;
    } cases[] = {{0.05, 0, 945}, {0.5, 0, 900 * 1.1}, {-1, 0, 900}, {NAN, 0, 900}, {0.1, 3, 3960}};
    for (const auto& c : cases) {
        State state = *stored();
        // The attempt count, window start and attempt id are set together: all present after
        // earlier attempts, or no attempts and both others empty.
        state.entry->attempts = c.priorAttempts;
        state.entry->windowStart = c.priorAttempts ? std::optional(clock) : std::nullopt;
        state.entry->attemptID = c.priorAttempts ? std::optional(epoch) : std::nullopt;
        // A due time of 0 lies in the past, so the wait left by the previous row does not block
        // this one.
        state.entry->dueAt = 0;
        const PushJournalDisk077 disk(dir.path());
        disk.write(state, disk.fileURL());
        jitter = c.jitter;
        const Attempt a = admitted();
        EXPECT_EQ(a.retryDelay, c.delay) << c.jitter;
        // Gives the claim back; otherwise the next row would find the file busy.
        test::runTask(journal->abandon(a));
    }
}

TEST_F(PushRegistrationAttemptsTest, OneAttemptPerFileAcrossJournalObjects)
{
    const Attempt a = admitted();
    EXPECT_EQ(blocked(begin()), Status::busy);
    const std::unique_ptr<PushRegistrationJournal077> other = make();
    // The claim belongs to the file, not to the journal object, so a second journal on the same
    // directory is held off too.
    EXPECT_EQ(blocked(begin(false, other.get())), Status::busy);
    test::runTask(journal->abandon(a));
    // Abandoning frees the claim but does not undo the due time written on admission, so the
    // status moves from busy to dueWait.
    EXPECT_EQ(blocked(begin()), Status::dueWait);
    clock = stored()->entry->dueAt;
    EXPECT_EQ(blocked(begin()), std::nullopt);
}

TEST_F(PushRegistrationAttemptsTest, TheTransportStartsOnceAndOnlyAStartedAttemptCompletes)
{
    const Attempt a = admitted();
    EXPECT_FALSE(test::runTask(journal->readback(a, domain, binding, 2))) << "another revision";
    // Completing an attempt that was never started is stale, whatever the result says, and it ends
    // the claim as well.
    EXPECT_EQ(test::runTask(journal->complete(a, domain, binding, 1, failure())), Status::stale);
    EXPECT_FALSE(test::runTask(journal->readback(a, domain, binding, 1))) << "the claim is gone";

    clock = stored()->entry->dueAt;
    const Attempt b = admitted();
    EXPECT_TRUE(test::runTask(journal->markTransportStarted(b, domain, binding, 1)));
    // A second start of the same attempt is refused, which keeps one admission from being sent
    // twice.
    EXPECT_FALSE(test::runTask(journal->markTransportStarted(b, domain, binding, 1)));
    const PushGenerationACK077 ack = ackFor(b);
    EXPECT_EQ(test::runTask(journal->complete(b, domain, binding, 1, Completion{Completion::Acknowledged{ack}})),
              Status::accepted);
    EXPECT_EQ(test::runTask(journal->currentProof(domain)), (PushGenerationProof077{domain, 1, ack}));
    EXPECT_EQ(stored()->entry->phase, State::Phase::accepted);
    // With the entry accepted there is nothing left to send, so a new attempt is turned away with
    // that status.
    EXPECT_EQ(blocked(begin()), Status::accepted);
}

TEST_F(PushRegistrationAttemptsTest, AnswersChangeTheStreamAndTheEntry)
{
    using Code = PushGenerationErrorCode077;
    // A block holds the whole stream, while the phase belongs to the entry. A sequence conflict
    // ends the entry alone and a full history ends both; waiting for authentication or a
    // suspension blocks the stream but leaves the entry pending, to be sent later. A cancellation
    // changes neither.
    const struct {
        const char* name;
        Completion result;
        Status answer;
        std::optional<State::Block> block;
        State::Phase phase;
    } cases[] = {
        {"sequence conflict", Completion{Completion::Terminal{{Code::sequenceConflict}}}, Status::operationTerminal,
         std::nullopt, State::Phase::terminal},
        {"history full", Completion{Completion::Terminal{{Code::historyFull}}}, Status::streamTerminal,
         State::Block::terminal, State::Phase::terminal},
        {"authentication", Completion{Completion::AuthWait{PushGenerationAuthStatus077::unauthorized}}, Status::authWait,
         State::Block::auth, State::Phase::pending},
        {"suspension", Completion{Completion::Suspended{PushGenerationSuspendStatus077::notFound}}, Status::suspended,
         State::Block::suspended, State::Phase::pending},
        {"cancelled", Completion{Completion::Failure::cancelled}, Status::cancelled, std::nullopt, State::Phase::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file clears the block and the attempts of the previous row; SetUp then
        // reconciles and reserves afresh with the same journal.
        QFile::remove(PushJournalDisk077(dir.path()).fileURL());
        clock = start;
        SetUp();
        EXPECT_EQ(finish(admitted(), c.result), c.answer);
        EXPECT_EQ(stored()->block, c.block);
        EXPECT_EQ(stored()->entry->phase, c.phase);
    }
}

TEST_F(PushRegistrationAttemptsTest, ARateLimitHoldsTheStreamBack)
{
    const Attempt a = admitted();
    EXPECT_EQ(finish(a, Completion{Completion::RateLimited{std::nullopt}}), Status::retryWait);
    // The server named no time, so the hold is at least the first delay, 900 after start.
    EXPECT_GE(stored()->rateNotBefore, start + 900);
    clock = stored()->entry->dueAt;
    // The entry's due time has come, but the stream's own limit may lie later. Only then is the
    // attempt still held back; with both at the same moment it is admitted.
    EXPECT_EQ(blocked(begin()), stored()->rateNotBefore > clock ? std::optional(Status::dueWait) : std::nullopt);
}

TEST_F(PushRegistrationAttemptsTest, ASupersededAttemptStillBlocksForAuthentication)
{
    const Attempt a = admitted();
    EXPECT_TRUE(test::runTask(journal->markTransportStarted(a, domain, binding, 1)));
    // Reserving revision 2 replaces the entry while the attempt for revision 1 is still on its
    // way.
    test::runTask(journal->reserve(domain, binding,
                                   PushGenerationProvider077::make(2, Platform::ios, QStringLiteral("fcm-2"),
                                                                   std::nullopt, std::nullopt, std::nullopt)));
    const Completion auth{Completion::AuthWait{PushGenerationAuthStatus077::forbidden}};
    // The answer is stale for the entry, but a refused authentication concerns the stream as a
    // whole, so the block is stored all the same.
    EXPECT_EQ(test::runTask(journal->complete(a, domain, binding, 1, auth)), Status::stale);
    EXPECT_EQ(stored()->block, State::Block::auth);
    EXPECT_EQ(test::runTask(journal->authenticationConfirmed(domain, binding)), Status::retryWait);
    EXPECT_FALSE(stored()->block);
    // Confirming again with no block left gives the same status and leaves the stored bytes as
    // they were.
    const QByteArray before = stored()->stored();
    EXPECT_EQ(test::runTask(journal->authenticationConfirmed(domain, binding)), Status::retryWait);
    EXPECT_EQ(stored()->stored(), before);
}

// The server holds what it acknowledged even when the attempt stopped being current while
// it travelled: the proof is kept while the entry is still the attempt's, and only a newer
// reservation that replaced the entry leaves nothing to record.
TEST_F(PushRegistrationAttemptsTest, AnAcknowledgementIsKeptWhileTheEntryIsStillTheAttempts)
{
    const struct {
        const char* name;
        // Runs between the start of the transport and its answer. The lambdas reach the journal
        // through this, so they act on the one made for their row.
        std::function<void(CancelToken&)> meanwhile;
        Status answer;
        bool kept;
    } cases[] = {
        {"the caller was cancelled", [](CancelToken& cancel) { cancel.cancel(); }, Status::accepted, true},
        {"the readiness moved",
         [this](CancelToken&) {
             journal->setReadiness(
                 PushLinkageReadiness077::fromReferences(QStringLiteral("owner-2"), QStringLiteral("accept")));
         },
         Status::accepted, true},
        {"the journal was disabled", [this](CancelToken&) { journal->setReadiness(std::nullopt); },
         Status::accepted, true},
        {"a newer reservation replaced the entry",
         [this](CancelToken&) {
             test::runTask(journal->reserve(domain, binding,
                                            PushGenerationProvider077::make(2, Platform::ios, QStringLiteral("fcm-2"),
                                                                            std::nullopt, std::nullopt, std::nullopt)));
         },
         Status::stale, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(PushJournalDisk077(dir.path()).fileURL());
        // Earlier rows change or remove the readiness, so each row needs a journal with its own.
        journal = make();
        SetUp();
        const Attempt a = admitted();
        ASSERT_TRUE(test::runTask(journal->markTransportStarted(a, domain, binding, 1)));
        CancelToken cancel;
        c.meanwhile(cancel);
        const PushGenerationACK077 ack = ackFor(a);
        EXPECT_EQ(test::runTask(journal->complete(a, domain, binding, 1, Completion{Completion::Acknowledged{ack}},
                                                  cancel)),
                  c.answer);
        const std::optional<State> state = stored();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->proof, c.kept ? std::optional(PushGenerationProof077{domain, 1, ack}) : std::nullopt);
        // In the last row the pending entry is the newer reservation, untouched by the answer to
        // the older attempt.
        EXPECT_EQ(state->entry->phase, c.kept ? State::Phase::accepted : State::Phase::pending);
        // The fixture's journal may be disabled by now, so the claim is probed through a new one
        // on the same file.
        const std::unique_ptr<PushRegistrationJournal077> other = make();
        EXPECT_NE(blocked(begin(false, other.get())), Status::busy) << "the claim was released";
    }
}

// A registration sent and not yet answered may already be the server's: another
// account's reconcile waits for it rather than replacing the file its answer lands in,
// and its own account does not clear that file either.
TEST_F(PushRegistrationAttemptsTest, ARegistrationOnItsWayKeepsItsFile)
{
    // Another account with the same installation and epoch, so the domains differ by the session
    // alone.
    const InstallationSession077 boris =
        InstallationSession077::sessionKey(QStringLiteral("boris"), QStringLiteral("s2"), 1, 1);
    const PushAcknowledgedBinding077 borisBinding{boris, installation};
    const PushJournalDomain077 borisDomain = PushJournalDomain077::make(boris, epoch, installation);
    const Attempt a = admitted();
    ASSERT_TRUE(test::runTask(journal->markTransportStarted(a, domain, binding, 1)));

    // The answer to alice's attempt still has to find her entry, so boris must wait instead of
    // taking the file over.
    EXPECT_EQ(test::runTask(journal->reconcile(borisDomain, borisBinding)), Status::waitingDomain);
    // Even the owner is refused here: clearing now would lose the record of a registration the
    // server may already hold.
    EXPECT_FALSE(test::runTask(journal->clearOwnedWork(domain)));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->domain, domain);

    const PushGenerationACK077 ack = ackFor(a);
    EXPECT_EQ(test::runTask(journal->complete(a, domain, binding, 1, Completion{Completion::Acknowledged{ack}})),
              Status::accepted);
    EXPECT_EQ(test::runTask(journal->reconcile(borisDomain, borisBinding)), Status::waitingDomain)
        << "the accepted registration waits for its retirement";
    // Now that the answer is stored, clearing is allowed, unlike during the transport above.
    EXPECT_TRUE(test::runTask(journal->clearOwnedWork(domain))) << "once answered, its own account may clear it";
}

TEST_F(PushRegistrationAttemptsTest, ASuspensionEndsOnlyWithALaunchAfterItsEnd)
{
    const Attempt a = admitted();
    finish(a, Completion{Completion::Suspended{PushGenerationSuspendStatus077::unsupportedSchema}});
    // The clock stands exactly at the end of the suspension, and that moment already counts as
    // past it.
    clock = stored()->suspendedUntil;
    // Time alone does not lift the block; the same moment with the launch flag set does.
    EXPECT_EQ(blocked(begin(false)), Status::suspended);
    EXPECT_EQ(blocked(begin(true)), std::nullopt);
    EXPECT_FALSE(stored()->block) << "the lifted block is written with the admission";
}

} // namespace
