/*
 * Runs the fetch of ICE servers on virtual time and checks when attempts start, when they end and
 * which list connections are given. FetchRig supplies the ports the fetch works through: clock,
 * scripted request, log and tracker of background jobs. The first attempt begins inside start(),
 * and advancing the clock drives the later ones. The gate holds answers back, so a test can
 * release them after the fetch has moved on or been let go.
 */
#include "CallEngine/FakeCallClock.h"
#include "CallEngine/IceServerFetch.h"
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using namespace qelt::test;

namespace {

const QByteArray kUsable =
    R"({"iceServers":[{"urls":["turn:127.0.0.1:3478?transport=udp"],"username":"u","credential":"p"}]})";

// A fetch over a virtual clock whose attempts answer in turn: a list, a failure (none), or,
// with hang, no answer until the gate opens.
struct FetchRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    // Must stay below clock: members are initialised in order of declaration, and this one reads
    // the clock.
    qint64 born = clock->now().microsecondsSinceEpoch;
    std::shared_ptr<std::vector<double>> started = std::make_shared<std::vector<double>>();
    std::shared_ptr<SharedTask> gate = std::make_shared<SharedTask>();
    QStringList lines;
    int inFlight = 0;
    QObject context;
    std::shared_ptr<IceServerFetch> fetch;

    FetchRig(std::vector<std::optional<QByteArray>> answers, bool hang)
    {
        auto list = std::make_shared<std::vector<std::optional<QByteArray>>>(std::move(answers));
        auto at = started;
        auto open = gate;
        auto time = clock;
        const qint64 start = born;
        IceServerFetch::Ports ports;
        ports.clock = clock;
        ports.fetch = [=]() -> QCoro::Task<JSONValue> {
            // Noted before the gate, so an attempt that never gets an answer still leaves its
            // start time.
            at->push_back(double(time->now().microsecondsSinceEpoch - start) / 1e6);
            if (hang)
                co_await *open;
            // Without hang, the attempt just noted picks its own answer: the second finds two
            // times and reads index 1. An index past the list fails like an entry of none.
            const std::size_t n = at->size() - 1;
            if (n >= list->size() || !(*list)[n])
                throw std::runtime_error("500");
            co_return JSONValue::fromData(*(*list)[n]);
        };
        ports.log = [this](const QString& line) { lines << line; };
        // Counts a job until it returns, so a test can tell whether the work itself has ended.
        ports.track = [this](std::function<QCoro::Task<void>()> job) {
            ++inFlight;
            startDetached([this, job]() -> QCoro::Task<void> {
                co_await job();
                --inFlight;
            });
        };
        ports.context = &context;
        fetch = std::make_shared<IceServerFetch>(ports);
    }
};

} // namespace

TEST(IceServerFetchTests, TheServersListIsFetchedInThreeTimedAttempts)
{
    struct Row {
        const char* name;
        // Per attempt: an answer, a failure (none), or no answer ever (the gate).
        std::vector<std::optional<QByteArray>> answers;
        bool hang;
        std::vector<double> startedAt; // seconds after the start
        bool fetched;
    };
    // The start times reflect a limit of 4 s per attempt and waits of 20 s and 120 s between them.
    // Silence gives 0, then 0 + 4 + 20 = 24, then 24 + 4 + 120 = 148; failures that come at once
    // give 0, 20 and 20 + 120 = 140.
    const std::vector<Row> rows{
        {"a fetcher that never answers: 0, 24 and 148 s, then no more", {}, true, {0, 24, 148}, false},
        {"failures then a list on the third", {std::nullopt, std::nullopt, kUsable}, false, {0, 20, 140}, true},
        {"a list on the second ends the attempts", {std::nullopt, kUsable}, false, {0, 20}, true},
        {"an unusable answer is followed by the next attempt", {QByteArray(R"({"iceServers":[]})"), kUsable}, false,
         {0, 20}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FetchRig rig(row.answers, row.hang);
        rig.fetch->start();
        rig.clock->advance(400);
        EXPECT_EQ(*rig.started, row.startedAt);
        EXPECT_EQ(rig.fetch->servers().has_value(), row.fetched);
        EXPECT_EQ(rig.lines.contains(QStringLiteral("ICE-конфигурация получена с сервера (1 записей)")), row.fetched);
        if (row.fetched) {
            EXPECT_EQ(rig.fetch->forConnections(), *rig.fetch->servers());
        } else {
            EXPECT_EQ(rig.fetch->forConnections(), IceConfig::fallback());
        }
        // In the silent row the gate is still shut here, so zero means the job gave up on its
        // attempts without waiting for their answers.
        EXPECT_EQ(rig.inFlight, 0);
        rig.gate->finish(); // late answers of a lost race change nothing
        EXPECT_EQ(rig.fetch->servers().has_value(), row.fetched);
        EXPECT_EQ(rig.clock->pending(), 0);
    }
}

// The owner goes away with an attempt under way or a wait armed: the answer that comes later
// lands nowhere, and no further attempt starts.
TEST(IceServerFetchTests, AFetchLetGoOfMidwayStartsNothingMore)
{
    FetchRig rig({kUsable}, true);
    rig.fetch->start();
    ASSERT_EQ(rig.started->size(), 1u);
    EXPECT_EQ(rig.inFlight, 1);
    rig.fetch.reset();
    rig.clock->advance(400);
    // Only one attempt was noted, so the gate releases a usable list, not a failure; the empty log
    // below shows that nobody took it up.
    rig.gate->finish();
    EXPECT_EQ(rig.started->size(), 1u);
    EXPECT_TRUE(rig.lines.isEmpty());

    FetchRig failing({std::nullopt}, false);
    failing.fetch->start();
    // The failure came at once, so the 20 s wait is the one timer left and the attempt's own time
    // limit is no longer armed.
    ASSERT_EQ(failing.clock->pending(), 1) << "the wait before the second attempt";
    failing.fetch.reset();
    failing.clock->advance(400);
    EXPECT_EQ(failing.started->size(), 1u);
}
