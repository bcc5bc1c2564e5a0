/*
 * Makes the texts of a call row and of the prompt before calling back. The methods read the entry
 * they are called on, so the user's own names appear only in texts taken from the copy that
 * displayEntry() returns.
 */
#include "CallHistory/CallLogEntry.h"

#include <QtCore/QRegularExpression>

namespace qelt {

namespace CallUI {

RecallPrompt RecallPrompt::make(const std::optional<QString>& name, bool video)
{
    const QString n = name ? name->trimmed() : QString();
    return {video ? QStringLiteral("Видеозвонок") : QStringLiteral("Позвонить?"),
            n.isEmpty() ? QStringLiteral("Позвонить?") : QStringLiteral("Позвонить: ") + n, video};
}

} // namespace CallUI

QString CallLogEntry::displayTitle() const
{
    const QString title = chatTitle ? chatTitle->trimmed() : QString();
    return title.isEmpty() ? QStringLiteral("Без имени") : title;
}

QString CallLogEntry::kindLabel() const
{
    if (missed)
        return outgoing ? QStringLiteral("Не ответили") : QStringLiteral("Пропущенный");
    return outgoing ? QStringLiteral("Исходящий") : QStringLiteral("Входящий");
}

QString CallLogEntry::statusText() const
{
    // A missed call shows no length even if it carries one.
    if (missed || durationSec <= 0)
        return kindLabel();
    return kindLabel() + QStringLiteral(" · ") + durationText(durationSec);
}

QString CallLogEntry::durationText(qint64 seconds)
{
    // 59 gives "59 сек", 60 "1 мин", 125 "2 мин 5 сек", 3600 "1 ч" and 3725 "1 ч 02 мин": from an
    // hour up the seconds are dropped and the minutes padded.
    if (seconds <= 59)
        return QString::number(seconds) + QStringLiteral(" сек");
    if (seconds < 3600) {
        const qint64 m = seconds / 60;
        const qint64 s = seconds % 60;
        return s == 0 ? QStringLiteral("%1 мин").arg(m) : QStringLiteral("%1 мин %2 сек").arg(m).arg(s);
    }
    const qint64 h = seconds / 3600;
    const qint64 mm = (seconds / 60) % 60;
    return mm == 0 ? QStringLiteral("%1 ч").arg(h) : QStringLiteral("%1 ч %2 мин").arg(h).arg(mm, 2, 10, QChar(u'0'));
}

std::optional<QString> CallLogEntry::callerLine() const
{
    // Left out where it would only repeat the title or where the chat has just one other person.
    if (isDirect() || callerName.isEmpty() || callerName == displayTitle())
        return std::nullopt;
    return QStringLiteral("Звонил: ") + callerName;
}

CallLogEntry::NameParts CallLogEntry::avatarNameParts() const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = displayTitle().split(blanks, Qt::SkipEmptyParts);
    NameParts parts;
    // The first word is taken as the last name and the second as the first name; further words are
    // ignored.
    if (!words.isEmpty())
        parts.last = words[0];
    if (words.size() >= 2)
        parts.first = words[1];
    return parts;
}

std::optional<CallUI::RecallPrompt> CallLogEntry::recallPrompt() const
{
    if (systemKey)
        return std::nullopt;
    return CallUI::RecallPrompt::make(chatTitle, video);
}

CallUI::Route CallLogEntry::recallRoute() const
{
    return CallUI::Route{chatId, chatTitle.value_or(QStringLiteral("Звонок")), video, false, isDirect()};
}

CallLogEntry CallLogEntry::displayEntry(const CallDisplayNames::Names& names) const
{
    CallLogEntry copy = *this;
    if (isDirect()) {
        // The empty fallback marks "no name kept", so the server's title stays in that case.
        const QString known = CallDisplayNames::name(peerId, QString(), names);
        if (!known.isEmpty())
            copy.chatTitle = known;
    }
    // Done in group chats too, with the server's caller name as the fallback.
    copy.callerName = CallDisplayNames::name(callerId, callerName, names);
    return copy;
}

} // namespace qelt
