/*
 * Paints a drop hint over its parent and fades it with an opacity effect. setShown() records the
 * wanted state and aims one animation at it; the animation's end hides the widget only if that
 * state is still hidden. An event filter on the parent keeps the zone the parent's size, and
 * paintEvent() lays out frame, symbol and two texts from the current theme, so a repaint is enough
 * to follow a theme change.
 */
#include "ChatMedia/DropZone.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <cmath>

namespace qelt {

DropZone::DropZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropZone"));
    // The texts are painted: a screen reader hears them through the zone's own name.
    setAccessibleName(titleText);
    setAccessibleDescription(subtitleText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(150);
    // A fade in ends here too, so the wanted state decides, not the mere end of the animation.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });
    // The parent is used straight away and must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
    // The fade's effect keeps the last picture: a new scale or theme draws it anew.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void DropZone::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    // A turn halfway goes on from the opacity on screen: hidden at 0.4, it runs from 0.4 to 0,
    // with no jump to 1 first.
    m_fade->stop();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        setGeometry(parentWidget()->rect());
        show();
        raise();
    }
    m_fade->start();
}

bool DropZone::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is only observed; true would keep the resize from the parent.
    return false;
}

QFont DropZone::titleFont() { return ViewTheme::current().styleFont(KitTextStyle::title3, QFont::DemiBold); }

QFont DropZone::subtitleFont() { return ViewTheme::current().styleFont(KitTextStyle::callout); }

void DropZone::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor veil = colors.background;
    veil.setAlphaF(0.85f);
    p.fillRect(rect(), veil);
    // Drawn inside the frame: the pen's half-width inset.
    QPen dash(colors.primary, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths: with the pen of 3, 10/3 gives a dash of 10 and 6/3 a gap
    // of 6.
    dash.setDashPattern({10.0 / 3.0, 6.0 / 3.0});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(15.5, 15.5, -15.5, -15.5), 14.5, 14.5);

    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    const int titleH = QFontMetrics(title).height(), subH = QFontMetrics(subtitle).height();
    // Set in points like the texts under it, so it follows the text scale as they do.
    const double symbol = KitIcons::boxFor(44 * ViewTheme::current().textScale());
    const int total = int(std::ceil(symbol)) + 10 + titleH + 10 + subH;
    // With a symbol of 50.4 and text heights 20 and 16 the block is 51 + 10 + 20 + 10 + 16 = 107;
    // in a height of 400 it starts at 146, the title at 207 and the subtitle at 237. In a zone
    // lower than the block, y is negative and both ends are cut.
    int y = (height() - total) / 2;
    KitIcons::paint(p, QStringLiteral("square.and.arrow.down.on.square"), QRectF((width() - symbol) / 2.0, y, symbol, symbol),
                    colors.primary);
    y += int(std::ceil(symbol)) + 10;
    p.setPen(colors.text);
    p.setFont(title);
    p.drawText(QRect(0, y, width(), titleH), Qt::AlignCenter, titleText);
    y += titleH + 10;
    p.setPen(colors.textSecondary);
    p.setFont(subtitle);
    p.drawText(QRect(0, y, width(), subH), Qt::AlignCenter, subtitleText);
}

} // namespace qelt
