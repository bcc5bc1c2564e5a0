/*
 * Holds the fixed colours as inline constants, while background() asks the palette at each call.
 * namePalette, nameColorIndex and nameColor form one chain from user id to colour, and missed
 * picks between two constants by theme. The constants stand alone even where their values match,
 * as avatar, halo and incomingAvatar do, so changing one leaves the others as they are.
 */
#pragma once
// The colours of every call view, and a stable colour per participant.

#include "Appearance/RGBAColor.h"

#include <QtCore/QString>

#include <array>

namespace qelt::CallUI::CallColors {

RGBAColor background();
inline const RGBAColor text = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF);
// The wallpaper scrim tests white at 0.7 through a literal of its own, so a new opacity here does
// not reach that readability check.
inline const RGBAColor textSecondary = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.7);
// CallUI::Wallpaper::scrim also measures this colour and asks for a contrast of at least 4.5, so a
// darker value here can make the veil over the wallpaper darker.
inline const RGBAColor statusError = RGBAColor::fromBytes(0xFF, 0xB4, 0xA4);
// The name colours are adjusted to a contrast of 4.5 against this colour when their table is
// built, so changing it can shift them too.
inline const RGBAColor tile = RGBAColor::fromBytes(0x26, 0x23, 0x30);
inline const RGBAColor speaking = RGBAColor::fromBytes(0x5B, 0xD6, 0x75);
inline const RGBAColor avatar = RGBAColor::fromBytes(0x9F, 0x8F, 0xD6);
inline const RGBAColor avatarPending = RGBAColor::fromBytes(0x6D, 0x63, 0x86);
inline const RGBAColor pendingAlert = RGBAColor::fromBytes(0xE5, 0x93, 0x4B);
inline const RGBAColor mutedBadge = RGBAColor::fromBytes(0xD0, 0x3A, 0x3A, 0.8);
inline const RGBAColor nameLabel = RGBAColor::fromBytes(0, 0, 0, 0.54);
inline const RGBAColor reinviteFill = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.12);
inline const RGBAColor halo = RGBAColor::fromBytes(0x9F, 0x8F, 0xD6);
// 242 / 255.0 is about 0.95, so a little of what lies beneath shows through. The .0 matters: an
// integer division would give 0.
inline const RGBAColor holdBanner = RGBAColor::fromBytes(0x3A, 0x2A, 0x12, 242 / 255.0);
inline const RGBAColor holdBannerBorder = RGBAColor::fromBytes(0x8A, 0x6A, 0x2E);
inline const RGBAColor holdText = RGBAColor::fromBytes(0xFF, 0xD5, 0x8A);
inline const RGBAColor headerButton = RGBAColor::fromBytes(0, 0, 0, 0.4);
inline const RGBAColor headerShade = RGBAColor::fromBytes(0, 0, 0, 0.7);
inline const RGBAColor bannerAlarm = RGBAColor::fromBytes(0xB3, 0x26, 0x1E, 242 / 255.0);
inline const RGBAColor bannerOk = RGBAColor::fromBytes(0x1E, 0x6B, 0x34, 242 / 255.0);
inline const RGBAColor waitingCard = RGBAColor::fromBytes(0x2A, 0x27, 0x40, 242 / 255.0);
inline const RGBAColor waitingBorder = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.24);
inline const RGBAColor waitingIcon = RGBAColor::fromBytes(0x5B, 0xD6, 0x75);
inline const RGBAColor waitingAccept = RGBAColor::fromBytes(0x2A, 0x80, 0x45);
inline const RGBAColor waitingDecline = RGBAColor::fromBytes(0xB3, 0x26, 0x1E);
inline const RGBAColor controlActive = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF);
inline const RGBAColor controlIconOnActive = RGBAColor::fromBytes(0, 0, 0, 0.87);
inline const RGBAColor controlInactive = RGBAColor::fromBytes(0x0B, 0x0A, 0x0F);
inline const RGBAColor controlPanel = RGBAColor::fromBytes(0x2A, 0x28, 0x31);
// Repeats the bytes of controlPanel at an opacity of about 0.7, so a new panel colour has to be
// entered in both.
inline const RGBAColor controlPanelOverVideo = RGBAColor::fromBytes(0x2A, 0x28, 0x31, 179 / 255.0);
inline const RGBAColor controlBluetooth = RGBAColor::fromBytes(0x44, 0x8A, 0xFF);
inline const RGBAColor end = RGBAColor::fromBytes(0xF4, 0x43, 0x36);
inline const RGBAColor sheet = RGBAColor::fromBytes(0x22, 0x1F, 0x2B);
inline const RGBAColor labelScrim = RGBAColor::fromBytes(0, 0, 0, 0.54);
inline const RGBAColor quietLine = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.45);
inline const RGBAColor pipBorder = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.35);
inline const RGBAColor diagramCard = RGBAColor::fromBytes(0x1F, 0x1B, 0x2B);
inline const RGBAColor diagramBorder = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.24);
inline const RGBAColor diagramNodeFill = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.1);
inline const RGBAColor diagramNodeBorder = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.3);
inline const RGBAColor diagramDivider = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.12);
// Has the same bytes as diagramCard, but does not follow it when that one changes.
inline const RGBAColor diagramBadgeFill = RGBAColor::fromBytes(0x1F, 0x1B, 0x2B);
inline const RGBAColor diagramFine = RGBAColor::fromBytes(0xFF, 0xFF, 0xFF, 0.5);
inline const RGBAColor incomingAccept = RGBAColor::fromBytes(0x34, 0xC7, 0x59);
inline const RGBAColor incomingDecline = RGBAColor::fromBytes(0xF4, 0x43, 0x36);
inline const RGBAColor incomingAvatar = RGBAColor::fromBytes(0x9F, 0x8F, 0xD6);
inline const RGBAColor returnButton = RGBAColor::fromBytes(0x1F, 0x8A, 0x4C);
inline const RGBAColor toast = RGBAColor::fromBytes(0, 0, 0, 0.82);
// Returned by missed for a light theme; the paler missedOnDark serves the dark one.
inline const RGBAColor missedOnLight = RGBAColor::fromBytes(0xC6, 0x28, 0x28);
inline const RGBAColor missedOnDark = RGBAColor::fromBytes(0xFF, 0x8A, 0x80);

inline constexpr double heldOpacity = 0.38;
inline constexpr double dimmedOpacity = 0.45;

// Eight name colours, each made legible on a tile; built once.
const std::array<RGBAColor, 8>& namePalette();
// FNV-1a over the UTF-16 units, read as signed, folded into the palette.
int nameColorIndex(const QString& userId);
// An empty id is valid too: its hash stays at the starting value 2166136261, which folds to index
// 5.
RGBAColor nameColor(const QString& userId);
RGBAColor missed(bool dark);

} // namespace qelt::CallUI::CallColors
