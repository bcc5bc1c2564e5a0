/*
 * Reduces the raw bytes of a Retry-After header to a text that is either all ASCII digits or an
 * exact HTTP date, and to none for anything else. The value is trimmed, bounded to 128 bytes of
 * printable ASCII and then matched against the two forms. It is not converted to a duration here.
 */
#include "Api/HTTPTransport.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>

#include <array>

namespace qelt {

namespace {

// The space, the tab and the other Unicode space separators; no line breaks.
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isASCIIDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Monday comes first because QDate::dayOfWeek() counts from 1 for Monday.
constexpr std::array<const char*, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "EEE, dd MMM yyyy HH:mm:ss 'GMT'" read strictly and written back: only a text
// that formats back to itself is an HTTP date.
bool isExactHTTPDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A([A-Z][a-z]{2}), ([0-9]{2}) ([A-Z][a-z]{2}) ([0-9]{4,}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) GMT\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (match.capturedView(3) == QLatin1String(months[i]))
            month = i + 1;
    }
    // A year of four digits may start with zero, but a longer one may not: "02024" would not be
    // written back with its zero.
    const QString yearText = match.captured(4);
    if (month == 0 || (yearText.size() > 4 && yearText.startsWith(u'0')))
        return false;
    bool ok = false;
    const int year = yearText.toInt(&ok);
    const int day = match.capturedView(2).toInt();
    const QDate date(year, month, day);
    if (!ok || year < 1 || !date.isValid())
        return false;
    // The weekday must belong to the date: "Sun, 06 Nov 1994" passes, "Mon, 06 Nov 1994" does not.
    if (match.capturedView(1) != QLatin1String(weekdays[date.dayOfWeek() - 1]))
        return false;
    return match.capturedView(5).toInt() < 24 && match.capturedView(6).toInt() < 60
        && match.capturedView(7).toInt() < 60;
}

} // namespace

std::optional<QString> HTTPTransport::retryAfterValue(const std::optional<QByteArray>& raw, bool strict)
{
    if (!raw)
        return std::nullopt;
    QString text = QString::fromUtf8(*raw);
    if (strict) {
        text = trimmedSpaces(text);
        // An overlong number becomes 128 nines, so it still reads as a huge wait instead of being
        // dropped by the length limit below.
        if (isASCIIDigits(text) && text.size() > 128)
            return QString(128, u'9');
    }
    // Without strict, the outer blanks are still present here: they count toward the 128 bytes,
    // and a tab fails the range check.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > 128)
        return std::nullopt;
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 32 || b > 126)
            return std::nullopt;
    }
    text = trimmedSpaces(text);
    if (text.isEmpty())
        return std::nullopt;
    if (isASCIIDigits(text) || isExactHTTPDate(text))
        return text;
    return std::nullopt;
}

} // namespace qelt
