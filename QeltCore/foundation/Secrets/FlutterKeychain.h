#pragma once
// The production secure store: Secret Service items (the default collection) found
// by service and key, reached through QtKeychain with its plain-text fallback off.
//
// The platform has no accessibility classes, so the class of an item is kept in a
// companion item under the service `service + ".accessibility"` and the same key.
// An item whose companion is missing has no known class (accessibility() answers
// nullopt), so TokenStore::migrateAccessibility() rewrites it as afterFirstUnlock.
// Both classes are readable while the collection is unlocked.
//
// A locked collection is reported as KeychainError::locked and is never unlocked
// here: the store asks the Secret Service over D-Bus before every operation, because
// gnome-keyring would otherwise try to prompt and then answer a locked read as "not
// found" and a locked delete as success.
//
// Status codes of KeychainError::unexpected thrown by this store (stable):
//   -1002  the keychain could not delete an item  (QKeychain::CouldNotDeleteEntry)
//   -1005  no keychain service is available       (QKeychain::NoBackendAvailable)
//   -1006  the keychain is not available here     (QKeychain::NotImplemented)
//   -1007  any other keychain failure             (QKeychain::OtherError)
//   -1100  no Qt application object exists, so the keychain thread cannot run
// (that is -(1000 + QKeychain::Error)). "Not found" is no failure; "access denied"
// (by the user or otherwise) is reported as `locked`.
//
// A keychain call that does not answer within the keychain queue's time-out is
// reported as `locked` as well: the keychain cannot be used now.
//
// A write on a desktop without a default collection (no keyring yet) first creates
// it, alias "default", label "Default keyring", as libsecret would; the Secret
// Service then asks the user for the new keyring's password, and the write waits for
// the answer with the queue's time-out held (KeychainQueue::PromptShown). A dismissed
// prompt is `locked`.
//
// Every operation is one job on the keychain queue (Secrets/KeychainQueue.h), where
// the Secret Service is asked and waited for. Called from the keychain thread (a job
// of a caller that awaits it) it runs at once; from any other thread it waits for its
// job; the GUI thread should reach it only through jobs it awaits (KeychainQueue::run,
// the token store's awaited forms). A QCoreApplication must exist.

#include "Secrets/SecureStore.h"

namespace qelt {

class FlutterKeychain final : public SecureStore {
public:
    // The service under which the previous application generation kept its items.
    static inline const QString flutterService = QStringLiteral("flutter_secure_storage_service");

    explicit FlutterKeychain(QString service) : service(std::move(service)) {}

    std::optional<QString> read(const QString& key) override;
    // One pass: one lock query and one search of the service's items, whose secrets
    // come in one call, read as QtKeychain reads them. Items that are locked where the
    // default collection is not are read one by one, as read() does.
    QHash<QString, QString> readAll(const QStringList& keys) override;
    // A failure keeps the earlier value: the item is replaced in place, never deleted first.
    void write(const QString& key, const QString& value, KeychainAccessibility accessibility) override;
    void remove(const QString& key) override;
    std::optional<KeychainAccessibility> accessibility(const QString& key) override;

    QString service;

private:
    QString companionService() const { return service + QStringLiteral(".accessibility"); }
};

} // namespace qelt
