/*
 * Lays out and paints one channel row: an avatar with a badge, a name over a preview, and a stamp
 * and marks at the right. The geometry is a plain calculation from the ground and the measured
 * fonts. The painter feeds it and keeps the fonts, the laid-out texts and the badge picture
 * between paints, filling them on first use from const methods. None of the three notices a new
 * theme or text scale, so invalidate() has to follow such a change before the next paint or
 * height.
 */
#include "ViewKit/ChannelRow.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

// The rectangles of an absent stamp, bell or pin stay null, and paint() skips them by that.
ChannelRowLayout ChannelRowLayout::of(const QRect& ground, const Measures& m, bool hasStamp, bool muted, bool pinned)
{
    ChannelRowLayout out;
    const int middle = ground.top() + ground.height() / 2;
    out.avatar = QRect(ground.left() + kPadding, middle - kAvatar / 2, kAvatar, kAvatar);
    out.badge = QRect(out.avatar.left(), out.avatar.top() + kAvatar - m.badge, m.badge, m.badge);
    const int mark = m.mark;

    // Edges, not QRect::right(): the content ends where the right padding begins.
    const int right = ground.left() + ground.width() - kPadding;
    const int marks = int(muted) + int(pinned);
    const int marksWidth = marks == 0 ? 0 : marks * mark + (marks - 1) * kMarkGap;
    const int stampWidth = hasStamp ? m.stampWidth : 0;
    // Stamp and marks share one right-hand column, as wide as the wider of them, so name and
    // preview end at the same edge. The gaps before the column stay even when it is empty.
    const int column = std::max(stampWidth, marksWidth);
    const int textLeft = out.avatar.left() + kAvatar + kSpacing;
    const int textRight = right - column - (kSpacing + kMinGap + kSpacing);
    const int textWidth = std::max(0, textRight - textLeft);
    const int top = middle - (m.name + kLineGap + m.preview) / 2;
    out.name = QRect(textLeft, top, textWidth, m.name);
    out.preview = QRect(textLeft, top + m.name + kLineGap, textWidth, m.preview);
    if (hasStamp)
        out.stamp = QRect(right - stampWidth, top + (m.name - m.caption) / 2, stampWidth, m.caption);
    // With a stamp the marks sit beside the preview; without one they are centred on the row.
    const int markTop = hasStamp ? out.preview.top() : middle - mark / 2;
    // The crossed bell, then the pin at the right edge.
    int markRight = right;
    if (pinned) {
        out.pin = QRect(markRight - mark, markTop, mark, mark);
        markRight -= mark + kMarkGap;
    }
    // Without a pin, markRight is still the right edge and the bell takes the pin's place. With
    // both, a right edge of 300, marks of 12 and a gap of 4, say, the pin starts at 288 and the
    // bell at 272.
    if (muted)
        out.mute = QRect(markRight - mark, markTop, mark, mark);
    return out;
}

const ChannelRowPainter::Fonts& ChannelRowPainter::fonts() const
{
    if (!m_fonts) {
        const ViewTheme& theme = ViewTheme::current();
        Fonts f;
        f.name = theme.styleFont(KitTextStyle::body, QFont::Bold);
        f.preview = theme.styleFont(KitTextStyle::callout);
        f.caption = theme.styleFont(KitTextStyle::caption);
        // The small caption's symbols grow with the text as the texts do.
        f.mark = int(std::lround(ChannelRowLayout::kMark * theme.textScale()));
        f.nameMetrics = QFontMetrics(f.name);
        f.previewMetrics = QFontMetrics(f.preview);
        f.captionMetrics = QFontMetrics(f.caption);
        m_fonts = std::move(f);
    }
    return *m_fonts;
}

// Fonts, texts and badge go together: the texts are measured and laid out in the fonts, and the
// badge takes its size from them and its colours from the theme.
void ChannelRowPainter::invalidate()
{
    m_fonts.reset();
    m_texts.clear();
    m_badge = QImage();
}

ChannelRowLayout::Measures ChannelRowPainter::measures(int stampWidth) const
{
    const Fonts& f = fonts();
    return {f.nameMetrics.height(), f.previewMetrics.height(), f.captionMetrics.height(), stampWidth,
            f.mark + 2 * ChannelRowLayout::kBadgePadding, f.mark};
}

int ChannelRowPainter::height() const
{
    // The stamp's width has no bearing on the height, so 0 will do, and one height serves all
    // rows.
    const ChannelRowLayout::Measures m = measures(0);
    return std::max(ChannelRowLayout::kAvatar, m.name + ChannelRowLayout::kLineGap + m.preview)
        + 2 * ChannelRowLayout::kPadding;
}

ChannelRowLayout ChannelRowPainter::layout(const QRect& ground, const ChannelRowContent& row) const
{
    return ChannelRowLayout::of(ground, measures(fonts().captionMetrics.horizontalAdvance(row.stamp)),
                                !row.stamp.isEmpty(), row.muted, row.pinned);
}

