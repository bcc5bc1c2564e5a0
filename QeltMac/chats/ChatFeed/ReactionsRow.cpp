/*
 * Turns a message's reactions into a single line of chips, then draws and hit-tests that line.
 * layout walks the emojis in the sequence order gives, measures each and fixes its frame; size,
 * paint and emojiAt work from the finished chips alone. paint measures the emojis again, so it has
 * to be given the same fonts as layout or the texts leave the room reserved for them. Frames are
 * relative to the row's corner: paint adds topLeft, while emojiAt expects a point already relative
 * to it.
 */
#include "ChatFeed/ReactionsRow.h"

#include "ChatFeed/FeedText.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <QtCore/QHash>

#include <algorithm>

namespace qelt {

// An overflow chip's count is a number of emojis, not of members, and is its whole label; for
// other chips paint draws the count separately.
QString ReactionChip::label() const
{
    return overflow ? QStringLiteral("+%1").arg(count) : emoji;
}

namespace {

// Colour emoji are scaled from large bitmaps each time they are drawn; the chips draw
// the same few over and over, so each is drawn once per size.
QPixmap emojiPicture(const QString& emoji, const FeedStyle& style, const QSizeF& box, qreal dpr)
{
    // One unlocked cache for all calls, so rows with reactions have to be painted on one thread.
    // The key leaves out the height, which the one caller keeps fixed.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(emoji).arg(style.reactionEmoji.pointSizeF()).arg(box.width()).arg(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Emptying the whole cache bounds it at 513 pictures; those already handed out are shared
    // copies and stay valid.
    if (cache.size() > 512)
        cache.clear();
    // An emoji measured at no width would give a null pixmap, which cannot be painted on, hence
    // the minimum of one pixel. At ratio 2 a box of 18.3 by 22 becomes 37 by 44 pixels.
    QPixmap picture((box * dpr).toSize().expandedTo(QSize(1, 1)));
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter p(&picture);
        p.setFont(style.reactionEmoji);
        p.setPen(style.colors.text);
        p.drawText(QRectF(QPointF(), box), Qt::AlignCenter, emoji);
    }
    cache.insert(key, picture);
    return picture;
}

} // namespace

std::vector<QString> ReactionsRow::order(const ChatMessage::Reactions& reactions)
{
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(reactions.size());
    for (const auto& [emoji, users] : reactions) {
        Q_UNUSED(users);
        // Only the sort key is normalized; the emoji stays as written, since layout looks it up
        // again with at().
        keyed.emplace_back(emoji.normalized(QString::NormalizationForm_C).toUcs4(), emoji);
    }
    // UTF-16 order differs from scalar order above the surrogates (U+FF01 against U+1F602).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QString> out;
    out.reserve(keyed.size());
    for (auto& k : keyed)
        out.push_back(std::move(k.second));
    return out;
}

std::vector<ReactionChip> ReactionsRow::layout(const ChatMessage::Reactions& reactions,
                                               const std::optional<QString>& myId, const FeedStyle& style,
                                               double maxWidth)
{
    std::vector<ReactionChip> chips;
    qsizetype skipped = 0;
    double x = 0;
    const auto place = [&](ReactionChip chip, double contentWidth) {
        const double w = contentWidth + 2 * padding;
        // The first chip is placed even when it is wider than the row.
        if (x + w > maxWidth && !chips.empty())
            return false;
        chip.frame = QRectF(x, 0, w, height);
        x += w + spacing;
        chips.push_back(std::move(chip));
        return true;
    };
    for (const QString& emoji : order(reactions)) {
        // Left out before any counting, so such a key does not show up in the "+N" either.
        if (emoji.size() > maxEmojiLength)
            continue;
        // After one skipped chip all later ones are skipped too, so a narrow emoji cannot slip in
        // past a wider one that did not fit. With room enough, 15 emojis give 12 chips and "+3".
        if (int(chips.size()) >= maxChips || skipped > 0) {
            ++skipped;
            continue;
        }
        const QStringList& users = reactions.at(emoji);
        ReactionChip chip{emoji, users.size(), myId.has_value() && users.contains(*myId), {}, false};
        double content = feedTextWidth(emoji, style.reactionEmoji);
        if (chip.count >= 2)
            content += innerSpacing + feedTextWidth(QString::number(chip.count), style.caption);
        if (!place(chip, content))
            ++skipped;
    }
    if (skipped > 0) {
        // The summary chip replaces the last chip when it does not fit beside it.
        ReactionChip more{QString(), skipped, false, {}, true};
        const double content = feedTextWidth(more.label(), style.caption);
        // Each chip removed joins the count and gives up its place. With maxWidth 100, chips at 0
        // to 40 and 44 to 84 and one skipped, a 28 wide summary would end at 116; the second chip
        // goes, and "+2" stands at 44.
        while (!chips.empty() && x + content + 2 * padding > maxWidth) {
            x = chips.back().frame.left();
            more.count += 1;
            chips.pop_back();
        }
        more.frame = QRectF(x, 0, feedTextWidth(more.label(), style.caption) + 2 * padding, height);
        chips.push_back(more);
    }
    return chips;
}

QSizeF ReactionsRow::size(const std::vector<ReactionChip>& chips)
{
    // The last chip's right edge, so the spacing added after it in layout is not part of the
    // width.
    return chips.empty() ? QSizeF() : QSizeF(chips.back().frame.right(), height);
}

void ReactionsRow::paint(QPainter& painter, const std::vector<ReactionChip>& chips, const QPointF& topLeft,
                         const FeedStyle& style)
{
    const KitColors& c = style.colors;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ReactionChip& chip : chips) {
        const QRectF r = chip.frame.translated(topLeft);
        QPainterPath outer, inner;
        outer.addRoundedRect(r, height / 2, height / 2);
        inner.addRoundedRect(r.adjusted(1, 1, -1, -1), height / 2 - 1, height / 2 - 1);
        // The 1-point border is the gap between the two capsules.
        feedFillWithBorder(painter, outer, inner, c.divider, chip.mine ? withOpacity(c.primary, 0.25) : c.surface,
                           c.background);
        painter.setPen(c.text);
        double x = r.left() + padding;
        if (chip.overflow) {
            painter.setFont(style.caption);
            painter.drawText(QRectF(x, r.top(), r.width() - 2 * padding, height), Qt::AlignCenter, chip.label());
            continue;
        }
        const double ew = feedTextWidth(chip.emoji, style.reactionEmoji);
        painter.drawPixmap(QPointF(x, r.top()), emojiPicture(chip.emoji, style, QSizeF(ew, height),
                                                              painter.device() ? painter.device()->devicePixelRatioF() : 1.0));
        if (chip.count >= 2) {
            x += ew + innerSpacing;
            painter.setFont(style.caption);
            painter.drawText(QRectF(x, r.top(), r.right() - padding - x, height), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::number(chip.count));
        }
    }
    painter.restore();
}

std::optional<QString> ReactionsRow::emojiAt(const std::vector<ReactionChip>& chips, const QPointF& point)
{
    // The gaps between chips and the summary chip answer with no emoji.
    for (const ReactionChip& chip : chips)
        if (!chip.overflow && chip.frame.contains(point))
            return chip.emoji;
    return std::nullopt;
}

} // namespace qelt
