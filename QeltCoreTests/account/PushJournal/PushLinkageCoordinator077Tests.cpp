/*
 * Drives the coordinator through registering and retiring push registrations, with its ports
 * replaced by lambdas over fixture fields. A registration reads the session, then its binding and
 * provider, and hands the capture with a permit to registerCaptured; the result depends on the
 * answer and on what changed while it was open. A registration overtaken by a session or provider
 * change waits under its own session until retire passes its handle to retireCaptured. A
 * coordinator starts without readiness, so tests call enable() first, and again after building a
 * new one.
 */
#include "PushJournal/PushLinkageCoordinator077.h"

#include "Harness/TestTask.h"
#include "Support/OneShot.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <deque>

using namespace qelt;

namespace {

using Coordinator = PushLinkageCoordinator077<QString>;
using Outcome = Coordinator::Outcome;
using Result = PushRegistrationResult077<QString>;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

InstallationSession077 sessionOf(const QString& owner, quint64 revision = 1)
{
    // The session id follows from the owner, so alice gets "sid-alice" and bob "sid-bob". Raising
    // the revision alone gives a session of the same owner and id that must still be told apart
    // from the first.
    return InstallationSession077::sessionKey(owner, QStringLiteral("sid-") + owner, revision, 1);
}

// Ports over plain fields: the current session, its binding and provider, and the
// server's answers; registration can be held open to change things meanwhile.
class PushLinkageTest : public ::testing::Test {
protected:
    std::optional<InstallationSession077> current = sessionOf(QStringLiteral("alice"));
    // When set, this replaces the binding built from the session that was asked about, so a test
    // can offer one that does not fit that session.
    std::optional<PushAcknowledgedBinding077> bindingOverride;
    quint64 revision = 1;
    // Both answer queues are used from the front, one entry per call. Once they are empty the
    // ports fall back to accepting and to retiring.
    std::deque<Result> registerAnswers;
    std::deque<PushRetirementResult077> retireAnswers;
    std::vector<QString> retiredHandles;
    // Stays in force for later registrations too, until a test sets it to nullptr.
    std::function<void()> duringRegister;
    int registrations = 0;
    // Raised by currentSession alone, not by the other ports.
    int portCalls = 0;
    // Declared last so that it is built after the fields its ports use and released before them.
    // The lambdas hold this and read the fields at each call, so a test can change them between
    // calls.
    std::shared_ptr<Coordinator> coordinator = Coordinator::make(ports());

    Coordinator::Ports ports()
    {
        Coordinator::Ports p;
        p.currentSession = [this]() -> QCoro::Task<std::optional<InstallationSession077>> {
            ++portCalls;
            co_return std::optional<InstallationSession077>(current);
        };
        // The session is taken by value because a coroutine keeps a reference parameter as a mere
        // reference, which could dangle after a suspension.
        p.acknowledgedBinding = [this](InstallationSession077 s) -> QCoro::Task<std::optional<PushAcknowledgedBinding077>> {
            if (bindingOverride)
                co_return std::optional<PushAcknowledgedBinding077>(bindingOverride);
            co_return PushAcknowledgedBinding077{s, installation};
        };
        p.verifiedCurrentProvider = [this](InstallationSession077 s) -> QCoro::Task<std::optional<PushProviderSnapshot077>> {
            co_return PushProviderSnapshot077::make(s, revision, QStringLiteral("fcm"), std::nullopt, std::nullopt);
        };
        p.registerCaptured = [this](PushRegistrationCapture077 c, PushLinkagePermit077 permit) -> QCoro::Task<Result> {
            ++registrations;
            // Runs after the capture was made and before the answer is given, which is the moment
            // when a change can make the registration stale.
            if (duringRegister)
                duringRegister();
            (void)permit;
            if (!registerAnswers.empty()) {
                Result next = registerAnswers.front();
                registerAnswers.pop_front();
                co_return next;
            }
            // The handle joins the captured owner and the running count: alice's first
            // registration gives "alice-1", and bob's after it gives "bob-2". The count goes up
            // for refused registrations as well.
            co_return Result{typename Result::Accepted{c.session().ownerID + QStringLiteral("-") + QString::number(registrations)}};
        };
        p.retireCaptured = [this](PushRegistrationCapture077, QString handle, PushLinkagePermit077) -> QCoro::Task<PushRetirementResult077> {
            PushRetirementResult077 answer = PushRetirementResult077::retired;
            if (!retireAnswers.empty()) {
                answer = retireAnswers.front();
                retireAnswers.pop_front();
            }
            // A handle is recorded only when the answer says it was retired, so a failed try
            // leaves no trace in the list.
            if (answer == PushRetirementResult077::retired)
                retiredHandles.push_back(handle);
            co_return answer;
        };
        return p;
    }

