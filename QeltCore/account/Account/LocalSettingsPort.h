/*
 * Gives screens an abstract, observable view of the device-local preferences, so they depend on
 * neither the storage nor the class behind it. Each preference is a getter, a setter and a change
 * signal tied together by a property, which lets property bindings follow it. A write goes through
 * the setter and comes back as a signal carrying the new value.
 */
#pragma once
// What screens see of the device-local preferences: each value, announced by a signal
// when it changes, and its setter, which stores it at once. `LocalSettingsStore` serves it.

#include "Settings/LocalSettings.h"

#include <QtCore/QObject>

namespace qelt {

// A new preference needs all four pieces, property, getter, setter and signal, and an
// implementation in LocalSettingsStore, which stays abstract without it.
class LocalSettingsPort : public QObject {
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
    using QObject::QObject;

    virtual MessageSoundChoice messageSound() const = 0;
    virtual void setMessageSound(MessageSoundChoice value) = 0;
    virtual CallReturnStyle callReturnStyle() const = 0;
    virtual void setCallReturnStyle(CallReturnStyle value) = 0;
    virtual ChatWallpaperChoice chatWallpaperChoice() const = 0;
    virtual void setChatWallpaperChoice(ChatWallpaperChoice value) = 0;
    virtual bool chatWallpaperMotion() const = 0;
    // Not independent of the parallax strength: LocalSettingsStore answers this call by publishing
    // the strength, and signals the motion when a change of strength switches it.
    virtual void setChatWallpaperMotion(bool value) = 0;
    virtual int chatWallpaperParallaxStrength() const = 0;
    // The value announced can differ from the one passed, since LocalSettingsStore reads the
    // strength back after storing it.
    virtual void setChatWallpaperParallaxStrength(int value) = 0;
    virtual AutumnAppearance autumnAppearance() const = 0;
    virtual void setAutumnAppearance(const AutumnAppearance& value) = 0;
    virtual qint64 eventBadgeDays() const = 0;
    // LocalSettingsStore limits the number to 1 to 60, so setting 90 announces 60.
    virtual void setEventBadgeDays(qint64 value) = 0;
    virtual bool weakNetMode() const = 0;
    virtual void setWeakNetMode(bool value) = 0;
    virtual bool statusesMuted() const = 0;
    virtual void setStatusesMuted(bool value) = 0;

Q_SIGNALS:
    // The types are written with their namespace because Qt's meta-object compiler records them as
    // spelled, and the name has to match the registered type.
    void messageSoundChanged(qelt::MessageSoundChoice value);
    void callReturnStyleChanged(qelt::CallReturnStyle value);
    void chatWallpaperChoiceChanged(qelt::ChatWallpaperChoice value);
    void chatWallpaperMotionChanged(bool value);
    void chatWallpaperParallaxStrengthChanged(int value);
    void autumnAppearanceChanged(const qelt::AutumnAppearance& value);
    void eventBadgeDaysChanged(qint64 value);
    void weakNetModeChanged(bool value);
    void statusesMutedChanged(bool value);

};

} // namespace qelt
