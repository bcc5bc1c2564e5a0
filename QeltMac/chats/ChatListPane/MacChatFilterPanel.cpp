/*
 * Shows the chat filters as a grid of clickable tiles and keeps them in step with the window's
 * state and the chat list. A click writes the filter to the state; the state's and the list's
 * change signals both end in one refresh, which sets the check marks and the unread number. A tile
 * breaks its label with the same routine for its height and its painting, so the two agree for a
 * given width and count. State and list may each be absent: the panel then marks the "all" filter
 * and counts without a list.
 */
#include "ChatListPane/MacChatFilterPanel.h"

#include "ChatListPane/ChatListRules.h"
#include "MainState/MainState.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

FilterTile::FilterTile(ChatFilter filter, QWidget* parent) : QAbstractButton(parent), m_filter(filter)
{
    // Checkable only to mark the current filter: read as a button, the current one selected.
    static const bool readable = [] {
        // The initialiser runs once, with the first tile, so later tiles do not register the maker
        // again.
        setAccessibleMaker("qelt::FilterTile", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setCheckable(true);
    // The panel's refresh checks one tile and unchecks the others. With auto-exclusion Qt would
    // refuse to uncheck the checked tile of a group.
    setAutoExclusive(false);
    setText(title(filter));
    setAccessibleName(title(filter));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMinimumHeight(44);
}

QString FilterTile::symbol(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::all: return QStringLiteral("bubble.left.and.bubble.right");
    case ChatFilter::unread: return QStringLiteral("envelope.badge");
    case ChatFilter::favorites: return QStringLiteral("star");
    case ChatFilter::groups: return QStringLiteral("person.2");
    case ChatFilter::channels: return QStringLiteral("megaphone");
    }
    return {};
}

void FilterTile::setCount(qint64 count)
{
    // The panel passes the number at every list change; an unchanged one costs no layout or
    // repaint.
    if (m_count == count)
        return;
    m_count = count;
    // The number is painted, so a screen reader hears it with the label.
    const QString shown = countText();
    setAccessibleName(shown.isEmpty() ? title(m_filter) : title(m_filter) + QStringLiteral(", ") + shown);
    // The number takes room from the label, which may wrap.
    updateGeometry();
    update();
}

QSize FilterTile::sizeHint() const
{
    return {140, heightForWidth(width() > 0 ? width() : 140)};
}

int FilterTile::heightForWidth(int width) const
{
    // The floor applies to the sum of the lines: two lines of 17 make 34 and the tile stays at 44,
    // two of 25 make 50 and it grows.
    const double lines = std::max<qsizetype>(1, labelLines(width).size()) * QFontMetricsF(font()).height();
    return std::max(44, int(std::ceil(lines)));
}

QString FilterTile::countText() const
{
    // A count set on another tile is stored but gives no text, so it is neither painted nor read
    // out.
    return m_filter == ChatFilter::unread && m_count > 0 ? QString::number(m_count) : QString();
}

QFont FilterTile::countFont()
{
    // A fixed caption size: the number keeps its size whatever text scale the label follows.
    return KitFonts::font(KitFonts::baseSize(KitTextStyle::caption), QFont::Bold);
}

double FilterTile::iconSide() const
{
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

QStringList FilterTile::labelLines(double width) const
{
    const QString count = countText();
    const double countWidth = count.isEmpty() ? 0 : QFontMetricsF(countFont()).horizontalAdvance(count) + 8;
    // The room left after 8 at each side, the symbol, its gap and the number. At width 149 with a
    // symbol of 20 the label gets 105; a number 12 wide takes 20 with its gap and leaves 85.
    const double available = width - 16 - iconSide() - 8 - countWidth;
    const QFontMetricsF metrics(font());
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        QString part = text().mid(line.textStart(), line.textLength());
        // When text remains after the second line, everything from that line's start is elided to
        // the width, so the cut shows an ellipsis instead of stopping at a word break.
        if (i == 1 && line.textStart() + line.textLength() < text().size())
            part = metrics.elidedText(text().mid(line.textStart()), Qt::ElideRight, available);
        // The space at a line break belongs to the line; left in, it would widen the measured
        // label and shift the centring.
        lines << part.trimmed();
    }
    layout.endLayout();
    return lines;
}

void FilterTile::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 outline, which therefore stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, withOpacity(colors.surface, 0.85));
    if (isChecked()) {
        p.setPen(QPen(QApplication::palette().color(QPalette::Highlight), 1.5));
        p.drawPath(shape);
    }
    const QFontMetricsF metrics(font());
    const double side = iconSide();
    const QString count = countText();
    const QFont countFace = countFont();
    const double countWidth = count.isEmpty() ? 0 : QFontMetricsF(countFace).horizontalAdvance(count) + 8;
    const QStringList lines = labelLines(width());
    double labelWidth = 0;
    for (const QString& line : lines)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(line));
    // Symbol, widest line and number are centred as one group: 20 + 8 + 60 without a number is 88,
    // so at width 149 it starts at 30.5.
    const double total = side + 8 + labelWidth + countWidth;
    double x = (width() - total) / 2;
    const double cy = height() / 2.0;
    KitIcons::paint(p, symbol(m_filter), QRectF(x, cy - side / 2, side, side), colors.text);
    x += side + 8;
    p.setFont(font());
    p.setPen(colors.text);
    double y = cy - lines.size() * metrics.height() / 2 + metrics.ascent();
    for (const QString& line : lines) {
        p.drawText(QPointF(x, y), line);
        y += metrics.height();
    }
    if (!count.isEmpty()) {
        p.setFont(countFace);
        // The number is centred on the tile's height, beside the label's widest line, whether the
        // label has one line or two.
        p.drawText(QPointF(x + labelWidth + 8, cy + QFontMetricsF(countFace).ascent() / 2 - 1), count);
    }
}

