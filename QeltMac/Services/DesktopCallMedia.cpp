/*
 * Assembles one set of call ports that share a single media, clock and device list.
 */
#include "Services/DesktopCallMedia.h"

#include "CallMedia/MacCallAudio.h"
#include "CallMedia/MacCallDevices.h"
#include "CallMedia/MacCallSound.h"
#include "CallMedia/WebRTCMedia.h"

#include <QtCore/QPointer>

namespace qelt {

CallCenterMedia desktopCallMedia(UserDefaults& defaults)
{
    CallCenterMedia ports;
    const auto media = WebRTCMedia::overSharedEngine();
    auto devices = std::make_shared<MacCallDevices>(media, defaults);
    devices->refresh();
    ports.clock = std::make_shared<SystemCallClock>();
    ports.media = media;
    // The audio port gets a bare pointer; ports.devices below shares ownership of the same object.
    ports.audio = std::make_shared<MacCallAudio>(devices.get());
    ports.voip = std::make_shared<MacVoIP>();
    // The callback looks up the output at each call and holds the devices weakly, answering no
    // preference once they are gone.
    QPointer<MacCallDevices> chosen(devices.get());
    ports.sound = std::make_shared<MacCallSound>(makeQtCallTonePlayers(), ports.clock, [chosen] {
        return chosen ? chosen->preferredOutputId() : std::nullopt;
    });
    ports.devices = devices;
    return ports;
}

} // namespace qelt
