/*
 * Builds made-up chats for a feed to show: two fixed scripts, one of talk and one of attachments,
 * and two generated histories of a length the caller picks. Each list runs from oldest to newest,
 * with times counted back from the `now` passed in. The generated ones draw from a number sequence
 * with a fixed seed, so the same arguments give the same messages again. The small helpers fill
 * the common fields, and the builders then change what a case needs.
 */
#include "ChatFeed/FeedSamples.h"

#include "Values/JSONValue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qelt::FeedSamples {

namespace {

// Any sender other than `me` gets the peer's name. The body is stored even when empty, so callers
// that want a message without text reset the field afterwards.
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

Date minus(Date now, qint64 minutes)
{
    // A minute is 60'000'000 microseconds, so minus(now, 2) lies 120'000'000 before now.
    return Date::fromMicroseconds(now.microsecondsSinceEpoch - minutes * 60'000'000);
}

} // namespace

// Ages fall from 2910 minutes (two days and half an hour) to 5, so the list spans several calendar
// days. Replies name ids from this same list: m5 answers m2, and m8 answers m5.
std::vector<ChatMessage> conversation(Date now)
{
    std::vector<ChatMessage> out;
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
    // Copied after the missed call is complete, so the chat id and the call type carry over; the
    // id, sender, record and time must each be replaced.
    ChatMessage answered = call;
    answered.id = "m4";
    answered.senderId = me;
    answered.senderName = QStringLiteral("Я");
    // 754 seconds is a call of 12 minutes 34 seconds.
    answered.call = JSONValue::fromData(R"({"status":"ended","video":true,"durationSec":754})");
    answered.createdAt = minus(now, 1440 + 55);
    out.push_back(answered);
    ChatMessage reply = text("m5", peer, QStringLiteral("Отлично, тогда встретимся у входа. Подробности здесь: https://example.org/plan"),
                             minus(now, 40));
    reply.replyToId = "m2";
    reply.replyToSender = QStringLiteral("Я");
    reply.replyToText = QStringLiteral("Да, начало в десять. Возьму с собой документы.");
    // Each reaction lists who gave it: the first has both users, the second the peer alone.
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

namespace {

// The hue goes nowhere but into the address, as in sample:200, so two pictures of one hue share an
// address whatever their sizes.
Attachment picture(const QString& kind, int hue, qint64 width, qint64 height)
{
    Attachment a;
    a.kind = kind;
    a.url = QStringLiteral("sample:%1").arg(hue);
    a.width = width;
    a.height = height;
    return a;
}

} // namespace

std::vector<ChatMessage> media(Date now)
{
    std::vector<ChatMessage> out;
    ChatMessage photo = text("p1", peer, QStringLiteral("Вид из окна сегодня утром"), minus(now, 180));
    photo.text = QStringLiteral("Вид из окна сегодня утром");
    photo.attachments.push_back(picture(QStringLiteral("image"), 200, 1600, 1200));
    out.push_back(photo);
    ChatMessage album = text("p2", me, QString(), minus(now, 170));
    album.text.reset();
    // The hues are 20, 80, 140, 200 and 260; the fourth gives the same address as the photo of p1.
    for (int i = 0; i < 5; ++i)
        album.attachments.push_back(picture(QStringLiteral("image"), 20 + 60 * i, 1000, 1000));
    out.push_back(album);
    // Pictures still on their way and one that cannot be had.
    ChatMessage waiting = text("p2b", peer, QString(), minus(now, 165));
    waiting.text.reset();
    // A word takes the place of the hue in the address, and the source behind these addresses has
    // to know both words. The two loading pictures share one address.
    for (const char* state : {"loading", "failed", "loading"}) {
        Attachment a = picture(QStringLiteral("image"), 0, 1000, 1000);
        a.url = QStringLiteral("sample:") + QLatin1String(state);
        waiting.attachments.push_back(a);
    }
    out.push_back(waiting);
    ChatMessage video = text("p3", peer, QString(), minus(now, 160));
    video.text.reset();
    Attachment clip = picture(QStringLiteral("video"), 120, 1920, 1080);
    clip.durationMs = 83'000;
    video.attachments.push_back(clip);
    out.push_back(video);
    ChatMessage voice = text("p4", peer, QString(), minus(now, 150));
    voice.text.reset();
    Attachment v;
    v.kind = QStringLiteral("audio");
    v.url = QStringLiteral("/uploads/voice/1.m4a");
    v.durationMs = 14'000;
    // The product of sine and cosine stays within 1 in size, so the levels lie between 0.15 and 1;
    // the first is 0.15, as the sine of 0 is 0.
    std::vector<double> levels;
    for (int i = 0; i < 60; ++i)
        levels.push_back(0.15 + 0.85 * std::abs(std::sin(i * 0.37) * std::cos(i * 0.11)));
    v.waveform = levels;
    voice.attachments.push_back(v);
    out.push_back(voice);
    // The user's answer by voice, already listened to by the peer.
    ChatMessage reply = text("p4b", me, QString(), minus(now, 148));
    reply.text.reset();
    // Copied from the first recording for its kind, then given its own address, length and levels.
    // It is used again below as the attachment quoted by p8b.
    Attachment r = v;
    r.url = QStringLiteral("/uploads/voice/2.m4a");
    r.durationMs = 6'000;
    r.listenedBy = QStringList{peer};
    // Reversed after the first recording took its levels, which gives the answer a different
    // outline from the same numbers.
    std::reverse(levels.begin(), levels.end());
    r.waveform = levels;
    reply.attachments.push_back(r);
    out.push_back(reply);
    ChatMessage docs = text("p5", me, QStringLiteral("Договор и смета, посмотри до вечера"), minus(now, 140));
    Attachment pdf;
    pdf.kind = QStringLiteral("file");
    pdf.url = QStringLiteral("/uploads/f/1");
    pdf.name = QStringLiteral("Договор поставки оборудования для дачного кооператива «Рассвет» на 2026 год.pdf");
    pdf.size = 1'284'000;
    // The copy keeps the kind; address, name and size are replaced. The local document further
    // down is another copy of pdf and keeps its size of 1'284'000 bytes.
    Attachment sheet = pdf;
    sheet.url = QStringLiteral("/uploads/f/2");
    sheet.name = QStringLiteral("Смета.xlsx");
    sheet.size = 48'213;
    docs.attachments = {pdf, sheet};
    out.push_back(docs);
    ChatMessage contact = text("p6", peer, QString(), minus(now, 130));
    contact.text.reset();
    Attachment card;
    card.kind = QStringLiteral("file");
    card.url = QStringLiteral("/uploads/c/1.vcf");
    card.contactName = QStringLiteral("Иван Петров");
    card.contactPhones = QStringList{QStringLiteral("+7 900 123-45-67")};
    contact.attachments.push_back(Attachment::make(card));
    out.push_back(contact);
    ChatMessage answer = text("p7", me, QStringLiteral("Красота! Где это?"), minus(now, 120));
    answer.replyToId = "p1";
    answer.replyToSender = QStringLiteral("Анна");
    answer.replyToText = QStringLiteral("Вид из окна сегодня утром");
    ChatReplyAttachmentSnapshot quoted;
    // The photo was copied into the list, not moved, so its attachment is still there to quote.
    quoted.attachment = photo.attachments.front();
    quoted.chatId = QStringLiteral("c-1");
    answer.replyAttachment = quoted;
    out.push_back(answer);
    out.push_back(text("p8", peer, QStringLiteral("Это у озера, вот ролик: https://youtu.be/dQw4w9WgXcQ"), minus(now, 110)));
    // An answer to a voice message: its quote shows the mark of the kind.
    ChatMessage heard = text("p8b", peer, QStringLiteral("Послушала, всё поняла"), minus(now, 100));
    heard.replyToId = "p4b";
    heard.replyToSender = QStringLiteral("Я");
    // Set but empty: the quoted message had no words, and the attachment snapshot carries what was
    // quoted.
    heard.replyToText = QString();
    ChatReplyAttachmentSnapshot quotedVoice;
    quotedVoice.attachment = r;
    quotedVoice.chatId = QStringLiteral("c-1");
    heard.replyAttachment = quotedVoice;
    out.push_back(heard);
    // Still on its way: a photo and a document from this computer, with their rings;
    // and one whose sending failed, with the kind marks instead.
    ChatMessage sending = text("p9", me, QString(), minus(now, 2));
    sending.text.reset();
    sending.status = ChatMessage::Status::sending;
    Attachment local = picture(QStringLiteral("image"), 300, 1200, 900);
    // Takes the place of the sample:300 address that picture() wrote; the size of 1200 by 900
    // stays.
    local.url = QStringLiteral("file:///tmp/qelt-samples/photo.jpg");
    Attachment localDoc = pdf;
    localDoc.url = QStringLiteral("file:///tmp/qelt-samples/Отчёт за квартал.pdf");
    localDoc.name = QStringLiteral("Отчёт за квартал.pdf");
    sending.attachments = {local, localDoc};
    out.push_back(sending);
    ChatMessage failed = text("p10", me, QString(), minus(now, 1));
    failed.text.reset();
    failed.status = ChatMessage::Status::failed;
    failed.attachments = {localDoc};
    out.push_back(failed);
    return out;
}

// Text messages three minutes apart, ending three minutes before now: with a count of 100, h0 is
// 300 minutes old and h99 is 3.
std::vector<ChatMessage> history(int count, Date now)
{
    static const QString words = QStringLiteral(
        "Привет как дела сегодня встреча в офисе завтра обсудим план проекта документы готовы отправлю вечером "
        "спасибо большое отлично договорились созвонимся после обеда нужно проверить расписание и список участников ");
    // The text ends in a space, so without skipping empty parts the pool would hold an empty word.
    const QStringList pool = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<ChatMessage> out;
    out.reserve(std::size_t(count));
    quint32 seed = 12345;
    // A linear congruential step; the unsigned seed wraps at 32 bits by design of the type. The
    // low 8 bits, which repeat soonest, are dropped, and the result lies in 0 to 65535. Each call
    // moves the sequence on, so a draw added or reordered changes the messages after it.
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < count; ++i) {
        // From 10 to 409. The first draw is 56342, which leaves 342 after the remainder, so the
        // body of h0 is cut at 352.
        const int length = 10 + int(next() % 400);
        QString body;
        while (body.size() < length)
            body += pool[int(next() % quint32(pool.size()))] + QLatin1Char(' ');
        // The loop stops at or past the length, so the cut may fall inside a word. Where it falls
        // just after a space, trimming makes the body one shorter.
        body.truncate(length);
        // Senders change every three messages: h0 to h2 are the peer's, h3 to h5 the user's.
        const QString sender = (i / 3) % 2 == 0 ? peer : me;
        ChatMessage m = text(QStringLiteral("h%1").arg(i), sender, body.trimmed(), minus(now, qint64(count - i) * 3));
        if (i % 10 == 9)
            m.reactions = {{QStringLiteral("👍"), {peer, me}}};
        // The first reply is h6, so there is already a message before it. The quote is read from
        // the back of the list, which is the preceding message as long as this one has not been
        // pushed yet.
        if (i % 7 == 6) {
            m.replyToId = QStringLiteral("h%1").arg(i - 1);
            m.replyToSender = QStringLiteral("Анна");
            m.replyToText = out.back().text;
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Messages with attachments, `pending` of them still being sent and spread over the newest part of
// the list. If pending exceeds count, all of them are pending. A count of zero or less gives an
// empty list.
std::vector<ChatMessage> attachmentHistory(int count, Date now, int pending)
{
    std::vector<ChatMessage> out;
    out.reserve(std::size_t(std::max(0, count)));
    quint32 seed = 4242;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) & 0xFFFF);
    };
    // Photos of the usual shapes: landscape, portrait, square, wide.
    static constexpr std::array<std::pair<int, int>, 4> shapes{{{1600, 1200}, {1200, 1600}, {1000, 1000}, {1920, 1080}}};
    // Draws the shape first and the hue second, so each picture uses up two numbers, even where
    // the caller then replaces the address.
    const auto photo = [&](const QString& kind) {
        const auto [w, h] = shapes[std::size_t(next() % int(shapes.size()))];
        return picture(kind, next() % 360, w, h);
    };
    // The pending ones fall within the newest pending * 10 messages, or the whole list if it is
    // shorter. With count 1000 and pending 5 the spread is 50 and the step 10, so they sit 0, 10,
    // 20, 30 and 40 from the end. The lower bounds of 1 keep the step usable as a divisor.
    const int spread = std::max(1, std::min(count, pending * 10));
    const int step = pending > 0 ? std::max(1, spread / pending) : 1;
    // Caps the number when the division leaves a rest: count 12 and pending 5 give step 2 and six
    // matching places. The loop starts at the oldest, so a1, a3, a5, a7 and a9 are taken and a11
    // is not.
    int pendingLeft = pending;
    for (int i = 0; i < count; ++i) {
        const QString sender = (i / 2) % 2 == 0 ? peer : me;
        ChatMessage m = text(QStringLiteral("a%1").arg(i), sender, QString(), minus(now, qint64(count - i) * 3));
        m.text.reset();
        const int fromEnd = count - 1 - i;
        if (pendingLeft > 0 && fromEnd < spread && fromEnd % step == 0) {
            --pendingLeft;
            // A message being sent is the user's own, whichever side the turn of two gave it to.
            m.senderId = me;
            m.senderName = QStringLiteral("Я");
            m.status = ChatMessage::Status::sending;
            Attachment local = photo(QStringLiteral("image"));
            local.url = QStringLiteral("file:///tmp/qelt-samples/photo-%1.jpg").arg(i);
            Attachment clip = photo(QStringLiteral("video"));
            clip.url = QStringLiteral("file:///tmp/qelt-samples/clip-%1.mp4").arg(i);
            clip.durationMs = 5'000 + next() % 120'000;
            Attachment doc;
            doc.kind = QStringLiteral("file");
            doc.url = QStringLiteral("file:///tmp/qelt-samples/Отчёт %1.pdf").arg(i);
            doc.name = QStringLiteral("Отчёт %1.pdf").arg(i);
            doc.size = 100'000 + next() * 40;
            m.attachments = {local, clip, doc};
            out.push_back(std::move(m));
            // Skips the switch, so a pending message takes the place of the kind its index would
            // have had.
            continue;
        }
        switch (i % 5) {
        case 0: {
            // Two to seven photos, so this kind is always an album; the single photo is the
            // default case.
            const int photos = 2 + next() % 6;
            for (int k = 0; k < photos; ++k)
                m.attachments.push_back(photo(QStringLiteral("image")));
            break;
        }
        case 1: {
            Attachment clip = photo(QStringLiteral("video"));
            clip.durationMs = 3'000 + next() % 600'000;
            m.attachments.push_back(clip);
            break;
        }
        case 2: {
            Attachment v;
            v.kind = QStringLiteral("audio");
            v.url = QStringLiteral("/uploads/voice/%1.m4a").arg(i);
            v.durationMs = 1'000 + next() % 90'000;
            std::vector<double> levels;
            // Shifts the sine by 0 to 9.9, so recordings differ in outline while the levels stay
            // between 0.1 and 1.
            const double phase = next() % 100 * 0.1;
            for (int k = 0; k < 60; ++k)
                levels.push_back(0.1 + 0.9 * std::abs(std::sin(k * 0.37 + phase) * std::cos(k * 0.11)));
            v.waveform = levels;
            // About half are marked as heard, by the side that did not send them.
            if (next() % 2 == 0)
                v.listenedBy = QStringList{sender == me ? peer : me};
            m.attachments.push_back(v);
            break;
        }
        case 3: {
            static const std::array<QString, 4> names{
                QStringLiteral("Договор поставки оборудования для дачного кооператива «Рассвет».pdf"),
                QStringLiteral("Смета.xlsx"), QStringLiteral("Презентация проекта.pptx"), QStringLiteral("архив.zip")};
            const int files = 1 + next() % 2;
            for (int k = 0; k < files; ++k) {
                Attachment f;
                f.kind = QStringLiteral("file");
                // Index and position together keep addresses apart, as in /uploads/f/3-0 and
                // /uploads/f/3-1.
                f.url = QStringLiteral("/uploads/f/%1-%2").arg(i).arg(k);
                f.name = names[std::size_t(next() % int(names.size()))];
                f.size = 2'000 + qint64(next()) * 300;
                m.attachments.push_back(f);
            }
            if (next() % 2 == 0)
                m.text = QStringLiteral("Посмотри, пожалуйста, до вечера");
            break;
        }
        default:
            m.attachments.push_back(photo(QStringLiteral("image")));
            m.text = QStringLiteral("Вид из окна сегодня утром, погода отличная");
            break;
        }
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace qelt::FeedSamples
