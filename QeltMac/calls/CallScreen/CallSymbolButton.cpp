/*
 * Sizes and paints three kinds of call button on top of PressDimButton, each drawing its own face
 * in paintLabel. The symbol button keeps a fixed click square, the pill measures itself from its
 * symbol and title, and the text button from its title alone. Titles live in the button's own text
 * property, so size hints and painting read the same string. When the pill is too narrow,
 * CallTextBlock first picks a smaller font and the painting then cuts what still doesn't fit.
 */
#include "CallScreen/CallSymbolButton.h"

#include "CallScreen/CallTextBlock.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

CallSymbolButton::CallSymbolButton(Look look, const QString& label, const QString& tooltip, QWidget* parent)
    : PressDimButton(parent), m_look(std::move(look))
{
    // Reads the member, because `look` has already been moved from.
    setFixedSize(m_look.side, m_look.side);
    setAccessibleName(label);
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    // Tab reaches the button, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void CallSymbolButton::setSymbol(const QString& symbol)
{
    if (m_look.symbol == symbol)
        return;
    m_look.symbol = symbol;
    update();
}

void CallSymbolButton::paintLabel(QPainter& painter)
{
    const QRectF square(rect());
    if (m_look.shapeSide > 0) {
        // Centred in the click square: a side of 44 with a shape of 30 leaves 7 free on each side.
        const QRectF shape(square.center().x() - m_look.shapeSide / 2, square.center().y() - m_look.shapeSide / 2,
                           m_look.shapeSide, m_look.shapeSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.shapeColor);
        if (m_look.shapeRadius > 0)
            painter.drawRoundedRect(shape, m_look.shapeRadius, m_look.shapeRadius);
        else
            painter.drawEllipse(shape);
    }
    const double box = KitIcons::boxFor(m_look.symbolPoints);
    KitIcons::paint(painter, m_look.symbol,
                    QRectF(square.center().x() - box / 2, square.center().y() - box / 2, box, box), m_look.symbolColor,
                    m_look.weight);
    if (hasFocus() && m_keyboardFocus) {
        // The ring shows at full strength whatever opacity the painter came with. Its pen is 2
        // wide and the outline is inset by 1, so the stroke stays inside the widget.
        painter.setOpacity(1);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 8, 8);
    }
}

void CallSymbolButton::focusInEvent(QFocusEvent* event)
{
    // The ring shows where the keyboard is, not where a click left the focus.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    PressDimButton::focusInEvent(event);
}

namespace {
constexpr double pillRadius = 28;
constexpr int pillHeight = 56;
constexpr double pillSymbol = 18;
constexpr double pillSpacing = 8;
constexpr double pillPadding = 8;
} // namespace

CallPillButton::CallPillButton(QString symbol, const QString& title, QColor fill, QWidget* parent)
    : PressDimButton(parent), m_symbol(std::move(symbol)), m_fill(fill)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(pillHeight);
    setFont(ViewTheme::current().sizeFont(18, QFont::DemiBold));
}

QSize CallPillButton::sizeHint() const
{
    const double box = KitIcons::boxFor(pillSymbol);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Asks for the title at full size. An icon box of 24 and a title 100 wide give 16 + 24 + 8 +
    // 100 = 148.
    return {int(std::ceil(2 * pillPadding + box + pillSpacing + textWidth)), std::max(pillHeight, fontMetrics().height() + 16)};
}

// Holds the symbol alone, so a layout may squeeze the pill below its hint; paintLabel then shrinks
// and cuts the title.
QSize CallPillButton::minimumSizeHint() const { return {int(2 * pillPadding + KitIcons::boxFor(pillSymbol)), pillHeight}; }

void CallPillButton::paintLabel(QPainter& painter)
{
    // Multiplying keeps an opacity that is already set on the painter.
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * 0.5);
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    // At the minimum height of 56 the ends are half circles; a taller pill keeps the radius of 28.
    painter.drawRoundedRect(area, std::min(pillRadius, area.height() / 2), std::min(pillRadius, area.height() / 2));
    const double box = KitIcons::boxFor(pillSymbol);
    // What is left for the title, held at 0 when the pill is narrower than its fixed parts.
    const double room = std::max(0.0, area.width() - 2 * pillPadding - box - pillSpacing);
    const CallTextBlock title{text(), font(), Qt::white, 1, Qt::AlignLeft, 0.7};
    const QFont fitted = title.fittedFont(room);
    const double textWidth = std::min(room, double(QFontMetricsF(fitted).horizontalAdvance(text())));
    // Symbol, gap and title are centred as one group, not the title by itself.
    const double start = area.center().x() - (box + pillSpacing + textWidth) / 2;
    KitIcons::paint(painter, m_symbol, QRectF(start, area.center().y() - box / 2, box, box), Qt::white,
                    KitIcons::Weight::semibold);
    painter.setFont(fitted);
    painter.setPen(Qt::white);
    // The extra unit keeps rounding from cutting a title that just fits.
    const QRectF textRect(start + box + pillSpacing, area.top(), textWidth + 1, area.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(fitted).elidedText(text(), Qt::ElideRight, textRect.width()));
}

CallTextButton::CallTextButton(const QString& title, QFont font, QColor color, QWidget* parent)
    : PressDimButton(parent), m_font(std::move(font)), m_color(color)
{
    setText(title);
    setAccessibleName(title);
}

QSize CallTextButton::sizeHint() const
{
    // Measures m_font, the font paintLabel draws with, not the widget's own font.
    const QFontMetrics metrics(m_font);
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 12};
}

void CallTextButton::paintLabel(QPainter& painter)
{
    painter.setFont(m_font);
    painter.setPen(isEnabled() ? m_color : withOpacity(m_color, 0.4));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace qelt
