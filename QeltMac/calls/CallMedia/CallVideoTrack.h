#pragma once
// The handle of one call video track, local or remote, that the call windows pass between
// the call's state and its video views. It names no type of the media library: the call
// media makes handles of its tracks and reads them back. Copying one only counts
// references; two handles are equal when they hold the same track.

#include <cstddef>
#include <memory>

namespace qelt {

class CallVideoTrack {
public:
    CallVideoTrack() = default;
    CallVideoTrack(std::nullptr_t) {}
    // `track` points at the media's own track, which `track` keeps alive.
    explicit CallVideoTrack(std::shared_ptr<void> track) : m_track(std::move(track)) {}

    void* get() const { return m_track.get(); }
    explicit operator bool() const { return m_track != nullptr; }
    friend bool operator==(const CallVideoTrack& a, const CallVideoTrack& b) { return a.get() == b.get(); }
    friend bool operator==(const CallVideoTrack& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    std::shared_ptr<void> m_track;
};

} // namespace qelt
