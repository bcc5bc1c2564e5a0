/*
 * Draws a round call button with its caption and runs a supplied action when it is clicked. The
 * look is the single source of state: setLook stores it, copies parts of it into the Qt button for
 * text, checked state and accessibility, then asks for a repaint. The colour and caption helpers
 * derive their values from the stored look on demand, and paintLabel combines them. A click never
 * changes the look; the lit state changes only with the next setLook.
 */
#include "CallScreen/CallControlButton.h"

#include "CallScreen/CallColors.h"
#include "CallScreen/CallScreenPaint.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

namespace {
// Below 1 so that the panel colour painted first still shows through the tint.
constexpr double tintOpacity = 0.55;
} // namespace

CallControlButton::CallControlButton(std::function<void()> action, QWidget* parent)
    : PressDimButton(parent), m_action(std::move(action))
{
    // A push button that may be lit, not a check box.
    static const bool readable = [] {
        setAccessibleMaker("qelt::CallControlButton", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A checkable button has already toggled itself when clicked arrives, so the stored state is
    // put back first. The action runs after that and may set a new look without it being
    // overwritten.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Lit follows the call, not the click.
        setChecked(m_look.active);
        if (m_action)
            m_action();
    });
}

void CallControlButton::setLook(const Look& look)
{
    // The text is still empty before the first call, so a first look equal to the default one is
    // applied too.
    if (look == m_look && !text().isEmpty())
        return;
    const bool resized = look.size != m_look.size || look.labelSize != m_look.labelSize;
    m_look = look;
    setText(look.label);
    // Setting the checked state from code does not emit clicked, so the action does not run here.
    setChecked(look.active);
    setEnabled(look.enabled);
    // The spoken name may say more than the caption («Звук» is the whole device menu);
    // the state («микрофон выключен») follows it.
    setAccessibleName(look.spokenLabel.value_or(look.label));
    setAccessibleDescription(look.value.value_or(QString()));
    setToolTip(look.help ? *look.help : look.spokenLabel.value_or(look.label));
    // Of the look, sizeHint reads only these two sizes; a new caption alone needs no new layout.
    if (resized)
        updateGeometry();
    update();
}

QColor CallControlButton::circleColor() const
{
    if (m_look.fill)
        return *m_look.fill;
    const CallViewColors& colors = CallViewColors::shared();
    return m_look.active ? colors.controlActive : colors.controlInactive;
}

QColor CallControlButton::symbolColor() const
{
    // A fixed fill keeps the symbol white even when lit, as the dark symbol is meant for the light
    // circle.
    if (!m_look.fill && m_look.active)
        return CallViewColors::shared().controlIconOnActive;
    return Qt::white;
}

QFont CallControlButton::captionFont() const
{
    return callFont(m_look.labelSize, QFont::Medium);
}

double CallControlButton::captionSize() const
{
    return m_look.labelSize * ViewTheme::current().textScale();
}

double CallControlButton::drawnCaptionSize() const
{
    const QFont font = captionFont();
    const double full = captionSize();
    const double advance = QFontMetricsF(font).horizontalAdvance(m_look.label);
    if (advance <= 0 || advance <= width())
        return full;
    // With a full size of 13 and a caption 100 wide, a width of 80 gives 10.4; a width of 60 stops
    // at 0.7 and gives 9.1, and paintLabel then elides the rest.
    return full * std::max(minimumCaptionScale, width() / advance);
}

QSize CallControlButton::sizeHint() const
{
    const double height = m_look.size + spacing + QFontMetricsF(captionFont()).height();
    return {int(m_look.size + 16), int(std::ceil(height))};
}

QSize CallControlButton::minimumSizeHint() const
{
    return sizeHint();
}

bool CallControlButton::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes clicks, not only the circle and the caption.
    return rect().contains(pos);
}

void CallControlButton::paintLabel(QPainter& painter)
{
    // Multiplied, so an opacity the painter already carries is kept; it applies to everything
    // drawn below.
    if (m_look.dimmed)
        painter.setOpacity(painter.opacity() * dimmedOpacity);

    const double size = m_look.size;
    const QRectF circle((width() - size) / 2, 0, size, size);
    painter.setPen(Qt::NoPen);
    // The translucent material under the tint.
    painter.setBrush(withOpacity(kitColor(CallUI::CallColors::controlPanel), 0.6));
    painter.drawEllipse(circle);
    painter.setBrush(withOpacity(circleColor(), tintOpacity));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Qt::white, 0.3), 1));
    // The half-unit inset keeps the one-wide outline inside the circle's edge.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (m_hover && !m_look.active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::white, 0.1));
        painter.drawEllipse(circle);
    }
    if (m_look.busy) {
        const QColor spinner = m_look.active ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220);
        paintSpinner(painter, circle.center(), 4, 8, 2, 0, spinner);
    } else {
        // The symbol's size is the circle's, whatever the text scale; only the caption follows it.
        const double box = KitIcons::boxFor(size * 0.38);
        KitIcons::paint(painter, m_look.symbol, QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box),
                        symbolColor(), KitIcons::Weight::semibold);
    }
    if (hasFocus())
        paintCallFocusRing(painter, circle.adjusted(-3, -3, 3, 3), size / 2 + 3);

    QFont font = captionFont();
    // Scaled by the ratio of drawn to full size, so the font keeps its own point size when the
    // caption fits.
    font.setPointSizeF(font.pointSizeF() * drawnCaptionSize() / captionSize());
    painter.setFont(font);
    painter.setPen(CallViewColors::shared().text);
    const QRectF caption(0, size + spacing, width(), height() - size - spacing);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetricsF(font).elidedText(m_look.label, Qt::ElideRight, width()));
}

void CallControlButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    PressDimButton::enterEvent(event);
}

void CallControlButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    PressDimButton::leaveEvent(event);
}

} // namespace qelt
