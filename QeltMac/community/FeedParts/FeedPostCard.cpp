/*
 * Measures and paints one post as a card without any widgets of its own. The FeedPostCardLayout
 * constructor stacks the parts from top to bottom and stores their rectangles in the card's own
 * coordinates; paint(), hit() and the rectangle getters then read those, so what is drawn and what
 * is clicked agree. Free functions beside it build the menu entries and lay out, paint and search
 * plain text with links. Fonts and symbol sizes are read from the current theme both when
 * measuring and when painting, so a layout has to be made anew after the theme changes.
 */
#include "FeedParts/FeedPostCard.h"
#include "FeedParts/MacPostText.h"
#include "FeedParts/MacPublicImage.h"

#include "Feed/FeedForwardItem.h"
#include "Feed/FeedTexts.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLine>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace qelt {

std::vector<FeedCardEntry> feedCardContextEntries(const FeedPostCardInput& input)
{
    std::vector<FeedCardEntry> entries;
    if (!FeedForwardItem::media(input.post).empty())
        entries.push_back(FeedCardEntry::saveMedia);
    entries.push_back(FeedCardEntry::copyText);
    entries.push_back(FeedCardEntry::comments);
    if (input.canReport)
        entries.push_back(FeedCardEntry::report);
    if (input.canDelete)
        entries.push_back(FeedCardEntry::delete_);
    return entries;
}

// Empty exactly when neither flag is set, the same condition under which the layout leaves out the
// ellipsis button.
std::vector<FeedCardEntry> feedCardActionEntries(const FeedPostCardInput& input)
{
    std::vector<FeedCardEntry> entries;
    if (input.canReport)
        entries.push_back(FeedCardEntry::report);
    if (input.canDelete)
        entries.push_back(FeedCardEntry::delete_);
    return entries;
}

QString title(FeedCardEntry entry)
{
    switch (entry) {
    case FeedCardEntry::saveMedia:
        return FeedCardTexts::saveMedia;
    case FeedCardEntry::copyText:
        return FeedCardTexts::copyText;
    case FeedCardEntry::comments:
        return FeedTexts::comments;
    case FeedCardEntry::report:
        return FeedCardTexts::report;
    case FeedCardEntry::delete_:
        return FeedTexts::deleteMenuTitle;
    }
    // Reached only by a value outside the enumeration, such as a bad int cast back from a menu
    // action.
    return {};
}

void fillMenu(QMenu& menu, const std::vector<FeedCardEntry>& entries)
{
    for (FeedCardEntry entry : entries) {
        QAction* action = menu.addAction(title(entry));
        // FeedPostList casts this int back to the entry. The first entry is 0, so a missing value
        // has to be told apart by the validity of the data and not by the number.
        action->setData(int(entry));
        if (entry == FeedCardEntry::delete_)
            action->setProperty("destructive", true);
    }
}

void fillReactionsMenu(QMenu& menu)
{
    // The index into allCases is what travels with the action; the reader checks it against the
    // array's size before using it.
    for (std::size_t i = 0; i < FeedReactions::allCases.size(); ++i)
        menu.addAction(emoji(FeedReactions::allCases[i]))->setData(int(i));
}

// Places the lines by hand at a fixed step of font height plus spacing: with a height of 16 and a
// spacing of 3 the tops are 0, 19 and 38. The layout holds no colours, so they can change from one
// paint to the next.
std::shared_ptr<QTextLayout> layoutFeedText(const QString& text, const QFont& font, double width, double lineSpacing)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    // A word longer than the line, such as a long address, is broken inside and does not run out
    // of the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout(), so repeated painting does not shape it again.
    layout->setCacheEnabled(true);
    const QFontMetricsF metrics(font);
    double y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += metrics.height() + lineSpacing;
    }
    layout->endLayout();
    return layout;
}

