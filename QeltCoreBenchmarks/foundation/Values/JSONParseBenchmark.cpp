// Reading a chat-list answer of about 1 MB: JSONValue against Qt's reader and against a
// bare simdjson pass (parse and visit every value, nothing allocated). BM_JSONValueRatio
// times both in the same iterations, in the thread's CPU time, and reports the ratio.

#include "Harness/ThreadClock.h"

#include "Values/JSONValue.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <random>

namespace {

using qelt::test::threadCPUms;

// Built once and shared by every benchmark below, so the readers are compared on identical bytes
// and the building stays outside their loops.
QByteArray chatListAnswer()
{
    static const QByteArray answer = [] {
        const QStringList titles = {
            QStringLiteral("Семья Ивановых"), QStringLiteral("Бабушка"), QStringLiteral("Дача: планы на лето"),
            QStringLiteral("Родительский комитет 5 «Б»"), QStringLiteral("Петров Алексей"),
            QStringLiteral("Канал новостей общины"), QStringLiteral("Двоюродные 🌿")};
        const QStringList texts = {
            QStringLiteral("Привет! Как вы там? Мы приедем в субботу к обеду, привезём пирог."),
            QStringLiteral("Фото с праздника уже в альбоме, посмотрите 📷"),
            QStringLiteral("Напоминаю: собрание в четверг в 19:00, кабинет 12."),
            QStringLiteral("Ок"),
            QStringLiteral("Спасибо, дорогие! Очень тронута \"вашими\" словами.\nЦелую всех."),
        };
        std::mt19937 random(7);
        QByteArray out = "{\"success\":true,\"chats\":[";
        // The size is tested before each chat, so the answer ends a little above 1,000,000 bytes
        // and the number of chats follows from the draws.
        for (int i = 0; out.size() < 1'000'000; ++i) {
            if (i > 0)
                out += ',';
            const QString title = titles[random() % titles.size()];
            const QString text = texts[random() % texts.size()];
            // The members are written to a buffer of their own because they are drawn before the
            // chat's text is put together, yet close the chat object.
            QByteArray members = "[";
            // Gives 2 to 7 members, so the list is never empty and the first one can be the owner.
            const int memberCount = 2 + int(random() % 6);
            for (int m = 0; m < memberCount; ++m) {
                if (m > 0)
                    members += ',';
                members += "{\"id\":" + QByteArray::number(100000 + int(random() % 900000))
                    + ",\"name\":\"Участник " + QByteArray::number(m) + "\",\"role\":\""
                    + (m == 0 ? "owner" : "member") + "\",\"online\":" + (random() % 2 ? "true" : "false") + "}";
            }
            members += ']';
            // QJsonDocument does the escaping: the text is wrapped as {"t":"..."}, mid(5) drops
            // the five characters {"t": and chopped(1) drops the closing brace, leaving the quoted
            // string. A longer key would need another offset. The rating has up to 17 significant
            // digits, so 1/7 gives a long fraction while 14/7 is written as 2, without a decimal
            // point. Seconds run from 10 to 59, so they always have two digits.
            out += "{\"id\":" + QByteArray::number(5000000 + i) + ",\"type\":\"" + (i % 3 ? "private" : "group")
                + "\",\"title\":" + QJsonDocument(QJsonObject{{"t", title}}).toJson(QJsonDocument::Compact).mid(5).chopped(1)
                + ",\"avatar\":" + (i % 4 ? "\"https://media.example.org/avatars/" + QByteArray::number(i) + ".jpg\"" : "null")
                + ",\"unreadCount\":" + QByteArray::number(int(random() % 40)) + ",\"muted\":"
                + (i % 5 ? "false" : "true") + ",\"pinned\":" + (i % 11 ? "false" : "true")
                + ",\"rating\":" + QByteArray::number(double(random() % 1000) / 7.0, 'g', 17)
                + ",\"lastMessage\":{\"id\":" + QByteArray::number(90000000 + i * 7) + ",\"text\":"
                + QJsonDocument(QJsonObject{{"t", text}}).toJson(QJsonDocument::Compact).mid(5).chopped(1)
                + ",\"time\":\"2024-03-05T07:08:" + QByteArray::number(10 + i % 50) + ".120Z\",\"sender\":{\"id\":"
                + QByteArray::number(100000 + i) + ",\"name\":\"Анна\",\"surname\":\"Петрова\"},\"read\":"
                + (i % 2 ? "true" : "false") + ",\"attachments\":[],\"replyTo\":null},\"members\":" + members + "}";
        }
        // The total is fixed text and is not the number of chats written above.
        out += "],\"total\":1000,\"next\":null}";
        return out;
    }();
    return answer;
}

void BM_JSONValue(benchmark::State& state)
{
    const QByteArray data = chatListAnswer();
    for (auto _ : state) {
        // The tree is destroyed at the end of each iteration, so this time covers both reading and
        // release.
        qelt::JSONValue value = qelt::JSONValue::fromData(data);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_JSONValue)->Unit(benchmark::kMicrosecond);

// The same without the release of the tree (done outside the timed part).
void BM_JSONValueWithoutRelease(benchmark::State& state)
{
    const QByteArray data = chatListAnswer();
    for (auto _ : state) {
        // Held by pointer so that the delete can be placed between PauseTiming and ResumeTiming; a
        // local value would be destroyed inside the timed part.
        auto* value = new qelt::JSONValue(qelt::JSONValue::fromData(data));
        state.PauseTiming();
        delete value;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_JSONValueWithoutRelease)->Unit(benchmark::kMicrosecond);

void BM_QJsonDocument(benchmark::State& state)
{
    const QByteArray data = chatListAnswer();
    for (auto _ : state) {
        // The document is released within the iteration too, which makes this comparable with
        // BM_JSONValue rather than with the variant that leaves the release out.
        QJsonDocument document = QJsonDocument::fromJson(data);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_QJsonDocument)->Unit(benchmark::kMicrosecond);

// Visits every value; sums sizes so that nothing is optimised away.
std::size_t walk(simdjson::dom::element element)
{
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        // Starts at 1 so that an empty array still adds to the sum.
        std::size_t sum = 1;
        // value_unsafe skips the error check, which is sound only because the switch has already
        // settled the element's type. The same holds for the other cases.
        const simdjson::dom::array array = element.get_array().value_unsafe();
        for (simdjson::dom::element item : array)
            sum += walk(item);
        return sum;
    }
    case simdjson::dom::element_type::OBJECT: {
        std::size_t sum = 1;
        const simdjson::dom::object object = element.get_object().value_unsafe();
        // Key lengths are added as well, so the pass touches the keys and not only the values.
        for (simdjson::dom::key_value_pair member : object)
            sum += member.key.size() + walk(member.value);
        return sum;
    }
    case simdjson::dom::element_type::STRING:
        return element.get_string().value_unsafe().size();
    // The low bit is enough to force the number to be read, and it keeps the sum small: 5000001
    // adds 1, 5000002 adds 0, and a negative number also adds 0 or 1.
    case simdjson::dom::element_type::INT64:
        return std::size_t(element.get_int64().value_unsafe() & 1);
    case simdjson::dom::element_type::UINT64:
        return std::size_t(element.get_uint64().value_unsafe() & 1);
    case simdjson::dom::element_type::DOUBLE:
        return element.get_double().value_unsafe() > 0 ? 1 : 0;
    case simdjson::dom::element_type::BOOL:
        return element.get_bool().value_unsafe() ? 1 : 0;
    case simdjson::dom::element_type::NULL_VALUE:
        return 0;
    }
    // Reached only if type() gives something outside the listed cases; it lets the function return
    // on every path.
    return 0;
}

void BM_RawSimdjson(benchmark::State& state)
{
    const QByteArray data = chatListAnswer();
    // simdjson may read past the end of its input, so it needs a buffer with spare bytes behind
    // the text. The copy is made once, before timing.
    const simdjson::padded_string padded(data.constData(), std::size_t(data.size()));
    // One parser serves all iterations and reuses its buffers, so only the first parse has to
    // allocate them. The elements point into the parser and are valid until its next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // After SkipWithError the loop has to be left by hand, and root must not be walked, as it
        // was never set.
        if (const simdjson::error_code code = parser.parse(padded).get(root)) {
            state.SkipWithError(simdjson::error_message(code));
            break;
        }
        benchmark::DoNotOptimize(walk(root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_RawSimdjson)->Unit(benchmark::kMicrosecond);

// JSONValue (read, then released apart) against the bare pass, in turn within each iteration.
void BM_JSONValueRatio(benchmark::State& state)
{
    const QByteArray data = chatListAnswer();
    const simdjson::padded_string padded(data.constData(), std::size_t(data.size()));
    simdjson::dom::parser parser;
    // Sums of milliseconds over all iterations; they are divided only at the end.
    double read = 0, release = 0, raw = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        // Allocated on the heap so that reading and releasing can be clocked as two separate
        // spans.
        auto* value = new qelt::JSONValue(qelt::JSONValue::fromData(data));
        read += threadCPUms() - start;
        start = threadCPUms();
        delete value;
        release += threadCPUms() - start;

        start = threadCPUms();
        simdjson::dom::element root;
        if (const simdjson::error_code code = parser.parse(padded).get(root)) {
            state.SkipWithError(simdjson::error_message(code));
            break;
        }
        // The walk belongs inside the span: parsing alone would leave out the visit to each value.
        benchmark::DoNotOptimize(walk(root));
        raw += threadCPUms() - start;
    }
    // The benchmark's own reported time covers both readers together, so the counters carry the
    // result.
    const double n = double(state.iterations());
    state.counters["jsonvalue_ms"] = read / n;
    state.counters["release_ms"] = release / n;
    state.counters["simdjson_ms"] = raw / n;
    // A ratio of sums equals the ratio of the means, so n is not needed. With read 30, release 10
    // and raw 20 the two ratios are 1.5 and 2.
    state.counters["ratio"] = read / raw;
    state.counters["ratio_with_release"] = (read + release) / raw;
}
BENCHMARK(BM_JSONValueRatio)->Unit(benchmark::kMicrosecond);

} // namespace
