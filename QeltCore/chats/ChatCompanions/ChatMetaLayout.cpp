#include "ChatCompanions/ChatMetaLayout.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qelt {

ChatMetaPlacement ChatMetaLayout::place(double textWidth, double textHeight, double lastLineRight,
                                        bool lastLineRTL, double metaWidth, double metaHeight,
                                        double maxWidth, double gap, double drop)
{
    const double inlineWidth = lastLineRight + gap + metaWidth;
    ChatMetaPlacement placement;
    if (lastLineRTL || maxWidth < inlineWidth) {
        placement.width = std::max(textWidth, metaWidth);
        placement.height = textHeight + metaHeight;
        placement.metaY = textHeight;
        placement.isInline = false;
        return placement;
    }
    placement.metaY = std::max(0.0, textHeight - metaHeight + drop);
    placement.width = std::max(textWidth, inlineWidth);
    placement.height = std::max(textHeight, placement.metaY + metaHeight);
    placement.isInline = true;
    return placement;
}

namespace {

bool isRightToLeftScalar(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The last non-empty piece between line feeds, or the whole text when every piece is
// empty. A carriage return and line feed form one character, which is no line feed.
QStringView lastParagraph(QStringView text)
{
    qsizetype end = text.size();
    for (qsizetype i = text.size() - 1; i >= -1; --i) {
        const bool cut = i < 0 || (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'));
        if (!cut)
            continue;
        if (end - (i + 1) > 0)
            return text.sliced(i + 1, end - (i + 1));
        end = i;
    }
    return text;
}

} // namespace

bool ChatMetaLayout::lastParagraphIsRTL(QStringView text)
{
    for (const char32_t c : lastParagraph(text).toUcs4()) {
        if (isRightToLeftScalar(c))
            return true;
        if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
            return false;
    }
    return false;
}

} // namespace qelt
