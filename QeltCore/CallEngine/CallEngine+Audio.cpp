// Where the sound of the call goes: the earpiece, the loudspeaker, a Bluetooth headset or
// another device the platform lists. The engine keeps what it asked for last, corrected by
// what the audio port reports back; a port without route control keeps it in two flags.

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTiming.h"
#include "Support/ReadyResult.h"

namespace qelt {

namespace {

const QString kReceiver = QStringLiteral("receiver");
const QString kSpeaker = QStringLiteral("speaker");
const QString kWired = QStringLiteral("wired");
const QString kBluetooth = QStringLiteral("bluetooth");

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

std::optional<CallAudioDevice> CallEngine::selectedAudioDevice() const
{
    if (const CallAudioDevice* device = selectedIn(m_audioDevices))
        return *device;
    return std::nullopt;
}

int CallEngine::bluetoothDeviceCount() const
{
    return int(std::count_if(m_audioDevices.begin(), m_audioDevices.end(),
                             [](const CallAudioDevice& d) { return d.type == kBluetooth; }));
}

QString CallEngine::audioRouteType() const
{
    if (const std::optional<CallAudioDevice> device = selectedAudioDevice())
        return device->type;
    if (m_bluetoothOn)
        return kBluetooth;
    return m_speakerOn ? kSpeaker : kReceiver;
}

QString CallEngine::audioRouteLabel() const
{
    const QString type = audioRouteType();
    if (type == kBluetooth)
        return QStringLiteral("Bluetooth");
    if (type == kSpeaker)
        return QStringLiteral("Динамик");
    if (type == kWired)
        return QStringLiteral("Наушники");
    return QStringLiteral("В ухо");
}

void CallEngine::markDevice(const std::optional<QString>& id)
{
    if (!id || std::none_of(m_audioDevices.begin(), m_audioDevices.end(),
                            [&](const CallAudioDevice& d) { return d.id == *id; }))
        return;
    for (CallAudioDevice& device : m_audioDevices)
        device.selected = device.id == *id;
}

void CallEngine::markFirstOfType(const QString& type)
{
    for (const CallAudioDevice& device : std::as_const(m_audioDevices))
        if (device.type == type) {
            markDevice(device.id);
            return;
        }
}

SharedTask CallEngine::routeCommand(bool speaker, bool bluetooth)
{
    const auto keep = shared_from_this();
    m_speakerOn = speaker;
    m_bluetoothOn = bluetooth;
    m_pickedDeviceId.reset();
    m_routeCommandAt = m_ports.clock->now();
    markFirstOfType(bluetooth ? kBluetooth : speaker ? kSpeaker : kReceiver);
    publishChange();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    Weak weak = weak_from_this();
    return enqueuePlatform([audio, speaker, bluetooth, weak]() -> QCoro::Task<void> {
        if (bluetooth)
            co_await audio->routeToBluetooth();
        else
            co_await audio->setSpeakerOn(speaker);
        if (const auto self = weak.lock())
            self->publishChange();
    });
}

SharedTask CallEngine::setSpeaker(bool on)
{
    return routeCommand(on, false);
}

SharedTask CallEngine::setBluetooth()
{
    return routeCommand(false, true);
}

void CallEngine::toggleSpeaker()
{
    setSpeaker(!m_speakerOn);
}

SharedTask CallEngine::cycleAudioRoute()
{
    if (m_bluetoothOn)
        return setSpeaker(false);
    if (!m_speakerOn)
        return setSpeaker(true);
    if (m_btAvailable)
        return setBluetooth();
    return setSpeaker(false);
}

QCoro::Task<bool> CallEngine::selectAudioDevice(QString id)
{
    const auto self = shared_from_this();
    if (id.isEmpty())
        co_return false;
    if (id == kSpeaker || id == kReceiver || id == kWired || id == kBluetooth) {
        SharedTask task = id == kBluetooth ? setBluetooth() : setSpeaker(id == kSpeaker);
        co_await task;
        co_return true;
    }
    m_routeCommandAt = m_ports.clock->now();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    auto chosen = std::make_shared<bool>(false);
    SharedTask asked = enqueuePlatform([audio, id, chosen]() -> QCoro::Task<void> {
        *chosen = co_await audio->selectDevice(id);
    });
    co_await asked;
    if (!*chosen)
        co_return false;
    m_pickedDeviceId = id;
    const auto device = std::find_if(m_audioDevices.cbegin(), m_audioDevices.cend(),
                                     [&](const CallAudioDevice& d) { return d.id == id; });
    const bool known = device != m_audioDevices.cend();
    m_speakerOn = known && device->type == kSpeaker;
    m_bluetoothOn = known && device->type == kBluetooth;
    const QString label = known ? device->title() : id;
    markDevice(id);
    log(QStringLiteral("звук направлен в «") + label + QStringLiteral("»"));
    publishChange();
    co_return true;
}

bool CallEngine::audioRouteSettling() const
{
    return m_routeCommandAt && secondsBetween(*m_routeCommandAt, m_ports.clock->now()) < CallTiming::routeSettle;
}

std::optional<QCoro::Task<QList<CallAudioDevice>>> CallEngine::askAudioDevices()
{
    try {
        return m_ports.audio->listAudioDevices();
    } catch (...) {
        return std::nullopt;
    }
}

QList<CallAudioDevice> CallEngine::readyAudioDevices(QCoro::Task<QList<CallAudioDevice>>& listing)
{
    try {
        return readyResult(listing);
    } catch (...) {
        return {};
    }
}

QCoro::Task<void> CallEngine::awaitAudioDevices(QCoro::Task<QList<CallAudioDevice>> listing)
{
    const auto self = shared_from_this();
    // Still under way, it takes the platform queue's tail: later platform steps wait for it.
    ++m_inFlight;
    auto result = std::make_shared<QList<CallAudioDevice>>();
    SharedTask asked = SharedTask::run(
        [](Weak weak, QCoro::Task<QList<CallAudioDevice>> listing,
           std::shared_ptr<QList<CallAudioDevice>> result) -> QCoro::Task<void> {
            try {
                *result = co_await std::move(listing);
            } catch (...) {
            }
            if (const auto engine = weak.lock())
                --engine->m_inFlight;
        }(weak_from_this(), std::move(listing), result));
    m_platformTail = asked;
    co_await asked;
    takeAudioDevices(std::move(*result));
}

QCoro::Task<void> CallEngine::refreshAudioDevices()
{
    const auto self = shared_from_this();
    // The port is still settling a command; its list could contradict it.
    if (!m_active || audioRouteSettling())
        co_return;
    if (m_platformTail && !m_platformTail->isDone()) {
        const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
        auto result = std::make_shared<QList<CallAudioDevice>>();
        SharedTask asked = enqueuePlatform([audio, result]() -> QCoro::Task<void> {
            *result = co_await audio->listAudioDevices();
        });
        co_await asked;
        takeAudioDevices(std::move(*result));
        co_return;
    }
    // Nothing is queued before it: the port is asked at once, as the queue would ask it.
    std::optional<QCoro::Task<QList<CallAudioDevice>>> listing = askAudioDevices();
    if (!listing)
        co_return;
    if (listing->isReady())
        takeAudioDevices(readyAudioDevices(*listing));
    else
        co_await awaitAudioDevices(std::move(*listing));
}

void CallEngine::takeAudioDevices(QList<CallAudioDevice> listed)
{
    if (!m_active || listed.isEmpty())
        return;
    const bool speaker = m_speakerOn;
    const bool bluetooth = m_bluetoothOn;
    const bool available = m_btAvailable;
    const bool same = sameDevices(listed, m_audioDevices);
    m_audioDevices = std::move(listed);
    if (const CallAudioDevice* device = selectedIn(m_audioDevices)) {
        m_speakerOn = device->type == kSpeaker;
        m_bluetoothOn = device->type == kBluetooth;
    }
    m_btAvailable = bluetoothDeviceCount() > 0;
    if (!same || speaker != m_speakerOn || bluetooth != m_bluetoothOn || available != m_btAvailable)
        publishChange();
}

QCoro::Task<bool> CallEngine::readAudioRoute()
{
    const auto self = shared_from_this();
    const quint64 generation = m_joinGen;
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    auto route = std::make_shared<std::optional<AudioRouteInfo>>();
    SharedTask asked = enqueuePlatform([audio, route]() -> QCoro::Task<void> { *route = co_await audio->currentRoute(); });
    co_await asked;
    if (!*route)
        co_return false;
    if (m_joinGen == generation)
        m_bluetoothOn = (*route)->bluetooth;
    co_return (*route)->available;
}

void CallEngine::routeReported(const AudioRouteInfo& route)
{
    const auto keep = shared_from_this();
    if (!m_active)
        return;
    const bool available = m_btAvailable;
    const bool bluetooth = m_bluetoothOn;
    m_btAvailable = route.available;
    m_bluetoothOn = route.bluetooth;
    if (route.bluetooth)
        m_speakerOn = false;
    if (available != m_btAvailable || bluetooth != m_bluetoothOn)
        publishChange();
    Weak weak = weak_from_this();
    track([weak]() -> QCoro::Task<void> {
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

void CallEngine::reapplyAudioRoute()
{
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    if (!m_pickedDeviceId) {
        const bool bluetooth = m_bluetoothOn;
        const bool speaker = m_speakerOn;
        enqueuePlatform([audio, bluetooth, speaker]() -> QCoro::Task<void> {
            if (bluetooth)
                co_await audio->routeToBluetooth();
            else
                co_await audio->setSpeakerOn(speaker);
        });
        return;
    }
    const QString id = *m_pickedDeviceId;
    SharedTask picked = enqueuePlatform([audio, id]() -> QCoro::Task<void> { co_await audio->selectDevice(id); });
    Weak weak = weak_from_this();
    track([weak, picked]() -> QCoro::Task<void> {
        co_await picked;
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

void CallEngine::pollAudioDevicesNow()
{
    // No task while the port still settles a command: the refresh would read nothing.
    if (!m_active || audioRouteSettling())
        return;
    // Counted as running work until it ends, as track() counts it; a refresh that ended at
    // once (a list the port answered in place) needs no task around it. The refresh holds
    // the engine while it runs.
    ++m_inFlight;
    QCoro::Task<void> refreshing = refreshAudioDevices();
    if (refreshing.isReady()) {
        --m_inFlight;
        return;
    }
    [](Weak weak, QCoro::Task<void> refreshing) -> QCoro::Task<void> {
        try {
            co_await std::move(refreshing);
        } catch (...) {
        }
        if (const auto self = weak.lock())
            --self->m_inFlight;
    }(weak_from_this(), std::move(refreshing));
}

void CallEngine::forgetAudioRoute()
{
    m_speakerOn = false;
    m_bluetoothOn = false;
    m_audioDevices.clear();
    m_pickedDeviceId.reset();
    m_routeCommandAt.reset();
    m_audioPollTick = 0;
}

} // namespace qelt
