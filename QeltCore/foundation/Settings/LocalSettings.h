#pragma once
// The core's typed view of the device-local preferences. It keeps no copy of any
// value: every read and write goes to the preference store at the moment it is
// used, so two objects over the same store always agree. Writes return at once:
// the store keeps the value and writes its file on its own queue (see
// UserDefaults::flush). Usable from any thread.

#include "Appearance/AutumnAppearance.h"
#include "Calls/AudioRoutePref.h"
#include "Calls/CallSettingsSource.h"
#include "Media/VoicePlaybackSpeed.h"
#include "Settings/CallReturnStyle.h"
#include "Settings/ChatWallpaperChoice.h"
#include "Settings/MessageSoundChoice.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

class LocalSettings final : public CallSettingsSource {
public:
    using AudioRoutePref = qelt::AudioRoutePref;

    struct Key {
        static inline const QString textScale = QStringLiteral("text_scale");
        static inline const QString weakNetMode = QStringLiteral("weak_net_mode");
        static inline const QString callAudioRoutePref = QStringLiteral("call_audio_route_pref");
        static inline const QString eventBadgeDays = QStringLiteral("event_badge_days");
        static inline const QString statusesMuted = QStringLiteral("flutter.statuses_muted");
        static inline const QString hadSession = QStringLiteral("flutter.had_session");
        static inline const QString notifPromptAt = QStringLiteral("flutter.notif_prompt_at");
        static inline const QString callReturnStyle = QStringLiteral("call_return_style");
        static inline const QString chatWallpaperChoice = QStringLiteral("chat_wallpaper");
        static inline const QString chatWallpaperMotion = QStringLiteral("chat_wallpaper_motion");
        static inline const QString chatWallpaperParallaxStrength =
            QStringLiteral("chat_wallpaper_parallax_strength");
        static inline const QString messageSound = QStringLiteral("message_sound_062");
        static inline const QString voicePlaybackSpeed = QStringLiteral("voice_playback_speed");
        static inline const QString migratedV1 = QStringLiteral("native_migrated_v1");
        // The previous generation's call bookkeeping, in this order.
        static inline const std::array<QString, 3> flutterCallState{QStringLiteral("flutter.pending_call"),
                                                                    QStringLiteral("flutter.accepted_call_v1"),
                                                                    QStringLiteral("flutter.cancelled_calls")};
    };

    static constexpr qint64 eventBadgeDaysDefault = 14;

    // Keeps the store, which must outlive this object; reads nothing.
    explicit LocalSettings(UserDefaults& defaults)
        : m_defaults(defaults)
    {
    }

    // The store itself, for owners that need keys outside this view.
    UserDefaults& defaults() const { return m_defaults; }

    std::optional<QString> textScaleRaw() const;
    // Absent removes the key.
    void setTextScaleRaw(const std::optional<QString>& value);

    // Stored as the text "1" or "0"; absent reads true.
    bool weakNetMode() const override;
    void setWeakNetMode(bool value);

    AudioRoutePref callAudioRoutePref() const override;
    void setCallAudioRoutePref(AudioRoutePref value);

    // How many days ahead the upcoming-events badge looks; stored as decimal text.
    qint64 eventBadgeDays() const;
    // Clamped to 1...60.
    void setEventBadgeDays(qint64 value);

    bool statusesMuted() const;
    void setStatusesMuted(bool value);

    bool hadSession() const;
    void setHadSession(bool value);

    // A time in milliseconds; 0 when there is none.
    qint64 notifPromptAtMs() const;
    void setNotifPromptAtMs(qint64 value);

    CallReturnStyle callReturnStyle() const;
    void setCallReturnStyle(CallReturnStyle value);

    ChatWallpaperChoice chatWallpaperChoice() const;
    void setChatWallpaperChoice(ChatWallpaperChoice value);

    // 0...100; 0 means the wallpaper does not move.
    int chatWallpaperParallaxStrength() const;
    // Clamped to 0...100; also writes the motion flag.
    void setChatWallpaperParallaxStrength(int value);

    bool chatWallpaperMotion() const;
    // Off writes strength 0; on keeps a running strength, otherwise writes 60.
    void setChatWallpaperMotion(bool value);

    AutumnAppearance autumnAppearance() const;
    void setAutumnAppearance(const AutumnAppearance& value);

    MessageSoundChoice messageSound() const;
    void setMessageSound(MessageSoundChoice value);

    VoicePlaybackSpeed voicePlaybackSpeed() const;
    void setVoicePlaybackSpeed(VoicePlaybackSpeed value);

    // Forgets what belongs to the signed-in user: only the call return style.
    void clearUserScoped();

private:
    UserDefaults& m_defaults;
};

} // namespace qelt
