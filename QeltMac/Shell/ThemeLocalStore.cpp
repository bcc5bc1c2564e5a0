/*
 * Keeps the theme pair and the appearance as JSON text under separate preference keys, converting
 * between UTF-8 bytes and strings on the way; a missing text gives nothing without any parsing.
 */
#include "Shell/ThemeLocalStore.h"

#include "Settings/UserDefaults.h"

namespace qelt {

std::optional<ThemePair> ThemeLocalStore::pair() const
{
    const auto text = m_defaults.string(pairKey);
    return text ? ThemePair::fromJSON(text->toUtf8()) : std::nullopt;
}

void ThemeLocalStore::setPair(const ThemePair& pair)
{
    m_defaults.set(pairKey, QString::fromUtf8(pair.toJSON()));
}

std::optional<Appearance> ThemeLocalStore::appearance() const
{
    const auto text = m_defaults.string(appearanceKey);
    return text ? Appearance::fromJSON(text->toUtf8()) : std::nullopt;
}

void ThemeLocalStore::setAppearance(const Appearance& appearance)
{
    m_defaults.set(appearanceKey, QString::fromUtf8(appearance.toJSON()));
}

} // namespace qelt
