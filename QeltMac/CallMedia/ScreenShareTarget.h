#pragma once
// What can be shared of the screen and what one share captures. No WebRTC type: the call
// windows include it freely.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelt {

struct ScreenShareTarget {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    // The capture library's id of the display or the X window.
    int64_t sourceId = 0;
    double pixelWidth = 0;
    double pixelHeight = 0;
    // "экран", or "окно «" + application + "»".
    std::string title;
    friend bool operator==(const ScreenShareTarget&, const ScreenShareTarget&) = default;
};

struct ScreenSource {
    // "d" or "w" and the id in decimal.
    std::string id;
    ScreenShareTarget::Kind kind = ScreenShareTarget::Kind::display;
    std::string title;
    std::optional<std::string> subtitle;
    ScreenShareTarget target;
    friend bool operator==(const ScreenSource&, const ScreenSource&) = default;
};

// The displays and windows of the running X server that can be shared; empty without one.
std::vector<ScreenSource> loadShareableContent();

} // namespace qelt