    void enable()
    {
        // The references are the same at each call, so calling this twice sets an equal readiness;
        // the test of equal readiness rests on that.
        coordinator->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
    }
    Outcome registerCurrent() { return test::runTask(coordinator->registerCurrent()); }
    Outcome retire(const InstallationSession077& s) { return test::runTask(coordinator->retire(s)); }
};

TEST_F(PushLinkageTest, ADisabledCoordinatorCallsNoPort)
{
    EXPECT_EQ(registerCurrent(), Outcome::disabled);
    EXPECT_EQ(retire(*current), Outcome::disabled);
    EXPECT_EQ(portCalls, 0);
}

TEST_F(PushLinkageTest, ASwitchOfAccountRetiresTheEarlierRegistration)
{
    enable();
    const InstallationSession077 alice = *current;
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    EXPECT_TRUE(coordinator->hasAccepted());

    // The change is announced before the new session is put in place. Alice's accepted
    // registration must outlive this step as a pending retirement, since its handle is still
    // needed to retire it.
    coordinator->sessionDidChange();
    current = sessionOf(QStringLiteral("bob"));
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    EXPECT_EQ(coordinator->pendingRetirementCount(), 1u) << "alice's registration still waits for its retirement";
    EXPECT_EQ(retire(alice), Outcome::retired);
    EXPECT_EQ(retiredHandles, std::vector<QString>{QStringLiteral("alice-1")});
    // The handle was dropped with the first success, so a repeated retire finds nothing and does
    // not send "alice-1" again.
    EXPECT_EQ(retire(alice), Outcome::nothingToRetire);
}

TEST_F(PushLinkageTest, AnotherRegistrationOfTheSameSessionReplacesItsPendingOnes)
{
    enable();
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    // The provider changes while the second registration is open. Its acceptance comes back stale,
    // so "alice-2" goes to the pending ones while "alice-1" stays accepted.
    duringRegister = [this] { coordinator->providerDidChange(); };
    EXPECT_EQ(registerCurrent(), Outcome::superseded);
    EXPECT_EQ(coordinator->pendingRetirementCount(), 1u) << "the stale acceptance waits for retirement";
    EXPECT_TRUE(coordinator->hasAccepted());
    duringRegister = nullptr;
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    // The third acceptance belongs to the same session, so it takes the place of the pending
    // "alice-2" and no retirement is left to do.
    EXPECT_EQ(coordinator->pendingRetirementCount(), 0u);
}

TEST_F(PushLinkageTest, AFailedRetirementStaysPending)
{
    enable();
    const InstallationSession077 alice = *current;
    registerCurrent();
    duringRegister = [this] { coordinator->providerDidChange(); };
    registerCurrent();
    duringRegister = nullptr;
    EXPECT_EQ(coordinator->pendingRetirementCount(), 1u);
    // Two handles are held at this point, the accepted "alice-1" and the pending "alice-2". One is
    // retired and the other is not, so the call as a whole answers unavailable and keeps one for
    // another try. The second retire finds the queue empty and gets the default answer, retired.
    retireAnswers = {PushRetirementResult077::retired, PushRetirementResult077::unavailable};
    EXPECT_EQ(retire(alice), Outcome::unavailable);
    EXPECT_EQ(coordinator->pendingRetirementCount(), 1u);
    EXPECT_EQ(retire(alice), Outcome::retired);
    EXPECT_EQ(coordinator->pendingRetirementCount(), 0u);
}

TEST_F(PushLinkageTest, ReadingPortsDecideTheOutcome)
{
    enable();
    current.reset();
    EXPECT_EQ(registerCurrent(), Outcome::noSession);
    current = sessionOf(QStringLiteral("alice"));
    // The current session has revision 1 and this binding names revision 2. The same owner and
    // session id are not enough for the binding to count.
    bindingOverride = PushAcknowledgedBinding077{sessionOf(QStringLiteral("alice"), 2), installation};
    EXPECT_EQ(registerCurrent(), Outcome::superseded) << "a binding of another revision";
    bindingOverride.reset();
    registerAnswers = {Result{Result::Refusal::rejected}};
    EXPECT_EQ(registerCurrent(), Outcome::rejected);
    EXPECT_FALSE(coordinator->hasAccepted());
}

TEST_F(PushLinkageTest, EqualReadinessKeepsAFlowCurrentAndNoReadinessEndsIt)
{
    enable();
    duringRegister = [this] { enable(); };
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    // Taking the readiness away while the port is open ends the flow even though the server
    // accepts. The outcome is disabled, and neither an accepted nor a pending registration
    // remains.
    duringRegister = [this] { coordinator->setReadiness(std::nullopt); };
    EXPECT_EQ(registerCurrent(), Outcome::disabled);
    EXPECT_FALSE(coordinator->hasAccepted());
    EXPECT_EQ(coordinator->pendingRetirementCount(), 0u);
}

TEST_F(PushLinkageTest, PermitsAnswerFalseOnceTheirWorkNoLongerCounts)
{
    enable();
    std::optional<PushLinkagePermit077> kept;
    Coordinator::Ports p = ports();
    auto inner = p.registerCaptured;
    // Keeps a copy of the permit and returns the inner task unchanged, so the registration itself
    // runs as in the other tests.
    p.registerCaptured = [&kept, inner](PushRegistrationCapture077 c, PushLinkagePermit077 permit) {
        kept = permit;
        return inner(std::move(c), std::move(permit));
    };
    coordinator = Coordinator::make(p);
    enable();
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(test::runTask(kept->isCurrent()));
    coordinator->providerDidChange();
    EXPECT_FALSE(test::runTask(kept->isCurrent()));
    // The permit outlives its coordinator here and must still be able to answer, with false.
    coordinator.reset();
    EXPECT_FALSE(test::runTask(kept->isCurrent()));
}

TEST_F(PushLinkageTest, RegistrationsKeptFromAnEarlierRunAreRetired)
{
    enable();
    const InstallationSession077 earlier = sessionOf(QStringLiteral("carol"));
    // Stands for a registration accepted in an earlier run: its session, binding and provider
    // agree with each other but have nothing to do with the current session, alice.
    PushRegistrationCapture077 stored{QUuid::createUuid(), {earlier, installation},
                                      PushProviderSnapshot077::make(earlier, 1, QStringLiteral("fcm"), {}, {})};
    coordinator->restorePendingRetirement(stored, QStringLiteral("carol-stored"));
    EXPECT_EQ(registerCurrent(), Outcome::registered);
    // Registering alice must not replace carol's entry, because a new acceptance clears pending
    // ones of its own session only.
    EXPECT_EQ(coordinator->pendingRetirementCount(), 1u);
    EXPECT_EQ(retire(earlier), Outcome::retired);
    EXPECT_EQ(retiredHandles, std::vector<QString>{QStringLiteral("carol-stored")});
}

TEST_F(PushLinkageTest, TwoRegistrationsAtOnceRunOneAfterTheOther)
{
    enable();
    // Holds the port open until the test settles it, so an overlap of the two registrations would
    // have time to show.
    auto hold = std::make_shared<OneShot<bool>>();
    Coordinator::Ports p = ports();
    auto inner = p.registerCaptured;
    int running = 0;
    int most = 0;
    p.registerCaptured = [&, inner](PushRegistrationCapture077 c, PushLinkagePermit077 permit) -> QCoro::Task<Result> {
        // Records the highest number of calls that were inside the port together; two overlapping
        // calls would leave 2 here.
        most = std::max(most, ++running);
        auto waiting = hold->future();
        co_await waiting;
        --running;
        auto answering = inner(std::move(c), std::move(permit));
        co_return co_await std::move(answering);
    };
    coordinator = Coordinator::make(p);
    enable();
    // QCoro tasks start at the call, not when awaited, so both registrations are under way before
    // the test begins to wait.
    QCoro::Task<Outcome> first = coordinator->registerCurrent();
    QCoro::Task<Outcome> second = coordinator->registerCurrent();
    ASSERT_TRUE(test::waitUntil([&] { return running == 1; }));
    // One settlement serves both calls: the second one enters the port later and finds the future
    // already answered.
    hold->settle(true);
    EXPECT_EQ(test::runTask(std::move(first)), Outcome::registered);
    EXPECT_EQ(test::runTask(std::move(second)), Outcome::registered);
    EXPECT_EQ(most, 1);
}

} // namespace
