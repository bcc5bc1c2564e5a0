#pragma once
// The mark after the time of an own message: a clock while sending, a red mark when
// sending failed, one tick at the server, two when received, two in the read colour
// when read.

#include "Appearance/Palette.h"
#include "Chats/ChatDelivery.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <optional>

class QPainter;

namespace qelt {

struct DeliveryTicksLook {
    // A symbol, drawn in a box of symbolBox, or a stroke of `ticks` ticks in `box`.
    std::optional<QString> symbol;
    double symbolPointSize = 0;
    int ticks = 0;
    QSizeF box;
    // None: the footer's foreground colour.
    std::optional<QColor> color;

    static constexpr double lineWidth = 1.4;

    friend bool operator==(const DeliveryTicksLook&, const DeliveryTicksLook&) = default;
};

struct DeliveryTicks {
    // Both colour rules are asked about the palette's primary colour, the own bubble's fill.
    static DeliveryTicksLook look(ChatDelivery delivery, const Palette& palette);
    static QSizeF size(ChatDelivery delivery);
    // Paints the mark centred in `box`, in `foreground` unless it brings its own colour.
    static void paint(QPainter& painter, const DeliveryTicksLook& look, const QRectF& box, const QColor& foreground);
};

} // namespace qelt
