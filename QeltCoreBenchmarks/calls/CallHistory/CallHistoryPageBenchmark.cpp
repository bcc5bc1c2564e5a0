// A call history of 1,000 entries as the server sends it (one answer body), read into
// its typed page and grouped into the calls pane's rows. BM_CallHistoryPageRatio
// times, in the same iterations and in the thread's CPU time, that read and grouping
// (JSON included) against reading the same bytes into JSONValue alone, and reports the
// ratio.

#include "Harness/ThreadClock.h"

#include "CallHistory/CallHistoryGroup098.h"
#include "Values/JSONValue.h"

#include <QtCore/QDateTime>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using qelt::test::threadCPUms;

using namespace qelt;

// Newest first, over a few weeks, runs of like calls mixed with one-off ones.
const QByteArray& historyBody()
{
    static const QByteArray body = [] {
        std::mt19937 random(7);
        JSONArray items;
        qint64 at = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int i = 0; i < 1000; ++i) {
            at -= qint64(random() % 90 + 1) * 60'000;
            const bool missed = random() % 3 == 0;
            const int chat = int(random() % 12);
            const bool direct = chat < 8;
            JSONObject entry({
                {"id", JSONValue(QStringLiteral("6612f0c2a1b%1").arg(i, 5, 10, QChar(u'0')))},
                {"chatId", JSONValue(QStringLiteral("chat-%1").arg(chat))},
                {"chatType", JSONValue(direct ? QStringLiteral("direct") : QStringLiteral("group"))},
                {"chatTitle", JSONValue(QStringLiteral("Собеседник номер %1").arg(chat))},
                {"chatAvatarUrl", JSONValue(QStringLiteral("/uploads/avatars/%1.jpg").arg(chat))},
                {"direction", JSONValue(random() % 2 ? QStringLiteral("outgoing") : QStringLiteral("incoming"))},
                {"callerName", JSONValue(QStringLiteral("Пользователь %1").arg(chat))},
                {"callerId", JSONValue(QStringLiteral("user-%1").arg(chat))},
                {"status", JSONValue(missed ? QStringLiteral("missed") : QStringLiteral("answered"))},
                {"durationSec", JSONValue(qint64(missed ? 0 : random() % 4000))},
                {"video", JSONValue(random() % 4 == 0)},
                {"createdAt", JSONValue(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs))},
            });
            if (direct)
                entry = entry.setting(QStringLiteral("peerId"), JSONValue(QStringLiteral("user-%1").arg(chat)));
            items.push_back(JSONValue(std::move(entry)));
        }
        return JSONValue::object({{"items", JSONValue(std::move(items))},
                                  {"nextBefore", JSONValue(QStringLiteral("6612f0c2a1b00999"))},
                                  {"missedUnseen", JSONValue(qint64(4))}})
            .encoded();
    }();
    return body;
}

void BM_CallHistoryPageRatio(benchmark::State& state)
{
    const QByteArray& body = historyBody();
    const QTimeZone zone("Europe/Moscow");
    const Date now = Date::now();
    double typed = 0, json = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        // The document is let go of after the clock on both sides.
        const JSONValue document = JSONValue::fromData(body);
        const CallsLogPage page = CallsLogPage::fromJSON(document, now, zone);
        const auto rows = CallHistoryGroup098::project(page.items, zone);
        benchmark::DoNotOptimize(rows.data());
        groups = rows.size();
        typed += threadCPUms() - start;

        start = threadCPUms();
        JSONValue value = JSONValue::fromData(body);
        benchmark::DoNotOptimize(value);
        json += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["typed_ms"] = typed / n;
    state.counters["jsonvalue_ms"] = json / n;
    state.counters["groups"] = double(groups);
    state.counters["ratio"] = typed / json; // bound: at most 2
    state.counters["bound"] = 2;
}
BENCHMARK(BM_CallHistoryPageRatio)->Unit(benchmark::kMillisecond);

} // namespace
