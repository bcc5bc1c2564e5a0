#include "MessageSounds/MessageSoundSnapshot.h"

namespace qelt {

namespace {

double secondsSinceEpoch(Date now) { return double(now.microsecondsSinceEpoch) / 1'000'000.0; }

bool leaseHolds(const UserDefaults& defaults, Date now)
{
    if (!defaults.boolValue(MessageSoundSnapshot::callKey))
        return false;
    const double left = defaults.doubleValue(MessageSoundSnapshot::callUntilKey) - secondsSinceEpoch(now);
    return left > 0 && left <= MessageSoundSnapshot::callLease;
}

} // namespace

void MessageSoundSnapshot::writeCall(UserDefaults* defaults, bool active, Date now)
{
    if (!defaults)
        return;
    if (active)
        defaults->set(callUntilKey, secondsSinceEpoch(now) + callLease);
    else
        defaults->set(callUntilKey, qint64(0));
    defaults->set(callKey, active);
}

bool MessageSoundSnapshot::callActive(const UserDefaults* defaults, Date now)
{
    return defaults && leaseHolds(*defaults, now);
}

MessageSoundChoice MessageSoundSnapshot::choice(const UserDefaults* defaults)
{
    return defaults ? messageSoundFromSaved(defaults->string(choiceKey)) : MessageSoundChoice::system;
}

void MessageSoundSnapshot::write(UserDefaults* defaults, MessageSoundChoice choice,
                                 const std::optional<QString>& owner, bool enabled, const QStringList& mutedChats)
{
    if (!defaults)
        return;
    defaults->set(choiceKey, rawValue(choice));
    if (owner)
        defaults->set(ownerKey, *owner);
    else
        defaults->remove(ownerKey);
    defaults->set(enabledKey, enabled);
    QVariantList muted;
    muted.reserve(mutedChats.size());
    for (const QString& id : mutedChats)
        muted.append(id);
    defaults->set(mutedKey, UserDefaults::Value(muted));
}

bool MessageSoundSnapshot::allows(const UserDefaults* defaults, const QString& chatId, Date now)
{
    if (!defaults)
        return true;
    // A value never written counts as enabled.
    if (defaults->object(enabledKey) && !defaults->boolValue(enabledKey))
        return false;
    if (leaseHolds(*defaults, now))
        return false;
    const auto stored = defaults->object(mutedKey);
    const QVariantList* muted = stored ? std::get_if<QVariantList>(&*stored) : nullptr;
    if (!muted)
        return true;
    // Anything but a list of texts reads as no muted chat.
    for (const QVariant& id : *muted) {
        if (id.typeId() != QMetaType::QString)
            return true;
    }
    for (const QVariant& id : *muted) {
        if (id.toString() == chatId)
            return false;
    }
    return true;
}

} // namespace qelt