const ChannelRowPainter::RowTexts& ChannelRowPainter::textsOf(const QRect& ground, const ChannelRowContent& row) const
{
    // An entry is reused only while everything that shapes the texts is unchanged; selection and
    // photo do not, so they are left out. The ground's height is not compared and has to stay the
    // same until invalidate().
    auto it = m_texts.find(row.id);
    if (it != m_texts.end() && it->groundWidth == ground.width() && it->muted == row.muted && it->pinned == row.pinned
        && it->name == row.name && it->preview == row.preview && it->stamp == row.stamp)
        return *it;
    // A full cache is emptied whole, but a row already in it replaces its own entry and needs no
    // room. The returned reference points into m_texts, so it must not be held across another
    // call.
    if (it == m_texts.end() && m_texts.size() >= kKeptRows)
        m_texts.clear();
    const Fonts& f = fonts();
    RowTexts texts;
    texts.groundWidth = ground.width();
    texts.muted = row.muted;
    texts.pinned = row.pinned;
    texts.name = row.name;
    texts.preview = row.preview;
    texts.stamp = row.stamp;
    // Laid out at the ground's origin; a paint moves it to where the ground stands.
    texts.layout = layout(QRect(QPoint(0, 0), ground.size()), row);
    const auto laid = [](const QString& text, const QFont& font) {
        QStaticText out(text);
        out.setTextFormat(Qt::PlainText);
        out.prepare(QTransform(), font);
        return out;
    };
    const int width = texts.layout.name.width();
    texts.nameText = laid(f.nameMetrics.elidedText(row.name, Qt::ElideRight, width), f.name);
    // simplified() turns line breaks and runs of spaces into single spaces, so a preview of
    // several lines is measured and cut as one line.
    texts.previewText = laid(f.previewMetrics.elidedText(row.preview.simplified(), Qt::ElideRight, width), f.preview);
    texts.stampText = laid(row.stamp, f.caption);
    return *m_texts.insert(row.id, std::move(texts));
}

const QImage& ChannelRowPainter::badge(qreal dpr) const
{
    if (m_badge.isNull() || m_badge.devicePixelRatio() != dpr) {
        const KitColors& colors = ViewTheme::current().colors();
        const int side = fonts().mark + 2 * ChannelRowLayout::kBadgePadding;
        const int pad = ChannelRowLayout::kBadgePadding;
        // Whole device pixels, rounded up: a side of 17 at a ratio of 1.25 needs 21.25 and gets
        // 22.
        m_badge = QImage(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))),
                         QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens on the image, so that the drawing below is in logical
        // units.
        m_badge.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and the corners outside the disc are not painted
        // over.
        m_badge.fill(Qt::transparent);
        QPainter p(&m_badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.card, 0.9));
        p.drawEllipse(QRectF(0, 0, side, side));
        KitIcons::paint(p, QStringLiteral("megaphone.fill"), QRectF(pad, pad, side - 2 * pad, side - 2 * pad), colors.text);
    }
    return m_badge;
}

void ChannelRowPainter::paint(QPainter& p, const QRect& ground, const ChannelRowContent& row) const
{
    const KitColors& colors = ViewTheme::current().colors();
    const Fonts& f = fonts();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.selection);
        p.drawRoundedRect(QRectF(ground), kCorner, kCorner);
    }
    const RowTexts& texts = textsOf(ground, row);
    const QPoint at = ground.topLeft();
    const ChannelRowLayout& l = texts.layout;
    const UserAvatarInput avatar =
        chatAvatarInput({std::nullopt, row.name, row.avatarUrl, false, kAvatarRadius, std::nullopt});
    // Every disc without a photo is the same picture; a channel's photo is kept by its address.
    m_pictures.paintAvatar(p, QRectF(l.avatar.translated(at)), avatar, QStringLiteral("channel-avatar"));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Drawn after the avatar, because it covers the avatar's lower left corner.
    p.drawImage(l.badge.translated(at).topLeft(), badge(dpr));

    // A static text is drawn in the painter's font: one unlike its own lays it out again,
    // in the wrong font, on every paint.
    p.setPen(colors.text);
    p.setFont(f.name);
    p.drawStaticText(l.name.translated(at).topLeft(), texts.nameText);
    p.setPen(colors.textSecondary);
    p.setFont(f.preview);
    p.drawStaticText(l.preview.translated(at).topLeft(), texts.previewText);
    if (!l.stamp.isNull()) {
        p.setFont(f.caption);
        p.drawStaticText(l.stamp.translated(at).topLeft(), texts.stampText);
    }
    if (!l.mute.isNull())
        m_pictures.paintIcon(p, QStringLiteral("bell.slash.fill"), QRectF(l.mute.translated(at)), colors.textSecondary);
    if (!l.pin.isNull())
        m_pictures.paintIcon(p, QStringLiteral("pin.fill"), QRectF(l.pin.translated(at)), colors.primary);
    p.restore();
}

} // namespace qelt
