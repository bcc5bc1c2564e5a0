#pragma once
// Tells a tick view how to move from the state it showed last to a new one: jump,
// keep, recolour or cross-fade. One value per tick, held by the view that draws it.

#include "Chats/ChatDelivery.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

enum class TickTransition065 { snap, unchanged, color, crossfade };

struct TickPresentation065 {
    std::optional<QString> identity;
    std::optional<ChatDelivery> delivery;
    // The last state counts as shown on screen, so a change from it may be animated.
    bool hasVisibleBaseline = false;

    TickTransition065 update(const std::optional<QString>& newIdentity, std::optional<ChatDelivery> newDelivery,
                             bool visible, bool allowsMotion);
    void markPresented();
    void reset();

    // Delivered and read show two ticks.
    static bool doubleTick(ChatDelivery delivery);

    friend bool operator==(const TickPresentation065&, const TickPresentation065&) = default;
};

} // namespace qelt
