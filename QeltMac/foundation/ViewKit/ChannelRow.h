#pragma once
// One channel as a painted list row, the same in the channel catalog and in the chat list:
// the avatar (the channel's picture, else a group chat's) with the megaphone badge on its
// bottom-left corner, the name over the preview, and at the right the time over the mute
// and pin marks; the selected row on its rounded ground. Lists paint it from their own
// delegate, so that a list keeps one delegate and no widget per row. Main thread only.

#include "ViewKit/RowPictures.h"

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QStaticText>

#include <optional>

class QPainter;

namespace qelt {

// What a channel's row shows.
struct ChannelRowContent {
    // The channel's id: its laid-out texts are kept under it.
    QString id;
    QString name;
    QString preview;
    // The time as the chat list words it; empty for none.
    QString stamp;
    std::optional<QString> avatarUrl;
    bool muted = false;
    bool pinned = false;
    bool selected = false;
};

// Where the parts of a channel's row go in its rounded ground. An absent stamp or mark
// has an empty rect.
struct ChannelRowLayout {
    static constexpr int kPadding = 8, kSpacing = 12, kMinGap = 4, kLineGap = 4;
    // The badge and the marks at a text scale of 1; the badge pads its symbol by 3.
    static constexpr int kAvatar = 48, kBadge = 18, kMark = 12, kMarkGap = 4, kBadgePadding = 3;

    // The heights of the name's, the preview's and the stamp's lines, the stamp's width,
    // the sides of the badge and of a mark.
    struct Measures {
        int name = 0;
        int preview = 0;
        int caption = 0;
        int stampWidth = 0;
        int badge = kBadge;
        int mark = kMark;
    };

    QRect avatar, badge, name, preview, stamp, mute, pin;

    // The texts stop at the row's spacing, the flexible gap and the spacing again before
    // the right column, as wide as the stamp or the marks, whichever is wider. The stamp
    // sits on the name's line and the marks on the preview's; without a stamp the marks
    // stand alone at the row's middle.
    static ChannelRowLayout of(const QRect& ground, const Measures& measures, bool hasStamp, bool muted, bool pinned);
};

class ChannelRowPainter {
public:
    static constexpr double kAvatarRadius = 24;
    static constexpr double kCorner = 10;
    // Rows whose laid-out texts are kept before they are made again from the start.
    static constexpr int kKeptRows = 4096;

    // Paints the avatars and marks with `pictures`, whose photoArrived repaints the list.
    explicit ChannelRowPainter(const RowPictures& pictures) : m_pictures(pictures) {}

    // The ground's height in the theme's fonts: the avatar or the two lines, padded.
    int height() const;
    ChannelRowLayout layout(const QRect& ground, const ChannelRowContent& row) const;
    void paint(QPainter& p, const QRect& ground, const ChannelRowContent& row) const;
    // Forgets its fonts and what it laid out: after a change of theme or text scale.
    void invalidate();

private:
    struct Fonts {
        QFont name, preview, caption;
        // The symbols' side in the small caption's size at the text scale.
        int mark = ChannelRowLayout::kMark;
        QFontMetrics nameMetrics{QFont()}, previewMetrics{QFont()}, captionMetrics{QFont()};
    };
    // One row's texts as laid out for a ground's width and marks.
    struct RowTexts {
        int groundWidth = -1;
        bool muted = false, pinned = false;
        QString name, preview, stamp;
        ChannelRowLayout layout;
        QStaticText nameText, previewText, stampText;
    };
    const Fonts& fonts() const;
    ChannelRowLayout::Measures measures(int stampWidth) const;
    const RowTexts& textsOf(const QRect& ground, const ChannelRowContent& row) const;
    const QImage& badge(qreal dpr) const;

    const RowPictures& m_pictures;
    mutable std::optional<Fonts> m_fonts;
    mutable QHash<QString, RowTexts> m_texts;
    mutable QImage m_badge;
};

} // namespace qelt
