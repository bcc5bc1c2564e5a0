/*
 * Keeps a call's output route as two flags and a device list with a marked entry; type() and
 * label() answer from the marked device first and from the flags when none is marked. Commands and
 * picks set the flags and move the mark, then takeListed() and reported() correct them from the
 * port and return whether the engine has something to publish. The time of the last command lets
 * the engine hold off a list that could still show the old route.
 */
#include "CallEngine/CallAudioRoute.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTiming.h"

#include <algorithm>

namespace qelt {

namespace {

// Same length and, one by one, the same id, name and mark; a type alone does not count.
bool sameDevices(const QList<CallAudioDevice>& a, const QList<CallAudioDevice>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].selected != b[i].selected)
            return false;
    return true;
}

const CallAudioDevice* selectedIn(const QList<CallAudioDevice>& devices)
{
    for (const CallAudioDevice& device : devices)
        if (device.selected)
            return &device;
    return nullptr;
}

} // namespace

std::optional<CallAudioDevice> CallAudioRoute::selected() const
{
    if (const CallAudioDevice* device = selectedIn(m_devices))
        return *device;
    return std::nullopt;
}

int CallAudioRoute::bluetoothCount() const
{
    return int(std::count_if(m_devices.begin(), m_devices.end(),
                             [](const CallAudioDevice& d) { return d.type == bluetooth; }));
}

QString CallAudioRoute::type() const
{
    if (const CallAudioDevice* device = selectedIn(m_devices))
        return device->type;
    if (m_bluetoothOn)
        return bluetooth;
    return m_speakerOn ? speaker : receiver;
}

QString CallAudioRoute::label() const
{
    const QString shown = type();
    if (shown == bluetooth)
        return QStringLiteral("Bluetooth");
    if (shown == speaker)
        return QStringLiteral("Динамик");
    if (shown == wired)
        return QStringLiteral("Наушники");
    return QStringLiteral("В ухо");
}

// The flags are asked before the list, the reverse of type(): with either on, a marked earpiece
// does not count. A marked wired device also gives false.
bool CallAudioRoute::atEar() const
{
    if (m_speakerOn || m_bluetoothOn)
        return false;
    const CallAudioDevice* device = selectedIn(m_devices);
    return !device || device->type == receiver;
}

bool CallAudioRoute::settling(Date now) const
{
    return m_commandAt && secondsBetween(*m_commandAt, now) < CallTiming::routeSettle;
}

// An id missing from the list leaves the old mark in place; the loop below would otherwise clear
// every mark.
void CallAudioRoute::mark(const std::optional<QString>& id)
{
    if (!id || std::none_of(m_devices.begin(), m_devices.end(), [&](const CallAudioDevice& d) { return d.id == *id; }))
        return;
    for (CallAudioDevice& device : m_devices)
        device.selected = device.id == *id;
}

void CallAudioRoute::markFirstOfType(const QString& type)
{
    for (const CallAudioDevice& device : std::as_const(m_devices))
        if (device.type == type) {
            mark(device.id);
            return;
        }
}

void CallAudioRoute::command(bool speakerOn, bool bluetoothOn, Date now)
{
    m_speakerOn = speakerOn;
    m_bluetoothOn = bluetoothOn;
    // A plain route command drops the picked device, so a later reapply sends the flags and not
    // that id.
    m_pickedDeviceId.reset();
    m_commandAt = now;
    markFirstOfType(bluetoothOn ? bluetooth : speakerOn ? speaker : receiver);
}

QString CallAudioRoute::picked(const QString& id)
{
    m_pickedDeviceId = id;
    const auto device =
        std::find_if(m_devices.cbegin(), m_devices.cend(), [&](const CallAudioDevice& d) { return d.id == id; });
    const bool known = device != m_devices.cend();
    m_speakerOn = known && device->type == speaker;
    m_bluetoothOn = known && device->type == bluetooth;
    // Taken before mark(), whose non-const loop can detach the list and leave the iterator on the
    // old data.
    const QString title = known ? device->title() : id;
    mark(id);
    return title;
}

bool CallAudioRoute::takeListed(QList<CallAudioDevice> listed)
{
    if (listed.isEmpty())
        return false;
    const bool speakerBefore = m_speakerOn;
    const bool bluetoothBefore = m_bluetoothOn;
    const bool availableBefore = m_btAvailable;
    const bool same = sameDevices(listed, m_devices);
    m_devices = std::move(listed);
    // A list with no marked device says nothing of the route, so the flags keep the last command
    // or report.
    if (const CallAudioDevice* device = selectedIn(m_devices)) {
        m_speakerOn = device->type == speaker;
        m_bluetoothOn = device->type == bluetooth;
    }
    m_btAvailable = bluetoothCount() > 0;
    // The same list can still count as a change: if a report cleared the Bluetooth flag while a
    // headset stayed marked, this list sets it again.
    return !same || speakerBefore != m_speakerOn || bluetoothBefore != m_bluetoothOn
        || availableBefore != m_btAvailable;
}

bool CallAudioRoute::reported(const AudioRouteInfo& route)
{
    const bool availableBefore = m_btAvailable;
    const bool bluetoothBefore = m_bluetoothOn;
    m_btAvailable = route.available;
    m_bluetoothOn = route.bluetooth;
    // Bluetooth excludes the loudspeaker; a report without it leaves the speaker flag as it was.
    if (route.bluetooth)
        m_speakerOn = false;
    return availableBefore != m_btAvailable || bluetoothBefore != m_bluetoothOn;
}

bool CallAudioRoute::pollDue()
{
    if (++m_pollTick < CallTiming::audioPollTicks)
        return false;
    m_pollTick = 0;
    return true;
}

void CallAudioRoute::forget()
{
    m_speakerOn = false;
    m_bluetoothOn = false;
    m_devices.clear();
    m_pickedDeviceId.reset();
    // With no command time settling() is false, so the next call's list can be read at once.
    m_commandAt.reset();
    m_pollTick = 0;
}

} // namespace qelt
