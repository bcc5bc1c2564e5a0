#include "ViewKit/SocialPill.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

SocialPill::Look SocialPill::look(bool selected, const KitColors& colors)
{
    if (selected)
        return {colors.text, colors.selection, colors.primary, 1.0, QFont::DemiBold};
    return {colors.textSecondary, colors.surface, colors.inputBorder, 0.5, QFont::Normal};
}

SocialPill::SocialPill(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    // A button to a screen reader, selected while it is the chosen one.
    setAccessibleMaker("qelt::SocialPill", makeButtonAccessible);
    setText(title);
    setAccessibleName(title);
    // Checkable, so that its state is the chosen one's; the click itself leaves the state
    // to the owner.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void SocialPill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    // The weight changes the title's width.
    updateGeometry();
    update();
}

void SocialPill::nextCheckState()
{
    // A click runs the owner's action, which decides; the pill stays as it was.
    setChecked(m_selected);
}

QFont SocialPill::font(bool selected) const
{
    return ViewTheme::current().styleFont(KitTextStyle::subheadline, look(selected, ViewTheme::current().colors()).weight);
}

QString SocialPill::shownText() const
{
    const QFontMetrics metrics(font(m_selected));
    return metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 2 * kPadding));
}

QSize SocialPill::sizeHint() const
{
    const QFontMetrics metrics(font(m_selected));
    return {metrics.horizontalAdvance(text()) + 2 * kPadding + 1, kHeight};
}

QSize SocialPill::minimumSizeHint() const
{
    // Room for the padding and an ellipsis: a narrow row elides rather than clips.
    const QFontMetrics metrics(font(m_selected));
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) + 2 * kPadding + 1), kHeight};
}

void SocialPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look style = look(m_selected, ViewTheme::current().colors());
    const double inset = style.outlineWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = std::min(box.width(), box.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    p.fillPath(capsule, style.fill);
    p.strokePath(capsule, QPen(style.outline, style.outlineWidth));
    if (hasFocus()) {
        QPainterPath ring;
        const QRectF inner = box.adjusted(1.5, 1.5, -1.5, -1.5);
        ring.addRoundedRect(inner, radius - 1.5, radius - 1.5);
        p.strokePath(ring, QPen(ViewTheme::current().colors().primary, 1.5));
    }
    p.setFont(font(m_selected));
    p.setPen(style.text);
    p.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

} // namespace qelt
