/*
 * Works in two steps: layout() measures and elides a hit into boxes relative to the row's own top
 * left corner, and paint() draws those boxes at a given origin without measuring text again. Both
 * must be given the same Looks, since the texts were cut to fit its fonts. The excerpt comes from
 * MessageSnippet for the painted row and for the accessible text alike, and a hit without one
 * shows the attachment text instead.
 */
#include "ChatSearch/SearchHitRow.h"

#include "ChatListSync/ChatsTabLayout.h"
#include "ChatSearch/MessageSnippet.h"
#include "Dates/HumanDate.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RoundPhotos.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>

#include <algorithm>

namespace qelt {

// A snapshot of the theme's fonts and colours. It does not follow later changes, so the holder
// takes a new one when the theme changes.
SearchHitRow::Looks SearchHitRow::Looks::current()
{
    const ViewTheme& theme = ViewTheme::current();
    Looks looks;
    looks.sender = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    looks.stamp = theme.styleFont(KitTextStyle::caption);
    looks.chat = theme.styleFont(KitTextStyle::footnote);
    looks.snippet = theme.styleFont(KitTextStyle::callout);
    looks.attachment = looks.snippet;
    looks.attachment.setItalic(true);
    looks.text = theme.colors().text;
    looks.secondary = theme.colors().textSecondary;
    looks.tint = theme.colors().primary;
    looks.tint.setAlphaF(tintOpacity);
    return looks;
}

// A hit without a date gets an empty stamp, which layout() and accessibleText() take as no stamp
// at all.
QString SearchHitRow::stampOf(const MessageSearchHit& hit, Date now, const QTimeZone& zone)
{
    return hit.createdAt ? HumanDate::chatListStamp(*hit.createdAt, now, zone) : QString();
}

// Reads as "sender, chat, time: excerpt". The chat and the time are left out with their commas
// when there is nothing to say.
QString SearchHitRow::accessibleText(const MessageSearchHit& hit, const QString& query, const QString& stamp)
{
    QStringList head{hit.senderLine()};
    if (hit.showsChatLine())
        head << hit.chatLine();
    if (!stamp.isEmpty())
        head << stamp;
    const auto excerpt = MessageSnippet::excerpt(hit.text, query);
    return head.join(QStringLiteral(", ")) + QStringLiteral(": ") + (excerpt ? excerpt->text : attachmentText);
}

SearchHitRow::Layout SearchHitRow::layout(const MessageSearchHit& hit, const QString& query, const QString& stamp,
                                          double width, const Looks& looks)
{
    Layout out;
    out.width = width;
    const double diameter = 2 * avatarRadius;
    out.avatar = QRectF(0, padY, diameter, diameter);
    const double x = diameter + avatarGap;
    // Clamped at zero, as are the rooms below, so that a very narrow row gives empty boxes and not
    // negative widths.
    const double column = std::max(0.0, width - x);
    double y = padY;

    // The header: the time keeps its place at the trailing edge, the name takes the rest
    // but the gaps on both sides of the flexible space between them.
    const QFontMetricsF senderMetrics(looks.sender);
    const QFontMetricsF stampMetrics(looks.stamp);
    out.stamp = stamp;
    const double stampWidth = stamp.isEmpty() ? 0 : stampMetrics.horizontalAdvance(stamp);
    // In a column 300 wide, a stamp 40 wide leaves the name 260 less two gaps; without a stamp the
    // name has all 300.
    const double senderRoom = std::max(0.0, column - stampWidth - (stamp.isEmpty() ? 0 : 2 * stampGap));
    out.sender = senderMetrics.elidedText(hit.senderLine(), Qt::ElideRight, senderRoom);
    // The two fonts share one baseline, so the header takes the larger ascent and the larger
    // descent. With ascents 13 and 10 and descents 3 and 2, the baseline lies 13 below the top and
    // the header is 16 high.
    const double ascent = std::max(senderMetrics.ascent(), stampMetrics.ascent());
    const double descent = std::max(senderMetrics.descent(), stampMetrics.descent());
    out.headerBaseline = y + ascent;
    out.senderBox = QRectF(x, out.headerBaseline - senderMetrics.ascent(), senderRoom, senderMetrics.height());
    out.stampBox = QRectF(x + column - stampWidth, out.headerBaseline - stampMetrics.ascent(), stampWidth,
                          stampMetrics.height());
    y += ascent + descent;

    out.showsChatLine = hit.showsChatLine();
    if (out.showsChatLine) {
        y += lineGap;
        const QFontMetricsF chatMetrics(looks.chat);
        const double icon = KitIcons::boxFor(chatIconPoints);
        // The taller of symbol and text sets the line's height, and the other is centred in it: a
        // symbol of 14 beside text of 18 starts 2 lower.
        const double line = std::max(icon, chatMetrics.height());
        // Any chat type other than "direct" gets the group symbol.
        out.chatSymbol = hit.chatType == u"direct" ? QStringLiteral("person") : QStringLiteral("person.3");
        out.chatIcon = QRectF(x, y + (line - icon) / 2, icon, icon);
        const double titleX = x + icon + chatIconGap;
        const double titleRoom = std::max(0.0, x + column - titleX);
        out.chatTitle = chatMetrics.elidedText(hit.chatLine(), Qt::ElideRight, titleRoom);
        out.chatTitleBox = QRectF(titleX, y + (line - chatMetrics.height()) / 2, titleRoom, chatMetrics.height());
        out.chatBaseline = out.chatTitleBox.top() + chatMetrics.ascent();
        y += line;
    }

    y += lineGap + snippetTop;
    const std::optional<MessageSnippet::Excerpt> excerpt = MessageSnippet::excerpt(hit.text, query);
    out.attachment = !excerpt;
    // QTextLayout cannot be copied, while a Layout is returned and cached by value; the shared
    // pointer lets the copies use one text layout.
    auto text = std::make_shared<QTextLayout>(excerpt ? excerpt->text : attachmentText,
                                              excerpt ? looks.snippet : looks.attachment);
    QTextOption option;
    // A long word without spaces is broken inside, where wrapping at words alone would let it run
    // out of the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setTextOption(option);
    if (excerpt) {
        QList<QTextLayout::FormatRange> ranges;
        for (const auto& [start, length] : excerpt->hits) {
            QTextLayout::FormatRange range;
            // The positions count in the excerpt's text, not in the whole message.
            range.start = start;
            range.length = length;
            range.format.setFontWeight(QFont::Bold);
            range.format.setBackground(looks.tint);
            ranges.append(range);
        }
        // Bold letters are wider, so the formats must be in place before the lines are broken
        // below.
        text->setFormats(ranges);
    }
    const QString& shown = text->text();
    double lineY = 0;
    text->beginLayout();
    for (int i = 0; i < snippetLines; ++i) {
        QTextLine line = text->createLine();
        // No text is left: a short excerpt takes fewer lines, and the row is lower for it.
        if (!line.isValid())
            break;
        line.setLineWidth(column);
        line.setPosition(QPointF(0, lineY));
        lineY += line.height();
        // The third line of a longer excerpt makes room for the ellipsis that ends it.
        if (i == snippetLines - 1 && line.textStart() + line.textLength() < shown.size()) {
            const QFontMetricsF metrics(excerpt ? looks.snippet : looks.attachment);
            const double ellipsis = metrics.horizontalAdvance(MessageSnippet::ellipsis);
            // Setting a smaller width breaks the line again, earlier. In a column of 200 with an
            // ellipsis of 12, the line is fitted into 188.
            line.setLineWidth(std::max(0.0, column - ellipsis));
            // The point lies right after the last letter and on the baseline, measured from the
            // snippet box's top left. When it is not set, nothing was cut.
            out.overflow = QPointF(line.naturalTextWidth(), line.y() + line.ascent());
        }
    }
    text->endLayout();
    out.snippet = std::move(text);
    out.snippetBox = QRectF(x, y, column, lineY);
    y += lineY;

    // The avatar's bottom sets the least height when the text is short. Rounding up keeps the
    // list's whole-number heights from cutting the row: 50.4 of content with a padding of 8 gives
    // 59.
    out.height = std::ceil(std::max(y, out.avatar.bottom()) + padY);
    return out;
}

UserAvatarInput SearchHitRow::avatarOf(const MessageSearchHit& hit)
{
    const AvatarNames names = AvatarNames::from(hit.senderName);
    return {hit.senderAvatarURL, names.firstName, names.lastName, avatarRadius, std::nullopt,
            std::nullopt,        std::nullopt,    hit.senderId};
}

// The hit is used for the avatar alone; the texts come from the layout, so both must belong to the
// same message. The painter's state is saved and restored for the rows painted after this one.
void SearchHitRow::paint(QPainter& p, const QPointF& origin, const MessageSearchHit& hit, const Layout& layout,
                         const Looks& looks, RoundPhotos* photos)
{
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);

