#include "CallModel/CallScreenShareState.h"

namespace qelt {

bool CallScreenShareState::prepare(const QUuid& newSession, std::optional<Camera> camera)
{
    if (session)
        return false;
    session = newSession;
    priorCamera = camera;
    return true;
}

bool CallScreenShareState::firstFrame(const QUuid& frameSession)
{
    if (!session || *session != frameSession || sharing)
        return false;
    sharing = true;
    return true;
}

std::optional<CallScreenShareState::Camera> CallScreenShareState::stop(bool restoreCamera)
{
    const std::optional<Camera> restore = restoreCamera && sharing ? priorCamera : std::nullopt;
    *this = CallScreenShareState();
    return restore;
}

} // namespace qelt
