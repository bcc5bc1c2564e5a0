/*
 * Answers both video track requests with an empty CallVideoTrack, whichever participant is named.
 */
#include "CallWindows/FixedCallState.h"

#include "api/media_stream_interface.h"

namespace qelt {

CallVideoTrack FixedCallState::localVideoTrack() const { return {}; }
CallVideoTrack FixedCallState::remoteVideoTrack(const QString&) const { return {}; }

} // namespace qelt
