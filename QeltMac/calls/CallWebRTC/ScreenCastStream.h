#pragma once
// The frames of a portal's screen cast: a PipeWire stream read on PipeWire's own thread,
// shown to the screen capturer as a desktop capturer it pulls like the X11 ones. The
// newest frame is kept; a stream that stops, fails, or whose session the portal closed
// answers a permanent error, so no share outlives it. For this area only (WebRTC headers).

#include "modules/desktop_capture/desktop_capturer.h"

#include <functional>
#include <memory>

namespace qelt {

class ScreenCastStream final : public webrtc::DesktopCapturer {
public:
    // Whether PipeWire can be loaded here.
    static bool available();

    // Reads the node through the remote's descriptor, which it takes over. sessionOpen is
    // asked on every pull.
    ScreenCastStream(int remote, uint32_t node, std::function<bool()> sessionOpen);
    ~ScreenCastStream() override;

    void Start(Callback* callback) override;
    void CaptureFrame() override;
    bool GetSourceList(SourceList* sources) override;
    bool SelectSource(SourceId id) override;

    struct Private;

private:
    std::unique_ptr<Private> m_private;
    std::function<bool()> m_sessionOpen;
    Callback* m_callback = nullptr;
};

} // namespace qelt
