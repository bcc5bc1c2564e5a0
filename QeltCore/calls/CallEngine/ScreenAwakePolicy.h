#pragma once
// Whether the display must not sleep: while a video call or a media viewer is on screen.

namespace qelt {

struct ScreenAwakePolicy {
    bool sceneActive = false;
    bool shellVisible = false;
    bool callActive = false;
    bool callVisible = false;
    bool video = false;
    bool mediaVisible = false;

    bool disabled() const { return sceneActive && (mediaVisible || (callActive && callVisible && video)); }

    friend bool operator==(const ScreenAwakePolicy&, const ScreenAwakePolicy&) = default;
};

} // namespace qelt
