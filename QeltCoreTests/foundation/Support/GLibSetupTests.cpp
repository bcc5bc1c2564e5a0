// The network monitor's load of GLib and the keychain's uses of it never overlap, whichever
// comes first.

#include "Support/GLibSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace qelt {

TEST(GLibSetup, ALoadWaitsForTheUseUnderWayAndTheNextUseWaitsForTheLoad)
{
    std::optional<GLibSetup::Use> first(std::in_place);
    // Queues the load from this thread before either helper thread starts, while the first use
    // still lives. So the second use already finds a load waiting, whichever thread runs first.
    GLibSetup::begin();
    std::atomic<bool> loading{false};
    std::thread load([&] {
        GLibSetup::waitUntilUnused();
        loading = true;
    });
    std::atomic<bool> used{false};
    std::thread next([&] {
        const GLibSetup::Use second;
        used = true;
    });
    // The wait gives both threads time to go wrong. Were it missing, the flags could still be
    // false only because neither thread had run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(loading) << "the load went on during a use";
    EXPECT_FALSE(used) << "a use began while a load was queued";

    first.reset();
    load.join();
    EXPECT_TRUE(loading);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(used) << "a use began during the load";

    GLibSetup::end();
    next.join();
    EXPECT_TRUE(used);
}

} // namespace qelt
