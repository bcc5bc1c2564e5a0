/*
 * Generates sample messages, oldest first, from fixed texts and a time given by the caller.
 * Neither the clock nor a random source is read, so equal arguments give equal lists. Both
 * generators share the helpers for a plain text message and for going back in time.
 */
#include "ChatFeed/FeedSamples.h"

#include "Values/JSONValue.h"

namespace qelt::FeedSamples {

namespace {

// Any sender other than me is given the peer's display name, and all messages share one chat id.
ChatMessage text(const QString& id, const QString& sender, const QString& body, Date at)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c-1");
    m.senderId = sender;
    m.senderName = sender == me ? QStringLiteral("Я") : QStringLiteral("Анна");
    m.text = body;
    m.createdAt = at;
    return m;
}

// One minute is 60,000,000 microseconds, so 5 minutes subtract 300,000,000.
Date minus(Date now, qint64 minutes)
{
    return Date::fromMicroseconds(now.microsecondsSinceEpoch - minutes * 60'000'000);
}

} // namespace

std::vector<ChatMessage> conversation(Date now)
{
    std::vector<ChatMessage> out;
    // 2 * 1440 + 30 is 2910 minutes, which is two days and half an hour before now.
    out.push_back(text("m1", peer, QStringLiteral("Привет! Ты видел расписание на завтра?"), minus(now, 2 * 1440 + 30)));
    out.push_back(text("m2", me, QStringLiteral("Да, начало в десять. Возьму с собой документы."), minus(now, 2 * 1440 + 25)));
    ChatMessage call;
    call.id = "m3";
    call.chatId = "c-1";
    call.senderId = peer;
    call.senderName = QStringLiteral("Анна");
    call.type = QStringLiteral("call");
    call.call = JSONValue::fromData(R"({"status":"missed","video":false})");
    call.createdAt = minus(now, 1440 + 60);
    out.push_back(call);
    // Copying the missed call keeps its type and chat id; the fields that differ are overwritten
    // below.
    ChatMessage answered = call;
    answered.id = "m4";
    answered.senderId = me;
    answered.senderName = QStringLiteral("Я");
    // 754 seconds is 12 minutes 34 seconds.
    answered.call = JSONValue::fromData(R"({"status":"ended","video":true,"durationSec":754})");
    answered.createdAt = minus(now, 1440 + 55);
    out.push_back(answered);
    ChatMessage reply = text("m5", peer, QStringLiteral("Отлично, тогда встретимся у входа. Подробности здесь: https://example.org/plan"),
                             minus(now, 40));
    // The quote's sender and text are stored in the reply itself, so they have to be filled in
    // along with the id.
    reply.replyToId = "m2";
    reply.replyToSender = QStringLiteral("Я");
    reply.replyToText = QStringLiteral("Да, начало в десять. Возьму с собой документы.");
    reply.reactions = {{QStringLiteral("👍"), {me, peer}}, {QStringLiteral("🔥"), {peer}}};
    out.push_back(reply);
    ChatMessage fwd = text("m6", me, QStringLiteral("Пересылаю памятку для участников."), minus(now, 35));
    fwd.forwardedFrom = QStringLiteral("Оргкомитет");
    fwd.editedAt = minus(now, 34);
    out.push_back(fwd);
    out.push_back(text("m7", me, QStringLiteral("😂😂"), minus(now, 33)));
    ChatMessage mine = text("m8", me, QStringLiteral("Договорились, до завтра!"), minus(now, 5));
    mine.replyToId = "m5";
    mine.replyToSender = QStringLiteral("Анна");
    mine.replyToText = QStringLiteral("Отлично, тогда встретимся у входа.");
    mine.reactions = {{QStringLiteral("❤️"), {peer}}};
    out.push_back(mine);
    return out;
}

// The count must not be negative, since the conversion for reserve would turn it into a huge size.
// Zero gives an empty list.
std::vector<ChatMessage> history(int count, Date now)
{
    static const QString words = QStringLiteral(
        "Привет как дела сегодня встреча в офисе завтра обсудим план проекта документы готовы отправлю вечером "
        "спасибо большое отлично договорились созвонимся после обеда нужно проверить расписание и список участников ");
    const QStringList pool = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<ChatMessage> out;
    out.reserve(std::size_t(count));
    // The fixed seed makes runs repeatable. The generator relies on unsigned wraparound, and the
    // shift drops the low bits, which repeat with short periods; results lie in 0 to 65535.
    quint32 seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < count; ++i) {
        // The remainder is 0 to 399, so the target length is 10 to 409.
        const int length = 10 + int(next() % 400);
        QString body;
        // Words are added until the target is reached or passed, then the excess is cut, possibly
        // inside a word.
        while (body.size() < length)
            body += pool[int(next() % quint32(pool.size()))] + QLatin1Char(' ');
        body.truncate(length);
        // Runs of three: 0 to 2 are the peer's, 3 to 5 are mine, 6 to 8 the peer's again.
        const QString sender = (i / 3) % 2 == 0 ? peer : me;
        // With a count of 100 the first message is 300 minutes old and the last 3.
        ChatMessage m = text(QStringLiteral("h%1").arg(i), sender, body.trimmed(), minus(now, qint64(count - i) * 3));
        if (i % 10 == 9)
            m.reactions = {{QStringLiteral("👍"), {peer, me}}};
        // First true at i = 6, so a previous message exists, and out.back() is the one whose id is
        // quoted.
        if (i % 7 == 6) {
            m.replyToId = QStringLiteral("h%1").arg(i - 1);
            m.replyToSender = QStringLiteral("Анна");
            m.replyToText = out.back().text;
        }
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace qelt::FeedSamples
