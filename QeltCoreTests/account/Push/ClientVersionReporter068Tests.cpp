/*
 * Drives the reporter through a session, a clock and a send that the test controls, and checks the
 * outcome of each report. A report needs a version, must not be cancelled and must find a session;
 * then the throttle decides whether it goes out. After the send the session is looked at again, so
 * a change of owner on the way shows in the outcome. Counters for session reads and sends show how
 * far a report got.
 */
#include "Push/ClientVersionReporter068.h"

#include "Support/SharedTask.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace qelt {

namespace {

using Outcome = ClientVersionReporter068::Outcome;

const ClientVersion068 v1{QStringLiteral("2.14.1"), 245};
const ClientVersion068 v2{QStringLiteral("2.15.0"), 250};

// Two owners made here differ only in the ownership number, which is enough to count as another
// session.
ClientVersionSession068 owner(quint64 ownership = 1)
{
    return {QStringLiteral("u1"), 7, ownership};
}

// A reporter over a session, a clock and a send that the test steers.
struct Rig {
    std::optional<ClientVersionSession068> session = owner();
    double clock = 1000;
    int sessionReads = 0;
    int sends = 0;
    bool sendFails = false;
    // Set: each send waits for it; the session may move meanwhile.
    std::optional<SharedTask> gate;
    // Runs while the request is out: the account may change then.
    std::function<void()> duringSend;

    // The callables capture this, so a Rig must stay where it was built. The reporter is declared
    // last, so the fields they use are built before it and destroyed after it.
    ClientVersionReporter068 reporter{
        [this]() -> QCoro::Task<std::optional<ClientVersionSession068>> {
            ++sessionReads;
            // A copy: QCoro moves from any non-const lvalue named in co_return.
            const std::optional<ClientVersionSession068> now = session;
            co_return now;
        },
        [this](ClientVersion068, ClientVersionSession068) -> QCoro::Task<void> {
            // Counted before the gate, so a send that is still waiting is already included.
            ++sends;
            if (gate) {
                // The copy lives in the coroutine's frame, so the wait does not depend on the gate
                // member staying unchanged.
                const SharedTask waiting = *gate;
                co_await waiting;
            }
            // Comes before the throw, so that a send can both lose its session and fail.
            if (duringSend)
                duringSend();
            if (sendFails)
                throw std::runtime_error("refused");
        },
        [this] { return clock; }};

    Outcome report(std::optional<ClientVersion068> version, CancelToken cancel = {})
    {
        return test::runTask(reporter.report(std::move(version), std::move(cancel)));
    }
};

} // namespace

// The clock starts at 1000, so 1899.5 is throttled and 1900 is sent. The throttled try must not
// restart the window, or the one at 1900 would be only half a second old and refused. A new
// version or a new owner goes out at once, which makes four sends.
TEST(ClientVersionReporter068, SendsAVersionOnceInNineHundredSecondsOfOneSession)
{
    Rig rig;
    EXPECT_EQ(rig.report(v1), Outcome::sent);
    rig.clock += 899.5;
    EXPECT_EQ(rig.report(v1), Outcome::throttled);
    EXPECT_EQ(rig.sends, 1);
    rig.clock += 0.5; // exactly 900 after the attempt
    EXPECT_EQ(rig.report(v1), Outcome::sent);
    EXPECT_EQ(rig.report(v2), Outcome::sent);
    rig.session = owner(2);
    EXPECT_EQ(rig.report(v2), Outcome::sent);
    EXPECT_EQ(rig.sends, 4);
}

// The window runs from the attempt, not from a success, so a refused send is not repeated ten
// seconds later.
TEST(ClientVersionReporter068, AFailedSendAnswersFailedAndStillThrottlesTheSameReport)
{
    Rig rig;
    rig.sendFails = true;
    EXPECT_EQ(rig.report(v1), Outcome::failed);
    rig.clock += 10;
    EXPECT_EQ(rig.report(v1), Outcome::throttled);
    EXPECT_EQ(rig.sends, 1);
}

// A changed owner outranks the result of the send: both a success and a failure are answered with
// sessionChanged.
TEST(ClientVersionReporter068, AnOwnerThatMovesWhileTheReportIsOnItsWayAnswersSessionChanged)
{
    struct Case {
        const char* label;
        bool sendFails;
        std::optional<ClientVersionSession068> after;
    };
    const Case cases[] = {
        {"sent, then signed out", false, std::nullopt},
        {"sent, then another owner", false, owner(2)},
        {"failed, then signed out", true, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.sendFails = c.sendFails;
        rig.duringSend = [&rig, after = c.after] { rig.session = after; };
        EXPECT_EQ(rig.report(v1), Outcome::sessionChanged) << c.label;
    }
}

// The session reads stay at zero for the first two reports, so the version and the cancellation
// are checked before the session is asked for.
TEST(ClientVersionReporter068, NothingIsAskedOrSentWithoutAVersionASessionOrWhenCancelled)
{
    Rig rig;
    EXPECT_EQ(rig.report(std::nullopt), Outcome::unknownVersion);
    EXPECT_EQ(rig.sessionReads, 0);
    CancelToken cancel;
    cancel.cancel();
    EXPECT_EQ(rig.report(v1, cancel), Outcome::failed);
    EXPECT_EQ(rig.sessionReads, 0);
    rig.session.reset();
    EXPECT_EQ(rig.report(v1), Outcome::unauthenticated);
    EXPECT_EQ(rig.sends, 0);
    // Nobody signed in recorded no attempt: the first report of the session goes out.
    rig.session = owner();
    EXPECT_EQ(rig.report(v1), Outcome::sent);
}

TEST(ClientVersionReporter068, OfTwoOverlappingIdenticalReportsOnlyOneSends)
{
    Rig rig;
    rig.gate = SharedTask();
    // A QCoro task starts running when it is called, so the first report is already waiting at the
    // gate when the second begins.
    auto first = rig.reporter.report(v1);
    auto second = rig.reporter.report(v1);
    // This can only be throttled if the first report recorded its attempt before waiting for the
    // send. Recording it afterwards would let both go out.
    EXPECT_EQ(test::runTask(std::move(second)), Outcome::throttled);
    // Without this the first report would never end, and running it below would hang.
    rig.gate->finish();
    EXPECT_EQ(test::runTask(std::move(first)), Outcome::sent);
    EXPECT_EQ(rig.sends, 1);
}

} // namespace qelt
