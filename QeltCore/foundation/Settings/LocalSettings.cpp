/*
 * Turns the loosely typed values of the preference store into checked settings and back. Getters
 * answer a missing or unusable value with a default, a bound or nothing, so a damaged entry does
 * not make a read fail. Wallpaper motion and strength are two keys for one state: both setters go
 * through setChatWallpaperParallaxStrength(), which writes the pair together.
 */
#include "Settings/LocalSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

const QString kAutumnDensity = QStringLiteral("autumn_density_086");
const QString kAutumnSpeed = QStringLiteral("autumn_speed_086");
const QString kAutumnLightening = QStringLiteral("autumn_lightening_086");

constexpr int kDefaultParallaxStrength = 60;

// A number that is not a boolean, as a double.
std::optional<double> plainNumber(const std::optional<UserDefaults::Value>& value)
{
    if (!value)
        return std::nullopt;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return double(*i);
    if (const double* d = std::get_if<double>(&*value))
        return *d;
    return std::nullopt;
}

// Base 10, an optional single sign, digits only; overflow fails.
std::optional<qint64> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // An empty text or a lone sign holds no digit and fails.
    if (i == text.size())
        return std::nullopt;
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (negative) {
            // A negative number is built downwards, so the lowest qint64 fits: at
            // -922337203685477580 a next digit 8 passes the test and a 9 fails.
            if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            result = result * 10 - digit;
        } else {
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            result = result * 10 + digit;
        }
    }
    return result;
}

int autumnField(const UserDefaults& defaults, const QString& key, int fallback)
{
    int result = fallback;
    // A number outside 0 to 100 gives the fallback, not the nearest bound, and a fraction is cut:
    // 150 reads as the fallback, 70.9 as 70.
    if (const auto v = plainNumber(defaults.object(key)); v && std::isfinite(*v) && *v >= 0 && *v <= 100)
        result = int(*v);
    return std::clamp(result, 0, 100);
}

} // namespace

std::optional<QString> LocalSettings::textScaleRaw() const { return m_defaults.string(Key::textScale); }

void LocalSettings::setTextScaleRaw(const std::optional<QString>& value)
{
    if (value)
        m_defaults.set(Key::textScale, *value);
    else
        m_defaults.remove(Key::textScale);
}

bool LocalSettings::weakNetMode() const
{
    const auto text = m_defaults.string(Key::weakNetMode);
    // string() gives a stored true or the number 1 as "1" too; any other text reads false.
    return !text || *text == u"1";
}

void LocalSettings::setWeakNetMode(bool value)
{
    m_defaults.set(Key::weakNetMode, value ? QStringLiteral("1") : QStringLiteral("0"));
}

LocalSettings::AudioRoutePref LocalSettings::callAudioRoutePref() const
{
    const auto text = m_defaults.string(Key::callAudioRoutePref);
    // Absent and unknown texts both give automatic.
    return text ? fromRawValue<AudioRoutePref>(*text).value_or(AudioRoutePref::automatic) : AudioRoutePref::automatic;
}

void LocalSettings::setCallAudioRoutePref(AudioRoutePref value)
{
    m_defaults.set(Key::callAudioRoutePref, rawValue(value));
}

qint64 LocalSettings::eventBadgeDays() const
{
    const auto text = m_defaults.string(Key::eventBadgeDays);
    if (!text || text->isEmpty())
        return eventBadgeDaysDefault;
    const auto parsed = parseDecimal(*text);
    // Zero, negative and unparsable texts give the default: "0", "-3" and " 7" all read as 14.
    return parsed && *parsed > 0 ? *parsed : eventBadgeDaysDefault;
}

void LocalSettings::setEventBadgeDays(qint64 value)
{
    m_defaults.set(Key::eventBadgeDays, QString::number(std::clamp<qint64>(value, 1, 60)));
}

bool LocalSettings::statusesMuted() const { return m_defaults.boolValue(Key::statusesMuted); }

void LocalSettings::setStatusesMuted(bool value) { m_defaults.set(Key::statusesMuted, value); }

bool LocalSettings::hadSession() const { return m_defaults.boolValue(Key::hadSession); }

void LocalSettings::setHadSession(bool value) { m_defaults.set(Key::hadSession, value); }

qint64 LocalSettings::notifPromptAtMs() const
{
    // Any number counts here, a boolean as 1 or 0.
    const auto value = m_defaults.object(Key::notifPromptAt);
    // integer() would read digits out of a text, so texts, lists and maps are turned away before
    // it is called.
    if (!value || std::holds_alternative<QString>(*value) || std::holds_alternative<QVariantList>(*value)
        || std::holds_alternative<QVariantMap>(*value))
        return 0;
    return m_defaults.integer(Key::notifPromptAt);
}

