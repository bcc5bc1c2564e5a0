#pragma once
// Where the sound of a call goes: the earpiece, the loudspeaker, a Bluetooth headset or
// another device the platform lists. It keeps what was asked for last, corrected by what
// the audio port reports back; a port without route control keeps it in two flags. Its
// commands go to the audio port in the call's platform queue, behind the call's earlier
// platform steps; the port's lists and reports are taken in while the call runs. The owner
// keeps the queue and the count of work in flight, and publishes what changed. Main thread
// only.

#include "Calls/AudioRoutePref.h"
#include "Calls/CallAudioRouting.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallTiming.h"
#include "Support/SharedTask.h"
#include "Values/Date.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallAudioRoute final : public std::enable_shared_from_this<CallAudioRoute> {
public:
    struct Ports {
        std::shared_ptr<CallAudioPort> audio;
        std::shared_ptr<CallClock> clock;
    };
    struct Hooks {
        // The owner, held while a command goes on; none once it is gone.
        std::function<std::shared_ptr<void>()> keep;
        // The call runs: lists and reports count only then.
        std::function<bool()> running;
        // The join's count: a route read for an earlier join is not taken in.
        std::function<quint64()> generation;
        // A step queued behind the call's earlier platform steps.
        std::function<SharedTask(std::function<QCoro::Task<void>()>)> platform;
        // Nothing is queued: the port may be asked at once, as the queue would ask it.
        std::function<bool()> platformIdle;
        // A step asked at once and still under way: later platform steps wait for it.
        std::function<void(SharedTask step)> platformAfter;
        // Counts work from its start to its end.
        std::function<void(int delta)> inFlight;
        // A job run as the call's work in flight, until it ends.
        std::function<void(std::function<QCoro::Task<void>()>)> track;
        std::function<void()> publish;
        std::function<void(const QString& line)> log;
    };

    static std::shared_ptr<CallAudioRoute> create(Ports ports, Hooks hooks);
    CallAudioRoute(const CallAudioRoute&) = delete;
    CallAudioRoute& operator=(const CallAudioRoute&) = delete;

    // Commands. Each command's task ends once the port has it.
    // The loudspeaker (true) or the earpiece.
    SharedTask setSpeaker(bool on);
    SharedTask setBluetooth();
    void toggleSpeaker();
    // Earpiece, loudspeaker, Bluetooth when there is one, earpiece again.
    SharedTask cycleAudioRoute();
    // By a route word or a device id; true when it was carried out.
    QCoro::Task<bool> selectAudioDevice(QString id);
    // The port's device list read again, unless the port still settles a command.
    QCoro::Task<void> refreshAudioDevices();

    // A call's start: the port's route read (true when Bluetooth is there; a route read for
    // an earlier join is not taken in), then followed, and the route the settings ask for.
    QCoro::Task<bool> readAudioRoute();
    void follow(bool bluetoothThere);
    SharedTask start(AudioRoutePref preference, bool video);
    // The port's reports stop at the call's end.
    void unfollow();
    // The current choice sent to the port again, once a link comes up.
    void reapplyAudioRoute();
    // Asked on every phase tick: every few, the device list is read again. Inline: the
    // ticks between two reads cost a count only.
    void pollTick()
    {
        if (pollDue())
            pollNow();
    }
    // The port still settles the last command, by the owner's clock.
    bool settling() const { return m_commandAt && settling(m_ports.clock->now()); }

    static inline const QString receiver = QStringLiteral("receiver");
    static inline const QString speaker = QStringLiteral("speaker");
    static inline const QString wired = QStringLiteral("wired");
    static inline const QString bluetooth = QStringLiteral("bluetooth");

    bool speakerOn() const { return m_speakerOn; }
    bool bluetoothOn() const { return m_bluetoothOn; }
    // A Bluetooth or car output is there.
    bool btAvailable() const { return m_btAvailable; }
    const QList<CallAudioDevice>& audioDevices() const { return m_devices; }
    std::optional<CallAudioDevice> selectedAudioDevice() const;
    int bluetoothDeviceCount() const;
    // Two headsets or more: a route word alone cannot say which.
    bool needAudioDevicePicker() const { return bluetoothDeviceCount() > 1; }
    // "receiver", "speaker", "wired" or "bluetooth", and its label.
    QString audioRouteType() const;
    QString audioRouteLabel() const;
    // The sound goes to the earpiece.
    bool atEar() const;
    const std::optional<QString>& pickedDeviceId() const { return m_pickedDeviceId; }
    // The port still settles the last command: a list it gives now could contradict it.
    // In whole microseconds: every other phase tick asks, and a division there cost as
    // much as the rest of the tick.
    bool settling(Date now) const
    {
        return m_commandAt && now.microsecondsSinceEpoch - m_commandAt->microsecondsSinceEpoch < settleMicroseconds;
    }
    static constexpr qint64 settleMicroseconds = qint64(CallTiming::routeSettle * 1e6);

    // A route command: the loudspeaker, Bluetooth, or neither (the earpiece); the list's
    // first device of that kind is marked.
    void command(bool speaker, bool bluetooth, Date now);
    // A device asked for by id, before the port answers.
    void asking(Date now) { m_commandAt = now; }
    // The port took the device of that id; its title, for the log.
    QString picked(const QString& id);
    // The port's list: true when what is shown changed. An empty list changes nothing.
    bool takeListed(QList<CallAudioDevice> listed);
    // The port's report of its route: true when what is shown changed.
    bool reported(const AudioRouteInfo& route);
    void setBtAvailable(bool available) { m_btAvailable = available; }
    void setBluetoothOn(bool on) { m_bluetoothOn = on; }
    // Asked on every phase tick: true on every few, when the device list is read again.
    bool pollDue()
    {
        if (++m_pollTick < CallTiming::audioPollTicks)
            return false;
        m_pollTick = 0;
        return true;
    }
    // A new call starts from the earpiece with no list; the headset's presence stays.
    void forget();

private:
    using Weak = std::weak_ptr<CallAudioRoute>;
    CallAudioRoute(Ports ports, Hooks hooks);

    void mark(const std::optional<QString>& id);
    void markFirstOfType(const QString& type);

    SharedTask carry(bool speaker, bool bluetooth);
    void routeReported(const AudioRouteInfo& route);
    void pollNow();
    // The port's device list: asked (none when the port fails at once), read from an answer
    // already there (empty when it failed), awaited, and taken in.
    std::optional<QCoro::Task<QList<CallAudioDevice>>> askDevices();
    static QList<CallAudioDevice> readyDevices(QCoro::Task<QList<CallAudioDevice>>& listing);
    QCoro::Task<void> awaitDevices(QCoro::Task<QList<CallAudioDevice>> listing);
    void takeDevices(QList<CallAudioDevice> listed);

    const Ports m_ports;
    const Hooks m_hooks;

    bool m_speakerOn = false;
    bool m_bluetoothOn = false;
    bool m_btAvailable = false;
    QList<CallAudioDevice> m_devices;
    std::optional<QString> m_pickedDeviceId;
    int m_pollTick = 0;
    std::optional<Date> m_commandAt;
};

} // namespace qelt
