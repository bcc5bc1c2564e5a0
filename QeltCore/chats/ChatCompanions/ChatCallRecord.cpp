/*
 * Reads a call record leniently from a message's JSON and words it for one viewer; the record
 * holds no direction, so wordings that depend on who called take it from the caller as mine.
 */
#include "ChatCompanions/ChatCallRecord.h"

namespace qelt {

ChatCallRecord ChatCallRecord::fromJSON(const std::optional<JSONValue>& call)
{
    ChatCallRecord record;
    if (!call || !call->object())
        return record;
    // A missing status, or any value but "missed", leaves the call answered.
    if (const JSONValue* status = call->find(u"status"))
        record.missed = status->stringValue() == u"missed";
    if (const JSONValue* video = call->find(u"video"))
        record.video = video->isTrue();
    if (const JSONValue* duration = call->find(u"durationSec"))
        record.durationSec = duration->intValue().value_or(0);
    return record;
}

QString ChatCallRecord::title(bool mine) const
{
    if (alert(mine))
        return video ? QStringLiteral("Пропущенный видеозвонок") : QStringLiteral("Пропущенный аудиозвонок");
    return video ? QStringLiteral("Видеозвонок") : QStringLiteral("Аудиозвонок");
}

QString ChatCallRecord::subtitle(bool mine, bool canCall) const
{
    if (!missed)
        return shortDuration(durationSec);
    if (mine)
        return QStringLiteral("Нет ответа");
    return canCall ? QStringLiteral("Нажмите, чтобы перезвонить") : QString();
}

ChatCallRecord::Icon ChatCallRecord::icon(bool mine) const
{
    if (video)
        return Icon::video;
    return mine ? Icon::outgoing : Icon::incoming;
}

bool ChatCallRecord::alert(bool mine) const
{
    return missed && !mine;
}

QString ChatCallRecord::shortDuration(qint64 seconds)
{
    // Zero and negative lengths both land here, so an answered call of unknown length gets a word
    // without a number.
    if (seconds < 1)
        return QStringLiteral("Звонок");
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" сек.");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" мин.");
    // Both divisions round down: 3725 s gives 1 h, and the 125 s left over give 2 min; exactly
    // 3600 s reads "1 ч 0 мин.".
    return QString::number(seconds / 3600) + QStringLiteral(" ч ") + QString::number(seconds % 3600 / 60)
        + QStringLiteral(" мин.");
}

} // namespace qelt
