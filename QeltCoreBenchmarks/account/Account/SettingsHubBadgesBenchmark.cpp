// The settings hub's two service-chat badges over a list of 10,000 chats, 3 % of them
// keyed, against a bare loop summing every chat's unread over the same list, in the same
// iterations and in the thread's CPU time, with the ratio (bound: at most 1.5).

#include "Account/SettingsHub.h"
#include "Chats/ChatSummary.h"
#include "Harness/ThreadClock.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace qelt;
using qelt::test::threadCPUms;

const std::vector<ChatSummary>& chats()
{
    static const std::vector<ChatSummary> list = [] {
        std::vector<ChatSummary> out;
        std::mt19937 random(11);
        out.reserve(10'000);
        for (int i = 0; i < 10'000; ++i) {
            ChatSummary chat;
            chat.id = QStringLiteral("c%1").arg(i);
            chat.unread = qint64(random() % 20);
            if (i % 33 == 0)
                chat.systemKey = i % 2 ? QStringLiteral("admins") : QStringLiteral("suggestions");
            out.push_back(std::move(chat));
        }
        return out;
    }();
    return list;
}

void BM_SettingsHubBadgesRatio(benchmark::State& state)
{
    const std::vector<ChatSummary>& list = chats();
    double hub = 0, bare = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        for (int pass = 0; pass < 100; ++pass) {
            const SettingsHub::ServiceChatUnread sums = SettingsHub::serviceChatUnread(list, true);
            benchmark::DoNotOptimize(sums);
        }
        hub += threadCPUms() - start;

        start = threadCPUms();
        for (int pass = 0; pass < 100; ++pass) {
            qint64 total = 0;
            for (const ChatSummary& chat : list)
                total += chat.unread;
            benchmark::DoNotOptimize(total);
        }
        bare += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["hub_ms"] = hub / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["ratio"] = hub / bare; // bound: at most 1.5
    state.counters["bound"] = 1.5;
}
BENCHMARK(BM_SettingsHubBadgesRatio)->Unit(benchmark::kMillisecond);

} // namespace
