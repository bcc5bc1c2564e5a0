#include "ChatStore/EncodedAhead.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qelt;

namespace {

constexpr size_t items = 64;

QByteArray formOf(size_t i) { return "form " + QByteArray::number(qulonglong(i)); }

// Holds the helper's thread until released: the writer then meets every form first.
struct Holding {
    std::promise<void> release;
    void hold(SerialQueue& helper)
    {
        helper.submit([gate = release.get_future().share()] { gate.wait(); });
    }
};

} // namespace

// Each form is the item's own encoding, made once, whether the helper made it, the writer
// made it while the helper was held, or the helper was let go halfway through the takes.
TEST(EncodedAhead, EachFormIsTheItemsEncodingMadeOnceByWhicheverThreadCameFirst)
{
    enum class Helper { free, held, releasedHalfway };
    const std::array<std::pair<const char*, Helper>, 3> cases{{
        {"the helper free", Helper::free},
        {"the helper held", Helper::held},
        {"the helper let go halfway", Helper::releasedHalfway},
    }};
    for (const auto& [name, helperCase] : cases) {
        SCOPED_TRACE(name);
        SerialQueue helper(QStringLiteral("test.encode-ahead"));
        Holding holding;
        if (helperCase != Helper::free)
            holding.hold(helper);
        std::vector<std::atomic<int>> calls(items);
        {
            EncodedAhead forms(helper, items, [&calls](size_t i) {
                ++calls[i];
                return formOf(i);
            });
            if (helperCase == Helper::free)
                helper.drain(); // every form made ahead
            for (size_t i = 0; i < items; ++i) {
                if (helperCase == Helper::releasedHalfway && i == items / 2)
                    holding.release.set_value();
                EXPECT_EQ(forms.take(i), formOf(i)) << "item " << i;
            }
        }
        if (helperCase == Helper::held)
            holding.release.set_value();
        helper.drain();
        for (size_t i = 0; i < items; ++i)
            EXPECT_EQ(calls[i].load(), 1) << "item " << i;
    }
}

// An encoding the helper fails is made again where its form is taken, and fails there,
// as it would with no helper; the forms beside it are the helper's.
TEST(EncodedAhead, AnEncodingThatFailsOnTheHelperFailsWhereItsFormIsTaken)
{
    SerialQueue helper(QStringLiteral("test.encode-ahead"));
    std::vector<std::atomic<int>> calls(items);
    EncodedAhead forms(helper, items, [&calls](size_t i) {
        ++calls[i];
        if (i == 2)
            throw std::runtime_error("not finite");
        return formOf(i);
    });
    helper.drain();
    EXPECT_EQ(forms.take(1), formOf(1));
    EXPECT_THROW(forms.take(2), std::runtime_error);
    EXPECT_EQ(forms.take(3), formOf(3));
    EXPECT_EQ(calls[1].load(), 1);
    EXPECT_EQ(calls[2].load(), 2);
    EXPECT_EQ(calls[3].load(), 1);
}

// A write that ends before taking its forms (it failed) waits for the one the helper is
// encoding, and the helper begins no other: what the encoding reads goes with the write.
TEST(EncodedAhead, AWriteThatEndsEarlyWaitsForTheHelpersEncodingAndLeavesTheRestUnmade)
{
    SerialQueue helper(QStringLiteral("test.encode-ahead"));
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::atomic<int>> calls(items);
    std::atomic<bool> ended{false};
    auto forms = std::make_unique<EncodedAhead>(helper, items, [&](size_t i) {
        if (++calls[i] == 1 && i == 0) {
            started.set_value();
            released.wait();
        }
        return formOf(i);
    });
    started.get_future().wait();
    std::thread writer([&] {
        forms.reset();
        ended = true;
    });
    // The end waits on the helper's encoding of the first form.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended.load());
    release.set_value();
    writer.join();
    EXPECT_TRUE(ended.load());
    helper.drain();
    EXPECT_EQ(calls[0].load(), 1);
    for (size_t i = 1; i < items; ++i)
        EXPECT_EQ(calls[i].load(), 0) << "item " << i;
}
