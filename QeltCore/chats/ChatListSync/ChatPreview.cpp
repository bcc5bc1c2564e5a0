/*
 * Turns a chat's last message into the preview line and into a sentence for screen readers. of()
 * settles the empty chat and the call first and returns early; for other messages it sets the
 * prefix and ticks by who wrote, then the icon and text by kind. spoken() works from the finished
 * fields alone, so it follows whatever of() has set.
 */
#include "ChatListSync/ChatPreview.h"

#include <QtCore/QStringList>

namespace qelt {

namespace {

// Sized at compile time: a literal turned into a view at run time is measured on every
// comparison, which showed in building thousands of rows.
constexpr QStringView statusRead = u"read";
constexpr QStringView statusDelivered = u"delivered";
constexpr QStringView typeDirect = u"direct";
constexpr QStringView kindText = u"text";
constexpr QStringView kindCall = u"call";
constexpr QStringView kindImage = u"image";
constexpr QStringView kindVideo = u"video";
constexpr QStringView kindFile = u"file";
constexpr QStringView kindAudio = u"audio";

} // namespace

QString rawValue(LastTicks ticks)
{
    switch (ticks) {
    case LastTicks::sent: return QStringLiteral("sent");
    case LastTicks::delivered: return QStringLiteral("delivered");
    case LastTicks::read: return QStringLiteral("read");
    }
    return {};
}

template <> std::optional<LastTicks> fromRawValue<LastTicks>(QStringView raw)
{
    for (LastTicks ticks : allCases<LastTicks>) {
        // Compares with rawValue() itself, so both directions share one set of strings. The match
        // is exact: "Read" gives nothing.
        if (raw == rawValue(ticks))
            return ticks;
    }
    return std::nullopt;
}

LastTicks lastTicksFromStatus(const std::optional<QString>& status)
{
    if (!status)
        return LastTicks::sent;
    if (*status == statusRead)
        return LastTicks::read;
    if (*status == statusDelivered)
        return LastTicks::delivered;
    return LastTicks::sent;
}

QString spoken(LastTicks ticks)
{
    switch (ticks) {
    case LastTicks::sent: return QStringLiteral("Отправлено");
    case LastTicks::delivered: return QStringLiteral("Доставлено");
    case LastTicks::read: return QStringLiteral("Прочитано");
    }
    return {};
}

QString spoken(PreviewIcon icon)
{
    switch (icon) {
    case PreviewIcon::photo: return QStringLiteral("Фото");
    case PreviewIcon::video: return QStringLiteral("Видео");
    case PreviewIcon::voice: return QStringLiteral("Голосовое");
    case PreviewIcon::file: return QStringLiteral("Файл");
    case PreviewIcon::call: return QStringLiteral("Звонок");
    case PreviewIcon::videoCall: return QStringLiteral("Видеозвонок");
    case PreviewIcon::callMissed: return QStringLiteral("Пропущенный звонок");
    case PreviewIcon::callNoAnswer: return QStringLiteral("Звонок без ответа");
    }
    return {};
}

namespace {

// Tab and the Unicode space separators; line breaks stay.
bool isBlank(QChar c)
{
    // ASCII is settled by two comparisons; only other characters need the Unicode category lookup.
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // begin has already stopped, and the end > begin test keeps a text of blanks alone from
    // running past it; the result is then empty.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimSpacesAndColons(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto trims = [](QChar c) { return c == u' ' || c == u':'; };
    while (begin < end && trims(text.at(begin)))
        ++begin;
    while (end > begin && trims(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString ChatPreview::voiceDuration(qint64 ms)
{
    // Zero and negative lengths read 0:00.
    const qint64 value = ms < 1 ? 0 : ms;
    // The remainder is 0 to 59, so each half below is a single digit. Minutes have no upper limit
    // and no hours are split off: 3725000 ms is 62 whole minutes and 5 seconds, "62:05".
    const int seconds = int((value / 1000) % 60);
    QString text = QString::number(value / 60000);
    text.append(u':');
    text.append(QChar(u'0' + seconds / 10));
    text.append(QChar(u'0' + seconds % 10));
    return text;
}

ChatPreview ChatPreview::of(const ChatSummary& chat, const std::optional<QString>& myId,
                            const std::optional<QString>& senderName)
{
    ChatPreview preview;
    // A missing text means no messages; an empty but present one goes on as a message.
    if (!chat.lastText) {
        preview.text = noMessages;
        return preview;
    }
    const bool own = chat.isLastOwn(myId);
    // Only a view of the chat's own string, valid while the chat is. A message without a kind is
    // treated as text.
    const QStringView kind = chat.lastKind ? QStringView(*chat.lastKind) : kindText;

    if (kind == kindCall) {
        // An own call that was not answered is no alert, and its wording is the same for audio and
        // video.
        if (chat.lastCallMissed && own) {
            preview.icon = PreviewIcon::callNoAnswer;
            preview.text = QStringLiteral("Звонок без ответа");
        } else if (chat.lastCallMissed) {
            preview.icon = PreviewIcon::callMissed;
            preview.alert = true;
            preview.text
                = chat.lastCallVideo ? QStringLiteral("Пропущенный видеозвонок") : QStringLiteral("Пропущенный звонок");
        } else {
            preview.icon = chat.lastCallVideo ? PreviewIcon::videoCall : PreviewIcon::call;
            // A call that was not missed keeps the text stored with the chat.
            preview.text = *chat.lastText;
        }
        // Returning here keeps the sender prefix and the ticks off calls, in groups too.
        return preview;
    }

    if (chat.type == typeDirect) {
        // In a direct chat the sender is plain from the row, so an incoming message gets neither
        // prefix nor ticks.
        if (own)
            preview.ticks = lastTicksFromStatus(chat.lastStatus);
    } else if (own) {
        preview.prefix = QStringLiteral("Вы: ");
        preview.ticks = lastTicksFromStatus(chat.lastStatus);
    } else {
        // A given senderName wins outright: if it is blank there is no prefix, and lastSenderName
        // is not tried instead.
        const std::optional<QString>& given = senderName ? senderName : chat.lastSenderName;
        if (given) {
            const QString name = trimBlanks(*given);
            if (!name.isEmpty())
                preview.prefix = name + QStringLiteral(": ");
        }
    }

    preview.text = *chat.lastText;
    // A kind not named here, plain text among them, keeps the text and gets no icon.
    if (kind == kindImage)
        preview.icon = PreviewIcon::photo;
    else if (kind == kindVideo)
        preview.icon = PreviewIcon::video;
    else if (kind == kindFile)
        preview.icon = PreviewIcon::file;
    else if (kind == kindAudio) {
        preview.icon = PreviewIcon::voice;
        preview.accent = chat.lastListened;
        // The length replaces the text only when it is known and positive; otherwise the stored
        // text stays. A recording of 400 ms shows "0:00".
        if (chat.lastDurationMs && *chat.lastDurationMs > 0)
            preview.text = voiceDuration(*chat.lastDurationMs);
    }
    return preview;
}

QString ChatPreview::spoken() const
{
    QStringList parts;
    if (prefix) {
        // Takes the separator off again, so "Анна: " is read as "Анна" and the join below adds its
        // own comma.
        const QString who = trimSpacesAndColons(*prefix);
        if (!who.isEmpty())
            parts.append(who);
    }
    // The qualified name is needed: inside the class, plain spoken means the member without
    // arguments.
    if (ticks)
        parts.append(qelt::spoken(*ticks));
    if (icon) {
        const QString word = qelt::spoken(*icon);
        // Keeps a word from being said twice. An icon word "Фото" before the text "Фото" is left
        // out, while a voice message from Анна gives "Анна, Голосовое, 1:05".
        if (!text.startsWith(word))
            parts.append(word);
    }
    parts.append(text);
    return parts.join(QStringLiteral(", "));
}

} // namespace qelt
