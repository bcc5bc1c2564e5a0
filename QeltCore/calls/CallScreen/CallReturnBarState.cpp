/*
 * Builds the return bar from one snapshot of the call and keeps nothing between calls, so the
 * clock text moves on only when make is called again with a later now.
 */
#include "CallScreen/CallReturnBarState.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTexts.h"
#include "Values/Trimming.h"

namespace qelt {

CallReturnBarState CallReturnBarState::make(const Input& input)
{
    CallReturnBarState bar;
    bar.visible = input.active && input.roomId && !input.roomId->isEmpty() && !input.screenOpen
        && !input.fullWindowShown;
    // White space and line breaks only: a byte order mark is part of the title.
    const QString title = input.title ? trimmedWhiteSpaceAndLineBreaks(*input.title) : QString();
    bar.title = title.isEmpty() ? fallbackTitle : title;
    // Once the call has a start time, a hold is shown together with the clock; before that, the
    // hold text replaces the phase text.
    if (input.startedAt) {
        const QString clock = CallTexts::clock(secondsBetween(*input.startedAt, input.now));
        bar.detail = input.held ? heldText + QStringLiteral(" · ") + clock : clock;
    } else {
        bar.detail = input.held ? heldText : CallPhaseRules::text(input.phase, input.initiator);
    }
    bar.held = input.held;
    bar.muted = input.muted;
    bar.microphoneEnabled = !input.ownHold;
    return bar;
}

} // namespace qelt
