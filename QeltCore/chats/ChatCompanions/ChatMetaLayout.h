#pragma once
// Where the meta block of a text bubble goes: on the text's last line when it fits
// there, otherwise on a line of its own below the text. Lengths are in points.

#include <QtCore/QStringView>

namespace qelt {

struct ChatMetaPlacement {
    double width = 0;  // text and meta block together
    double height = 0;
    double metaY = 0;  // top of the meta block, from the top of the text
    bool isInline = false; // on the last text line rather than below it

    friend bool operator==(const ChatMetaPlacement&, const ChatMetaPlacement&) = default;
};

struct ChatMetaLayout {
    // A right-to-left last line always puts the block below; an inline line exactly as
    // wide as maxWidth still fits. drop shifts an inline block down.
    static ChatMetaPlacement place(double textWidth, double textHeight, double lastLineRight,
                                   bool lastLineRTL, double metaWidth, double metaHeight,
                                   double maxWidth, double gap, double drop);
    // Whether the last non-empty line starts, before any other letter, with a letter of
    // the Hebrew, Arabic, Syriac or Thaana blocks or their presentation forms.
    static bool lastParagraphIsRTL(QStringView text);

    ChatMetaLayout() = delete;
};

} // namespace qelt
