/*
 * Checks when an authority lets provider values be collected, and when it stops vouching for a
 * collection, its evidence or a reservation. Readiness has to be set before a domain and binding
 * are established; captureCollection then gives a collection tied to that state. After the
 * readback flag is set on its ticket, the collection can be turned into evidence once, and a
 * reservation holding that evidence passes while its receipt is the committed one. Changes of
 * state end this chain, and refusals arrive as thrown journal errors whose case the tests compare.
 */
#include "PushJournal/PushProviderAuthority077.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using J = PushJournalError077;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString epoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");

// Turns a thrown journal error into its case, and a run without an error into nullopt, so that
// both can be compared in one expectation.
std::optional<J::Case> failure(const std::function<void()>& work)
{
    const std::optional<J> thrown = test::thrownBy<J>(work);
    return thrown ? std::optional(thrown->value()) : std::nullopt;
}

class PushProviderAuthorityTest : public ::testing::Test {
protected:
    std::shared_ptr<PushProviderAuthority077> authority = PushProviderAuthority077::make();
    InstallationSession077 alice = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 1, 1);
    PushAcknowledgedBinding077 binding{alice, installation};
    PushJournalDomain077 domain = PushJournalDomain077::make(alice, epoch, installation);
    PushGenerationTransportReadiness077 readiness{QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("d"),
                                                  QStringLiteral("g")};
    PushProviderValues077 values = PushProviderValues077::make(QStringLiteral("fcm"), std::nullopt, std::nullopt, std::nullopt);

    PushProviderCollection077 established()
    {
        // The order matters: an authority ignores establish while it has no readiness, and
        // captureCollection would then return nothing to dereference.
        authority->setReadiness(readiness);
        authority->establish(domain, binding);
        return *authority->captureCollection();
    }
    // What the journal's readback does to the ticket.
    static void readBack(const PushProviderCollection077& c) { c.ticket->readback = true; }
    // verifyCollection reports a refusal by throwing; this gives true when no journal error came
    // out.
    bool verifies(const PushProviderCollection077& c) const
    {
        return !failure([&] { authority->verifyCollection(c, CancelToken()); });
    }
};

TEST_F(PushProviderAuthorityTest, NothingIsCollectedUntilReadyAndEstablished)
{
    authority->establish(domain, binding);
    EXPECT_EQ(authority->captureCollection(), std::nullopt) << "ignored without readiness";
    authority->setReadiness(readiness);
    // The establish made before the readiness is not remembered, so it has to be repeated now.
    EXPECT_EQ(authority->captureCollection(), std::nullopt);
    authority->establish(domain, binding);
    CancelToken cancel;
    cancel.cancel();
    // A cancelled token makes this one capture come back empty. The authority itself is
    // unaffected, as the next capture shows.
    EXPECT_EQ(authority->captureCollection(cancel), std::nullopt);
    EXPECT_TRUE(authority->captureCollection());
}

TEST_F(PushProviderAuthorityTest, OnlyRealChangesEndOutstandingCollections)
{
    const PushProviderCollection077 c = established();
    authority->setReadiness(readiness);
    authority->establish(domain, binding);
    EXPECT_TRUE(verifies(c)) << "equal readiness and an equal establishment keep the fence";

    // Each change takes the authority as a parameter because the loop builds a new one for each
    // case.
    const struct {
        const char* name;
        std::function<void(PushProviderAuthority077&)> change;
    } cases[] = {
        {"another readiness", [&](PushProviderAuthority077& a) { a.setReadiness(PushGenerationTransportReadiness077{"x", "c", "d", "g"}); }},
        {"no readiness", [](PushProviderAuthority077& a) { a.setReadiness(std::nullopt); }},
        {"invalidate", [](PushProviderAuthority077& a) { a.invalidate(); }},
        {"source change", [](PushProviderAuthority077& a) { a.sourceDidChange(); }},
        {"new authentication revision",
         [&](PushProviderAuthority077& a) {
             // Owner, session id, epoch and installation stay the same and only the revision goes
             // from 1 to 2, which is already enough to end a collection.
             const InstallationSession077 renewed = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 2, 1);
             a.establish(PushJournalDomain077::make(renewed, epoch, installation), {renewed, installation});
         }},
    };
    for (const auto& k : cases) {
        // A new authority per case keeps the effect of one change from hiding that of the next.
        authority = PushProviderAuthority077::make();
        const PushProviderCollection077 fresh = established();
        k.change(*authority);
        EXPECT_FALSE(verifies(fresh)) << k.name;
    }
    // This authority has equal readiness, domain and binding, yet it refuses the collection: equal
    // values do not stand in for having been captured from the same authority.
    const std::shared_ptr<PushProviderAuthority077> other = PushProviderAuthority077::make();
    other->setReadiness(readiness);
    other->establish(domain, binding);
    EXPECT_EQ(failure([&] { other->verifyCollection(c, CancelToken()); }), J::Case::domainChanged);
}

