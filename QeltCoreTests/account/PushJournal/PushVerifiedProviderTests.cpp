/*
 * Takes provider values through the verified path, in which the authority and the journal take
 * turns. The authority captures a collection, the journal reads back its present entry for it, the
 * authority turns the collected values into evidence, and the journal reserves from evidence and
 * readback together. Here the journal picks the revision, as the values carry none. The steps must
 * follow in that order, and the tests show which repeats and changes in between make an earlier
 * step worthless.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Status = PushJournalStatus077;
using Outcome = PushProviderReservationOutcome077;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString epoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
constexpr double start = 1767323000;

// Turns a thrown journal error into its case; no such error gives nullopt, which fails the
// comparison in the test.
std::optional<J::Case> failure(const std::function<void()>& work)
{
    const std::optional<J> thrown = test::thrownBy<J>(work);
    return thrown ? std::optional(thrown->value()) : std::nullopt;
}

// A collector's round: collection, readback, evidence, reservation.
class PushVerifiedProviderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    double clock = start;
    PushRegistrationJournal077 journal{PushJournalDisk077(dir.path()), [this] { return clock; }, [] { return 0.0; }};
    std::shared_ptr<PushProviderAuthority077> authority = PushProviderAuthority077::make();
    InstallationSession077 alice = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 1, 1);
    PushAcknowledgedBinding077 binding{alice, installation};
    PushJournalDomain077 domain = PushJournalDomain077::make(alice, epoch, installation);

    PushVerifiedProviderTest()
    {
        // Both sides need the same domain and binding before the first round: the authority gets
        // them through establish, the journal through the reconcile that creates its stored state.
        journal.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        authority->setReadiness(PushGenerationTransportReadiness077{"m", "c", "d", "g"});
        authority->establish(domain, binding);
        test::runTask(journal.reconcile(domain, binding));
    }
    static PushProviderValues077 values(const QString& fcm)
    {
        return PushProviderValues077::make(fcm, QStringLiteral("apns"), std::nullopt, std::nullopt);
    }
    // Can be called once for a collection; a second call throws, and the error passes through to
    // the caller.
    PushProviderReadback077 readback(const PushProviderCollection077& c)
    {
        return *test::runTask(journal.providerReadback(c));
    }
    // Runs a whole round that is expected to end in a reservation: any other outcome makes
    // std::get throw. Each round captures a collection of its own, because one that was read back
    // cannot be used again.
    PushVerifiedProviderReservation077 round(const QString& fcm)
    {
        const PushProviderCollection077 c = *authority->captureCollection();
        const PushProviderReadback077 r = readback(c);
        const PushVerifiedProviderEvidence077 e = authority->verifiedEvidence(c, values(fcm));
        const Outcome o = test::runTask(journal.reserveVerifiedProvider(e, r));
        return std::get<PushVerifiedProviderReservation077>(o.value);
    }
    std::optional<State> stored() const
    {
        // Reads the file through a separate disk object, past the journal.
        const PushJournalDisk077 disk(dir.path());
        return disk.read(disk.fileURL());
    }
};

TEST_F(PushVerifiedProviderTest, TheFirstRoundReservesRevisionOne)
{
    const PushProviderCollection077 c = *authority->captureCollection();
    const PushProviderReadback077 r = readback(c);
    // The reconciled state has no entry yet, so the readback carries neither a candidate nor a
    // revision, and the reservation below starts at 1.
    EXPECT_FALSE(r.candidate);
    EXPECT_FALSE(r.revision);
    // The refused second readback does not spoil the first: r is still good for the reservation
    // below.
    EXPECT_EQ(failure([&] { readback(c); }), J::Case::domainChanged) << "read back once";
    const PushVerifiedProviderEvidence077 e = authority->verifiedEvidence(c, values(QStringLiteral("fcm-1")));
    const Outcome o = test::runTask(journal.reserveVerifiedProvider(e, r));
    const auto& reservation = std::get<PushVerifiedProviderReservation077>(o.value);
    EXPECT_EQ(reservation.status, Status::reserved);
    EXPECT_EQ(reservation.provider.revision, 1u);
    EXPECT_EQ(stored()->nextSequence, 2);
    // A successful reservation also commits the receipt on the authority's side, and the later
    // readback of a reservation depends on that.
    EXPECT_EQ(authority->committed, e.receipt);
    EXPECT_EQ(test::runTask(journal.readbackVerifiedProvider(reservation)), reservation.provider);
    EXPECT_EQ(failure([&] { test::runTask(journal.reserveVerifiedProvider(e, r)); }), J::Case::domainChanged)
        << "the receipt is used up";
}

TEST_F(PushVerifiedProviderTest, EqualValuesKeepTheReservationAndChangedOnesAdvanceIt)
{
    const PushVerifiedProviderReservation077 first = round(QStringLiteral("fcm-1"));
    // The serialised state is compared, so a changed sequence or due time would show up too.
    const QByteArray before = stored()->stored();
    const PushVerifiedProviderReservation077 same = round(QStringLiteral("fcm-1"));
    EXPECT_EQ(same.registrationID, first.registrationID);
    EXPECT_EQ(stored()->stored(), before) << "nothing written";

    clock = start + 50;
    // Changed values advance the revision from 1 to 2 and take the next sequence. The entry is due
    // 30 seconds after the clock: start + 50 gives start + 80.
    const PushVerifiedProviderReservation077 next = round(QStringLiteral("fcm-2"));
    EXPECT_EQ(next.provider.revision, 2u);
    EXPECT_NE(next.registrationID, first.registrationID);
    EXPECT_EQ(stored()->nextSequence, 3);
    EXPECT_EQ(stored()->entry->dueAt, start + 80);
    EXPECT_EQ(failure([&] { test::runTask(journal.readbackVerifiedProvider(first)); }), J::Case::domainChanged)
        << "another receipt is committed";
    // A plain reservation goes past the authority. Revision 9 is above the stored 2, so it
    // replaces the entry while the committed receipt stays that of the last round.
    EXPECT_EQ(test::runTask(journal.reserve(domain, binding,
                                            PushGenerationProvider077::make(9, InstallationSnapshot077::Platform::ios,
                                                                            QStringLiteral("x"), std::nullopt,
                                                                            std::nullopt, std::nullopt))),
              Status::reserved);
    // The receipt still matches, so this does not throw as it did for the first reservation; the
    // entry is simply no longer the one reserved, and the answer is empty.
    EXPECT_EQ(test::runTask(journal.readbackVerifiedProvider(next)), std::nullopt) << "the entry moved on";
}

TEST_F(PushVerifiedProviderTest, AnEntryReplacedAfterTheReadbackConflicts)
{
    round(QStringLiteral("fcm-1"));
    const PushProviderCollection077 c = *authority->captureCollection();
    // This readback has seen the entry at revision 1; the reservation is held to that view.
    const PushProviderReadback077 r = readback(c);
    const PushVerifiedProviderEvidence077 e = authority->verifiedEvidence(c, values(QStringLiteral("fcm-3")));
    // Revision 5 takes the entry's place between the readback and the verified reservation.
    EXPECT_EQ(test::runTask(journal.reserve(domain, binding,
                                            PushGenerationProvider077::make(5, InstallationSnapshot077::Platform::ios,
                                                                            QStringLiteral("x"), std::nullopt,
                                                                            std::nullopt, std::nullopt))),
              Status::reserved);
    // The evidence is still current, so the failure is revisionConflict and not domainChanged.
    // Reserving anyway would overwrite an entry the collector never saw.
    EXPECT_EQ(failure([&] { test::runTask(journal.reserveVerifiedProvider(e, r)); }), J::Case::revisionConflict);
}

TEST_F(PushVerifiedProviderTest, ChangesOfEitherSideMakeEarlierStepsStale)
{
    const PushProviderCollection077 c = *authority->captureCollection();
    const PushProviderReadback077 r = readback(c);
    const PushVerifiedProviderEvidence077 e = authority->verifiedEvidence(c, values(QStringLiteral("fcm-1")));
    // Changing the journal's readiness makes the readback and evidence taken before it useless,
    // although the domain and the stored state are the same.
    journal.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner-2"), QStringLiteral("accept")));
    EXPECT_EQ(failure([&] { test::runTask(journal.reserveVerifiedProvider(e, r)); }), J::Case::domainChanged);

    // A complete new round succeeds without another reconcile; only the steps begun before the
    // change were lost.
    const PushVerifiedProviderReservation077 reservation = round(QStringLiteral("fcm-1"));
    // The same from the authority's side: a change of the source outdates even a reservation that
    // was already committed.
    authority->sourceDidChange();
    EXPECT_EQ(failure([&] { test::runTask(journal.readbackVerifiedProvider(reservation)); }), J::Case::domainChanged);
}

} // namespace
