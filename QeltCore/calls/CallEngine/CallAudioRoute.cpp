/*
 * Keeps the chosen sound route of a call as two flags, a device list with a mark, and an optional
 * picked device id. A command changes this state first, publishes it, and then queues the matching
 * step for the audio port. What the port later lists or reports corrects the state, and is
 * published only when something shown has changed. Lists are not requested while a recent command
 * is settling. Coroutines hold the owner and this object across their awaits, while callbacks
 * stored elsewhere hold weak pointers.
 */
#include "CallEngine/CallAudioRoute.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTiming.h"
#include "Support/ReadyResult.h"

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

// The pointer leads into the given list, so it must not be kept past a change to that list.
const CallAudioDevice* selectedIn(const QList<CallAudioDevice>& devices)
{
    for (const CallAudioDevice& device : devices)
        if (device.selected)
            return &device;
    return nullptr;
}

} // namespace

std::shared_ptr<CallAudioRoute> CallAudioRoute::create(Ports ports, Hooks hooks)
{
    return std::shared_ptr<CallAudioRoute>(new CallAudioRoute(std::move(ports), std::move(hooks)));
}

CallAudioRoute::CallAudioRoute(Ports ports, Hooks hooks) : m_ports(std::move(ports)), m_hooks(std::move(hooks)) {}

std::optional<CallAudioDevice> CallAudioRoute::selectedAudioDevice() const
{
    if (const CallAudioDevice* device = selectedIn(m_devices))
        return *device;
    return std::nullopt;
}

int CallAudioRoute::bluetoothDeviceCount() const
{
    return int(std::count_if(m_devices.begin(), m_devices.end(),
                             [](const CallAudioDevice& d) { return d.type == bluetooth; }));
}

// A marked device outranks the flags: with both flags off and a wired device marked, the answer is
// "wired", which the flags alone cannot express. The flags decide only when no device is marked.
QString CallAudioRoute::audioRouteType() const
{
    if (const CallAudioDevice* device = selectedIn(m_devices))
        return device->type;
    if (m_bluetoothOn)
        return bluetooth;
    return m_speakerOn ? speaker : receiver;
}

QString CallAudioRoute::audioRouteLabel() const
{
    const QString shown = audioRouteType();
    if (shown == bluetooth)
        return QStringLiteral("Bluetooth");
    if (shown == speaker)
        return QStringLiteral("Динамик");
    if (shown == wired)
        return QStringLiteral("Наушники");
    return QStringLiteral("В ухо");
}

bool CallAudioRoute::atEar() const
{
    if (m_speakerOn || m_bluetoothOn)
        return false;
    // Both flags are also off for a wired device, so the marked device has to be checked too; with
    // no mark, the earpiece is assumed.
    const CallAudioDevice* device = selectedIn(m_devices);
    return !device || device->type == receiver;
}

void CallAudioRoute::mark(const std::optional<QString>& id)
{
    // An id that is not in the list leaves the old mark in place; going on would unmark every
    // device.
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
    // A route command replaces an earlier pick by id, so reapplyAudioRoute() then goes by the
    // flags.
    m_pickedDeviceId.reset();
    m_commandAt = now;
    markFirstOfType(bluetoothOn ? bluetooth : speakerOn ? speaker : receiver);
}

