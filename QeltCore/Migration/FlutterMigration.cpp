#include "Migration/FlutterMigration.h"

#include "Secrets/KeychainError.h"
#include "Secrets/SecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <utility>
#include <vector>

namespace qelt {

FlutterMigration::Outcome FlutterMigration::runIfNeeded() noexcept
{
    UserDefaults& defaults = settings.defaults();
    if (defaults.boolValue(LocalSettings::Key::migratedV1))
        return Outcome::alreadyDone();

    const QString preferenceKeys[] = {LocalSettings::Key::textScale, LocalSettings::Key::weakNetMode,
                                      LocalSettings::Key::callAudioRoutePref, LocalSettings::Key::eventBadgeDays};
    // Everything is read before anything is written, so a lock changes nothing.
    std::vector<std::pair<QString, QString>> kept;
    bool unreadKey = false;
    for (const QString& key : preferenceKeys) {
        std::optional<QString> value;
        try {
            value = keychain.read(key);
        } catch (const KeychainError& error) {
            if (error.isLocked())
                return Outcome::deferredUntilUnlock();
            unreadKey = true;
            continue;
        } catch (...) {
            unreadKey = true;
            continue;
        }
        if (value && !value->isEmpty())
            kept.emplace_back(key, *value);
    }

    QStringList copied;
    for (const auto& [key, value] : kept) {
        // A value the current generation already wrote wins.
        if (defaults.object(key))
            continue;
        defaults.set(key, value);
        copied.append(key);
    }
    for (const QString& key : LocalSettings::Key::flutterCallState)
        defaults.remove(key);
    tokens.migrateAccessibility();
    // Last, and only when no preference was left unread: a key skipped after a
    // passing failure would otherwise be lost for good. Every step above may repeat.
    if (!unreadKey)
        defaults.set(LocalSettings::Key::migratedV1, true);
    return Outcome::done(std::move(copied));
}

} // namespace qelt
