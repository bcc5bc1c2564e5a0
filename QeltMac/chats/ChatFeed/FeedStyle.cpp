/*
 * Turns one view theme into a self-contained set of colours and fonts for painting. The light and
 * dark variants go through the same builder with the default palettes, and a copy for a worker
 * thread is made from a finished style by replacing its fonts. The builder leaves seeThrough at
 * its default of false.
 */
#include "ChatFeed/FeedStyle.h"

#include "ViewKit/OffThreadDrawing.h"

#include <QtGui/QFontDatabase>

namespace qelt {

namespace {

QFont italic(QFont f)
{
    f.setItalic(true);
    return f;
}

} // namespace

QString FeedStyle::emojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

FeedStyle FeedStyle::from(const ViewTheme& theme)
{
    FeedStyle s;
    s.colors = theme.colors();
    s.textScale = theme.textScale();
    s.body = theme.styleFont(KitTextStyle::body, QFont::Normal);
    s.bodyMedium = theme.styleFont(KitTextStyle::body, QFont::Medium);
    s.callout = theme.styleFont(KitTextStyle::callout, QFont::Normal);
    s.footnote = theme.styleFont(KitTextStyle::footnote, QFont::Normal);
    s.footnoteSemibold = theme.styleFont(KitTextStyle::footnote, QFont::DemiBold);
    s.caption = theme.styleFont(KitTextStyle::caption, QFont::Normal);
    s.captionSemibold = theme.styleFont(KitTextStyle::caption, QFont::DemiBold);
    s.captionItalic = italic(s.caption);
    // Starts from the caption set above, so size and weight carry over and only the family
    // changes.
    s.captionDigits = s.caption;
    s.captionDigits.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    s.captionDigits.setStyleHint(QFont::Monospace);
    s.caption2 = theme.styleFont(KitTextStyle::caption2, QFont::Normal);
    s.caption2Italic = italic(s.caption2);
    s.headline = theme.styleFont(KitTextStyle::headline);
    // Emoji-only texts take the colour emoji font first; the text font has monochrome
    // emoji of its own that would win otherwise.
    s.emojiOnly = KitFonts::font(40, QFont::Normal);
    // The text families stay behind the emoji one, as fallbacks for characters it lacks.
    s.emojiOnly.setFamilies(QStringList{emojiFamily()} + s.emojiOnly.families());
    s.reactionEmoji = KitFonts::font(13, QFont::Normal);
    s.reactionEmoji.setFamilies(QStringList{emojiFamily()} + s.reactionEmoji.families());
    return s;
}

FeedStyle FeedStyle::withFontsOfItsOwn() const
{
    FeedStyle own = *this;
    // Every QFont member of the struct has to be in this list: one left out would still share its
    // private data with the original, and so between threads.
    for (QFont* f : {&own.body, &own.callout, &own.footnote, &own.footnoteSemibold, &own.caption, &own.captionDigits,
                     &own.captionSemibold, &own.captionItalic, &own.caption2, &own.caption2Italic, &own.bodyMedium,
                     &own.headline, &own.emojiOnly, &own.reactionEmoji})
        *f = fontOfItsOwn(*f);
    return own;
}

FeedStyle FeedStyle::light()
{
    return from(ViewTheme(KitColors::fromPalette(Palette::lightDefault())));
}

FeedStyle FeedStyle::dark()
{
    return from(ViewTheme(KitColors::fromPalette(Palette::darkDefault())));
}

} // namespace qelt
