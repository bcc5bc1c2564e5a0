/*
 * Lays out a post's text once for a given width and then paints and hit-tests that layout. The
 * constructor splits the text in two passes, source addresses first and link cards second, and
 * stacks what remains as body, cards and source rows from top to bottom. The rectangles kept there
 * are what painting, link lookup and tooltips read, so all of them agree on where a block is.
 * Fonts are read from the theme again at paint time while rectangles and title lines stay as laid
 * out, so a change of text scale or width needs a new object.
 */
#include "FeedParts/MacPostText.h"

#include "Channels/PostSources.h"
#include "ChatInfo/ChatLinks.h"
#include "FeedParts/FeedPostCard.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>

namespace qelt {

namespace {

const QString sourceLabel = QStringLiteral("Источник");
const QString serviceLabel = QStringLiteral("VAMO");

QFont styleFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

// A symbol set in a text style: as large as that style's text at the scale in force.
double symbolBox(KitTextStyle style)
{
    return KitIcons::boxFor(KitFonts::baseSize(style) * ViewTheme::current().textScale());
}

// The bottom edge of the last line: with that line at y 40 and 18 high, the result is 58. A layout
// without lines gives 0, since there is no last line to ask.
double textBottom(const QTextLayout& layout)
{
    const int lines = layout.lineCount();
    if (lines == 0)
        return 0;
    const QTextLine last = layout.lineAt(lines - 1);
    return last.y() + last.height();
}

// The card's label column: the title on at most two lines, the subtitle, the button title.
struct CardText {
    QFont title = styleFont(KitTextStyle::headline);
    QFont subtitle = styleFont(KitTextStyle::caption);
    QFont button = styleFont(KitTextStyle::caption, QFont::Bold);
    QFont badge = styleFont(KitTextStyle::caption2, QFont::Bold);
    double icon = symbolBox(KitTextStyle::title2);

