// Reading one message page of 1000 messages: the JSON parse alone against the parse
// followed by ChatMessage::fromJSON for every element, on the same bytes.

#include "Chats/ChatMessage.h"
#include "Values/JSONValue.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace qelt;

// The encoder puts the surrounding quotes on and escapes what is inside, so the result can be
// pasted as a value or as an object key. One of the texts needs it: it holds double quotes and a
// line break, which would break the page if pasted raw.
QByteArray quoted(const QString& text)
{
    return JSONValue(text).encoded();
}

// The fraction is padded to six digits because its place decides its value: 42 microseconds must
// read ".000042", since ".42" would mean 420 milliseconds. Callers keep micros within 0 to 999999;
// a longer number would not be cut. The time is formatted in UTC, which the closing Z relies on.
QByteArray isoAt(qint64 seconds, int micros)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return '"' + time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '.'
        + QByteArray::number(micros).rightJustified(6, '0') + "Z\"";
}

// The page is built on the first call and kept; later calls return an implicitly shared copy. All
// three benchmarks call it before their timed loop, so building is not measured and they read the
// same bytes.
QByteArray messagePage()
{
    static const QByteArray page = [] {
        const QStringList texts = {
            QStringLiteral("Привет! Как вы там? Мы приедем в субботу к обеду, привезём пирог."),
            QStringLiteral("Фото с праздника уже в альбоме, посмотрите 📷"),
            QStringLiteral("Напоминаю: собрание в четверг в 19:00, кабинет 12."),
            QStringLiteral("Ок"),
            QStringLiteral("Спасибо, дорогие! Очень тронута \"вашими\" словами.\nЦелую всех."),
            QStringLiteral("Бабушка просила передать рецепт: мука, яйца, щепотка соли и много любви ❤️"),
        };
        const QStringList names = {QStringLiteral("Анна"), QStringLiteral("Иван"), QStringLiteral("Мария"),
                                   QStringLiteral("Пётр"), QStringLiteral("Ольга")};
        const QStringList emoji = {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                   QStringLiteral("🔥")};
        // A fixed seed gives the same sequence on each run, which keeps runs of one build
        // comparable. Adding or removing a draw changes the messages after it.
        std::mt19937 random(7);
        QByteArray out = "[";
        const qint64 start = 1'709'622'489;
        for (int i = 0; i < 1000; ++i) {
            if (i > 0)
                out += ',';
            // Drawn once per message because senderId, sender.id and firstName must agree: index 2
            // gives "u102" in both places and the third name.
            const int sender = int(random() % names.size());
            out += "{\"id\":\"" + QByteArray::number(90'000'000 + i) + "\",\"chatId\":\"c-5000123\",\"senderId\":\"u"
                + QByteArray::number(100 + sender) + "\",\"text\":" + quoted(texts[random() % texts.size()])
                + ",\"createdAt\":" + isoAt(start + i * 37, int(random() % 1'000'000))
                + ",\"status\":\"" + (i % 3 ? "read" : "delivered") + "\",\"type\":\"text\""
                + ",\"sender\":{\"id\":\"u" + QByteArray::number(100 + sender) + "\",\"firstName\":"
                + quoted(names[sender]) + ",\"lastName\":\"Петрова\",\"avatarUrl\":\"/uploads/avatars/u"
                + QByteArray::number(100 + sender) + ".jpg\"}";
            // Every fourth message, 250 in all, carries an image. The others get an empty array,
            // so the key is present in each message.
            if (i % 4 == 0) {
                out += ",\"attachments\":[{\"kind\":\"image\",\"url\":\"/uploads/chat/p" + QByteArray::number(i)
                    + ".jpg\",\"name\":\"IMG_" + QByteArray::number(i)
                    + ".jpg\",\"size\":482133,\"mime\":\"image/jpeg\",\"width\":1280,\"height\":960,"
                      "\"thumbUrl\":\"/uploads/chat/p" + QByteArray::number(i) + "_thumb.jpg\"}";
                // This can sit inside the image branch because a multiple of 8 is also a multiple
                // of 4. The leading comma is therefore valid: an image always comes before the
                // audio entry.
                if (i % 8 == 0)
                    out += ",{\"kind\":\"audio\",\"url\":\"/uploads/chat/v" + QByteArray::number(i)
                        + ".ogg\",\"durationMs\":4200,\"mime\":\"audio/ogg\",\"waveform\":[0.1,0.4,0.8,0.6,0.3,0.2,"
                          "0.5,0.9,0.7,0.2,0.1,0.05],\"listenedBy\":[\"u101\",\"u103\"]}";
                out += ']';
            } else {
                out += ",\"attachments\":[]";
            }
            // A reply quotes the message just before it, so message 0 is left out, having none.
            // For i = 5 the quoted id is 90000004 and its time is start + 148 seconds. The quoted
            // text is a fresh draw and need not match that message's own.
            if (i % 5 == 0 && i > 0) {
                out += ",\"replyToId\":\"" + QByteArray::number(90'000'000 + i - 1) + "\",\"replyTo\":{\"id\":\""
                    + QByteArray::number(90'000'000 + i - 1) + "\",\"chatId\":\"c-5000123\",\"text\":"
                    + quoted(texts[random() % texts.size()]) + ",\"senderId\":\"u101\",\"createdAt\":"
                    + isoAt(start + (i - 1) * 37, 0) + ",\"sender\":{\"firstName\":\"Иван\"},\"attachments\":"
                    + (i % 10 == 0 ? "[{\"kind\":\"image\",\"url\":\"/uploads/chat/q.jpg\",\"width\":800,\"height\":600}]"
                                   : "[]")
                    + ",\"deletedAt\":null}";
            }
            // The two keys are drawn independently, so one object may hold the same emoji twice.
            if (i % 3 == 0) {
                out += ",\"reactions\":{" + quoted(emoji[random() % emoji.size()]) + ":[\"u101\",\"u102\"],"
                    + quoted(emoji[random() % emoji.size()]) + ":[\"u104\"]}";
            }
            // Twenty messages, from 0 to 950, carry an edit time one minute after the second they
            // were created in.
            if (i % 50 == 0)
                out += ",\"editedAt\":" + isoAt(start + i * 37 + 60, 123456);
            out += '}';
        }
        out += ']';
        return out;
    }();
    return page;
}

