#pragma once
// The intervals, in seconds, that an open chat waits, throttles and polls by.

namespace qelt {

struct ChatRoomTiming {
    // A sync that is not forced is skipped this soon after the previous one started.
    double syncWindow = 3.0;
    // After older history failed to load, no new attempt before this.
    double olderRetry = 5.0;
    // Delay of the re-read of the peer's read and delivery state.
    double readStateDelay = 0.6;
    // A peer's typing mark disappears this long after its last typing event.
    double typingClear = 5.0;
    // Least time between two typing notices of this user for one chat.
    double typingThrottle = 2.0;
    // How long a message jumped to stays highlighted.
    double highlight = 1.5;
    // Polling step while the chat seeks a message not yet in its window.
    double seekPoll = 0.25;

    static const ChatRoomTiming standard;

    friend bool operator==(const ChatRoomTiming&, const ChatRoomTiming&) = default;
};

inline const ChatRoomTiming ChatRoomTiming::standard{};

} // namespace qelt