void paintFeedText(QPainter& painter, const QTextLayout& layout, QPointF origin, const QColor& color,
                   const QList<TextLink>& links, const QColor& linkColor)
{
    // Link ranges are laid over the text for this one drawing and leave the layout itself
    // unchanged.
    QList<QTextLayout::FormatRange> formats;
    for (const TextLink& link : links) {
        QTextLayout::FormatRange range;
        range.start = int(link.location);
        range.length = int(link.length);
        range.format.setForeground(linkColor);
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    painter.setPen(color);
    layout.draw(&painter, origin, formats);
}

// Finds the line under the point first and then the character in it, so the answer is about the
// glyph hit and not the nearest one. The point is relative to the layout's origin, as the lines'
// positions are.
std::optional<QUrl> feedTextLinkAt(const QTextLayout& layout, const QList<TextLink>& links, QPointF point)
{
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A point in the spacing between two lines belongs to neither, and the loop ends without a
        // link.
        if (point.y() < line.y() || point.y() > line.y() + line.height())
            continue;
        // Right of the text xToCursor() would still answer with a position in the line, and a link
        // ending the line would take clicks on the blank space.
        if (point.x() > line.naturalTextWidth())
            return std::nullopt;
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const TextLink& link : links) {
            // The range is half open: a link at 5 with length 3 covers the characters 5, 6 and 7.
            if (at >= link.location && at < link.location + link.length) {
                const QUrl url(link.url, QUrl::StrictMode);
                // An address that strict parsing refuses is passed over, and the search goes on
                // with the remaining links.
                if (url.isValid())
                    return url;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void paintFeedAvatar(QPainter& painter, const QRectF& circle, const FeedAuthor& author, const KitColors& colors,
                     const FeedPostCardLayout::ImageFor& image)
{
    UserAvatarInput input;
    input.url = author.avatarUrl;
    input.firstName = author.firstName;
    input.lastName = author.lastName;
    input.radius = circle.width() / 2;
    input.userID = author.id;
    // The drawn look at the end serves three cases: no photo address, no `image` function, and a
    // photo that `image` does not have yet.
    if (const std::optional<QUrl> url = UserAvatar::photoURL(author.avatarUrl); url && image) {
        const QImage photo = image(*url);
        if (!photo.isNull()) {
            painter.save();
            QPainterPath clip;
            clip.addEllipse(circle);
            painter.setClipPath(clip);
            // The photo covers the circle and its longer side is cut: 200 by 100 in a circle of 44
            // becomes 88 by 44, losing 22 at the left and at the right.
            const QSizeF scaled = QSizeF(photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), photo);
            painter.restore();
            return;
        }
    }
    UserAvatar::paintLook(painter, circle, UserAvatar::look(input, colors.palette));
}

static QFont cardFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

// The count buttons' symbols are set in the body text, and grow with it.
static double countSymbolBox()
{
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

// The 8, the 6 and the symbol box must match the offsets in paintCountButton(), or the count would
// leave its button. Short counts still get a button of 52 by 30.
static QSizeF countButtonSize(const QString& count)
{
    const QFontMetricsF metrics(cardFont(KitTextStyle::body));
    const double icon = countSymbolBox();
    const double width = 8 + icon + 6 + metrics.horizontalAdvance(count) + 8;
    return QSizeF(std::max(FeedPostCardLayout::buttonMinWidth, width),
                  std::max(FeedPostCardLayout::buttonHeight, metrics.height()));
}

// `y` runs down the card: a part that is present adds the spacing above itself and then its
// height, and an absent part adds nothing and leaves its rectangle null. hit() and paint() rely on
// those null rectangles.
FeedPostCardLayout::FeedPostCardLayout(const FeedPostCardInput& input, double width,
                                       const FeedPostCardLayout* previous)
    : m_input(input), m_width(width), m_collage({}, 0)
{
    // The content starts at 16 + 44 + 12 = 72; in a card 560 wide it gets 560 - 72 - 16 = 472. The
    // floor of 1 keeps a very narrow card from a negative width.
    const double contentX = padX + avatarSide + rowSpacing;
    const double contentWidth = std::max(1.0, width - contentX - padX);
    m_avatar = QRectF(padX, padTop, avatarSide, avatarSide);

    const QFontMetricsF nameMetrics(cardFont(KitTextStyle::body, QFont::Bold));
    const QFontMetricsF ageMetrics(cardFont(KitTextStyle::footnote));
    const bool hasMenu = input.canDelete || input.canReport;
    // A long name wraps to as many lines as it needs, in the room the menu leaves.
    const double nameRoom = std::max(1.0, contentWidth - (hasMenu ? menuSide + 12 : 0));
    m_nameLayout = layoutFeedText(input.post.author.name(), cardFont(KitTextStyle::body, QFont::Bold), nameRoom, 0);
    double nameWidest = 0;
    for (int i = 0; i < m_nameLayout->lineCount(); ++i)
        nameWidest = std::max(nameWidest, m_nameLayout->lineAt(i).naturalTextWidth());
    // An empty name still takes the height of one line, so the age below does not move up into its
    // place.
    m_nameHeight = std::max(1, m_nameLayout->lineCount()) * nameMetrics.height();
    const double headerHeight = std::max(m_nameHeight + 2 + ageMetrics.height(), menuSide);
    // This rectangle is also the author's click area, so a name 30 wide still gets 60, but never
    // more than the room beside the menu.
    const double nameWidth = std::min(nameRoom, std::max(nameWidest, 60.0));
    m_name = QRectF(contentX, padTop, std::max(0.0, nameWidth), headerHeight);
    if (hasMenu)
        m_menu = QRectF(contentX + contentWidth - menuSide, padTop + (headerHeight - menuSide) / 2, menuSide, menuSide);
    double y = padTop + headerHeight;

    // The text, its service links and its sources, laid out again only when text or width changed.
    if (!input.post.text.isEmpty()) {
        // Compares the raw text and the card's width, but not the font. Whoever passes `previous`
        // must therefore drop it when the theme changes, as FeedPostList does. The text object is
        // const and shared, so both layouts can hold it.
        if (previous && previous->m_postText && previous->m_width == width
            && previous->m_postText->text() == input.post.text)
            m_postText = previous->m_postText;
        else
            m_postText = std::make_shared<const MacPostText>(
                input.post.text, contentWidth, MacPostText::Style{cardFont(KitTextStyle::body), 3});
    }
    // The text object can be empty although the post's text is not, and then neither its height
    // nor the spacing is added.
    if (m_postText && !m_postText->isEmpty()) {
        y += contentSpacing;
        m_textRect = QRectF(contentX, y, contentWidth, m_postText->height());
        y += m_postText->height();
    }
    m_photos = input.post.photos();
    if (!m_photos.empty()) {
        y += contentSpacing;
        m_collage = FeedCollage(m_photos, contentWidth);
        m_collageRect = QRectF(QPointF(contentX, y), m_collage.size);
        y += m_collage.size.height();
    }
    y += contentSpacing;
    const QSizeF like = countButtonSize(FeedPresentation::compactCount(input.post.reactionsCount));
    const QSizeF comments = countButtonSize(FeedPresentation::compactCount(input.post.commentsCount));
    // Both buttons take the taller height, which keeps their symbols and counts on one centre
    // line.
    const double rowHeight = std::max(like.height(), comments.height());
    // The row starts 8 to the left, so the icons line up with the text.
    m_like = QRectF(contentX - 8, y, like.width(), rowHeight);
    m_comments = QRectF(m_like.right() + 6, y, comments.width(), rowHeight);
    y += rowHeight;
    // With the smallest header and buttons this comes to 14 + 28 + 10 + 30 + 8 = 90.
    m_height = std::max(y, padTop + avatarSide) + padBottom;
}

// The name's rectangle is as high as the whole header, so the age line under the name counts as
// the author too. Text without a link under the point gives Part::none, and so do the gaps between
// photos.
FeedPostCardLayout::Hit FeedPostCardLayout::hit(QPointF point) const
{
    if (m_input.hasAuthorAction && (m_avatar.contains(point) || m_name.contains(point)))
        return {Part::author, {}, -1};
    if (!m_menu.isNull() && m_menu.contains(point))
        return {Part::menu, {}, -1};
    if (m_like.contains(point))
        return {Part::like, {}, -1};
    if (m_comments.contains(point))
        return {Part::comments, {}, -1};
    if (m_postText && m_textRect.contains(point)) {
        if (const std::optional<QUrl> url = m_postText->linkAt(point - m_textRect.topLeft()))
            return {Part::link, *url, -1};
    }
    if (!m_collageRect.isNull() && m_collageRect.contains(point)) {
        // Tile frames are relative to the collage and have to be moved into the card's coordinates
        // first.
        for (const FeedCollage::Tile& tile : m_collage.tiles)
            if (tile.frame.translated(m_collageRect.topLeft()).contains(point))
                return {Part::photo, {}, tile.photoIndex};
    }
    return {};
}

static void paintCountButton(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint,
                             const QString& count, const QColor& countColor, double opacity)
{
    painter.save();
    painter.setOpacity(opacity);
    const double icon = countSymbolBox();
    KitIcons::paint(painter, symbol, QRectF(rect.left() + 8, rect.center().y() - icon / 2, icon, icon), tint);
    painter.setFont(cardFont(KitTextStyle::body));
    painter.setPen(countColor);
    // The text box is as wide as the whole button but starts after the symbol; the count stays
    // inside because countButtonSize() measured it in the same font.
    painter.drawText(QRectF(rect.left() + 8 + icon + 6, rect.top(), rect.width(), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, count);
    painter.restore();
}

// Takes `now` and the zone from the caller, so the ages of several cards read in one pass refer to
// the same moment.
QString FeedPostCardLayout::accessibleName(Date now, const QTimeZone& zone) const
{
    const Post& post = m_input.post;
    QStringList parts{post.author.name(), FeedPresentation::relativeTime(post.createdAt, now, zone)};
    const QString text = shownText().trimmed();
    // The spoken text stops at 2000 characters, and a text of nothing but spaces is left out.
    if (!text.isEmpty())
        parts << text.left(2000);
    if (!m_photos.empty())
        parts << QStringLiteral("фото: %1").arg(m_photos.size());
    if (post.reactionsCount > 0)
        parts << QStringLiteral("нравится: %1").arg(post.reactionsCount);
    if (post.isLiked())
        parts << QStringLiteral("вам нравится");
    if (post.commentsCount > 0)
        parts << QStringLiteral("комментарии: %1").arg(post.commentsCount);
    return parts.join(QStringLiteral(", "));
}

// Works in the card's coordinates after the translation and measures no text layout again. The
// outer save and restore give the painter back to the caller unchanged.
void FeedPostCardLayout::paint(QPainter& painter, QPointF origin, const KitColors& colors, const ImageFor& image,
                               Date now, const TileFor& photo, std::optional<std::pair<int, int>> selection) const
{
    painter.save();
    painter.translate(origin);
    painter.fillRect(QRectF(0, 0, m_width, m_height), colors.background);
    paintFeedAvatar(painter, m_avatar, m_input.post.author, colors, image);

    paintFeedText(painter, *m_nameLayout, m_name.topLeft(), colors.text, {}, colors.text);
    painter.setFont(cardFont(KitTextStyle::footnote));
    painter.setPen(colors.textSecondary);
    // The box takes the card's width because the name's rectangle may be narrower than the age. A
    // name 40 high puts the age 42 below the header's top.
    painter.drawText(QRectF(m_name.left(), m_name.top() + m_nameHeight + 2, m_width, m_name.height()),
                     Qt::AlignLeft | Qt::AlignTop,
                     FeedPresentation::relativeTime(m_input.post.createdAt, now, QTimeZone::systemTimeZone()));
    if (!m_menu.isNull()) {
        // A 15-point symbol at the text scale, centred in its fixed frame.
        const double glyph = KitIcons::boxFor(15 * ViewTheme::current().textScale());
        KitIcons::paint(painter, QStringLiteral("ellipsis"),
                        QRectF(m_menu.center().x() - glyph / 2, m_menu.center().y() - glyph / 2, glyph, glyph),
                        colors.textSecondary, KitIcons::Weight::semibold);
    }

    if (m_postText)
        m_postText->paint(painter, m_textRect.topLeft(), colors, colors.text, kitColor(colors.palette.systemTint()),
                          selection);
    if (!m_collageRect.isNull()) {
        QPainterPath collage;
        collage.addRoundedRect(m_collageRect, collageRadius, collageRadius);
        painter.save();
        painter.setClipPath(collage);
        for (const FeedCollage::Tile& tile : m_collage.tiles) {
            const QRectF frame = tile.frame.translated(m_collageRect.topLeft());
            painter.save();
            // Intersecting keeps the rounded collage clip in force; replacing it would give the
            // corner tiles square corners.
            painter.setClipRect(frame, Qt::IntersectClip);
            // A photo whose address does not resolve leaves its place empty.
            const std::optional<QUrl> url = m_photos[tile.photoIndex].resolvedURL();
            if (!url) {
                // Pairs with the save of this tile. Without it the next tile would be intersected
                // with this one's frame and show nothing.
                painter.restore();
                continue;
            }
            // The callback comes first when there is one; otherwise the picture from `image` is
            // drawn, or a loading plate until it arrives.
            if (photo) {
                photo(painter, frame, url, tile.extraCount > 0);
            } else if (const QImage picture = image ? image(*url) : QImage(); !picture.isNull()) {
                painter.drawImage(MacPublicImage::filledRect(QSizeF(picture.size()), frame), picture);
            } else {
                MacPublicImage::paintPlate(painter, frame, MacPublicImage::State::loading, std::nullopt);
            }
            if (tile.extraCount > 0) {
                // Black at 102 of 255, or 40 percent, dims the picture so that the white number
                // stays readable.
                painter.fillRect(frame, QColor(0, 0, 0, 102));
                painter.setPen(Qt::white);
                painter.setFont(cardFont(KitTextStyle::title, QFont::Bold));
                painter.drawText(frame, Qt::AlignCenter, QStringLiteral("+") + QString::number(tile.extraCount));
            }
            painter.restore();
        }
        painter.restore();
    }
    // Any reaction of the user's own fills the heart, whichever of the kinds it is.
    const bool liked = m_input.post.myReaction.has_value();
    paintCountButton(painter, m_like, liked ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                     liked ? colors.danger : colors.textSecondary,
                     FeedPresentation::compactCount(m_input.post.reactionsCount), colors.textSecondary,
                     m_input.likeInFlight ? 0.4 : 1);
    paintCountButton(painter, m_comments, QStringLiteral("bubble.left"),
                     m_input.selected ? colors.primary : colors.textSecondary,
                     FeedPresentation::compactCount(m_input.post.commentsCount), colors.textSecondary, 1);
    // The divider lies inside the card's height, so neighbouring cards do not paint over it.
    painter.fillRect(QRectF(0, m_height - 0.5, m_width, 0.5), colors.divider);
    painter.restore();
}

} // namespace qelt
