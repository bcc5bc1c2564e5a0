#include "Text/PhoneFormatter.h"

namespace qelt {

namespace {

bool isASCIIDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The ASCII digits of the text, in order; every other character is dropped.
QString digitsOf(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (isASCIIDigit(c))
            digits.append(c);
    return digits;
}

// A number typed in international form ("+" before its first digit) with a
// country code other than 7. Forcing it into the +7 form would show, and match,
// some other subscriber's number. Country codes never begin with 0, and none
// begins with 89, so "+0..." and "+89..." stay Russian numbers typed oddly.
bool isForeign(const QString& text, const QString& digits)
{
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus < 0 || digits.isEmpty())
        return false;
    for (qsizetype i = 0; i < plus; ++i)
        if (isASCIIDigit(text[i]))
            return false;
    const QChar first = digits[0];
    return first != QLatin1Char('0') && first != QLatin1Char('7')
        && !digits.startsWith(QLatin1String("89"));
}

// The digits with a leading 8 made a 7, and 7 put in front when they do not
// begin with it; always begins with 7.
QString nationalForm(QString digits)
{
    if (digits.startsWith(QLatin1Char('8')))
        digits[0] = QLatin1Char('7');
    if (!digits.startsWith(QLatin1Char('7')))
        digits.prepend(QLatin1Char('7'));
    return digits;
}

// The longest international number has 15 digits.
constexpr qsizetype maxInternationalDigits = 15;
// The shortest complete international numbers in use (country code included).
constexpr qsizetype minInternationalDigits = 7;

} // namespace

QString PhoneFormatter::format(const QString& text)
{
    const QString digits = digitsOf(text);
    if (isForeign(text, digits))
        return QLatin1Char('+') + digits.left(maxInternationalDigits);

    const QString subscriber = nationalForm(digits).left(11).mid(1);
    const qsizetype n = subscriber.size();
    QString out = QStringLiteral("+7");
    if (n == 0)
        return out;
    out += QStringLiteral(" (") + subscriber.left(3);
    if (n >= 3)
        out += QLatin1Char(')');
    if (n > 3)
        out += QLatin1Char(' ') + subscriber.mid(3, 3);
    if (n > 6)
        out += QLatin1Char('-') + subscriber.mid(6, 2);
    if (n > 8)
        out += QLatin1Char('-') + subscriber.mid(8, 2);
    return out;
}

QString PhoneFormatter::toE164(const QString& text)
{
    const QString digits = digitsOf(text);
    if (isForeign(text, digits))
        return QLatin1Char('+') + digits;
    return QLatin1Char('+') + nationalForm(digits);
}

bool PhoneFormatter::isComplete(const QString& text)
{
    const QString digits = digitsOf(text);
    const qsizetype n = digits.size();
    if (isForeign(text, digits))
        return n >= minInternationalDigits && n <= maxInternationalDigits;
    return n == 11;
}

} // namespace qelt
