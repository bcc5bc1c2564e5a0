#include "Values/Trimming.h"

namespace qelt {

bool isTrimmedWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return (c >= 0x0009 && c <= 0x000D) || (c >= 0x2000 && c <= 0x200A);
    }
}

namespace {

// Every white-space scalar lies in the Basic Multilingual Plane, so a surrogate code unit
// (half of a scalar beyond it, or a lone one) is never white space and the walk can go
// by UTF-16 code units without splitting a scalar.
std::pair<qsizetype, qsizetype> bounds(QStringView text, bool (*isSpace)(char32_t) = isTrimmedWhiteSpace)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isSpace(text[end - 1].unicode()))
        --end;
    return {begin, end};
}

bool isPlatformWhiteSpace(char32_t c)
{
    return c != 0xFEFF && isTrimmedWhiteSpace(c);
}

} // namespace

QString trimmed(QStringView text)
{
    const auto [begin, end] = bounds(text);
    return text.sliced(begin, end - begin).toString();
}

QString trimmed(const QString& text)
{
    const auto [begin, end] = bounds(text);
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

QString trimmedWhiteSpaceAndLineBreaks(QStringView text)
{
    const auto [begin, end] = bounds(text, isPlatformWhiteSpace);
    return text.sliced(begin, end - begin).toString();
}

} // namespace qelt
