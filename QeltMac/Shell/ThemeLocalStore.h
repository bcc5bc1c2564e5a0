#pragma once
// The device-local theme pair and appearance, as JSON texts in the device preferences.

#include "Appearance/ThemeAppearance.h"

#include <optional>

namespace qelt {

class UserDefaults;

class ThemeLocalStore {
public:
    static inline const QString pairKey = QStringLiteral("qelt.theme_pair");
    static inline const QString appearanceKey = QStringLiteral("qelt.appearance");

    explicit ThemeLocalStore(UserDefaults& defaults) : m_defaults(defaults) {}
    virtual ~ThemeLocalStore() = default;

    // Nothing when missing or unreadable.
    virtual std::optional<ThemePair> pair() const;
    virtual void setPair(const ThemePair& pair);
    virtual std::optional<Appearance> appearance() const;
    virtual void setAppearance(const Appearance& appearance);

private:
    UserDefaults& m_defaults;
};

} // namespace qelt
