#pragma once
// The device-local preferences that screens observe. Each value is read from the
// preference store when the store is made and by reload(); each setter writes
// through to the preference store and then publishes. A signal fires only when the
// published value changes. Main thread only.

#include "Settings/LocalSettings.h"

#include <QtCore/QObject>

namespace qelt {

class LocalSettingsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qelt::MessageSoundChoice messageSound READ messageSound WRITE setMessageSound NOTIFY messageSoundChanged)
    Q_PROPERTY(qelt::CallReturnStyle callReturnStyle READ callReturnStyle WRITE setCallReturnStyle NOTIFY
                   callReturnStyleChanged)
    Q_PROPERTY(qelt::ChatWallpaperChoice chatWallpaperChoice READ chatWallpaperChoice WRITE setChatWallpaperChoice
                   NOTIFY chatWallpaperChoiceChanged)
    Q_PROPERTY(bool chatWallpaperMotion READ chatWallpaperMotion WRITE setChatWallpaperMotion NOTIFY
                   chatWallpaperMotionChanged)
    Q_PROPERTY(int chatWallpaperParallaxStrength READ chatWallpaperParallaxStrength WRITE
                   setChatWallpaperParallaxStrength NOTIFY chatWallpaperParallaxStrengthChanged)
    Q_PROPERTY(qelt::AutumnAppearance autumnAppearance READ autumnAppearance WRITE setAutumnAppearance NOTIFY
                   autumnAppearanceChanged)
    Q_PROPERTY(qint64 eventBadgeDays READ eventBadgeDays WRITE setEventBadgeDays NOTIFY eventBadgeDaysChanged)
    Q_PROPERTY(bool weakNetMode READ weakNetMode WRITE setWeakNetMode NOTIFY weakNetModeChanged)
    Q_PROPERTY(bool statusesMuted READ statusesMuted WRITE setStatusesMuted NOTIFY statusesMutedChanged)

public:
    // Keeps the settings, which must outlive the store, and reads every value.
    explicit LocalSettingsStore(LocalSettings& settings, QObject* parent = nullptr);

    LocalSettings& settings() const { return m_settings; }

    // Re-reads every preference and publishes the values that changed, e.g. after
    // another process or an older object wrote the preference store.
    void reload();

    MessageSoundChoice messageSound() const { return m_messageSound; }
    void setMessageSound(MessageSoundChoice value);

    CallReturnStyle callReturnStyle() const { return m_callReturnStyle; }
    // Stored only when it differs from the stored style.
    void setCallReturnStyle(CallReturnStyle value);

    ChatWallpaperChoice chatWallpaperChoice() const { return m_chatWallpaperChoice; }
    void setChatWallpaperChoice(ChatWallpaperChoice value);

    // True exactly when the strength is above 0.
    bool chatWallpaperMotion() const { return m_chatWallpaperParallaxStrength > 0; }
    // Off stores strength 0; on keeps the strength, or stores 60 when it is 0.
    void setChatWallpaperMotion(bool value);

    int chatWallpaperParallaxStrength() const { return m_chatWallpaperParallaxStrength; }
    // Stored clamped to 0...100 with the motion flag; publishes the value read back.
    void setChatWallpaperParallaxStrength(int value);

    AutumnAppearance autumnAppearance() const { return m_autumnAppearance; }
    // Publishes the appearance as read back, so out-of-range sliders show their defaults.
    void setAutumnAppearance(const AutumnAppearance& value);

    qint64 eventBadgeDays() const { return m_eventBadgeDays; }
    // Clamped to 1...60; stored as decimal text only when it differs from the stored value.
    void setEventBadgeDays(qint64 value);

    bool weakNetMode() const { return m_weakNetMode; }
    // Stored as "1" or "0" only when it differs from the stored value.
    void setWeakNetMode(bool value);

    bool statusesMuted() const { return m_statusesMuted; }
    void setStatusesMuted(bool value);

Q_SIGNALS:
    void messageSoundChanged(qelt::MessageSoundChoice value);
    void callReturnStyleChanged(qelt::CallReturnStyle value);
    void chatWallpaperChoiceChanged(qelt::ChatWallpaperChoice value);
    void chatWallpaperMotionChanged(bool value);
    void chatWallpaperParallaxStrengthChanged(int value);
    void autumnAppearanceChanged(const qelt::AutumnAppearance& value);
    void eventBadgeDaysChanged(qint64 value);
    void weakNetModeChanged(bool value);
    void statusesMutedChanged(bool value);

private:
    void publishMessageSound(MessageSoundChoice value);
    void publishCallReturnStyle(CallReturnStyle value);
    void publishChatWallpaperChoice(ChatWallpaperChoice value);
    void publishParallaxStrength(int value); // also the motion flag derived from it
    void publishAutumnAppearance(const AutumnAppearance& value);
    void publishEventBadgeDays(qint64 value);
    void publishWeakNetMode(bool value);
    void publishStatusesMuted(bool value);

    LocalSettings& m_settings;
    MessageSoundChoice m_messageSound;
    CallReturnStyle m_callReturnStyle;
    ChatWallpaperChoice m_chatWallpaperChoice;
    int m_chatWallpaperParallaxStrength;
    AutumnAppearance m_autumnAppearance;
    qint64 m_eventBadgeDays;
    bool m_weakNetMode;
    bool m_statusesMuted;
};

} // namespace qelt