    double badgeWidth() const { return QFontMetricsF(badge).horizontalAdvance(serviceLabel); }
    double textWidth(double cardWidth) const
    {
        // The two 12s are the gaps after the icon and before the badge. With a padding of 10, an
        // icon of 20 and a badge of 40, a card 300 wide leaves 300 - 20 - 20 - 12 - 40 - 12 = 196.
        // A card too narrow for its fixed parts still gets a width of 1, never zero or less.
        return std::max(1.0, cardWidth - 2 * MacPostText::cardPadding - icon - 12 - badgeWidth() - 12);
    }
    // At most two lines, the second ending in «…» when the title goes on.
    QStringList titleLines(const QString& text, double width) const
    {
        return WrappedLines::of(text, title, width, 2, Qt::ElideRight).lines;
    }
    double titleHeight(const QStringList& lines) const
    {
        const QFontMetricsF metrics(title);
        // An empty title counts as one line, so its card keeps the same column as a card with a
        // one-line title.
        const auto count = double(std::max<qsizetype>(1, lines.size()));
        // Only the steps between lines use the line spacing; the last line adds its bare height.
        // Two lines with a spacing of 17 and a height of 16 take 33.
        return (count - 1) * metrics.lineSpacing() + metrics.height();
    }
    double height(const QStringList& lines) const
    {
        // The same sum is made again in paint() to centre the column, so a changed gap or an added
        // line of text has to go into both.
        const double column = titleHeight(lines) + 2
            + QFontMetricsF(subtitle).height() + 2 + QFontMetricsF(button).height();
        return std::max(MacPostText::cardMinHeight, column + 2 * MacPostText::cardPadding);
    }
};

} // namespace

// A zero or negative width is raised to 1 before anything is measured with it.
MacPostText::MacPostText(const QString& text, double width, Style style)
    : m_text(text), m_width(std::max(1.0, width)), m_style(std::move(style))
{
    if (text.isEmpty())
        return;
    // The order matters: cards are looked for only in the body left once the sources are split
    // off, and the body shown is what is left after both.
    const PostSources sources(text);
    const VamoLinkCards cards(sources.body);
    m_shownText = cards.body;
    double y = 0;
    // Puts the gap before a block, and only when something is above it. With a spacing of 8 and no
    // body, a first card 60 high sits at 0 and the second at 68; no gap trails the last block, so
    // the final y is the exact height.
    const auto next = [&y] {
        if (y > 0)
            y += spacing;
    };
    if (!m_shownText.isEmpty()) {
        m_body = layoutFeedText(m_shownText, m_style.font, m_width, m_style.lineSpacing);
        // Link positions count characters of the shown text, not of the text passed in, so layout,
        // links and later lookups must all use this one string.
        m_links = LinkifiedText::shownLinks(m_shownText, ChatLinks::find(m_shownText));
        m_bodyRect = QRectF(0, 0, m_width, textBottom(*m_body));
        y = m_bodyRect.bottom();
    }
    const CardText look;
    for (const VamoLinkCards::Card& card : cards.cards) {
        next();
        QStringList lines = look.titleLines(card.title, look.textWidth(m_width));
        // The height has to be taken before the lines are moved into the card below.
        const double h = look.height(lines);
        m_cards.push_back({card.url, card.title, card.subtitle(), card.buttonTitle(), card.symbol(), std::move(lines),
                           QRectF(0, y, m_width, h)});
        y += h;
    }
    const double rowHeight = std::max(rowMinHeight, QFontMetricsF(styleFont(KitTextStyle::caption)).height());
    for (const QString& address : sources.urls) {
        const QUrl url(address, QUrl::StrictMode);
        // Skipped before the gap is added, so an address that does not parse strictly or has no
        // scheme leaves no empty space.
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        next();
        // The tooltip names the host the row leads to; an address without one, such as a mailto,
        // falls back to the row's label.
        m_rows.push_back({url, QRectF(0, y, m_width, rowHeight), url.host().isEmpty() ? sourceLabel : url.host()});
        y += rowHeight;
    }
    m_height = y;
}

// The point is relative to the origin given to paint(). Inside the body the answer is final, even
// when no link lies there; the gaps between blocks give none.
std::optional<QUrl> MacPostText::linkAt(QPointF point) const
{
    if (m_body && m_bodyRect.contains(point))
        return feedTextLinkAt(*m_body, m_links, point - m_bodyRect.topLeft());
    for (const LinkCard& card : m_cards)
        if (card.rect.contains(point))
            return card.url;
    for (const SourceRow& row : m_rows)
        if (row.rect.contains(point))
            return row.url;
    return std::nullopt;
}

std::vector<MacPostText::BodyLink> MacPostText::bodyLinks() const
{
    std::vector<BodyLink> out;
    if (!m_body)
        return out;
    for (const TextLink& link : m_links) {
        const QUrl url(link.url, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        const QTextLine line = m_body->lineForTextPosition(int(link.location));
        if (!line.isValid())
            continue;
        const int lineEnd = line.textStart() + line.textLength();
        // A link that wraps is reported only by its part on the first line. One starting at 10
        // with length 30, on a line ending at 25, is cut from 40 to 25; its text is still given
        // whole.
        const int end = int(std::min<qsizetype>(link.location + link.length, lineEnd));
        const double left = line.cursorToX(int(link.location)), right = line.cursorToX(end);
        // At least 1 wide, also when the end's x is not to the right of the start's, as in
        // right-to-left text.
        out.push_back({url, m_shownText.mid(link.location, link.length),
                       QRectF(left, line.y(), std::max(1.0, right - left), line.height()).translated(m_bodyRect.topLeft())});
    }
    return out;
}

QString MacPostText::toolTipAt(QPointF point) const
{
    for (const SourceRow& row : m_rows)
        if (row.rect.contains(point))
            return row.toolTip;
    return {};
}

// Gives a position only for a point inside the body, whereas cursorNear() makes no such test and
// answers 0 when there is no body.
std::optional<int> MacPostText::cursorAt(QPointF point) const
{
    if (!m_body || !m_bodyRect.contains(point))
        return std::nullopt;
    return cursorNear(point);
}

int MacPostText::cursorNear(QPointF point) const
{
    return m_body ? PaintedTextSelection::cursorNear(*m_body, point - m_bodyRect.topLeft()) : 0;
}

void MacPostText::paint(QPainter& painter, QPointF origin, const KitColors& colors, const QColor& textColor,
                        const QColor& linkColor, std::optional<std::pair<int, int>> selection) const
{
    if (isEmpty())
        return;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled before the text is drawn, so the letters stay on top of the selection.
    if (m_body && selection)
        for (const QRectF& r : PaintedTextSelection::rangeRects(*m_body, selection->first, selection->second))
            painter.fillRect(r.translated(m_bodyRect.topLeft()), withOpacity(colors.primary, 0.35));
    if (m_body) {
        painter.setFont(m_style.font);
        paintFeedText(painter, *m_body, m_bodyRect.topLeft(), textColor, m_links, linkColor);
    }
    const CardText look;
    for (const LinkCard& card : m_cards) {
        QPainterPath shape;
        shape.addRoundedRect(card.rect, cardRadius, cardRadius);
        painter.fillPath(shape, colors.surface);
        const QRectF inner = card.rect.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
        KitIcons::paint(painter, card.symbol,
                        QRectF(inner.left(), inner.center().y() - look.icon / 2, look.icon, look.icon), colors.text);
        const double textLeft = inner.left() + look.icon + 12;
        const double textWidth = look.textWidth(card.rect.width());
        const double titleHeight = look.titleHeight(card.titleLines);
        const double column = titleHeight + 2 + QFontMetricsF(look.subtitle).height() + 2
            + QFontMetricsF(look.button).height();
        // Centred in the card, as a card held at its minimum height is taller than its column.
        double y = inner.center().y() - column / 2;
        painter.setPen(colors.text);
        painter.setFont(look.title);
        const double titleLine = QFontMetricsF(look.title).lineSpacing();
        double lineTop = y;
        for (const QString& line : card.titleLines) {
            painter.drawText(QRectF(textLeft, lineTop, textWidth, titleLine), Qt::AlignLeft | Qt::AlignTop, line);
            // Steps by the line spacing, as titleHeight() reckons, so the subtitle starts just
            // below the last title line.
            lineTop += titleLine;
        }
        y += titleHeight + 2;
        painter.setFont(look.subtitle);
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(textLeft, y, textWidth, QFontMetricsF(look.subtitle).height()),
                         Qt::AlignLeft | Qt::AlignTop,
                         QFontMetricsF(look.subtitle).elidedText(card.subtitle, Qt::ElideRight, textWidth));
        y += QFontMetricsF(look.subtitle).height() + 2;
        painter.setFont(look.button);
        painter.setPen(colors.text);
        painter.drawText(QRectF(textLeft, y, textWidth, QFontMetricsF(look.button).height()),
                         Qt::AlignLeft | Qt::AlignTop,
                         QFontMetricsF(look.button).elidedText(card.button, Qt::ElideRight, textWidth));
        painter.setFont(look.badge);
        painter.setPen(systemColor(SystemColor::teal, colors.palette.isDark()));
        painter.drawText(QRectF(inner.right() - look.badgeWidth(), inner.top(), look.badgeWidth(), inner.height()),
                         Qt::AlignRight | Qt::AlignVCenter, serviceLabel);
    }
    const QFont caption = styleFont(KitTextStyle::caption);
    const QFontMetricsF captionMetrics(caption);
    const double icon = symbolBox(KitTextStyle::caption);
    const double labelWidth = icon + 4 + captionMetrics.horizontalAdvance(sourceLabel);
    for (const SourceRow& row : m_rows) {
        QPainterPath shape;
        shape.addRoundedRect(row.rect, rowRadius, rowRadius);
        painter.fillPath(shape, colors.surface);
        // Icon, gap and label are centred as one piece: a label width of 80 in a row 300 wide
        // starts at 150 - 40 = 110.
        const double left = row.rect.center().x() - labelWidth / 2;
        // A plain button: the label in the text's own colour, not the link tint.
        KitIcons::paint(painter, QStringLiteral("link"), QRectF(left, row.rect.center().y() - icon / 2, icon, icon),
                        textColor);
        painter.setFont(caption);
        painter.setPen(textColor);
        painter.drawText(QRectF(left + icon + 4, row.rect.top(), labelWidth, row.rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, sourceLabel);
    }
    painter.restore();
}

} // namespace qelt
