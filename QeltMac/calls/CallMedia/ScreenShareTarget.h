#pragma once
// What can be shared of the screen and what one share captures. No WebRTC type: the call
// windows include it freely.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelt {

class ScreenCastSession;

struct ScreenShareTarget {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    // The capture library's id of the display or the X window.
    int64_t sourceId = 0;
    double pixelWidth = 0;
    double pixelHeight = 0;
    // "экран", or "окно «" + application + "»"; "экран" or "окно" from the system's picker.
    std::string title;
    // The portal's granted stream where the system picks (Wayland); sourceId is its node.
    std::shared_ptr<ScreenCastSession> portal;
    friend bool operator==(const ScreenShareTarget&, const ScreenShareTarget&) = default;
};

struct ScreenSource {
    // "d" or "w" and the id in decimal.
    std::string id;
    ScreenShareTarget::Kind kind = ScreenShareTarget::Kind::display;
    std::string title;
    std::optional<std::string> subtitle;
    ScreenShareTarget target;
    // The one entry that hands the choice to the system's picker; its target is empty
    // until the system grants one.
    bool systemPicker = false;
    friend bool operator==(const ScreenSource&, const ScreenSource&) = default;
};

// The displays and windows of the running X server that can be shared; empty without one.
// In a Wayland session whose portal answers, the one entry of the system's picker instead.
// Read by the call media module, which it loads when it has not been. Blocks: for a worker.
std::vector<ScreenSource> loadShareableContent();
// The entry that opens the system's picker.
ScreenSource systemPickerSource();

} // namespace qelt