QString CallAudioRoute::picked(const QString& id)
{
    m_pickedDeviceId = id;
    const auto device =
        std::find_if(m_devices.cbegin(), m_devices.cend(), [&](const CallAudioDevice& d) { return d.id == id; });
    // An id missing from the list is still remembered as picked, but both flags go off and the id
    // itself serves as the title.
    const bool known = device != m_devices.cend();
    m_speakerOn = known && device->type == speaker;
    m_bluetoothOn = known && device->type == bluetooth;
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
    // Compared before the move below, which gives the old list up.
    const bool same = sameDevices(listed, m_devices);
    m_devices = std::move(listed);
    // Without a marked device the flags keep what the last command or report set. With one they
    // follow its type, so a marked wired device turns both off.
    if (const CallAudioDevice* device = selectedIn(m_devices)) {
        m_speakerOn = device->type == speaker;
        m_bluetoothOn = device->type == bluetooth;
    }
    m_btAvailable = bluetoothDeviceCount() > 0;
    // The flags are compared as well because sameDevices() ignores the type: the same id, name and
    // mark with a type changed from receiver to speaker still counts as a change.
    return !same || speakerBefore != m_speakerOn || bluetoothBefore != m_bluetoothOn
        || availableBefore != m_btAvailable;
}

bool CallAudioRoute::reported(const AudioRouteInfo& route)
{
    const bool availableBefore = m_btAvailable;
    const bool bluetoothBefore = m_bluetoothOn;
    m_btAvailable = route.available;
    m_bluetoothOn = route.bluetooth;
    if (route.bluetooth)
        m_speakerOn = false;
    return availableBefore != m_btAvailable || bluetoothBefore != m_bluetoothOn;
}

void CallAudioRoute::forget()
{
    m_speakerOn = false;
    m_bluetoothOn = false;
    m_devices.clear();
    m_pickedDeviceId.reset();
    // With no command time, settling() is false at once and the next call's first list is not held
    // back by this call's last command.
    m_commandAt.reset();
    m_pollTick = 0;
}

SharedTask CallAudioRoute::carry(bool speakerOn, bool bluetoothOn)
{
    const auto keep = m_hooks.keep();
    // The new route is shown before the port has carried it out, and the settling time starts
    // here, not when the queued step runs.
    command(speakerOn, bluetoothOn, m_ports.clock->now());
    m_hooks.publish();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    const std::function<void()> publish = m_hooks.publish;
    // The step captures copies of the port, the choice and the publish hook rather than this
    // object, so it can run later without relying on the object's lifetime.
    return m_hooks.platform([audio, speakerOn, bluetoothOn, publish]() -> QCoro::Task<void> {
        if (bluetoothOn)
            co_await audio->routeToBluetooth();
        else
            co_await audio->routeToSpeaker(speakerOn);
        publish();
    });
}

SharedTask CallAudioRoute::setSpeaker(bool on)
{
    return carry(on, false);
}

SharedTask CallAudioRoute::setBluetooth()
{
    return carry(false, true);
}

void CallAudioRoute::toggleSpeaker()
{
    setSpeaker(!m_speakerOn);
}

SharedTask CallAudioRoute::cycleAudioRoute()
{
    // With Bluetooth there, the flags (speaker, Bluetooth) go from (off, off) to (on, off), (off,
    // on) and back to (off, off). Without it, the loudspeaker leads straight back to the earpiece.
    if (m_bluetoothOn)
        return setSpeaker(false);
    if (!m_speakerOn)
        return setSpeaker(true);
    if (m_btAvailable)
        return setBluetooth();
    return setSpeaker(false);
}

QCoro::Task<bool> CallAudioRoute::selectAudioDevice(QString id)
{
    const auto keep = m_hooks.keep();
    const auto self = shared_from_this();
    if (id.isEmpty())
        co_return false;
    // A route word needs no listed device. The word "wired" takes the same command as the
    // earpiece, setSpeaker(false).
    if (id == speaker || id == receiver || id == wired || id == bluetooth) {
        SharedTask task = id == bluetooth ? setBluetooth() : setSpeaker(id == speaker);
        co_await task;
        co_return true;
    }
    // Starts the settling time before the port is asked, so that refreshes begun meanwhile do not
    // request a list. The flags and the mark change only after the port has accepted the device.
    asking(m_ports.clock->now());
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    auto chosen = std::make_shared<bool>(false);
    SharedTask asked = m_hooks.platform([audio, id, chosen]() -> QCoro::Task<void> {
        *chosen = co_await audio->selectDevice(id);
    });
    co_await asked;
    if (!*chosen)
        co_return false;
    const QString title = picked(id);
    m_hooks.log(QStringLiteral("звук направлен в «") + title + QStringLiteral("»"));
    m_hooks.publish();
    co_return true;
}

