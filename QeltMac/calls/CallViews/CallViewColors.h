#pragma once
// The call colours as the views paint them: each call colour made into a QColor once, on
// first use, and shared by every call surface for the life of the process.

#include <QtGui/QColor>

namespace qelt {

struct CallViewColors {
    // screen and text
    QColor background, text, textSecondary, statusError;
    // tiles
    QColor tile, speaking, avatar, avatarPending, pendingAlert, reinviteFill, halo, labelScrim, quietLine;
    // hold and header
    QColor holdBanner, holdBannerBorder, holdText, headerButton, headerShade;
    // sheets and picture-in-picture
    QColor sheet, pipBorder;
    // banners
    QColor bannerAlarm, bannerOk;
    // waiting call card
    QColor waitingCard, waitingBorder, waitingIcon, waitingAccept, waitingDecline;
    // controls
    QColor controlActive, controlIconOnActive, controlInactive, end;
    // link diagram
    QColor diagramCard, diagramBorder, diagramNodeFill, diagramNodeBorder, diagramDivider, diagramBadgeFill, diagramFine;
    // incoming call
    QColor incomingAccept, incomingDecline, incomingAvatar;

    // Made once (a function-local static, so a first use from two threads still makes one).
    static const CallViewColors& shared();
};

} // namespace qelt
