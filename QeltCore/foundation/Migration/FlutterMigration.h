#pragma once
// The one-time takeover of the previous application generation's state: four
// preferences it kept in the secure store are copied into the user defaults, its
// call bookkeeping is dropped, the token items move to afterFirstUnlock, and a
// marker keeps it from running again.

#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <variant>

namespace qelt {

class LocalSettings;
class SecureStore;
class TokenStore;

class FlutterMigration {
public:
    struct Outcome {
        // The migration ran now; `copied` lists the keys written into the user
        // defaults, in the order of the preference keys.
        struct Done {
            QStringList copied;
            bool operator==(const Done&) const = default;
        };
        // The marker was already set; nothing was touched.
        struct AlreadyDone {
            bool operator==(const AlreadyDone&) const = default;
        };
        // The secure store is locked; nothing was changed and the marker is unset.
        struct DeferredUntilUnlock {
            bool operator==(const DeferredUntilUnlock&) const = default;
        };

        std::variant<Done, AlreadyDone, DeferredUntilUnlock> value;

        static Outcome done(QStringList copied) { return {Done{std::move(copied)}}; }
        static Outcome alreadyDone() { return {AlreadyDone{}}; }
        static Outcome deferredUntilUnlock() { return {DeferredUntilUnlock{}}; }
        bool operator==(const Outcome&) const = default;
    };

    // Stores the three; all must outlive the migration.
    FlutterMigration(SecureStore& keychain, LocalSettings& settings, TokenStore& tokens)
        : keychain(keychain)
        , settings(settings)
        , tokens(tokens)
    {
    }

    // Runs the migration unless the marker "native_migrated_v1" is set. When a
    // preference could not be read for a reason other than a lock, the run still
    // completes but leaves the marker unset, so that key is tried again next time.
    // The keychain is read on the keychain queue, so the GUI thread is never blocked;
    // a keychain that does not answer in time counts as locked. Never throws.
    QCoro::Task<Outcome> runIfNeeded();

    SecureStore& keychain;
    LocalSettings& settings;
    TokenStore& tokens;
};

} // namespace qelt
