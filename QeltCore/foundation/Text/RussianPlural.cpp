#include "Text/RussianPlural.h"

namespace qelt {

const QString& RussianPlural::pick(qint64 n, const Forms& forms)
{
    // C++ remainders keep the sign of n (and never overflow, even for the
    // smallest qint64), so raise negative ones as the rule asks.
    qint64 r100 = n % 100;
    if (r100 < 0)
        r100 += 100;
    qint64 r10 = n % 10;
    if (r10 < 0)
        r10 += 10;
    if (r100 >= 11 && r100 <= 14)
        return forms.many;
    if (r10 == 1)
        return forms.one;
    if (r10 >= 2 && r10 <= 4)
        return forms.few;
    return forms.many;
}

QString RussianPlural::form(qint64 n, const Forms& forms)
{
    return pick(n, forms);
}

QString RussianPlural::form(qint64 n, const QString& one, const QString& few, const QString& many)
{
    return pick(n, Forms{one, few, many});
}

QString RussianPlural::count(qint64 n, const Forms& forms)
{
    return QString::number(n) + QLatin1Char(' ') + pick(n, forms);
}

QString RussianPlural::newMessagesLabel(qint64 n)
{
    static const Forms newMessages{QStringLiteral("новое сообщение"),
                                   QStringLiteral("новых сообщения"),
                                   QStringLiteral("новых сообщений")};
    return count(n, newMessages);
}

} // namespace qelt
