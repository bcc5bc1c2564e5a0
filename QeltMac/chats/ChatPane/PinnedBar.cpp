/*
 * Draws the strip and keeps it in step with the chat room. follow() ties it to a room whose
 * signals lead to reload(), which either hides the bar or takes the shown pin, the count and the
 * index through setPin(). Painting reads those copies, and each rectangle in the row starts where
 * the one to its left ends. A click changes nothing here: it goes to the room, and the bar moves
 * on when the room's signals bring it back to reload().
 */
#include "PinnedBar.h"

#include "ChatCompanions/ChatTexts.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

namespace {
constexpr double iconPoints = 12;
const QString pinSymbol = QStringLiteral("pin.fill");

// A push pin, for as long as the kit has no icon of that name.
void paintPin(QPainter& painter, const QRectF& box, const QColor& color)
{
    // Drawn on a 12-unit grid around the box's centre, so `s` scales every figure: in a 24-point
    // box it is 2 and the needle ends 11 points out. save() and restore() keep the rotation from
    // reaching the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.rotate(45);
    const double s = box.width() / 12.0;
    QPainterPath head;
    head.addRoundedRect(QRectF(-2.5 * s, -5.5 * s, 5 * s, 5 * s), 1.2 * s, 1.2 * s);
    head.addRect(QRectF(-4 * s, -1 * s, 8 * s, 1.6 * s));
    painter.fillPath(head, color);
    painter.setPen(QPen(color, 1.2 * s, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0.6 * s), QPointF(0, 5.5 * s));
    painter.restore();
}
} // namespace

// With 20 pins and index 10 it draws 8 capsules: first = 10 - 4 = 6, marked = 4, each (30 - 14) /
// 8 = 2 points high. At index 19, `first` stops at 12 and the mark moves to the last capsule, 7.
std::optional<PinnedBarRules::Indicator> PinnedBarRules::indicator(qint64 count, qint64 index)
{
    if (count < 2)
        return std::nullopt;
    index = std::clamp<qint64>(index, 0, count - 1);
    Indicator out;
    out.shown = count <= maxEveryPin ? int(count) : maxCapsules;
    // While every pin has its capsule the upper bound is 0, so `first` is 0 and the mark equals
    // the index.
    out.first = std::clamp<qint64>(index - out.shown / 2, 0, count - out.shown);
    out.marked = int(index - out.first);
    out.capsuleHeight = std::max(0.0, (columnHeight - gap * (out.shown - 1)) / out.shown);
    return out;
}

// Two pins give capsules 14 points high, with tops 0 and 16 below the origin.
std::vector<QRectF> PinnedBarRules::capsules(const Indicator& indicator, QPointF origin)
{
    std::vector<QRectF> out;
    out.reserve(std::size_t(indicator.shown));
    for (int i = 0; i < indicator.shown; ++i)
        out.emplace_back(origin.x(), origin.y() + i * (indicator.capsuleHeight + gap), capsuleWidth,
                         indicator.capsuleHeight);
    return out;
}

// One character replaces one, so a CR LF pair leaves two spaces. U+2028 and U+2029 count too,
// because text layout breaks lines at them as well.
QString PinnedBarRules::line(const ChatMessage& message)
{
    QString text = ChatTexts::replyPreview(message);
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text;
}

PinnedBar::PinnedBar(QWidget* parent) : QAbstractButton(parent)
{
    setToolTip(QStringLiteral("Перейти к закреплённому сообщению"));
    setAccessibleName(toolTip());
    setFixedHeight(PinnedBarRules::height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_room && m_pin)
            m_room->pinnedBarTapped();
    });
}

// Does not show the bar; reload() does that afterwards. The index is stored as given, since
// indicator() clamps it when painting.
void PinnedBar::setPin(const PinnedMessage& pin, qint64 count, qint64 index)
{
    m_pin = pin;
    m_count = count;
    m_index = index;
    m_text = PinnedBarRules::line(pin.message);
    setAccessibleDescription(m_text);
    update();
}