MacChatFilterPanel::MacChatFilterPanel(const ChatListContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("chatFilterPanel"));
    setFixedWidth(330);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setVerticalSpacing(8);
    int i = 0;
    for (ChatFilter filter : allCases<ChatFilter>) {
        auto* tile = new FilterTile(filter, this);
        tile->setObjectName(QStringLiteral("filterTile-") + rawValue(filter));
        // Tiles fill row by row: index 2 goes to row 1, column 0.
        grid->addWidget(tile, i / 2, i % 2);
        connect(tile, &QAbstractButton::clicked, this, [this, filter] {
            if (!m_context.state)
                return;
            m_context.state->setChatFilter(filter);
            // The same filter again changes nothing, but the tile's own toggle must go.
            refresh();
            m_context.state->setShowChatFilters(false);
        });
        m_tiles.push_back(tile);
        ++i;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    if (m_context.state)
        connect(m_context.state, &MainState::chatFilterChanged, this, &MacChatFilterPanel::refresh);
    if (m_context.list)
        connect(m_context.list, &ChatListSource::chatsChanged, this, &MacChatFilterPanel::refresh);
    // The signals tell only of later changes, so the first state is read here.
    refresh();
}

FilterTile* MacChatFilterPanel::tile(ChatFilter filter) const
{
    for (FilterTile* tile : m_tiles)
        if (tile->filter() == filter)
            return tile;
    return nullptr;
}

void MacChatFilterPanel::refresh()
{
    const ChatFilter current = m_context.state ? m_context.state->chatFilter() : ChatFilter::all;
    const std::optional<std::vector<ChatSummary>> none;
    const qint64 unread = ChatListRules::unreadChatCount(m_context.list ? m_context.list->chats() : none);
    for (FilterTile* tile : m_tiles) {
        // Setting the check does not emit clicked, so a refresh never writes the filter back to
        // the state.
        tile->setChecked(tile->filter() == current);
        if (tile->filter() == ChatFilter::unread)
            tile->setCount(unread);
    }
}

} // namespace qelt
