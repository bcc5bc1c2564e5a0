/*
 * Exercises the registration journal against a real file in a temporary folder, with the clock
 * under the test's control. Most tests first reconcile a domain, which creates the stored state,
 * then reserve a provider, which fills its entry. Outcomes are judged both by the returned status
 * or thrown case and by reading the file back. States that would need a server's answer are
 * written straight into the file, and the journal picks them up at its next call.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Status = PushJournalStatus077;
using Platform = InstallationSnapshot077::Platform;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString firstEpoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
const QString secondEpoch = QStringLiteral("886313e1-3b8a-4372-9b90-0c9aee199e5d");
// A whole number of seconds, so sums such as start + 130 are exact in a double and can be compared
// for equality.
constexpr double start = 1767323000;

// Only the revision and the first token vary, so two calls with one revision and different tokens
// produce the conflicting pair that a reservation must refuse.
PushGenerationProvider077 provider(quint64 revision, const QString& fcm = QStringLiteral("fcm-token"))
{
    return PushGenerationProvider077::make(revision, Platform::ios, fcm, QStringLiteral("apns-token"), std::nullopt,
                                           std::nullopt);
}

// Gives nullopt when no journal error was thrown. That never equals an expected case, so an
// operation that wrongly succeeds fails the comparison.
std::optional<J::Case> failure(const std::function<void()>& work)
{
    const std::optional<J> thrown = test::thrownBy<J>(work);
    return thrown ? std::optional(thrown->value()) : std::nullopt;
}

class PushRegistrationJournalTest : public ::testing::Test {
protected:
    // Must stay the first member: the journal and the path below are initialised from it, in
    // declaration order.
    QTemporaryDir dir;
    double clock = start;
    // The clock callback reads the member through this, so assigning to clock in a test moves the
    // journal's time from its next call on.
    PushRegistrationJournal077 journal{PushJournalDisk077(dir.path()), [this] { return clock; }, [] { return 0.0; }};
    InstallationSession077 alice = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 1, 1);
    // The helpers pass this member along, so a test that acts for another account has to replace
    // it before calling them.
    PushAcknowledgedBinding077 binding{alice, installation};
    PushJournalDomain077 domain = PushJournalDomain077::make(alice, firstEpoch, installation);
    QString path = PushJournalDisk077(dir.path()).fileURL();

    PushRegistrationJournalTest()
    {
        // A journal without readiness answers disabled to reconcile and reserve, so each test
        // starts with it set.
        journal.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
    }
    Status reconcile(const PushJournalDomain077& d) { return test::runTask(journal.reconcile(d, binding)); }
    Status reserve(const PushGenerationProvider077& p) { return test::runTask(journal.reserve(domain, binding, p)); }
    // Reads through a disk object of its own, so the result is what lies in the file and not what
    // the journal may hold in memory.
    std::optional<State> stored() const { return PushJournalDisk077(dir.path()).read(path); }
    // A file that is missing or cannot be opened gives empty bytes, the same as an empty file.
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The server's acceptance of the reserved request, as the completion records it.
    PushGenerationProof077 accept()
    {
        // Call this only after a reservation: the state and its entry are dereferenced without a
        // check.
        State state = *stored();
        // The proof takes its registration ID and sequence from the reserved body itself, so that
        // it matches the entry it is stored with.
        const PushGenerationRequest077 request = PushGenerationRequest077::decode(state.entry->body, state.entry->revision);
        const PushGenerationProof077 proof{domain, state.entry->revision,
                                           PushGenerationACK077{request.registrationID, request.sequence,
                                                                MessageSoundChoice::system}};
        state.entry->phase = State::Phase::accepted;
        state.entry->attempts = 1;
        state.entry->windowStart = start;
        // The epoch string is reused as an attempt ID; no test here compares it.
        state.entry->attemptID = secondEpoch;
        state.proof = proof;
        PushJournalDisk077(dir.path()).write(state, path);
        return proof;
    }
};

TEST_F(PushRegistrationJournalTest, ADisabledJournalTouchesNothingButStillClearsItsOwnWork)
{
    EXPECT_EQ(reconcile(domain), Status::noReservation);
    const QByteArray before = bytes();
    const quint64 epoch = journal.gateEpoch();
    // Setting equal references again leaves the gate epoch alone; only the removal below moves it,
    // by one.
    journal.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
    EXPECT_EQ(journal.gateEpoch(), epoch);
    journal.setReadiness(std::nullopt);
    EXPECT_EQ(journal.gateEpoch(), epoch + 1);

    EXPECT_EQ(reconcile(domain), Status::disabled);
    EXPECT_EQ(reserve(provider(1)), Status::disabled);
    EXPECT_EQ(test::runTask(journal.currentProof(domain)), std::nullopt);
    EXPECT_EQ(bytes(), before);
    // Clearing works without readiness too, and removes the whole file rather than just the entry.
    EXPECT_TRUE(test::runTask(journal.clearOwnedWork(domain)));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PushRegistrationJournalTest, ReservationsFollowTheRevision)
{
    EXPECT_EQ(test::runTask(journal.reconcile(std::nullopt, binding)), Status::waitingDomain);
    EXPECT_EQ(reconcile(domain), Status::noReservation);
    // The first reservation may carry any revision seen here, not just 1. It takes sequence 1 and
    // leaves 2 as the next, and is due at once.
    EXPECT_EQ(reserve(provider(2)), Status::reserved);
    const State first = *stored();
    EXPECT_EQ(first.nextSequence, 2);
    EXPECT_EQ(first.entry->dueAt, start);

    EXPECT_EQ(reserve(provider(2)), Status::reserved);
    EXPECT_EQ(*stored(), first) << "the same reservation is not written again";
    // An equal revision must mean equal values: with another token it is a conflict, while a lower
    // revision is merely stale.
    EXPECT_EQ(failure([&] { reserve(provider(2, QStringLiteral("other"))); }), J::Case::revisionConflict);
    EXPECT_EQ(reserve(provider(1)), Status::stale);

    clock = start + 100;
    EXPECT_EQ(reserve(provider(3)), Status::reserved);
    const State next = *stored();
    EXPECT_EQ(next.nextSequence, 3);
    // A replacement is due 30 seconds after the moment it is reserved: the clock stands at start +
    // 100, which gives start + 130. The first reservation had no such delay.
    EXPECT_EQ(next.entry->dueAt, start + 130);
    EXPECT_EQ(next.entry->attempts, 0);
    const auto registration = [](const State& s) {
        return PushGenerationRequest077::decode(s.entry->body, s.entry->revision).registrationID;
    };
    // A new revision is a new registration, so its ID must not be carried over from the entry it
    // replaces.
    EXPECT_NE(registration(next), registration(first));
}

TEST_F(PushRegistrationJournalTest, ANewLoginWaitsForTheOldOneToBeCleared)
{
    reconcile(domain);
    reserve(provider(1));
    const QByteArray before = bytes();
    // Same account and installation; the login epoch alone makes this another domain.
    const PushJournalDomain077 relogin = PushJournalDomain077::make(alice, secondEpoch, installation);
    EXPECT_EQ(reconcile(relogin), Status::waitingDomain);
    EXPECT_EQ(bytes(), before);
    // Clearing takes the old domain, not the new one, since it is the owner of the work on file.
    EXPECT_TRUE(test::runTask(journal.clearOwnedWork(domain)));
    EXPECT_EQ(reconcile(relogin), Status::noReservation);
    EXPECT_EQ(stored()->domain, relogin);
    EXPECT_FALSE(stored()->entry);
}

// An accepted registration of another owner is not forgotten: the server would go on
// pushing that account's messages here. Once retired, the state gives way.
TEST_F(PushRegistrationJournalTest, AnotherOwnerWaitsForTheRecordsRegistrationToBeRetired)
{
    reconcile(domain);
    reserve(provider(1));
    const PushGenerationProof077 proof = accept();
    const InstallationSession077 bob = InstallationSession077::sessionKey(QStringLiteral("bob"), QStringLiteral("s2"), 1, 1);
    binding = PushAcknowledgedBinding077{bob, installation};
    // Keeps the first login epoch, so the refusal below comes from the change of account.
    const PushJournalDomain077 other = PushJournalDomain077::make(bob, firstEpoch, installation);
    EXPECT_EQ(reconcile(other), Status::waitingDomain);
    EXPECT_EQ(stored()->proof, proof);
    // The old domain and proof stay readable while the other owner waits; the proof is what the
    // cleanup below needs.
    EXPECT_EQ(test::runTask(journal.storedDomain()), domain);
    EXPECT_EQ(test::runTask(journal.storedProof()), proof);

    ASSERT_TRUE(test::runTask(journal.cleanupAcknowledged(proof)));
    EXPECT_EQ(reconcile(other), Status::noReservation);
    EXPECT_EQ(stored()->domain, other);
    EXPECT_FALSE(stored()->proof);
    // The new owner's state starts afresh at sequence 1 and does not go on from the 2 that the
    // first owner's reservation had left.
    EXPECT_EQ(stored()->nextSequence, 1);
}

TEST_F(PushRegistrationJournalTest, DomainsAreCheckedAgainstTheirBinding)
{
    PushJournalDomain077 malformed = domain;
    // The hash is accepted in lower case only. The form is checked apart from the match with the
    // binding: a malformed domain is corrupt, a well-formed one of another binding is
    // domainChanged.
    malformed.ownerHash = malformed.ownerHash.toUpper();
    EXPECT_EQ(failure([&] { reconcile(malformed); }), J::Case::corrupt);
    PushJournalDomain077 foreign = domain;
    foreign.bindingHash = QString(64, u'c');
    EXPECT_EQ(failure([&] { reconcile(foreign); }), J::Case::domainChanged);
    EXPECT_EQ(failure([&] { reserve(provider(1)); }), J::Case::domainChanged) << "no state of the domain yet";
    reconcile(domain);
    // A control character inside a token makes the provider invalid, here a tab.
    EXPECT_EQ(failure([&] { reserve(provider(1, QStringLiteral("tab\there"))); }), J::Case::invalid);
    // The provider below is an ordinary one, so the failure comes from the clock not being a
    // number.
    clock = NAN;
    EXPECT_EQ(failure([&] { reserve(provider(1)); }), J::Case::invalid);
}

TEST_F(PushRegistrationJournalTest, BlocksDecideWhatAReservationMayDo)
{
    reconcile(domain);
    State state = *stored();
    state.block = State::Block::terminal;
    // Written behind the journal's back. The reservation below sees the block, so the journal goes
    // by the file and not by an earlier reading.
    PushJournalDisk077(dir.path()).write(state, path);
    EXPECT_EQ(reserve(provider(1)), Status::streamTerminal);

    state.block = State::Block::suspended;
    // A day ahead of the clock, which does not move in this test, so the suspension cannot simply
    // have run out when it is found lifted below.
    state.suspendedUntil = start + 86400;
    PushJournalDisk077(dir.path()).write(state, path);
    // Unlike a terminal block, a suspension still lets a reservation be stored; the block stays in
    // place beside it.
    EXPECT_EQ(reserve(provider(1)), Status::reserved);
    EXPECT_EQ(stored()->block, State::Block::suspended) << "the key is unchanged";

    journal.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner-2"), QStringLiteral("accept")));
    // The changed readiness takes effect on the file through this reconcile, which drops the block
    // and sets its end back to zero.
    EXPECT_EQ(reconcile(domain), Status::noReservation);
    EXPECT_FALSE(stored()->block) << "a changed readiness lifts the suspension";
    EXPECT_EQ(stored()->suspendedUntil, 0);
}

TEST_F(PushRegistrationJournalTest, OnlyTheExactProofIsCleanedUp)
{
    reconcile(domain);
    reserve(provider(1));
    const PushGenerationProof077 proof = accept();
    EXPECT_EQ(test::runTask(journal.currentProof(domain)), proof);
    // Once accepted, the same provider is reported as accepted and not reserved a second time.
    EXPECT_EQ(reserve(provider(1)), Status::accepted);

    PushGenerationProof077 other = proof;
    // Registration ID and sequence still match; the sound alone differs, and that is enough to
    // refuse the cleanup.
    other.ack.messageSound = MessageSoundChoice::silent;
    const QByteArray before = bytes();
    EXPECT_FALSE(test::runTask(journal.cleanupAcknowledged(other)));
    EXPECT_EQ(bytes(), before);

    EXPECT_TRUE(test::runTask(journal.cleanupAcknowledged(proof)));
    EXPECT_FALSE(stored()->proof);
    // The entry stays behind as cleared. It is what makes the next reservation of revision 1 end
    // as operationTerminal instead of registering again.
    EXPECT_EQ(stored()->entry->phase, State::Phase::cleared);
    EXPECT_EQ(reserve(provider(1)), Status::operationTerminal);
}

TEST_F(PushRegistrationJournalTest, ACorruptFileFailsEveryOperationAndStays)
{
    reconcile(domain);
    QFile file(path);
    // Opening for writing truncates the valid state, so the single brace is all that is left.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{");
    file.close();
    EXPECT_EQ(failure([&] { reconcile(domain); }), J::Case::corrupt);
    // Clearing has to read the state to know whose work it is, so it fails as well and must not
    // delete a file it cannot read.
    EXPECT_EQ(failure([&] { test::runTask(journal.clearOwnedWork(domain)); }), J::Case::corrupt);
    EXPECT_EQ(bytes(), "{");
}

} // namespace
