// The call media module's entry: what the program finds in it by name.

#include "CallMedia/CallMediaModule.h"
#include "CallWebRTC/ScreenCapturer.h"
#include "CallWebRTC/WebRTCMedia.h"

namespace {

class Entry final : public qelt::CallMediaModuleEntry {
public:
    std::shared_ptr<qelt::CallDesktopMedia> makeMedia() override { return qelt::WebRTCMedia::overSharedEngine(); }
    std::vector<qelt::ScreenSource> shareableContent() override { return qelt::listShareableContent(); }
};

qelt::CallMediaModuleEntry* entry()
{
    static Entry made;
    return &made;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const qelt::CallMediaModuleSymbol qelt_call_media_module{
    qelt::CallMediaModule::version, &entry};
