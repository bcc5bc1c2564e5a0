// Two hot paths of the appearance core, each timed against its baseline in the same
// iterations (thread CPU time), reported as a ratio:
// - the avatar colours of 10,000 distinct user ids on one palette against the bare
//   SHA-256 of the same ids;
// - a 1,000-theme answer read, decoded and grouped against the bare read of the same
//   bytes into JSONValue.

#include "Harness/ThreadClock.h"

#include "Appearance/ServerTheme.h"
#include "Appearance/ThemePairs.h"
#include "Appearance/UserAvatarColor121.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QStringList>

#include <benchmark/benchmark.h>

namespace {

using qelt::test::threadCPUms;

// Zero padding to eight hex digits keeps the ids distinct and all 20 characters long; 255 gives
// 65f1c0de000000ffa7b3. At that length every id fits in a single SHA-256 block, so the hashing
// cost is even.
QStringList userIds()
{
    QStringList ids;
    for (int i = 0; i < 10'000; ++i)
        ids.append(QStringLiteral("65f1c0de%1a7b3").arg(i, 8, 16, QLatin1Char('0')));
    return ids;
}

void BM_AvatarColoursRatio(benchmark::State& state)
{
    const QStringList ids = userIds();
    const qelt::Palette& palette = qelt::Palette::lightDefault();
    double colours = 0, hashes = 0;
    for (auto _ : state) {
        // The two loops run one after the other within an iteration and add to separate sums, so
        // both sides cover the same ids the same number of times.
        double start = threadCPUms();
        for (const QString& id : ids)
            benchmark::DoNotOptimize(
                qelt::UserAvatarColor121::resolve(id, palette, false, std::nullopt, std::nullopt));
        colours += threadCPUms() - start;
        start = threadCPUms();
        // The conversion to UTF-8 is part of the baseline, since the hash works on bytes and the
        // ids are QStrings.
        for (const QString& id : ids)
            benchmark::DoNotOptimize(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256));
        hashes += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["colours_ms"] = colours / n;
    state.counters["hashes_ms"] = hashes / n;
    state.counters["ratio"] = colours / hashes;
}
BENCHMARK(BM_AvatarColoursRatio)->Unit(benchmark::kMillisecond);

// Light and dark themes alternate, and halving the index gives neighbours the same family: 0 and 1
// are lavender, 2 and 3 are mint.
QByteArray themeList()
{
    static const char* families[] = {"lavender", "mint", "peach", "alania", "emerald", "sky", "graphite", "turquoise",
                                     "sunset"};
    QByteArray out = "[";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0)
            out += ',';
        const bool dark = i % 2;
        // Every tenth theme has no family, 100 of the 1,000. Their indices are odd, so all of them
        // are dark, and the light neighbour, such as 8 beside 9, is left without its dark
        // counterpart.
        const QByteArray family = i % 10 == 9 ? QByteArray() : QByteArray(families[(i / 2) % 9]);
        // The number in the id starts at 100000 so that it has six digits for every theme. The
        // family field brings its own trailing comma and is followed by tick, so the JSON stays
        // valid with or without it.
        out += "{\"id\":\"65f1c0de" + QByteArray::number(100000 + i) + "\",\"name\":\"Тема номер "
            + QByteArray::number(i) + "\",\"isDefault\":" + (i == 4 ? "true" : "false")
            + ",\"isPreset\":" + (i < 18 ? "true" : "false") + ",\"palette\":{\"mode\":\""
            + (dark ? "dark" : "light") + "\",\"primary\":\"#5FC596\",\"secondary\":\"#C8F0E6\","
            "\"background\":\"#F8FCFA\",\"surface\":\"#FFFFFF\",\"card\":\"#FEFFFE\",\"text\":\"#111B21\","
            "\"textSecondary\":\"#54656F\",\"accent\":\"#00A884\",\"danger\":\"#D93A52\","
            + (family.isEmpty() ? QByteArray() : "\"family\":\"" + family + "\",")
            + "\"tick\":\"#8899AA\",\"tickRead\":\"#3399FF\"},\"createdById\":\"u1\","
            "\"createdAt\":\"2024-03-05T07:08:10.120Z\",\"updatedAt\":\"2024-03-06T09:10:11.000Z\"}";
    }
    out += ']';
    return out;
}

void BM_ThemeListRatio(benchmark::State& state)
{
    const QByteArray data = themeList();
    double decoded = 0, grouped = 0, parsed = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        {
            // The inner scope destroys the themes before the clock is read for the total, so
            // freeing them counts as part of decoding. The baseline's temporary value is likewise
            // destroyed inside its timed span.
            const QList<qelt::ServerTheme> themes = qelt::ServerTheme::decodeList(data);
            const double split = threadCPUms();
            benchmark::DoNotOptimize(qelt::ThemePairs::groups(themes));
            // The grouping time is a part of the decoded total, not an addition to it; it shows
            // how much of that total goes to ThemePairs::groups.
            grouped += threadCPUms() - split;
        }
        decoded += threadCPUms() - start;
        start = threadCPUms();
        benchmark::DoNotOptimize(qelt::JSONValue::fromData(data));
        parsed += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    // The answer's size is counted once per iteration, although both the decode and the bare parse
    // read it.
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.counters["decoded_grouped_ms"] = decoded / n;
    state.counters["grouping_ms"] = grouped / n;
    state.counters["parsed_ms"] = parsed / n;
    state.counters["ratio"] = decoded / parsed;
}
BENCHMARK(BM_ThemeListRatio)->Unit(benchmark::kMillisecond);

} // namespace
