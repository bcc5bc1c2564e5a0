// Reading a full page of 30 stories strictly (every key set, pattern, count and date
// round trip checked) against parsing the same bytes into a JSONValue alone.
// BM_StoryPageRatio times both in the same iterations, in the thread's CPU time;
// the strict read should stay within 4x the parse.

#include "Harness/ThreadClock.h"

#include "Stories/StoryRead114.h"
#include "Values/JSONValue.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using qelt::test::threadCPUms;

// Fields vary with the index, so one page mixes the cases the strict read must tell apart: every
// third story is a video, every fourth has a null caption, and seven authors repeat. Story 13, for
// instance, is a photo for contacts with a caption, by user-6, created at 13:15:30.125 and
// expiring a day later.
QByteArray pageOfThirty()
{
    QJsonArray items;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("story-%1-a8f3c9e0").arg(i);
        const QString base = "/api/statuses/stories/media/" + id;
        const bool video = i % 3 == 0;
        items.append(QJsonObject{
            {"id", id},
            {"audience", i % 2 ? "contacts" : "public"},
            {"kind", video ? "video" : "photo"},
            {"protectedMedia", true},
            {"videoUrl", base + "/original"},
            {"thumbUrl", base + "/thumb"},
            {"caption", i % 4 ? QJsonValue(QStringLiteral("Вечер на даче, закат над рекой №%1").arg(i)) : QJsonValue()},
            {"durationMs", video ? 12000 + i : 5000},
            {"width", 1080},
            {"height", 1920},
            {"views", 10 + i},
            {"likes", i},
            {"comments", i / 3},
            {"likedByMe", i % 5 == 0},
            {"mine", false},
            {"author", QJsonObject{{"id", QStringLiteral("user-%1").arg(i % 7)}, {"firstName", "Мария"},
                                   {"middleName", "Ивановна"}, {"lastName", "Петрова"},
                                   {"avatarUrl", "/uploads/avatars/maria-petrova-v3.jpg"}}},
            {"createdAt", QStringLiteral("2026-01-01T%1:15:30.125Z").arg(10 + i % 10)},
            {"expiresAt", QStringLiteral("2026-01-02T%1:15:30.125Z").arg(10 + i % 10)},
        });
    }
    // The cursor is a JSON pair in unpadded URL-safe base64, and its id is that of the last story
    // built above, so a changed id pattern or page size must be carried over here.
    const QByteArray cursor = QByteArray(R"([1767262530125,"story-29-a8f3c9e0"])")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"privacyEnforced", true}, {"protectedMedia", true},
                                     {"authorContacts", true}, {"privateStaging", true},
                                     {"contactsMatching114", true}, {"items", items},
                                     {"nextCursor", QString::fromLatin1(cursor)}})
        .toJson(QJsonDocument::Compact);
}

void BM_StoryPageRatio(benchmark::State& state)
{
    // Built once before the loop, so neither sum includes the cost of making the page.
    const QByteArray data = pageOfThirty();
    double parse = 0, strict = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        // Declared in the loop body, this value is destroyed only when the iteration ends, after
        // both timed spans.
        qelt::JSONValue bare = qelt::JSONValue::fromData(data);
        benchmark::DoNotOptimize(bare);
        parse += threadCPUms() - start;

        start = threadCPUms();
        // Parses again instead of reusing the bare value, so the strict time contains a whole
        // parse: a ratio of 2.5 means the checks cost one and a half parses.
        const qelt::JSONValue value = qelt::JSONValue::fromData(data);
        qelt::StoryRead114::Page page = qelt::StoryRead114::Page::read(value, 30);
        benchmark::DoNotOptimize(page);
        strict += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    // Milliseconds summed over the run become microseconds per iteration: 120 ms over 400
    // iterations gives 300.
    state.counters["parse_us"] = 1000 * parse / n;
    state.counters["strict_us"] = 1000 * strict / n;
    state.counters["ratio"] = strict / parse;
    state.counters["bound"] = 4;
    // Counts the page once per iteration, though each iteration parses it twice.
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_StoryPageRatio)->Unit(benchmark::kMicrosecond);

} // namespace
