/*
 * Keeps a copy of each device-local preference beside the stored settings and announces changes to
 * it. A setter writes the storage first and then calls a publish method, which compares with the
 * copy, updates it and emits. reload takes the same publish path to pick up values written to the
 * storage by other means. The wallpaper motion has no copy of its own here and is followed through
 * the parallax strength.
 */
#include "Account/LocalSettingsStore.h"

#include <algorithm>

namespace qelt {

namespace {

// The stored text may hold any positive number (written by other means); the badge
// window is 1 to 60 days whatever it holds.
qint64 badgeDays(qint64 value)
{
    // For example 0 becomes 1, 30 stays and 90 becomes 60.
    return std::clamp<qint64>(value, 1, 60);
}

} // namespace

// Takes the starting values straight into the fields, without signals. The settings are held by
// reference and must outlive the store.
LocalSettingsStore::LocalSettingsStore(LocalSettings& settings, QObject* parent)
    : LocalSettingsPort(parent)
    , m_settings(settings)
    , m_messageSound(settings.messageSound())
    , m_callReturnStyle(settings.callReturnStyle())
    , m_chatWallpaperChoice(settings.chatWallpaperChoice())
    , m_chatWallpaperParallaxStrength(settings.chatWallpaperParallaxStrength())
    , m_autumnAppearance(settings.autumnAppearance())
    , m_eventBadgeDays(badgeDays(settings.eventBadgeDays()))
    , m_weakNetMode(settings.weakNetMode())
    , m_statusesMuted(settings.statusesMuted())
{
}

// Only preferences that differ from their copy emit. They are published one after another, so a
// listener to an early signal can still read old values of the later ones.
void LocalSettingsStore::reload()
{
    publishMessageSound(m_settings.messageSound());
    publishCallReturnStyle(m_settings.callReturnStyle());
    publishChatWallpaperChoice(m_settings.chatWallpaperChoice());
    publishParallaxStrength(m_settings.chatWallpaperParallaxStrength());
    publishAutumnAppearance(m_settings.autumnAppearance());
    publishEventBadgeDays(badgeDays(m_settings.eventBadgeDays()));
    publishWeakNetMode(m_settings.weakNetMode());
    publishStatusesMuted(m_settings.statusesMuted());
}

void LocalSettingsStore::setMessageSound(MessageSoundChoice value)
{
    m_settings.setMessageSound(value);
    publishMessageSound(value);
}

void LocalSettingsStore::setCallReturnStyle(CallReturnStyle value)
{
    // Compares with the storage, not with the copy, which may be out of date. Publishing happens
    // in either case, so the copy catches up even when nothing is written.
    if (m_settings.callReturnStyle() != value)
        m_settings.setCallReturnStyle(value);
    publishCallReturnStyle(value);
}

void LocalSettingsStore::setChatWallpaperChoice(ChatWallpaperChoice value)
{
    m_settings.setChatWallpaperChoice(value);
    publishChatWallpaperChoice(value);
}

void LocalSettingsStore::setChatWallpaperMotion(bool value)
{
    m_settings.setChatWallpaperMotion(value);
    // The strength is read back because storing the motion can alter it; publishing it also
    // signals the motion if that has switched.
    publishParallaxStrength(m_settings.chatWallpaperParallaxStrength());
}

void LocalSettingsStore::setChatWallpaperParallaxStrength(int value)
{
    m_settings.setChatWallpaperParallaxStrength(value); // clamps to 0...100
    // Reads the stored number instead of passing on the argument, so 150 is announced as 100.
    publishParallaxStrength(m_settings.chatWallpaperParallaxStrength());
}

void LocalSettingsStore::setAutumnAppearance(const AutumnAppearance& value)
{
    m_settings.setAutumnAppearance(value);
    // Publishes what the settings hold after the write, which is what a later reload would compare
    // with.
    publishAutumnAppearance(m_settings.autumnAppearance());
}

void LocalSettingsStore::setEventBadgeDays(qint64 value)
{
    const qint64 clamped = badgeDays(value);
    // The raw stored number is compared, so a stored 90 is rewritten when 60 is set, although the
    // copy already says 60 and no signal follows.
    if (m_settings.eventBadgeDays() != clamped)
        m_settings.setEventBadgeDays(clamped);
    publishEventBadgeDays(clamped);
}

void LocalSettingsStore::setWeakNetMode(bool value)
{
    if (m_settings.weakNetMode() != value)
        m_settings.setWeakNetMode(value);
    publishWeakNetMode(value);
}

void LocalSettingsStore::setStatusesMuted(bool value)
{
    m_settings.setStatusesMuted(value);
    publishStatusesMuted(value);
}

// As in the other publish methods, an equal value ends here, which stops a listener that writes
// the value back from looping, and the copy is updated before the signal.
void LocalSettingsStore::publishMessageSound(MessageSoundChoice value)
{
    if (m_messageSound == value)
        return;
    m_messageSound = value;
    Q_EMIT messageSoundChanged(value);
}

void LocalSettingsStore::publishCallReturnStyle(CallReturnStyle value)
{
    if (m_callReturnStyle == value)
        return;
    m_callReturnStyle = value;
    Q_EMIT callReturnStyleChanged(value);
}

void LocalSettingsStore::publishChatWallpaperChoice(ChatWallpaperChoice value)
{
    if (m_chatWallpaperChoice == value)
        return;
    m_chatWallpaperChoice = value;
    Q_EMIT chatWallpaperChoiceChanged(value);
}

void LocalSettingsStore::publishParallaxStrength(int value)
{
    if (m_chatWallpaperParallaxStrength == value)
        return;
    // Taken before the strength changes, since the motion is judged by it. A change of strength
    // that leaves the motion as it was emits only the strength signal.
    const bool motionBefore = chatWallpaperMotion();
    m_chatWallpaperParallaxStrength = value;
    Q_EMIT chatWallpaperParallaxStrengthChanged(value);
    if (chatWallpaperMotion() != motionBefore)
        Q_EMIT chatWallpaperMotionChanged(chatWallpaperMotion());
}

void LocalSettingsStore::publishAutumnAppearance(const AutumnAppearance& value)
{
    if (m_autumnAppearance == value)
        return;
    m_autumnAppearance = value;
    Q_EMIT autumnAppearanceChanged(value);
}

void LocalSettingsStore::publishEventBadgeDays(qint64 value)
{
    if (m_eventBadgeDays == value)
        return;
    m_eventBadgeDays = value;
    Q_EMIT eventBadgeDaysChanged(value);
}

void LocalSettingsStore::publishWeakNetMode(bool value)
{
    if (m_weakNetMode == value)
        return;
    m_weakNetMode = value;
    Q_EMIT weakNetModeChanged(value);
}

void LocalSettingsStore::publishStatusesMuted(bool value)
{
    if (m_statusesMuted == value)
        return;
    m_statusesMuted = value;
    Q_EMIT statusesMutedChanged(value);
}

} // namespace qelt
