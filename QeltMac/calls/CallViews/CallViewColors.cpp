/*
 * Builds one table of QColor values from the call screen's colour definitions with kitColor() and
 * returns that same table by reference on each call.
 */
#include "CallViews/CallViewColors.h"

#include "CallScreen/CallColors.h"
#include "ViewKit/ViewTheme.h"

namespace qelt {

const CallViewColors& CallViewColors::shared()
{
    namespace C = CallUI::CallColors;
    // The values are matched to the fields by position, so they must stand in the order in which
    // the header declares them. All the fields are QColor: two swapped entries still compile and
    // show up only as wrong colours. A field added in the middle needs its value at the same place
    // here.
    static const CallViewColors colors{
        kitColor(C::background()), kitColor(C::text), kitColor(C::textSecondary), kitColor(C::statusError),
        kitColor(C::tile), kitColor(C::speaking), kitColor(C::avatar), kitColor(C::avatarPending),
        kitColor(C::pendingAlert), kitColor(C::reinviteFill), kitColor(C::halo), kitColor(C::labelScrim),
        kitColor(C::quietLine),
        kitColor(C::holdBanner), kitColor(C::holdBannerBorder), kitColor(C::holdText), kitColor(C::headerButton),
        kitColor(C::headerShade),
        kitColor(C::sheet), kitColor(C::pipBorder),
        kitColor(C::bannerAlarm), kitColor(C::bannerOk),
        kitColor(C::waitingCard), kitColor(C::waitingBorder), kitColor(C::waitingIcon), kitColor(C::waitingAccept),
        kitColor(C::waitingDecline),
        kitColor(C::controlActive), kitColor(C::controlIconOnActive), kitColor(C::controlInactive), kitColor(C::end),
        kitColor(C::diagramCard), kitColor(C::diagramBorder), kitColor(C::diagramNodeFill),
        kitColor(C::diagramNodeBorder), kitColor(C::diagramDivider), kitColor(C::diagramBadgeFill),
        kitColor(C::diagramFine),
        kitColor(C::incomingAccept), kitColor(C::incomingDecline), kitColor(C::incomingAvatar),
    };
    return colors;
}

} // namespace qelt
