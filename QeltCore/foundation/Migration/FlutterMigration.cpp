#include "Migration/FlutterMigration.h"

#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"
#include "Secrets/SecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <utility>
#include <vector>

namespace qelt {

namespace {

// One preference as read from the secure store.
struct ReadKey {
    QString key;
    std::optional<QString> value;
    bool locked = false;
    bool unread = false;
};

} // namespace

QCoro::Task<FlutterMigration::Outcome> FlutterMigration::runIfNeeded()
{
    UserDefaults& defaults = settings.defaults();
    if (defaults.boolValue(LocalSettings::Key::migratedV1))
        co_return Outcome::alreadyDone();

    const QStringList preferenceKeys{LocalSettings::Key::textScale, LocalSettings::Key::weakNetMode,
                                     LocalSettings::Key::callAudioRoutePref, LocalSettings::Key::eventBadgeDays};
    // Everything is read before anything is written, so a lock changes nothing.
    std::vector<ReadKey> read;
    try {
        // Named, not a temporary of the co_await: GCC 12 destroys those twice.
        auto job = KeychainQueue::run([store = &keychain, preferenceKeys] {
            std::vector<ReadKey> keys;
            for (const QString& key : preferenceKeys) {
                ReadKey one{key, std::nullopt};
                try {
                    one.value = store->read(key);
                } catch (const KeychainError& error) {
                    one.locked = error.isLocked();
                    one.unread = !one.locked;
                } catch (...) {
                    one.unread = true;
                }
                keys.push_back(std::move(one));
                if (keys.back().locked)
                    break;
            }
            return keys;
        });
        read = co_await std::move(job);
    } catch (const KeychainError& error) {
        if (error.isLocked())
            co_return Outcome::deferredUntilUnlock();
        read.clear();
        for (const QString& key : preferenceKeys)
            read.push_back(ReadKey{key, std::nullopt, false, true});
    }
    std::vector<std::pair<QString, QString>> kept;
    bool unreadKey = false;
    for (const ReadKey& one : read) {
        if (one.locked)
            co_return Outcome::deferredUntilUnlock();
        if (one.unread) {
            unreadKey = true;
            continue;
        }
        if (one.value && !one.value->isEmpty())
            kept.emplace_back(one.key, *one.value);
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
    co_await tokens.migrateAccessibilityAsync();
    // Last, and only when no preference was left unread: a key skipped after a
    // passing failure would otherwise be lost for good. Every step above may repeat.
    if (!unreadKey)
        defaults.set(LocalSettings::Key::migratedV1, true);
    co_return Outcome::done(std::move(copied));
}

} // namespace qelt
