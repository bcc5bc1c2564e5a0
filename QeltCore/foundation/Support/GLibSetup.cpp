#include "Support/GLibSetup.h"

#include <condition_variable>
#include <mutex>

namespace qelt::GLibSetup {

namespace {

std::mutex mutex;
std::condition_variable idle;
int underWay = 0;

} // namespace

void begin()
{
    std::lock_guard guard(mutex);
    ++underWay;
}

void end()
{
    {
        std::lock_guard guard(mutex);
        if (underWay > 0)
            --underWay;
    }
    idle.notify_all();
}

void waitUntilIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [] { return underWay == 0; });
}

} // namespace qelt::GLibSetup
