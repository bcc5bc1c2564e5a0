#pragma once
// The running call as everything outside its window sees it (the return bar, the call
// menu): one for the process (the container's), written only by the call window presenter,
// property by property and only on real changes. Its target is the presenter the call
// menu speaks to, held weakly. Main thread only.

#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>

namespace qelt {

// The call menu's five commands, carried out by the presenter of the running call.
class CallMenuTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void returnToCall() = 0;
    virtual void toggleMicrophone() = 0;
    virtual void toggleCamera() = 0;
    virtual void toggleScreenShare() = 0;
    virtual void endCall() = 0;
};

class CallReturnState final : public QObject {
    Q_OBJECT
public:
    CallReturnState() = default;

    bool active() const { return m_active; }
    // The running call's screen is not on screen.
    bool minimized() const { return m_minimized; }
    const QString& title() const { return m_title; }
    // Held by this side or by the peer.
    bool onHold() const { return m_onHold; }
    // Held by this side: the microphone waits until the call resumes.
    bool ownHold() const { return m_ownHold; }
    const std::optional<QString>& roomId() const { return m_roomId; }
    const std::optional<Date>& talkStartedAt() const { return m_talkStartedAt; }
    bool muted() const { return m_muted; }
    bool sharing() const { return m_sharing; }
    // A video call.
    bool video() const { return m_video; }
    // None once the presenter is gone.
    CallMenuTarget* target() const { return m_target.data(); }

    void setActive(bool value);
    void setMinimized(bool value);
    void setTitle(const QString& value);
    void setOnHold(bool value);
    void setOwnHold(bool value);
    void setRoomId(const std::optional<QString>& value);
    void setTalkStartedAt(const std::optional<Date>& value);
    void setMuted(bool value);
    void setSharing(bool value);
    void setVideo(bool value);
    void setTarget(CallMenuTarget* target) { m_target = target; }

Q_SIGNALS:
    void activeChanged();
    void minimizedChanged();
    void titleChanged();
    void onHoldChanged();
    void ownHoldChanged();
    void roomIdChanged();
    void talkStartedAtChanged();
    void mutedChanged();
    void sharingChanged();
    void videoChanged();

private:
    bool m_active = false;
    bool m_minimized = false;
    QString m_title;
    bool m_onHold = false;
    bool m_ownHold = false;
    std::optional<QString> m_roomId;
    std::optional<Date> m_talkStartedAt;
    bool m_muted = false;
    bool m_sharing = false;
    bool m_video = false;
    QPointer<CallMenuTarget> m_target;
};

} // namespace qelt
