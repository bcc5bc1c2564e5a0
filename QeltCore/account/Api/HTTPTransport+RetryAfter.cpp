/*
 * Filters a raw Retry-After header down to a short printable ASCII text that is either all digits
 * or an exact HTTP date; anything else gives none.
 */
#include "Api/HTTPTransport.h"

#include "Api/HTTPDate.h"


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

} // namespace

std::optional<QString> HTTPTransport::retryAfterValue(const std::optional<QByteArray>& raw, bool strict)
{
    if (!raw)
        return std::nullopt;
    QString text = QString::fromUtf8(*raw);
    if (strict) {
        text = trimmedSpaces(text);
        // A 200-digit delay becomes 128 nines, still a huge number, where the lenient reading
        // gives none.
        if (isASCIIDigits(text) && text.size() > 128)
            return QString(128, u'9');
    }
    // Without strict, padding counts: five digits and 124 spaces make 129 bytes and are refused.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > 128)
        return std::nullopt;
    // Also catches bytes that were not valid UTF-8, since decoding turned them into U+FFFD, and,
    // when not strict, a tab at either end.
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 32 || b > 126)
            return std::nullopt;
    }
    text = trimmedSpaces(text);
    if (text.isEmpty())
        return std::nullopt;
    if (isASCIIDigits(text) || exactHTTPDateSeconds(text).has_value())
        return text;
    return std::nullopt;
}

} // namespace qelt
