#pragma once
// Whether a video should play again once its view is visible: a video that hiding paused
// resumes by itself, one the user paused stays paused. The owner judges when its view is
// visible; the gate only turns each change into pause, play or nothing.

namespace qelt {

struct VideoVisibilityGate {
    // Set to the autoplay choice when a video is loaded, cleared when the window closes.
    bool resumeWhenVisible = false;

    // True: the owner pauses its player. Waiting to play counts as playing.
    bool becameHidden(bool isPlaying)
    {
        if (!isPlaying)
            return false;
        resumeWhenVisible = true;
        return true;
    }
    // True: the owner tells its player to play.
    bool becameVisible()
    {
        if (!resumeWhenVisible)
            return false;
        resumeWhenVisible = false;
        return true;
    }
};

} // namespace qelt
