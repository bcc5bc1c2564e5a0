#include "TreeForms/TreeChoiceChip.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

TreeChoiceChip::TreeChoiceChip(const QString& title, bool selected, bool fill, std::function<void()> action,
                               QWidget* parent)
    : QAbstractButton(parent), m_fill(fill)
{
    // Checkable only to mark the chosen option: read as a button, the chosen one selected.
    static const bool readable = [] {
        setAccessibleMaker("qelt::TreeChoiceChip", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setText(title);
    setAccessibleName(title);
    // A click is the action's; the selection follows the store, not the click.
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        setChecked(!isChecked()); // undo the toggle: the owner sets the selection
        if (action)
            action();
    });
}

void TreeChoiceChip::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    // The check mark and the heavier title change the width the chip asks for.
    updateGeometry();
    update();
}

double TreeChoiceChip::markSide() { return KitIcons::boxFor(kMarkPoints); }

QFont TreeChoiceChip::baseFont() const
{
    return ViewTheme::current().styleFont(KitTextStyle::body, isChecked() ? std::optional(QFont::DemiBold)
                                                                           : std::optional(QFont::Normal));
}

double TreeChoiceChip::room() const
{
    return width() - 2.0 * kPadding - (isChecked() ? markSide() + kMarkGap : 0);
}

QFont TreeChoiceChip::titleFont(bool* elided) const
{
    QFont font = baseFont();
    const double full = QFontMetricsF(font).horizontalAdvance(text());
    const double available = room();
    if (elided)
        *elided = false;
    if (full <= available || full <= 0)
        return font;
    // Text does not scale exactly with its size: step down until it fits or is at its smallest.
    const double smallest = font.pointSizeF() * kSmallestTitle;
    double size = std::max(smallest, font.pointSizeF() * available / full);
    font.setPointSizeF(size);
    while (QFontMetricsF(font).horizontalAdvance(text()) > available && size > smallest) {
        size = std::max(smallest, size - 0.25);
        font.setPointSizeF(size);
    }
    if (elided)
        *elided = QFontMetricsF(font).horizontalAdvance(text()) > available;
    return font;
}

QSize TreeChoiceChip::sizeHint() const
{
    const QFontMetricsF metrics(baseFont());
    const double mark = isChecked() ? markSide() + kMarkGap : 0;
    // Padded at the sides only: the title's line sets the height once it outgrows the least one.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + mark + 2 * kPadding)),
            std::max(kMinHeight, int(std::ceil(metrics.height())))};
}

QSize TreeChoiceChip::minimumSizeHint() const
{
    if (!m_fill)
        return sizeHint();
    return {kMinHeight, sizeHint().height()};
}

void TreeChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    const bool selected = isChecked();
    // A plain button: no tint of its own while it is held down.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const double line = selected ? 1.5 : 1.0;
    const QRectF capsule = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, selected ? withOpacity(colors.primary, 0.35) : colors.surface);
    QPen edge(selected ? colors.primary : colors.inputBorder, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(edge);
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.drawPath(path);
    }

    bool elided = false;
    const QFont font = titleFont(&elided);
    const QFontMetricsF metrics(font);
    const double available = std::max(0.0, room());
    const QString shown = elided ? metrics.elidedText(text(), Qt::ElideRight, available) : text();
    const double mark = selected ? markSide() + kMarkGap : 0;
    const double content = std::min(available, metrics.horizontalAdvance(shown)) + mark;
    double x = std::max(double(kPadding), (width() - content) / 2);
    if (selected) {
        const double side = markSide();
        const QRectF box(x, (height() - side) / 2, side, side);
        KitIcons::paint(painter, QStringLiteral("checkmark"), box, colors.text, KitIcons::Weight::bold);
        x += mark;
    }
    painter.setFont(font);
    painter.setPen(colors.text);
    painter.drawText(QRectF(x, 0, available + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
}

} // namespace qelt
