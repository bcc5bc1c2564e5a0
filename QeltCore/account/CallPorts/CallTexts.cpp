/*
 * Builds the call texts that depend on a value: a device error, the list of busy callees and the
 * running duration. Each call works from its arguments alone; the set of stale errors is built on
 * first use and then shared.
 */
#include "CallPorts/CallTexts.h"

#include <cmath>
#include <limits>

namespace qelt {

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

const QSet<QString>& CallTexts::staleErrors()
{
    static const QSet<QString> texts{notEstablished, connectionLost};
    return texts;
}

QString CallTexts::deviceFailed(const QString& description)
{
    return QStringLiteral("Не удалось включить микрофон/камеру: ") + description;
}

QString CallTexts::busy(const QList<QString>& allNames, bool all)
{
    if (allNames.isEmpty())
        return all ? QStringLiteral("Абонент занят. Попробуйте позвонить позже.")
                   : QStringLiteral("Кто-то из приглашённых сейчас говорит по телефону.");
    // The names as they came: nothing trimmed, merged or dropped.
    QList<QString> names = allNames;
    // The tail opens with a space because the verb goes directly before it, singular for one name
    // and plural for more.
    const QString tail = all ? QStringLiteral(" по телефону. Попробуйте позже.") : QStringLiteral(" по телефону — ждём остальных.");
    if (names.size() == 1)
        return names.front() + QStringLiteral(" сейчас ") + QStringLiteral("говорит") + tail;
    // The last name is taken off so that it follows "и" and not a comma: A, B, C becomes "A, B и
    // C".
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last + QStringLiteral(" сейчас ")
        + QStringLiteral("говорят") + tail;
}

QString CallTexts::clock(double seconds)
{
    // Converting a NaN or an out-of-range double to an integer is undefined: bound it first.
    qint64 whole = 0;
    // A NaN fails this comparison too and stays at 0. The limit lies just under the largest
    // qint64, about 9.22e18, so the cast below it cannot overflow.
    if (seconds >= 1) {
        constexpr double limit = 9.2e18;
        whole = seconds >= limit ? std::numeric_limits<qint64>::max() : qint64(std::trunc(seconds));
    }
    // 3725.9 is cut to 3725: 1 hour, 2 minutes, 5 seconds, shown as "1:02:05".
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole % 3600 / 60;
    const qint64 rest = whole % 60;
    if (hours == 0)
        return twoDigits(minutes) + u':' + twoDigits(rest);
    return QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
}

} // namespace qelt
