#pragma once
// Where the sound of a call goes: the earpiece, the loudspeaker, a Bluetooth headset or
// another device the platform lists. It keeps what was asked for last, corrected by what
// the audio port reports back; a port without route control keeps it in two flags. The
// engine owns it, carries its commands to the port and publishes what changed.

#include "Calls/CallAudioRouting.h"
#include "Values/Date.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class CallAudioRoute {
public:
    static inline const QString receiver = QStringLiteral("receiver");
    static inline const QString speaker = QStringLiteral("speaker");
    static inline const QString wired = QStringLiteral("wired");
    static inline const QString bluetooth = QStringLiteral("bluetooth");

    bool speakerOn() const { return m_speakerOn; }
    bool bluetoothOn() const { return m_bluetoothOn; }
    // A Bluetooth or car output is there.
    bool btAvailable() const { return m_btAvailable; }
    const QList<CallAudioDevice>& devices() const { return m_devices; }
    std::optional<CallAudioDevice> selected() const;
    int bluetoothCount() const;
    // Two headsets or more: a route word alone cannot say which.
    bool needPicker() const { return bluetoothCount() > 1; }
    // "receiver", "speaker", "wired" or "bluetooth", and its label.
    QString type() const;
    QString label() const;
    // The sound goes to the earpiece.
    bool atEar() const;
    const std::optional<QString>& pickedDeviceId() const { return m_pickedDeviceId; }
    // The port still settles the last command: a list it gives now could contradict it.
    bool settling(Date now) const;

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
    bool pollDue();
    // A new call starts from the earpiece with no list; the headset's presence stays.
    void forget();

private:
    void mark(const std::optional<QString>& id);
    void markFirstOfType(const QString& type);

    bool m_speakerOn = false;
    bool m_bluetoothOn = false;
    bool m_btAvailable = false;
    QList<CallAudioDevice> m_devices;
    std::optional<QString> m_pickedDeviceId;
    int m_pollTick = 0;
    std::optional<Date> m_commandAt;
};

} // namespace qelt