std::optional<QCoro::Task<QList<CallAudioDevice>>> CallAudioRoute::askDevices()
{
    // The port can throw while making the task, before there is anything to await; this catch
    // covers only that moment.
    try {
        return m_ports.audio->devices();
    } catch (...) {
        return std::nullopt;
    }
}

QList<CallAudioDevice> CallAudioRoute::readyDevices(QCoro::Task<QList<CallAudioDevice>>& listing)
{
    try {
        return readyResult(listing);
    } catch (...) {
        // An empty list stands for the failure, and takeListed() leaves the state alone on an
        // empty list.
        return {};
    }
}

QCoro::Task<void> CallAudioRoute::awaitDevices(QCoro::Task<QList<CallAudioDevice>> listing)
{
    const auto keep = m_hooks.keep();
    const auto self = shared_from_this();
    // Still under way, it takes the platform queue's tail: later platform steps wait for it.
    m_hooks.inFlight(1);
    auto result = std::make_shared<QList<CallAudioDevice>>();
    // The lambda captures nothing and takes its values as parameters, which live in the
    // coroutine's frame; captures would die with the temporary lambda at the first suspension. The
    // exception is swallowed so that the count is lowered after a failed listing too.
    SharedTask asked = SharedTask::run(
        [](std::function<void(int)> inFlight, QCoro::Task<QList<CallAudioDevice>> listing,
           std::shared_ptr<QList<CallAudioDevice>> result) -> QCoro::Task<void> {
            try {
                *result = co_await std::move(listing);
            } catch (...) {
            }
            inFlight(-1);
        }(m_hooks.inFlight, std::move(listing), result));
    // Placed before the await, so that steps queued while the list is under way line up behind it.
    m_hooks.platformAfter(asked);
    co_await asked;
    takeDevices(std::move(*result));
}

QCoro::Task<void> CallAudioRoute::refreshAudioDevices()
{
    const auto keep = m_hooks.keep();
    const auto self = shared_from_this();
    // The port is still settling a command; its list could contradict it.
    if (!m_hooks.running() || settling())
        co_return;
    // With steps already queued, the request joins the queue, so the list is read after the
    // earlier commands have been handled.
    if (!m_hooks.platformIdle()) {
        const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
        auto result = std::make_shared<QList<CallAudioDevice>>();
        SharedTask asked = m_hooks.platform([audio, result]() -> QCoro::Task<void> {
            *result = co_await audio->devices();
        });
        co_await asked;
        takeDevices(std::move(*result));
        co_return;
    }
    // Nothing is queued before it: the port is asked at once, as the queue would ask it.
    std::optional<QCoro::Task<QList<CallAudioDevice>>> listing = askDevices();
    if (!listing)
        co_return;
    // An answer that is already there is taken in at once, without a suspension or a second
    // coroutine.
    if (listing->isReady())
        takeDevices(readyDevices(*listing));
    else
        co_await awaitDevices(std::move(*listing));
}

void CallAudioRoute::takeDevices(QList<CallAudioDevice> listed)
{
    // Checked again here because the call may have ended while the list was awaited.
    if (m_hooks.running() && takeListed(std::move(listed)))
        m_hooks.publish();
}

QCoro::Task<bool> CallAudioRoute::readAudioRoute()
{
    const auto keep = m_hooks.keep();
    const auto self = shared_from_this();
    const quint64 generation = m_hooks.generation();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    auto route = std::make_shared<std::optional<AudioRouteInfo>>();
    SharedTask asked =
        m_hooks.platform([audio, route]() -> QCoro::Task<void> { *route = co_await audio->currentRoute(); });
    co_await asked;
    if (!*route)
        co_return false;
    // The generation was noted before the await. If another join has begun since, the Bluetooth
    // flag is left alone, though the caller still gets the availability that was read.
    if (m_hooks.generation() == generation)
        setBluetoothOn((*route)->bluetooth);
    co_return (*route)->available;
}

