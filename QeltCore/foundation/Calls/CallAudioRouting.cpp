/*
 * Turns the audio ports an adapter reports into rows a user can pick from, and turns a picked
 * row's id back into a Selection. deviceList writes the ids and selection reads them, so the two
 * must agree on the fixed ids, the prefix and the unchanged uid. Both sort ports by the same four
 * kind sets, which are the sole shared state and stay constant, so the functions can be called in
 * any order. A picked id resolves against the port lists passed at that moment, and a port that
 * has since left them gives Unknown.
 */
#include "Calls/CallAudioRouting.h"

#include "Values/Trimming.h"

#include <algorithm>

namespace qelt {

namespace {

// Parses by trying rawValue on each listed case, so text and enum can't drift apart. An enumerator
// left out of allCases can't be parsed even if rawValue knows it. The match is exact and
// case-sensitive, and text that matches nothing gives nullopt.
template <class E>
std::optional<E> caseOf(QStringView raw)
{
    for (const E value : allCases<E>)
        if (raw == rawValue(value))
            return value;
    return std::nullopt;
}

// The part of a uid before its first dash: "AB:CD-in" gives "AB:CD". Empty parts are skipped, so
// an empty uid or one made of dashes alone yields no pieces and returns an empty string, which
// samePort refuses to match on.
QString firstPiece(const QString& uid)
{
    const QStringList pieces = uid.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

QString portName(const AudioPort& port, const QString& fallback)
{
    // The platform's white space and line breaks: a byte order mark stays part of a name.
    const QString name = trimmedWhiteSpaceAndLineBreaks(port.name);
    return name.isEmpty() ? fallback : name;
}

// The uid goes into the id untouched, because selection compares it exactly after cutting off the
// prefix. The name alone is trimmed or replaced by the fallback.
CallAudioDevice portDevice(const AudioPort& port, const QString& fallbackName, const QString& type, bool selected)
{
    return {CallAudioRouting::devicePortPrefix + port.uid, portName(port, fallbackName), type, selected};
}

} // namespace

// Narrower than btOutputKinds: A2DP and LE count as Bluetooth among outputs but not among inputs,
// so deviceList finds those ports in its output pass.
const QSet<AudioPortKind>& CallAudioRouting::btInputKinds()
{
    static const QSet<AudioPortKind> kinds{AudioPortKind::bluetoothHFP, AudioPortKind::carAudio};
    return kinds;
}

const QSet<AudioPortKind>& CallAudioRouting::btOutputKinds()
{
    static const QSet<AudioPortKind> kinds{AudioPortKind::bluetoothHFP, AudioPortKind::bluetoothA2DP,
                                           AudioPortKind::bluetoothLE, AudioPortKind::carAudio};
    return kinds;
}

const QSet<AudioPortKind>& CallAudioRouting::wiredInputKinds()
{
    static const QSet<AudioPortKind> kinds{AudioPortKind::headsetMic, AudioPortKind::usbAudio};
    return kinds;
}

const QSet<AudioPortKind>& CallAudioRouting::wiredOutputKinds()
{
    static const QSet<AudioPortKind> kinds{AudioPortKind::headphones, AudioPortKind::usbAudio};
    return kinds;
}

// qHash for the kind hashes this text and fromRawValue searches it, so each kind needs a text of
// its own. With no default label, compilers can warn when a new enumerator lacks a case.
QString rawValue(AudioPortKind kind)
{
    switch (kind) {
    case AudioPortKind::builtInReceiver: return QStringLiteral("builtInReceiver");
    case AudioPortKind::builtInSpeaker: return QStringLiteral("builtInSpeaker");
    case AudioPortKind::builtInMic: return QStringLiteral("builtInMic");
    case AudioPortKind::headphones: return QStringLiteral("headphones");
    case AudioPortKind::headsetMic: return QStringLiteral("headsetMic");
    case AudioPortKind::usbAudio: return QStringLiteral("usbAudio");
    case AudioPortKind::bluetoothHFP: return QStringLiteral("bluetoothHFP");
    case AudioPortKind::bluetoothA2DP: return QStringLiteral("bluetoothA2DP");
    case AudioPortKind::bluetoothLE: return QStringLiteral("bluetoothLE");
    case AudioPortKind::carAudio: return QStringLiteral("carAudio");
    case AudioPortKind::other: return QStringLiteral("other");
    }
    return {};
}

template <>
std::optional<AudioPortKind> fromRawValue<AudioPortKind>(QStringView raw)
{
    return caseOf<AudioPortKind>(raw);
}

QString rawValue(CallAudioDesiredRoute route)
{
    switch (route) {
    case CallAudioDesiredRoute::receiver: return QStringLiteral("receiver");
    case CallAudioDesiredRoute::speaker: return QStringLiteral("speaker");
    case CallAudioDesiredRoute::wired: return QStringLiteral("wired");
    case CallAudioDesiredRoute::bluetooth: return QStringLiteral("bluetooth");
    }
    return {};
}

template <>
std::optional<CallAudioDesiredRoute> fromRawValue<CallAudioDesiredRoute>(QStringView raw)
{
    return caseOf<CallAudioDesiredRoute>(raw);
}

QString rawValue(CallAudioRouteChoice choice)
{
    switch (choice) {
    case CallAudioRouteChoice::receiver: return QStringLiteral("receiver");
    case CallAudioRouteChoice::speaker: return QStringLiteral("speaker");
    case CallAudioRouteChoice::bluetooth: return QStringLiteral("bluetooth");
    }
    return {};
}

template <>
std::optional<CallAudioRouteChoice> fromRawValue<CallAudioRouteChoice>(QStringView raw)
{
    return caseOf<CallAudioRouteChoice>(raw);
}

QString CallAudioDevice::title() const
{
    if (isReceiver())
        return QStringLiteral("В ухо");
    if (isSpeaker())
        return QStringLiteral("Громкая связь");
    if (isWired())
        return QStringLiteral("Наушники");
    // White space only: a line break in a device's name is part of it here.
    const auto space = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    // Trims by moving two indexes inward: " Buds" plus a line break goes from 0..6 to 1..6 and
    // keeps the break. For a blank name start reaches end, the second loop stops at once and the
    // generic label is returned.
    qsizetype start = 0, end = name.size();
    while (start < end && space(name[start]))
        ++start;
    while (end > start && space(name[end - 1]))
        --end;
    const QString t = name.mid(start, end - start);
    return t.isEmpty() ? QStringLiteral("Bluetooth-гарнитура") : t;
}

// The first output of a recognised kind decides, so list order matters. Kinds that only break
// leave the switch, not the loop: USB followed by the built-in speaker gives "speaker". An empty
// list gives "other".
QString CallAudioRouting::currentRoute(const QList<AudioPort>& outputs)
{
    for (const AudioPort& port : outputs) {
        switch (port.kind) {
        case AudioPortKind::builtInReceiver: return QStringLiteral("receiver");
        case AudioPortKind::builtInSpeaker: return QStringLiteral("speaker");
        case AudioPortKind::headphones:
        case AudioPortKind::headsetMic: return QStringLiteral("headphones");
        case AudioPortKind::bluetoothHFP:
        case AudioPortKind::bluetoothA2DP:
        case AudioPortKind::bluetoothLE: return QStringLiteral("bluetooth");
        case AudioPortKind::carAudio: return QStringLiteral("car");
        case AudioPortKind::builtInMic:
        case AudioPortKind::usbAudio:
        case AudioPortKind::other: break;
        }
    }
    return QStringLiteral("other");
}

// Inputs count too, so a hands-free microphone on offer gives true even while sound plays through
// the earpiece.
bool CallAudioRouting::hasBluetoothOutput(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs)
{
    const auto btOutput = [](const AudioPort& p) { return btOutputKinds().contains(p.kind); };
    const auto btInput = [](const AudioPort& p) { return btInputKinds().contains(p.kind); };
    return std::any_of(outputs.begin(), outputs.end(), btOutput) || std::any_of(inputs.begin(), inputs.end(), btInput);
}

// With a receiver output and a hands-free input the result is "receiver", false, true: Bluetooth
// is available but not in use.
AudioRouteInfo CallAudioRouting::routeInfo(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs)
{
    const QString route = currentRoute(outputs);
    return {route, route == QLatin1String("bluetooth") || route == QLatin1String("car"),
            hasBluetoothOutput(outputs, inputs)};
}

// Tests run from strict to loose: equal uids, equal first pieces, then equal non-empty names. Thus
// "AB-in" and "AB-out" match as two ends of one device. Kinds are not compared, so callers filter
// by kind first.
bool CallAudioRouting::samePort(const AudioPort& a, const AudioPort& b)
{
    if (a.uid == b.uid)
        return true;
    const QString pa = firstPiece(a.uid);
    const QString pb = firstPiece(b.uid);
    if (!pa.isEmpty() && !pb.isEmpty() && pa == pb)
        return true;
    return !a.name.isEmpty() && a.name == b.name;
}

// Receiver and speaker rows come first and are present even for empty lists, followed by wired and
// then Bluetooth rows. A port in outputs is taken to be playing now, which is what sets selected.
QList<CallAudioDevice> CallAudioRouting::deviceList(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs)
{
    const auto anyOutput = [&](auto predicate) { return std::any_of(outputs.begin(), outputs.end(), predicate); };
    QList<CallAudioDevice> list;
    list.append({deviceIdReceiver, QStringLiteral("Телефон"), QStringLiteral("receiver"),
                 anyOutput([](const AudioPort& p) { return p.kind == AudioPortKind::builtInReceiver; })});
    list.append({deviceIdSpeaker, QStringLiteral("Динамик"), QStringLiteral("speaker"),
                 anyOutput([](const AudioPort& p) { return p.kind == AudioPortKind::builtInSpeaker; })});

    // Wired rows are marked by kind, not by samePort: a headset's microphone and its headphones
    // are ports of different kinds, and any wired output marks the input's row.
    const bool wiredOut = anyOutput([](const AudioPort& p) { return wiredOutputKinds().contains(p.kind); });
    bool wiredListed = false;
    for (const AudioPort& input : inputs) {
        if (!wiredInputKinds().contains(input.kind))
            continue;
        list.append(portDevice(input, QStringLiteral("Наушники"), QStringLiteral("wired"), wiredOut));
        wiredListed = true;
    }
    // Headphones without a microphone appear among the outputs alone. They get a row only when no
    // wired input was listed, so a headset is not shown twice.
    if (!wiredListed) {
        const auto it = std::find_if(outputs.begin(), outputs.end(),
                                     [](const AudioPort& p) { return wiredOutputKinds().contains(p.kind); });
        if (it != outputs.end())
            list.append(portDevice(*it, QStringLiteral("Наушники"), QStringLiteral("wired"), true));
    }

    QList<AudioPort> btInputs;
    for (const AudioPort& input : inputs) {
        if (!btInputKinds().contains(input.kind))
            continue;
        btInputs.append(input);
        // Needs a matching Bluetooth output, so with two headsets connected the row of the one
        // that is playing is marked and the other is not.
        const bool selected =
            anyOutput([&](const AudioPort& o) { return btOutputKinds().contains(o.kind) && samePort(input, o); });
        list.append(portDevice(input, QStringLiteral("Bluetooth"), QStringLiteral("bluetooth"), selected));
    }
    // Adds Bluetooth outputs that have no listed input, such as a speaker without a microphone.
    // The samePort check against btInputs keeps a headset from getting a second row.
    for (const AudioPort& output : outputs) {
        if (!btOutputKinds().contains(output.kind))
            continue;
        if (std::any_of(btInputs.begin(), btInputs.end(), [&](const AudioPort& i) { return samePort(i, output); }))
            continue;
        list.append(portDevice(output, QStringLiteral("Bluetooth"), QStringLiteral("bluetooth"), true));
    }
    return list;
}

// Inputs are searched before outputs, and the first port with the exact uid ends the search, even
// when its kind leads to Unknown. For "port:AB-in" the uid sought is "AB-in"; the looser samePort
// match is not used here.
CallAudioRouting::Selection CallAudioRouting::selection(const QString& deviceId, const QList<AudioPort>& inputs,
                                                        const QList<AudioPort>& outputs)
{
    if (deviceId == deviceIdReceiver)
        return Receiver{};
    if (deviceId == deviceIdSpeaker)
        return Speaker{};
    if (!deviceId.startsWith(devicePortPrefix))
        return Unknown{};
    const QString uid = deviceId.mid(devicePortPrefix.size());
    for (const AudioPort& input : inputs) {
        if (input.uid != uid)
            continue;
        if (btInputKinds().contains(input.kind))
            return Bluetooth{uid};
        if (wiredInputKinds().contains(input.kind))
            return Wired{uid, true};
        return Unknown{};
    }
    for (const AudioPort& output : outputs) {
        if (output.uid != uid)
            continue;
        // The false flag tells the caller that this uid names an output, not an input.
        if (wiredOutputKinds().contains(output.kind))
            return Wired{uid, false};
        // No uid is returned: the port was found among the outputs, so it is already part of the
        // current route.
        if (btOutputKinds().contains(output.kind))
            return BluetoothCurrent{};
        return Unknown{};
    }
    return Unknown{};
}

// Receiver, speaker and wired share the higher rate. A route added to the enum would get 48000 too
// unless it is handled here.
double CallAudioRouting::sampleRate(CallAudioDesiredRoute route)
{
    return route == CallAudioDesiredRoute::bluetooth ? 16000 : 48000;
}

// A receiver or speaker preference wins even over video. A Bluetooth preference with no Bluetooth
// available falls back to the usual route: speaker for a video call, receiver for a voice call.
CallAudioRouteChoice CallAudioRouting::initialRoute(AudioRoutePref preference, bool video, bool bluetoothAvailable)
{
    const CallAudioRouteChoice usual = video ? CallAudioRouteChoice::speaker : CallAudioRouteChoice::receiver;
    switch (preference) {
    case AudioRoutePref::automatic: return usual;
    case AudioRoutePref::receiver: return CallAudioRouteChoice::receiver;
    case AudioRoutePref::speaker: return CallAudioRouteChoice::speaker;
    case AudioRoutePref::bluetooth: return bluetoothAvailable ? CallAudioRouteChoice::bluetooth : usual;
    }
    return usual;
}

// Any one of the four conditions rules sensing out before the device is looked at. With no
// selected device the earpiece is assumed and the result is true, while a wired device gives
// false.
bool CallAudioRouting::proximityWanted(bool active, bool video, bool speakerOn, bool bluetoothOn,
                                       const std::optional<CallAudioDevice>& selected)
{
    if (!active || video || speakerOn || bluetoothOn)
        return false;
    return !selected || selected->type == QLatin1String("receiver");
}

} // namespace qelt
