#pragma once
// The bookkeeping of sending the screen in a call: the capture session asked for, whether
// the stream said the share runs, and the camera state the share ends with. The engine
// owns it, drives the stream and tells the peers; a stream's report counts only for the
// session it belongs to.

#include <QtCore/QUuid>

#include <optional>
#include <utility>

namespace qelt {

class CallScreenShare {
public:
    // The stream said the share runs.
    bool sharing() const { return m_sharing; }
    // A capture was asked for and has not ended.
    const std::optional<QUuid>& session() const { return m_session; }
    bool isCurrent(const QUuid& session) const { return m_session == session; }

    // A capture asked for: its session. `cameraOff`: the camera state to come back to.
    QUuid begin(bool cameraOff)
    {
        m_session = QUuid::createUuid();
        m_cameraOffBefore = cameraOff;
        return *m_session;
    }
    void started() { m_sharing = true; }
    // The share is over, however it ended: the camera state it began with, when it began.
    std::optional<bool> end()
    {
        m_sharing = false;
        m_session.reset();
        return std::exchange(m_cameraOffBefore, std::nullopt);
    }

private:
    bool m_sharing = false;
    std::optional<QUuid> m_session;
    std::optional<bool> m_cameraOffBefore;
};

} // namespace qelt
