#pragma once
// The colours and fonts the feed's painted pieces use, taken from one view theme at a
// time, so that a change of theme or text scale is one new value.

#include "ViewKit/ViewTheme.h"

#include <QtGui/QFont>

namespace qelt {

struct FeedStyle {
    KitColors colors;
    double textScale = 1;
    // Over a wallpaper: pictures of rows keep a transparent backdrop.
    bool seeThrough = false;

    QFont body, callout, footnote, footnoteSemibold, caption, captionSemibold, captionItalic, caption2,
        caption2Italic, bodyMedium, headline;
    // The caption with digits of one width, for times that count.
    QFont captionDigits;
    QFont emojiOnly;   // 40 points, not scaled
    QFont reactionEmoji; // 13 points at any text scale

    static FeedStyle from(const ViewTheme& theme);
    static QString emojiFamily();
    static FeedStyle light();
    static FeedStyle dark();
    bool isDark() const { return colors.palette.isDark(); }
    // The same style with fonts sharing no private data with these, for a worker to lay
    // out and draw rows with (Qt keeps a font's engines per thread in its private part).
    FeedStyle withFontsOfItsOwn() const;
};

} // namespace qelt
