#pragma once
// The timing rules of showing a status.

namespace qelt {

struct StatusRules {
    // Uninterrupted play, in seconds, after which a status counts as viewed.
    static constexpr double viewAfter = 1.5;
    // Seconds a photo shows when the server's photo time is zero or negative.
    static constexpr int photoSecondsFallback = 5;

    // The display time of a photo for the server's setting s: the fallback for s <= 0,
    // at least 2 and at most 30 otherwise.
    static constexpr int photoSeconds(int s)
    {
        if (s <= 0)
            return photoSecondsFallback;
        if (s <= 2)
            return 2;
        return s < 30 ? s : 30;
    }
};

} // namespace qelt
