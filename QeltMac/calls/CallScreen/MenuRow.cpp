#include "CallScreen/MenuRow.h"

#include "CallScreen/CallScreenPaint.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

namespace {
constexpr double outerPadding = 6;
constexpr double innerPadding = 16;
constexpr double symbolWidth = 26;
constexpr double symbolPoints = 18;
constexpr double spacing = 14;
constexpr double textPoints = 15;
constexpr int minHeight = 40;
} // namespace

MenuRow::MenuRow(QString symbol, const QString& text, bool enabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_action(std::move(action))
{
    // Read as a button reads its text: a window's title may hold an «&», which is no key.
    setText(plainMenuText(text));
    setEnabled(enabled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text);
    setFont(callFont(textPoints));
    // The text follows the user's text scale, also while the call screen is open.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        setFont(callFont(textPoints));
        updateGeometry();
    });
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QSize MenuRow::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = 2 * outerPadding + 2 * innerPadding + symbolWidth + spacing + metrics.horizontalAdvance(shownText());
    return {int(std::ceil(width)), std::max(minHeight, int(std::ceil(metrics.height())))};
}

QString MenuRow::shownText() const
{
    // The text as drawn: the doubled "&" that keeps it from being a key is one "&".
    QString shown = text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

double MenuRow::textWidth(double rowWidth) const
{
    return std::max(1.0, rowWidth - 2 * outerPadding - 2 * innerPadding - symbolWidth - spacing);
}

int MenuRow::heightForWidth(int width) const
{
    const QRectF lines = QFontMetricsF(font()).boundingRect(QRectF(0, 0, textWidth(width), 1e6),
                                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::TextHideMnemonic, text());
    return std::max(minHeight, int(std::ceil(lines.height())));
}

void MenuRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : dimmedOpacity);
    const QRectF area = QRectF(rect()).adjusted(outerPadding, 0, -outerPadding, 0);
    if (highlighted()) {
        QColor fill = callPrimary();
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 6, 6);
    }
    const double box = KitIcons::boxFor(symbolPoints);
    const QRectF symbolRect(area.left() + innerPadding + (symbolWidth - box) / 2, area.center().y() - box / 2, box, box);
    KitIcons::paint(painter, m_symbol, symbolRect, callPrimary());
    const double textLeft = area.left() + innerPadding + symbolWidth + spacing;
    const QRectF textRect(textLeft, area.top(), area.right() - innerPadding - textLeft, area.height());
    painter.setFont(font());
    painter.setPen(callPrimary());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextHideMnemonic, text());
    if (hasFocus())
        paintCallFocusRing(painter, area);
}

void MenuRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace qelt
