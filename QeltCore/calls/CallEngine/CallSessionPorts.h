#pragma once
// One set of platform audio, tone and system-call ports shared by the calls of one
// coordinator. Each engine gets its own box in place of the real ports; the box decides
// per operation whether it reaches the platform, so that only the foreground call plays
// tones and moves the audio route, and call audio stops only when no call holds it.
// Main thread only.

#include "Support/SharedTask.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/VoIPPort.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallSessionPorts;

class CallSessionPlatform : public std::enable_shared_from_this<CallSessionPlatform> {
public:
    // Installs itself, held weakly, as the real audio port's route handler, which hands
    // every route report to each live box.
    static std::shared_ptr<CallSessionPlatform> create(std::shared_ptr<CallAudioPort> audio,
                                                       std::shared_ptr<CallSoundPort> sound,
                                                       std::shared_ptr<VoIPPort> voip);

    CallAudioPort& audio() const { return *m_audio; }
    CallSoundPort& sound() const { return *m_sound; }
    VoIPPort& voip() const { return *m_voip; }

    // A box with a fresh id, no room and no route handler, registered in `ports`.
    std::shared_ptr<CallSessionPorts> makeBox();

    // The box whose engine is the current call; the coordinator sets it.
    std::optional<QUuid> foreground;
    // Boxes that hold call audio now.
    QSet<QUuid> owners;
    QHash<QUuid, std::weak_ptr<CallSessionPorts>> ports;

    // Runs the operation after every one submitted before it, across all boxes, and
    // completes when it has run. An operation that throws passes the error to its caller
    // and lets the next one run.
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);

private:
    CallSessionPlatform(std::shared_ptr<CallAudioPort> audio, std::shared_ptr<CallSoundPort> sound,
                        std::shared_ptr<VoIPPort> voip);
    void routeChanged(const AudioRouteInfo& route) const;

    std::shared_ptr<CallAudioPort> m_audio;
    std::shared_ptr<CallSoundPort> m_sound;
    std::shared_ptr<VoIPPort> m_voip;
    std::optional<SharedTask> m_tail;
};

class CallSessionPorts final : public CallAudioPort,
                               public CallSoundPort,
                               public VoIPPort,
                               public std::enable_shared_from_this<CallSessionPorts> {
public:
    explicit CallSessionPorts(std::shared_ptr<CallSessionPlatform> shared);

    const QUuid& id() const { return m_id; }
    const std::optional<QString>& room() const { return m_room; }
    bool isForeground() const { return m_shared->foreground == m_id; }

    // Audio.
    void beginRouteUpdates() override;
    QCoro::Task<std::optional<AudioRouteInfo>> currentRoute() override;
    QCoro::Task<QList<CallAudioDevice>> devices() override;
    QCoro::Task<bool> selectDevice(QString id) override;
    QCoro::Task<void> routeToBluetooth() override;
    QCoro::Task<void> activateSession() override;
    QCoro::Task<void> adoptSystemSession() override;
    QCoro::Task<void> routeToSpeaker(bool on) override;
    QCoro::Task<void> deactivateSession() override;

    // Tones: the foreground call's only.
    void startRingtone() override;
    void stopRingtone() override;
    void startRingback() override;
    void stopRingback() override;
    void startLostBeep() override;
    void stopLostBeep() override;
    void hangupTone() override;
    void connectTone() override;
    void busyTone() override;
    void stopTones() override;

    // System calls. The waiting-call operations and hold reports are not forwarded: the
    // coordinator speaks to the real port for those, and the box answers with the defaults.
    QCoro::Task<OutgoingCallStart> startOutgoing(QUuid uuid, QString room, bool video, QString title) override;
    void outgoingConnected(const QUuid& uuid) override;
    void endOutgoing(const QUuid& uuid, CallSystemEndReason reason) override;
    void callMuteChanged(bool muted) override;
    void callVideoChanged(bool video) override;
    QCoro::Task<void> setActiveRoom(QString room) override;
    QCoro::Task<void> removeActiveRoom() override;
    QCoro::Task<void> finishRoom(QString room) override;
    QCoro::Task<void> finishAllRooms() override;
    QCoro::Task<void> clearAcceptedCall() override;
    // The room given is ignored: the box reports under its own.
    QCoro::Task<void> clearAcceptedCall(QString room) override;
    QCoro::Task<void> removeActiveRoom(QString room) override;
    void callMuteChanged(bool muted, const QString& room) override;
    void callVideoChanged(bool video, const QString& room) override;
    void callHoldChanged(bool onHold, const QString& room) override;

private:
    QCoro::Task<void> startAudio(bool own);
    void tone(void (CallSoundPort::*play)());

    const QUuid m_id = QUuid::createUuid();
    const std::shared_ptr<CallSessionPlatform> m_shared;
    std::optional<QString> m_room;
};

} // namespace qelt
