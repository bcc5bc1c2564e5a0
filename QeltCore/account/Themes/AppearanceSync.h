#pragma once
// Keeps the appearance on the device and in the signed-in user's server-side settings
// (member "appearance", read by the user's other devices) in step: every local edit is
// stored, marked unsent for its account and pushed at once; at sign-in an unsent edit
// of the same account wins over the server's value, and otherwise the server's value
// is taken. One per signed-in account. Main thread only.

#include "Account/User.h"
#include "Appearance/ThemeAppearance.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ThemeLocalStore;
class UserSettingsWriter;

class AppearanceSync final {
public:
    // The server write; throws when it did not happen.
    using Save = std::function<QCoro::Task<void>(Appearance appearance)>;

    // accountId is the account this sync pushes for; the store is shared with the
    // caller and kept alive by every push in flight.
    AppearanceSync(std::shared_ptr<ThemeLocalStore> store, Save save, std::optional<QString> accountId);
    // Sets the member "appearance" of the user's settings through the writer, which
    // must outlive every push.
    static Save writerSave(UserSettingsWriter& writer);

    // Stores the edit, marks it unsent for this account and pushes it.
    void changed(const Appearance& appearance);
    // The appearance the caller must now apply, or none to keep `current`. An unsent
    // edit of this account is pushed again and wins; one of another account is dropped
    // (it must not reach this account's settings) and the server's value decides.
    std::optional<Appearance> signedIn(const std::optional<User>& user, const Appearance& current);

private:
    void push(const Appearance& appearance);

    std::shared_ptr<ThemeLocalStore> m_store;
    Save m_save;
    std::optional<QString> m_accountId;
};

} // namespace qelt