void BM_ParsePage(benchmark::State& state)
{
    const QByteArray page = messagePage();
    for (auto _ : state) {
        // The value dies at the end of the iteration, so releasing the tree is part of the
        // measured time.
        JSONValue value = JSONValue::fromData(page);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["pageBytes"] = double(page.size());
}
BENCHMARK(BM_ParsePage)->Unit(benchmark::kMicrosecond);

void BM_DecodePage(benchmark::State& state)
{
    const QByteArray page = messagePage();
    // Read once before the loop, so the clock call is not measured and each message is decoded
    // against the same moment.
    const Date now = Date::now();
    std::size_t count = 0;
    for (auto _ : state) {
        const JSONValue value = JSONValue::fromData(page);
        std::vector<ChatMessage> messages;
        // Dereferenced without a check, which holds because messagePage writes an array at the top
        // level.
        const JSONArray& items = *value.array();
        messages.reserve(items.size());
        for (const JSONValue& item : items) {
            if (std::optional<ChatMessage> message = ChatMessage::fromJSON(item, now))
                messages.push_back(std::move(*message));
        }
        // The last iteration's count is enough, as each one decodes the same bytes.
        count = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    // Refused messages are skipped in the loop, which would make a decoder that drops them look
    // faster. This turns such a run into an error. The number must match the loop bound in
    // messagePage.
    if (count != 1000)
        state.SkipWithError("not every message decoded");
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMicrosecond);

// The records alone, from a value parsed once.
void BM_RecordsFromParsedPage(benchmark::State& state)
{
    // The tree is parsed before timing starts and has to outlive the loop, since every iteration
    // reads its elements again.
    const JSONValue value = JSONValue::fromData(messagePage());
    const Date now = Date::now();
    for (auto _ : state) {
        std::vector<ChatMessage> messages;
        // Reserving keeps the vector from growing and moving records during the pass; the one
        // allocation is still timed.
        messages.reserve(1000);
        for (const JSONValue& item : *value.array()) {
            if (std::optional<ChatMessage> message = ChatMessage::fromJSON(item, now))
                messages.push_back(std::move(*message));
        }
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_RecordsFromParsedPage)->Unit(benchmark::kMicrosecond);

} // namespace
