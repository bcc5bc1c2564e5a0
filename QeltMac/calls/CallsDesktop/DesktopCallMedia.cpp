/*
 * Assembles the set of call ports for one account around a single media object and a single device
 * list, which the audio and sound ports share. The callbacks installed here outlive the function,
 * so they hold guarded pointers or a pointer to the long-lived defaults.
 */
#include "CallsDesktop/DesktopCallMedia.h"

#include "CallMedia/MacCallAudio.h"
#include "CallMedia/MacCallDevices.h"
#include "CallMedia/MacCallSound.h"
#include "CallMedia/ScreenCastPortal.h"
#include "CallMedia/CallMediaModule.h"

#include "Settings/UserDefaults.h"

#include <QtCore/QPointer>

namespace qelt {

CallCenterMedia desktopCallMedia(UserDefaults& defaults, std::shared_ptr<CallDesktopMedia> media)
{
    CallCenterMedia ports;
    if (!media)
        media = CallMediaModule::mediaAtFirstUse();
    auto devices = std::make_shared<MacCallDevices>(media, defaults);
    // Listed when the first call takes the engine: a sign-in makes nothing of it.
    QPointer<MacCallDevices> listed(devices.get());
    // A strong reference here would let the media keep the device list alive; the guarded pointer
    // makes a late call do nothing.
    media->engineTaken = [listed] {
        if (listed)
            listed->refresh();
    };
    ports.clock = std::make_shared<SystemCallClock>();
    ports.media = media;
    ports.audio = std::make_shared<MacCallAudio>(devices.get());
    ports.voip = std::make_shared<MacVoIP>();
    QPointer<MacCallDevices> chosen(devices.get());
    // The output is looked up when the sound port asks, so a later device choice counts; nullopt
    // once the list is gone.
    ports.sound = std::make_shared<MacCallSound>(makeQtCallTonePlayers(), ports.clock, [chosen] {
        return chosen ? chosen->preferredOutputId() : std::nullopt;
    });
    ports.devices = devices;
    // A screen the user let the desktop remember comes back without a new choice.
    UserDefaults* kept = &defaults;
    // The portal is shared by the process, so these closures stay after this call. A missing token
    // removes the key instead of storing an empty one.
    ScreenCastPortal::shared().setGrants(
        {[kept] { return kept->string(ScreenCastPortal::restoreTokenKey); },
         [kept](const std::optional<QString>& token) {
             if (token)
                 kept->set(ScreenCastPortal::restoreTokenKey, *token);
             else
                 kept->remove(ScreenCastPortal::restoreTokenKey);
         }});
    return ports;
}

} // namespace qelt
