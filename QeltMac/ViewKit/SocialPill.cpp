/*
 * Draws a capsule button from the current theme and repaints it when the theme changes. The owner
 * sets the selection through setSelected; painting follows m_selected, not the button's checked
 * state.
 */
#include "ViewKit/SocialPill.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

SocialPill::SocialPill(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // A theme change can bring another text scale, so the size is asked again as well as the
        // colours.
        updateGeometry();
        update();
    });
}

void SocialPill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Must come before setChecked, which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(selected);
    update();
}

QSize SocialPill::sizeHint() const
{
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::subheadline, QFont::Medium));
    // Leaves 12 pixels on each side of the title; the height grows past kHeight only when a large
    // text scale needs it.
    return {metrics.horizontalAdvance(text()) + 24, std::max(kHeight, metrics.height() + 8)};
}

void SocialPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_selected ? Qt::NoPen : QPen(colors.inputBorder, 1));
    p.setBrush(m_selected ? colors.primary : colors.surface);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    p.setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline, QFont::Medium));
    p.setPen(m_selected ? colors.onPrimary : colors.text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace qelt