void LocalSettings::setNotifPromptAtMs(qint64 value) { m_defaults.set(Key::notifPromptAt, value); }

CallReturnStyle LocalSettings::callReturnStyle() const
{
    return fromKey<CallReturnStyle>(m_defaults.string(Key::callReturnStyle));
}

void LocalSettings::setCallReturnStyle(CallReturnStyle value)
{
    m_defaults.set(Key::callReturnStyle, rawValue(value));
}

ChatWallpaperChoice LocalSettings::chatWallpaperChoice() const
{
    const auto text = m_defaults.string(Key::chatWallpaperChoice);
    return text ? fromRawValue<ChatWallpaperChoice>(*text).value_or(ChatWallpaperChoice::theme)
                : ChatWallpaperChoice::theme;
}

void LocalSettings::setChatWallpaperChoice(ChatWallpaperChoice value)
{
    m_defaults.set(Key::chatWallpaperChoice, rawValue(value));
}

int LocalSettings::chatWallpaperParallaxStrength() const
{
    // A number (a boolean counts) that is false switches motion off whatever the strength says.
    if (const auto motion = m_defaults.object(Key::chatWallpaperMotion)) {
        // A stored text is neither kind, so it leaves motion on and the strength decides.
        bool off = false;
        if (const bool* b = std::get_if<bool>(&*motion))
            off = !*b;
        else if (const auto n = plainNumber(motion))
            off = *n == 0;
        if (off)
            return 0;
    }
    // plainNumber() drops booleans, so a stored true gives 60 here, not 1.
    const auto strength = plainNumber(m_defaults.object(Key::chatWallpaperParallaxStrength));
    if (!strength || !std::isfinite(*strength))
        return kDefaultParallaxStrength;
    if (*strength < 0)
        return 0;
    // The cap comes before the conversion, as a huge double does not fit an int; 42.5 rounds to 43
    // and 0.4 to 0.
    return int(std::round(std::min(*strength, 100.0)));
}

void LocalSettings::setChatWallpaperParallaxStrength(int value)
{
    // The flag follows the strength, since the getter lets a false flag override any strength: 30
    // writes 30 and true, -5 writes 0 and false.
    const int strength = value < 1 ? 0 : std::min(value, 100);
    m_defaults.set(Key::chatWallpaperParallaxStrength, strength);
    m_defaults.set(Key::chatWallpaperMotion, strength > 0);
}

bool LocalSettings::chatWallpaperMotion() const { return chatWallpaperParallaxStrength() > 0; }

void LocalSettings::setChatWallpaperMotion(bool value)
{
    if (!value) {
        setChatWallpaperParallaxStrength(0);
        return;
    }
    // Turning off wrote 0 over the old strength, so turning on again starts at 60; a strength of
    // 25 still running stays 25.
    const int current = chatWallpaperParallaxStrength();
    setChatWallpaperParallaxStrength(current > 0 ? current : kDefaultParallaxStrength);
}

AutumnAppearance LocalSettings::autumnAppearance() const
{
    // Each field falls back by itself, so one damaged number does not reset the other two.
    return {autumnField(m_defaults, kAutumnDensity, 70), autumnField(m_defaults, kAutumnSpeed, 70),
            autumnField(m_defaults, kAutumnLightening, 0)};
}

void LocalSettings::setAutumnAppearance(const AutumnAppearance& value)
{
    // The range is applied by autumnField() on reading, not here.
    m_defaults.set(kAutumnDensity, value.density);
    m_defaults.set(kAutumnSpeed, value.speed);
    m_defaults.set(kAutumnLightening, value.lightening);
}

MessageSoundChoice LocalSettings::messageSound() const
{
    return messageSoundFromSaved(m_defaults.string(Key::messageSound));
}

void LocalSettings::setMessageSound(MessageSoundChoice value) { m_defaults.set(Key::messageSound, rawValue(value)); }

VoicePlaybackSpeed LocalSettings::voicePlaybackSpeed() const
{
    const auto rate = plainNumber(m_defaults.object(Key::voicePlaybackSpeed));
    // Exact comparison works because 1.5 and 2.0 have exact binary forms; a stored integer 2
    // becomes 2.0 and matches too.
    if (rate && *rate == 1.5)
        return VoicePlaybackSpeed::oneAndHalf;
    if (rate && *rate == 2.0)
        return VoicePlaybackSpeed::doubleSpeed;
    return VoicePlaybackSpeed::normal;
}

void LocalSettings::setVoicePlaybackSpeed(VoicePlaybackSpeed value)
{
    m_defaults.set(Key::voicePlaybackSpeed, rawValue(value));
}

void LocalSettings::clearUserScoped() { m_defaults.remove(Key::callReturnStyle); }

} // namespace qelt