void CallAudioRoute::follow(bool bluetoothThere)
{
    setBtAvailable(bluetoothThere);
    m_ports.audio->beginRouteUpdates();
    // The port keeps this callback and this object keeps the port, so a strong pointer here would
    // make a cycle that holds both alive.
    m_ports.audio->onRouteChanged = [weak = weak_from_this()](const AudioRouteInfo& route) {
        if (const auto self = weak.lock())
            self->routeReported(route);
    };
}

void CallAudioRoute::unfollow()
{
    m_ports.audio->onRouteChanged = nullptr;
}

SharedTask CallAudioRoute::start(AudioRoutePref preference, bool video)
{
    switch (CallAudioRouting::initialRoute(preference, video, m_btAvailable)) {
    case CallAudioRouteChoice::receiver: return setSpeaker(false);
    case CallAudioRouteChoice::speaker: return setSpeaker(true);
    case CallAudioRouteChoice::bluetooth: return setBluetooth();
    }
    // Reached only for a value outside the cases above: the loudspeaker for video, the earpiece
    // otherwise.
    return setSpeaker(video);
}

void CallAudioRoute::routeReported(const AudioRouteInfo& route)
{
    const auto keep = m_hooks.keep();
    if (!m_hooks.running())
        return;
    if (reported(route))
        m_hooks.publish();
    // The report carries no device list, so the marks are brought up to date by a separate
    // refresh, which does nothing while a command is settling.
    m_hooks.track([weak = weak_from_this()]() -> QCoro::Task<void> {
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

void CallAudioRoute::reapplyAudioRoute()
{
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    // Nothing here goes through command(), so the shown state and the settling time stay as they
    // are. The flags or the id are copied now, and the queued step sends that choice even if a
    // newer one is made before it runs.
    if (!m_pickedDeviceId) {
        const bool bluetoothOn = m_bluetoothOn;
        const bool speakerOn = m_speakerOn;
        m_hooks.platform([audio, bluetoothOn, speakerOn]() -> QCoro::Task<void> {
            if (bluetoothOn)
                co_await audio->routeToBluetooth();
            else
                co_await audio->routeToSpeaker(speakerOn);
        });
        return;
    }
    const QString id = *m_pickedDeviceId;
    SharedTask picked =
        m_hooks.platform([audio, id]() -> QCoro::Task<void> { co_await audio->selectDevice(id); });
    // The list is read only after the selection has finished, so it can show the result of that
    // selection.
    m_hooks.track([weak = weak_from_this(), picked]() -> QCoro::Task<void> {
        co_await picked;
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

void CallAudioRoute::pollNow()
{
    // No task while the port still settles a command: the refresh would read nothing.
    // The settling is read first: it costs a clock read, the hook a call through a function.
    if (settling() || !m_hooks.running())
        return;
    // Counted as running work until it ends, as track() counts it; a refresh that ended at
    // once (a list the port answered in place) needs no task around it. The refresh holds
    // the owner while it runs.
    m_hooks.inFlight(1);
    QCoro::Task<void> refreshing = refreshAudioDevices();
    // A refresh that has finished already gives its count back here; otherwise the coroutine below
    // does so when it ends, whether or not the refresh failed.
    if (refreshing.isReady()) {
        m_hooks.inFlight(-1);
        return;
    }
    [](std::function<void(int)> inFlight, QCoro::Task<void> refreshing) -> QCoro::Task<void> {
        try {
            co_await std::move(refreshing);
        } catch (...) {
        }
        inFlight(-1);
    }(m_hooks.inFlight, std::move(refreshing));
}

} // namespace qelt
