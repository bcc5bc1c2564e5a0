/*
 * Two counters under one mutex keep loads and uses apart: each side waits for the other's counter
 * to reach zero, and end() and ~Use() wake the waiters to check again.
 */
#include "Support/GLibSetup.h"

#include <condition_variable>
#include <mutex>

namespace qelt::GLibSetup {

namespace {

std::mutex mutex;
std::condition_variable changed;
int loads = 0;
int uses = 0;

} // namespace

void begin()
{
    std::lock_guard guard(mutex);
    ++loads;
}

void end()
{
    {
        std::lock_guard guard(mutex);
        if (loads > 0)
            --loads;
    }
    changed.notify_all();
}

void waitUntilIdle()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return loads == 0; });
}

void waitUntilUnused()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return uses == 0; });
}

Use::Use()
{
    std::unique_lock lock(mutex);
    // The check and the increment share one hold of the mutex, so no begin() falls between them.
    changed.wait(lock, [] { return loads == 0; });
    ++uses;
}

Use::~Use()
{
    {
        std::lock_guard guard(mutex);
        --uses;
    }
    changed.notify_all();
}

} // namespace qelt::GLibSetup
