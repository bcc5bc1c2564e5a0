#include "MessageInfo/MessageInfoTexts.h"

#include "Dates/HumanDate.h"
#include "Dates/RuDateFormat.h"
#include "Values/Trimming.h"

namespace qelt {

QString MessageInfoTexts::when(Date date, Date now, const QTimeZone& timeZone)
{
    const QString clock = RuDateFormat::format(date, u"HH:mm", timeZone);
    const qint64 days = HumanDate::localDayDifference(date, now, timeZone);
    if (days <= 0)
        return QStringLiteral("Сегодня, ") + clock;
    if (days == 1)
        return QStringLiteral("Вчера, ") + clock;
    QString day = RuDateFormat::format(date, u"d MMMM", timeZone);
    const QString year = RuDateFormat::format(date, u"yyyy", timeZone);
    if (year != RuDateFormat::format(now, u"yyyy", timeZone))
        day += QLatin1Char(' ') + year;
    return day + QStringLiteral(", ") + clock;
}

QString MessageInfoTexts::deliveredEmpty(const MessageInfo& info)
{
    if (!info.exact)
        return needsServer;
    if (info.read().empty())
        return nobodyDelivered;
    if (info.pending().empty())
        return allRead;
    return nobodyDelivered;
}

QString MessageInfoTexts::preview(const ChatMessage& message)
{
    const QString text = trimmed(message.text.value_or(QString()));
    if (!text.isEmpty())
        return text;
    if (message.attachments.empty())
        return QStringLiteral("Сообщение");
    const Attachment& first = message.attachments.front();
    if (first.kind == u"image")
        return QStringLiteral("Фото");
    if (first.kind == u"video")
        return QStringLiteral("Видео");
    if (first.kind == u"audio")
        return QStringLiteral("Голосовое сообщение");
    if (first.kind == u"file")
        return first.name && !first.name->isEmpty() ? *first.name : QStringLiteral("Файл");
    return QStringLiteral("Сообщение");
}

} // namespace qelt
