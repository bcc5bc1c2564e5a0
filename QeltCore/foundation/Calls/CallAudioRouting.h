#pragma once
// Where call audio goes: the ports an audio-session adapter reports, the device list
// shown to the user, what a picked device resolves to, the name of the current route,
// the route a call starts on and when proximity sensing is wanted. Values and pure
// functions only.

#include "Calls/AudioRoutePref.h"
#include "Values/EnumCases.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <variant>

namespace qelt {

enum class AudioPortKind {
    builtInReceiver,
    builtInSpeaker,
    builtInMic,
    headphones,
    headsetMic,
    usbAudio,
    bluetoothHFP,
    bluetoothA2DP,
    bluetoothLE,
    carAudio,
    other,
};

template <>
inline constexpr std::array<AudioPortKind, 11> allCases<AudioPortKind>{
    AudioPortKind::builtInReceiver, AudioPortKind::builtInSpeaker, AudioPortKind::builtInMic,
    AudioPortKind::headphones,      AudioPortKind::headsetMic,     AudioPortKind::usbAudio,
    AudioPortKind::bluetoothHFP,    AudioPortKind::bluetoothA2DP,  AudioPortKind::bluetoothLE,
    AudioPortKind::carAudio,        AudioPortKind::other};

QString rawValue(AudioPortKind kind);
// By the raw text, as the kinds are compared.
inline size_t qHash(AudioPortKind kind, size_t seed = 0) { return qHash(rawValue(kind), seed); }
template <>
std::optional<AudioPortKind> fromRawValue<AudioPortKind>(QStringView raw);

struct AudioPort {
    AudioPortKind kind = AudioPortKind::other;
    QString uid;
    QString name;
    friend bool operator==(const AudioPort&, const AudioPort&) = default;
};

struct AudioRouteInfo {
    QString route;
    bool bluetooth = false; // the current route is a Bluetooth or car route
    bool available = false; // a Bluetooth or car port is among the outputs or inputs
    friend bool operator==(const AudioRouteInfo&, const AudioRouteInfo&) = default;
};

struct CallAudioDevice {
    QString id;   // "receiver", "speaker" or "port:" + the port's uid
    QString name;
    QString type; // "receiver", "speaker", "wired" or "bluetooth"
    bool selected = false;

    bool isReceiver() const { return type == QLatin1String("receiver"); }
    bool isSpeaker() const { return type == QLatin1String("speaker"); }
    bool isWired() const { return type == QLatin1String("wired"); }
    bool isBluetooth() const { return type == QLatin1String("bluetooth"); }
    // The device's label in texts.
    QString title() const;

    friend bool operator==(const CallAudioDevice&, const CallAudioDevice&) = default;
};

enum class CallAudioDesiredRoute { receiver, speaker, wired, bluetooth };
template <>
inline constexpr std::array<CallAudioDesiredRoute, 4> allCases<CallAudioDesiredRoute>{
    CallAudioDesiredRoute::receiver, CallAudioDesiredRoute::speaker, CallAudioDesiredRoute::wired,
    CallAudioDesiredRoute::bluetooth};
QString rawValue(CallAudioDesiredRoute route);
template <>
std::optional<CallAudioDesiredRoute> fromRawValue<CallAudioDesiredRoute>(QStringView raw);

enum class CallAudioRouteChoice { receiver, speaker, bluetooth };
template <>
inline constexpr std::array<CallAudioRouteChoice, 3> allCases<CallAudioRouteChoice>{
    CallAudioRouteChoice::receiver, CallAudioRouteChoice::speaker, CallAudioRouteChoice::bluetooth};
QString rawValue(CallAudioRouteChoice choice);
template <>
std::optional<CallAudioRouteChoice> fromRawValue<CallAudioRouteChoice>(QStringView raw);

struct CallAudioRouting {
    static inline const QString deviceIdReceiver = QStringLiteral("receiver");
    static inline const QString deviceIdSpeaker = QStringLiteral("speaker");
    static inline const QString devicePortPrefix = QStringLiteral("port:");

    // Built on first use, never changed.
    static const QSet<AudioPortKind>& btInputKinds();
    static const QSet<AudioPortKind>& btOutputKinds();
    static const QSet<AudioPortKind>& wiredInputKinds();
    static const QSet<AudioPortKind>& wiredOutputKinds();

    // What a picked device id resolves to.
    struct Bluetooth {
        QString uid;
        friend bool operator==(const Bluetooth&, const Bluetooth&) = default;
    };
    struct Wired {
        QString uid;
        bool input = false;
        friend bool operator==(const Wired&, const Wired&) = default;
    };
    struct Receiver {
        friend bool operator==(const Receiver&, const Receiver&) = default;
    };
    struct Speaker {
        friend bool operator==(const Speaker&, const Speaker&) = default;
    };
    struct BluetoothCurrent {
        friend bool operator==(const BluetoothCurrent&, const BluetoothCurrent&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Selection = std::variant<Bluetooth, Wired, Receiver, Speaker, BluetoothCurrent, Unknown>;

    static QString currentRoute(const QList<AudioPort>& outputs);
    static bool hasBluetoothOutput(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs);
    static AudioRouteInfo routeInfo(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs);
    static bool samePort(const AudioPort& a, const AudioPort& b);
    static QList<CallAudioDevice> deviceList(const QList<AudioPort>& outputs, const QList<AudioPort>& inputs);
    static Selection selection(const QString& deviceId, const QList<AudioPort>& inputs, const QList<AudioPort>& outputs);
    static double sampleRate(CallAudioDesiredRoute route);
    static CallAudioRouteChoice initialRoute(AudioRoutePref preference, bool video, bool bluetoothAvailable);
    static bool proximityWanted(bool active, bool video, bool speakerOn, bool bluetoothOn,
                                const std::optional<CallAudioDevice>& selected);
};

} // namespace qelt