TEST_F(PushProviderAuthorityTest, AForeignDomainIsRefusedAndTheOldOneKept)
{
    const PushProviderCollection077 c = established();
    PushJournalDomain077 foreign = domain;
    // The hash keeps a plausible length of 64 but no longer belongs to the binding, which counts
    // as another domain.
    foreign.bindingHash = QString(64, u'c');
    EXPECT_EQ(failure([&] { authority->establish(foreign, binding); }), J::Case::domainChanged);
    PushJournalDomain077 upper = domain;
    // The same epoch in capital letters is refused as invalid, a different case from the mismatch
    // above.
    upper.loginEpoch = epoch.toUpper();
    EXPECT_EQ(failure([&] { authority->establish(upper, binding); }), J::Case::invalid);
    // Both refusals must happen before any state changes, or the collection captured earlier would
    // have ended.
    EXPECT_TRUE(verifies(c));
}

TEST_F(PushProviderAuthorityTest, EachCollectionGivesOneEvidenceAfterItsReadback)
{
    const PushProviderCollection077 c = established();
    // This refused try does not use the collection up; the same one gives its evidence after the
    // readback.
    EXPECT_EQ(failure([&] { authority->verifiedEvidence(c, values); }), J::Case::domainChanged) << "not read back";
    readBack(c);
    const PushVerifiedProviderEvidence077 evidence = authority->verifiedEvidence(c, values);
    EXPECT_EQ(evidence.values, values);
    EXPECT_EQ(failure([&] { authority->verifiedEvidence(c, values); }), J::Case::domainChanged) << "used up";

    PushVerifiedProviderReservation077 reservation;
    reservation.evidence = evidence;
    // Evidence alone is not enough: the reservation is refused until the authority holds its
    // receipt as committed.
    EXPECT_EQ(failure([&] { authority->verifyReservation(reservation, CancelToken()); }), J::Case::domainChanged);
    {
        // The receipt is set under the authority's own lock, and the inner block lets go of that
        // lock before verifyReservation is called.
        std::lock_guard guard(authority->lock());
        authority->committed = evidence.receipt;
    }
    EXPECT_NO_THROW(authority->verifyReservation(reservation, CancelToken()));
    authority->sourceDidChange();
    // A change of source drops the committed receipt, so a reservation that passed a moment ago is
    // refused.
    EXPECT_FALSE(authority->committed);
    EXPECT_EQ(failure([&] { authority->verifyReservation(reservation, CancelToken()); }), J::Case::domainChanged);
}

TEST_F(PushProviderAuthorityTest, TokensFollowTheTokenRule)
{
    // A token holds 1 to 512 characters of ASCII without control characters such as tab and line
    // break; spaces are allowed, even alone. An absent apns token is fine, but one that is present
    // must not be empty.
    const struct {
        const char* name;
        QString fcm;
        std::optional<QString> apns;
        bool valid;
    } cases[] = {
        {"512 bytes", QString(512, u'a'), std::nullopt, true},
        {"513 bytes", QString(513, u'a'), std::nullopt, false},
        {"empty fcm", QString(), std::nullopt, false},
        {"empty apns", QStringLiteral("a"), QString(), false},
        {"tab", QStringLiteral("a\tb"), std::nullopt, false},
        {"line break", QStringLiteral("a\nb"), std::nullopt, false},
        {"beyond ASCII", QStringLiteral("ё"), std::nullopt, false},
        {"spaces", QStringLiteral("a b"), QStringLiteral(" "), true},
    };
    for (const auto& c : cases) {
        const std::optional<J::Case> refused =
            failure([&] { PushProviderValues077::make(c.fcm, c.apns, std::nullopt, std::nullopt); });
        // A valid row expects no error at all, and any other row the invalid case.
        EXPECT_EQ(refused, c.valid ? std::nullopt : std::optional(J::Case::invalid)) << c.name;
    }
}

} // namespace
