#pragma once
// The theme pair and the appearance kept on the device, so that the right colours are
// there at the next launch before anybody signs in, and the appearance edit that has
// not reached the server yet, with the account that made it. Every read and write goes
// straight to the preferences. Main thread only.

#include "Appearance/ThemeAppearance.h"
#include "Appearance/ThemePairs.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

class UserDefaults;

class ThemeLocalStore {
public:
    static inline const QString pairKey = QStringLiteral("qelt.theme_pair");
    static inline const QString appearanceKey = QStringLiteral("qelt.appearance");
    static inline const QString appearancePendingKey = QStringLiteral("qelt.appearance_pending");
    // The account whose edit is pending: the device's preferences outlive a sign-in,
    // and one account's edit must never be sent as another's.
    static inline const QString appearancePendingUserKey = QStringLiteral("qelt.appearance_pending_user");

    explicit ThemeLocalStore(UserDefaults& defaults) : m_defaults(defaults) {}
    virtual ~ThemeLocalStore() = default;

    // Nothing when missing or unreadable.
    virtual std::optional<ThemePair> pair() const;
    // None removes the key.
    virtual void setPair(const std::optional<ThemePair>& pair);
    // An appearance stored by an earlier version, with its times as objects, is read
    // and written back once in the current form.
    virtual std::optional<Appearance> appearance() const;
    virtual void setAppearance(const std::optional<Appearance>& appearance);

    bool appearancePending() const;
    std::optional<QString> appearancePendingUser() const;
    // Pending for the account; none clears both the flag and the account.
    void setAppearancePending(const std::optional<QString>& accountId);

private:
    UserDefaults& m_defaults;
};

} // namespace qelt
