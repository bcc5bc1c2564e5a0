#pragma once
// The device-local preferences, served to screens as their port. Each value is read from the
// preference store when the store is made and by reload(); each setter writes
// through to the preference store and then publishes. A signal fires only when the
// published value changes. Main thread only.

#include "Account/LocalSettingsPort.h"

namespace qelt {

class LocalSettingsStore final : public LocalSettingsPort {
    Q_OBJECT
public:
    // Keeps the settings, which must outlive the store, and reads every value.
    explicit LocalSettingsStore(LocalSettings& settings, QObject* parent = nullptr);

    LocalSettings& settings() const { return m_settings; }

    // Re-reads every preference and publishes the values that changed, e.g. after
    // another process or an older object wrote the preference store.
    void reload();

    MessageSoundChoice messageSound() const override { return m_messageSound; }
    void setMessageSound(MessageSoundChoice value) override;

    CallReturnStyle callReturnStyle() const override { return m_callReturnStyle; }
    // Stored only when it differs from the stored style.
    void setCallReturnStyle(CallReturnStyle value) override;

    ChatWallpaperChoice chatWallpaperChoice() const override { return m_chatWallpaperChoice; }
    void setChatWallpaperChoice(ChatWallpaperChoice value) override;

    // True exactly when the strength is above 0.
    bool chatWallpaperMotion() const override { return m_chatWallpaperParallaxStrength > 0; }
    // Off stores strength 0; on keeps the strength, or stores 60 when it is 0.
    void setChatWallpaperMotion(bool value) override;

    int chatWallpaperParallaxStrength() const override { return m_chatWallpaperParallaxStrength; }
    // Stored clamped to 0...100 with the motion flag; publishes the value read back.
    void setChatWallpaperParallaxStrength(int value) override;

    AutumnAppearance autumnAppearance() const override { return m_autumnAppearance; }
    // Publishes the appearance as read back, so out-of-range sliders show their defaults.
    void setAutumnAppearance(const AutumnAppearance& value) override;

    qint64 eventBadgeDays() const override { return m_eventBadgeDays; }
    // Clamped to 1...60; stored as decimal text only when it differs from the stored value.
    void setEventBadgeDays(qint64 value) override;

    bool weakNetMode() const override { return m_weakNetMode; }
    // Stored as "1" or "0" only when it differs from the stored value.
    void setWeakNetMode(bool value) override;

    bool statusesMuted() const override { return m_statusesMuted; }
    void setStatusesMuted(bool value) override;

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
