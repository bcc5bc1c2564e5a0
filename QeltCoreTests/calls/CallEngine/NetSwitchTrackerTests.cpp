/*
 * Checks how network observations are classified as baseline, repeat, drop or switch, how remote
 * audio tracks are silenced and later restored, and which output route a listened message takes.
 * The tracker compares each observation with what it remembers, so the order of calls decides the
 * reaction. The hold is tested against a small in-memory track store that logs writes, which makes
 * redundant or lost writes visible.
 */
#include "CallEngine/NetSwitchTracker.h"
#include "CallEngine/RemoteAudioHold086.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace qelt;

namespace {
using R = NetSwitchTracker::Reaction;
using K = NetKind;
} // namespace

TEST(NetSwitchTrackerTests, ClassifiesEachObservedKind)
{
    struct Step {
        K kind;
        R reaction;
        bool noneSince, switchAt;
        std::optional<K> lastReal;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // A drop alone counts as settled, and the verdict falls when a network returns: the same kind
    // as lastReal is settled again, another is switched. After a baseline of none there is no real
    // kind to compare with, so the first network that appears counts as switched.
    const std::vector<Row> rows{
        {"drop and return to the same network",
         {{K::wifi, R::baseline, false, false, K::wifi},
          {K::wifi, R::ignored, false, false, K::wifi},
          {K::none, R::settled, true, false, K::wifi},
          {K::wifi, R::settled, false, false, K::wifi}}},
        {"drop and return on another network",
         {{K::wifi, R::baseline, false, false, K::wifi},
          {K::none, R::settled, true, false, K::wifi},
          {K::mobile, R::switched, false, true, K::mobile}}},
        {"switch without a drop", {{K::wifi, R::baseline, false, false, K::wifi}, {K::vpn, R::switched, false, true, K::vpn}}},
        {"first observation without a network",
         {{K::none, R::baseline, true, false, std::nullopt},
          {K::none, R::ignored, true, false, std::nullopt},
          {K::wifi, R::switched, false, true, K::wifi}}},
    };
    for (const Row& row : rows) {
        NetSwitchTracker tracker;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& s = row.steps[i];
            // Steps get distinct times of 1000, 2000 ms and so on, though the rows only check
            // whether a time is present; the exact times are compared further down.
            const Date now = Date::fromMilliseconds(1000 * qint64(i + 1));
            EXPECT_EQ(tracker.handle(s.kind, now), s.reaction) << row.name << ", step " << i;
            EXPECT_EQ(tracker.noneSince().has_value(), s.noneSince) << row.name << ", step " << i;
            EXPECT_EQ(tracker.switchAt().has_value(), s.switchAt) << row.name << ", step " << i;
            EXPECT_EQ(tracker.lastReal(), s.lastReal) << row.name << ", step " << i;
        }
    }

    NetSwitchTracker tracker;
    tracker.handle(K::wifi, Date::fromMilliseconds(1));
    tracker.handle(K::none, Date::fromMilliseconds(2));
    EXPECT_EQ(tracker.noneSince(), Date::fromMilliseconds(2));
    tracker.handle(K::mobile, Date::fromMilliseconds(3));
    EXPECT_EQ(tracker.switchAt(), Date::fromMilliseconds(3));
    tracker.handle(K::none, Date::fromMilliseconds(4));
    EXPECT_EQ(tracker.switchAt(), Date::fromMilliseconds(3)); // a drop keeps the last switch
    tracker.reset();
    // After a reset the next kind is a baseline again, although mobile was also the last real
    // network before it, and no switch time remains.
    EXPECT_EQ(tracker.handle(K::mobile, Date::fromMilliseconds(5)), R::baseline);
    EXPECT_FALSE(tracker.switchAt());
}

namespace {

struct Track {
    int id;
};

// Stands in for the real tracks. The callbacks capture this, so an instance must stay where it was
// built: a copy's hold would still read and write the original's map. Reading goes through at(),
// which throws for an unknown id, so a test has to enter a track in enabled before the hold reads
// it.
struct Tracks {
    std::map<int, bool> enabled;
    std::vector<std::pair<int, bool>> writes;
    RemoteAudioHold086<Track, int> hold{[this](const Track& t) { return enabled.at(t.id); },
                                        [this](const Track& t, bool on) {
                                            enabled[t.id] = on;
                                            writes.emplace_back(t.id, on);
                                        },
                                        [](const Track& t) { return t.id; }};
};

} // namespace

TEST(RemoteAudioHoldTests, SilencesAndRestoresEachTracksOwnState)
{
    Tracks t;
    t.enabled = {{1, true}, {2, false}};
    t.hold.received(Track{1}); // allowed: nothing happens
    t.hold.setEnabled(true, {Track{1}});
    EXPECT_TRUE(t.writes.empty());

    // Starting the hold saves each track's state before writing false: true for 1 and false for 2.
    // Track 2 must not come back enabled later.
    t.hold.setEnabled(false, {Track{1}, Track{2}});
    EXPECT_EQ(t.enabled, (std::map<int, bool>{{1, false}, {2, false}}));
    t.enabled[3] = true;
    t.hold.received(Track{3}); // arrives during the hold
    t.hold.received(Track{1}); // announced again: keeps its first saved state
    EXPECT_FALSE(t.enabled[3]);

    t.writes.clear();
    // The list is empty on purpose: the restore works from the saved tracks alone. Three writes
    // follow, since track 2 gets its saved false written back too.
    t.hold.setEnabled(true, {});
    EXPECT_EQ(t.enabled, (std::map<int, bool>{{1, true}, {2, false}, {3, true}}));
    EXPECT_EQ(t.writes.size(), 3u);
    t.writes.clear();
    t.hold.setEnabled(true, {});
    EXPECT_TRUE(t.writes.empty()); // nothing saved any more

    t.hold.setEnabled(false, {Track{1}});
    // Clearing forgets the saved states without restoring them, so the later enable has nothing to
    // write and track 1 stays silenced.
    t.hold.clear();
    t.writes.clear();
    t.hold.setEnabled(true, {});
    EXPECT_TRUE(t.writes.empty());
    EXPECT_FALSE(t.enabled[1]);
}

TEST(RemoteAudioHoldTests, MediaListeningRoutes)
{
    using namespace MediaListening086;
    struct Row {
        bool voice, near, external, call;
        Route route;
        bool proximity;
    };
    // A call outranks an external output, which outranks nearness; only a voice message held near
    // goes to the receiver. Proximity is watched for voice with neither call nor external output,
    // also while the speaker plays, as in the fourth row, where near is false but may still
    // change.
    for (const Row& r : std::vector<Row>{{true, true, true, true, Route::call, false},
                                         {true, true, true, false, Route::external, false},
                                         {true, true, false, false, Route::receiver, true},
                                         {true, false, false, false, Route::speaker, true},
                                         {false, true, false, false, Route::speaker, false},
                                         {true, true, false, true, Route::call, false}}) {
        EXPECT_EQ(route(r.voice, r.near, r.external, r.call), r.route);
        EXPECT_EQ(monitorsProximity(r.voice, r.external, r.call), r.proximity);
    }
}
