/*
 * Cuts and trims text by whole characters rather than UTF-16 units, leaving the grapheme splitting
 * to ChatRecordText.
 */
#include "ChatSearch/SearchText.h"

#include "Chats/ChatRecordText.h"


namespace qelt::SearchText {

QString prefix(const QString& text, int count)
{
    return ChatRecordText::firstCharacters(text, count);
}

QString firstCharacter(const QString& text)
{
    return prefix(text, 1);
}

namespace {

bool isBlank(char32_t c)
{
    // Tab, line feed and their neighbours are control characters by category, so the separator
    // cases below would miss them.
    if ((c >= 0x9 && c <= 0xD) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

} // namespace

QString trimmed(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = scalars.size();
    while (start < end && isBlank(scalars[start]))
        ++start;
    while (end > start && isBlank(scalars[end - 1]))
        --end;
    if (start == 0 && end == scalars.size())
        return text;
    // Indexes count code points, not UTF-16 units; a text of blanks only has start equal to end
    // here.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + start), end - start);
}

} // namespace qelt::SearchText