    const UserAvatarInput avatar = avatarOf(hit);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Without a photo store, or while it has no picture for this sender, the image is null and the
    // coloured disc with a symbol or initials is drawn.
    const QImage photo = photos ? photos->photo(avatar.url, avatarRadius, dpr) : QImage();
    if (!photo.isNull()) {
        p.drawImage(layout.avatar, photo);
    } else {
        const AvatarLook look = UserAvatar::look(avatar, ViewTheme::current().colors().palette);
        p.setPen(Qt::NoPen);
        p.setBrush(look.disc);
        p.drawEllipse(layout.avatar);
        if (look.symbol) {
            const double side = KitIcons::boxFor(look.glyphSize);
            KitIcons::paint(p, *look.symbol,
                            QRectF(layout.avatar.center().x() - side / 2, layout.avatar.center().y() - side / 2, side,
                                   side),
                            look.glyph);
        } else {
            p.setFont(KitFonts::font(look.glyphSize, QFont::Bold));
            p.setPen(look.glyph);
            p.drawText(layout.avatar, Qt::AlignCenter, look.initials);
        }
    }

    p.setPen(looks.text);
    p.setFont(looks.sender);
    // Drawing at a point puts the baseline there, which is why the y is the header's baseline and
    // not the top of the box.
    p.drawText(QPointF(layout.senderBox.left(), layout.headerBaseline), layout.sender);
    if (!layout.stamp.isEmpty()) {
        p.setPen(looks.secondary);
        p.setFont(looks.stamp);
        p.drawText(QPointF(layout.stampBox.left(), layout.headerBaseline), layout.stamp);
    }
    if (layout.showsChatLine) {
        KitIcons::paint(p, layout.chatSymbol, layout.chatIcon, looks.secondary);
        p.setPen(looks.secondary);
        p.setFont(looks.chat);
        p.drawText(QPointF(layout.chatTitleBox.left(), layout.chatBaseline), layout.chatTitle);
    }
    if (layout.snippet) {
        // The snippet's formats set weight and background but no text colour, so its letters take
        // the painter's pen.
        p.setPen(looks.text);
        layout.snippet->draw(&p, layout.snippetBox.topLeft());
        if (layout.overflow) {
            p.setFont(layout.attachment ? looks.attachment : looks.snippet);
            // The ellipsis is not part of the text layout, so it is drawn on its own, in the font
            // whose width was set aside for it.
            p.drawText(layout.snippetBox.topLeft() + *layout.overflow, MessageSnippet::ellipsis);
        }
    }
    p.restore();
}

} // namespace qelt
