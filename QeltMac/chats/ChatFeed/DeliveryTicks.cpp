/*
 * Turns a delivery state into a description of its mark, a symbol or a number of ticks with box
 * and colour, and paints that description. look() makes the choice, size() reuses it for layout,
 * and paint() draws whatever look it is given, without knowing the state.
 */
#include "ChatFeed/DeliveryTicks.h"

#include "ChatCompanions/ChatStatusColors.h"
#include "Chats/TickColors.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/TicksShape.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

DeliveryTicksLook DeliveryTicks::look(ChatDelivery delivery, const Palette& palette)
{
    DeliveryTicksLook l;
    switch (delivery) {
    case ChatDelivery::sending:
        l.symbol = QStringLiteral("clock");
        l.symbolPointSize = 9;
        break;
    case ChatDelivery::failed:
        l.symbol = QStringLiteral("exclamationmark.circle.fill");
        l.symbolPointSize = 10;
        l.color = kitColor(ChatStatusColors::failed(palette.primary));
        break;
    case ChatDelivery::sent:
        l.ticks = 1;
        l.box = {11, 8.5};
        break;
    case ChatDelivery::delivered:
        l.ticks = 2;
        l.box = {15, 8.5};
        break;
    case ChatDelivery::read:
        l.ticks = 2;
        l.box = {15, 8.5};
        l.color = kitColor(TickColors::read(palette, palette.primary));
        break;
    }
    // The tick states leave the symbol unset and keep the box chosen above; for a symbol the box
    // follows from its point size and is square.
    if (l.symbol) {
        // The symbols keep their point sizes at any text scale, as the ticks keep their boxes.
        const double side = KitIcons::boxFor(l.symbolPointSize);
        l.box = {side, side};
    }
    return l;
}

QSizeF DeliveryTicks::size(ChatDelivery delivery)
{
    // Any palette would do here: it affects the colours, never the box, so layout can ask for the
    // size without a style.
    return look(delivery, Palette::lightDefault()).box;
}

void DeliveryTicks::paint(QPainter& painter, const DeliveryTicksLook& look, const QRectF& box, const QColor& foreground)
{
    const QColor color = look.color.value_or(foreground);
    // The mark keeps its own size and is centred, not stretched. One tick of 11 by 8.5 in a box of
    // 20 by 10 at the origin starts at 4.5, 0.75.
    const QRectF frame(box.center().x() - look.box.width() / 2, box.center().y() - look.box.height() / 2,
                       look.box.width(), look.box.height());
    if (look.symbol) {
        KitIcons::paint(painter, *look.symbol, frame, color);
        return;
    }
    // The shape takes its box as it is: one tick is 1.25 h wide, two 1.775 h, which
    // fills the 11 and 15 point boxes.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, DeliveryTicksLook::lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(TicksShape{look.ticks}.path(frame));
    painter.restore();
}

} // namespace qelt
