/*
 * Remembers the last identity and delivery state of one tick and compares each update with them to
 * choose a transition. A change is animated only when the earlier state was on screen for the same
 * identity.
 */
#include "Chats/TickPresentation065.h"

namespace qelt {

bool TickPresentation065::doubleTick(ChatDelivery delivery)
{
    return delivery == ChatDelivery::delivered || delivery == ChatDelivery::read;
}

TickTransition065 TickPresentation065::update(const std::optional<QString>& newIdentity,
                                              std::optional<ChatDelivery> newDelivery, bool visible, bool allowsMotion)
{
    const std::optional<QString> previousIdentity = identity;
    const std::optional<ChatDelivery> previousDelivery = delivery;
    const bool previousBaseline = hasVisibleBaseline;
    identity = newIdentity;
    delivery = newDelivery;
    // The new state is already stored here, but without a baseline the next visible update snaps
    // instead of animating from something never shown.
    if (!newIdentity || newIdentity->isEmpty() || !visible) {
        hasVisibleBaseline = false;
        return TickTransition065::snap;
    }
    hasVisibleBaseline = newDelivery.has_value();
    if (!newDelivery || !previousBaseline || !allowsMotion || previousIdentity != newIdentity || !previousDelivery)
        return TickTransition065::snap;
    if (*previousDelivery == *newDelivery)
        return TickTransition065::unchanged;
    // Delivered to read keeps both ticks in place, so only their colour changes.
    if (doubleTick(*previousDelivery) && doubleTick(*newDelivery))
        return TickTransition065::color;
    return TickTransition065::crossfade;
}

void TickPresentation065::markPresented()
{
    hasVisibleBaseline = identity && !identity->isEmpty() && delivery.has_value();
}

void TickPresentation065::reset()
{
    identity.reset();
    delivery.reset();
}

} // namespace qelt