void PinnedBar::follow(ChatPaneRoom* room)
{
    // Drops every connection from the old room to this bar. Without it, following the same room
    // again would run reload() twice for each signal.
    if (m_room)
        disconnect(m_room, nullptr, this, nullptr);
    m_room = room;
    if (room) {
        connect(room, &ChatPaneRoom::pinsChanged, this, &PinnedBar::reload);
        // The bar shows the window's copy of its message: an edit shows at once.
        connect(room, &ChatPaneRoom::messagesChanged, this, &PinnedBar::reload);
    }
    // Fills the bar at once instead of waiting for a signal; for a null room this hides it.
    reload();
}

void PinnedBar::reload()
{
    if (!m_room) {
        m_pin.reset();
        hide();
        return;
    }
    const qint64 count = qint64(m_room->pins().size());
    const std::optional<PinnedMessage> shown = m_room->shownPin();
    if (!shown) {
        m_pin.reset();
        m_count = count;
        hide();
        return;
    }
    setPin(*shown, count, m_room->pinIndex());
    show();
}

QFont PinnedBar::textFont() const
{
    return ViewTheme::current().styleFont(KitTextStyle::callout);
}

std::optional<QRectF> PinnedBar::indicatorRect() const
{
    if (m_count < 2)
        return std::nullopt;
    const double top = (height() - PinnedBarRules::columnHeight) / 2.0;
    return QRectF(PinnedBarRules::padding, top, PinnedBarRules::capsuleWidth, PinnedBarRules::columnHeight);
}

QRectF PinnedBar::iconRect() const
{
    const auto column = indicatorRect();
    // The column moves the icon from 14 to 14 + 2.5 + 10 = 26.5 points.
    const double left = column ? column->right() + PinnedBarRules::spacing : PinnedBarRules::padding;
    // A 12-point symbol at any text scale; only the preview's text grows.
    const double side = KitIcons::boxFor(iconPoints);
    return QRectF(left, (height() - side) / 2.0, side, side);
}

QRectF PinnedBar::textRect() const
{
    const QRectF icon = iconRect();
    const QFontMetricsF metrics(textFont());
    const double left = icon.right() + PinnedBarRules::spacing;
    const double available = std::max(0.0, width() - PinnedBarRules::padding - left);
    const double wanted = metrics.horizontalAdvance(m_text);
    const double h = metrics.height();
    // The width is rounded up so that a text which fits is not elided for a fraction of a point.
    return QRectF(left, (height() - h) / 2.0, std::min(available, std::ceil(wanted)), h);
}

QSize PinnedBar::sizeHint() const
{
    return {320, PinnedBarRules::height};
}

// Only the paddings are claimed, so a long message never keeps the pane wide; the text is elided
// instead.
QSize PinnedBar::minimumSizeHint() const
{
    return {2 * PinnedBarRules::padding, PinnedBarRules::height};
}

void PinnedBar::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    painter.setRenderHint(QPainter::Antialiasing);

    if (const auto column = indicatorRect()) {
        // Dereferenced below without a check: indicatorRect() and indicator() both give nothing
        // below two pins, and the two limits must stay equal.
        const auto indicator = PinnedBarRules::indicator(m_count, m_index);
        const auto rects = PinnedBarRules::capsules(*indicator, column->topLeft());
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < int(rects.size()); ++i) {
            painter.setBrush(i == indicator->marked ? colors.primary : withOpacity(colors.textSecondary, 0.3));
            const double r = PinnedBarRules::capsuleWidth / 2.0;
            painter.drawRoundedRect(rects[std::size_t(i)], r, r);
        }
    }

    const QRectF icon = iconRect();
    if (KitIcons::resourceFor(pinSymbol))
        KitIcons::paint(painter, pinSymbol, icon, colors.textSecondary);
    else
        paintPin(painter, icon, colors.textSecondary);

    const QRectF text = textRect();
    painter.setFont(textFont());
    painter.setPen(colors.text);
    const QFontMetricsF metrics(textFont());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_text, Qt::ElideRight, text.width()));

    // Painted last, over the background, on the bottom point of the strip.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
}

} // namespace qelt
