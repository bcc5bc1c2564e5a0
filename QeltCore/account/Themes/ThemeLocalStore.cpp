/*
 * Turns the theme pair and the appearance into JSON text in the preferences and back, and keeps
 * the mark of an unsent appearance edit beside them. Reads go through parsed(), so missing text
 * and broken text both come out as nothing instead of an exception. No value is cached here, so
 * each getter reflects what the preferences hold at that moment.
 */
#include "Themes/ThemeLocalStore.h"

#include "Settings/UserDefaults.h"

namespace qelt {

namespace {

std::optional<JSONValue> parsed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    try {
        return JSONValue::fromData(text->toUtf8());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<ThemePair> ThemeLocalStore::pair() const
{
    const auto json = parsed(m_defaults.string(pairKey));
    if (!json)
        return std::nullopt;
    // Text can be valid JSON and still not describe a pair; that failure is caught here, since
    // parsed() only covers the syntax.
    try {
        return ThemePair::fromJSON(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ThemeLocalStore::setPair(const std::optional<ThemePair>& pair)
{
    if (!pair) {
        m_defaults.remove(pairKey);
        return;
    }
    try {
        m_defaults.set(pairKey, QString::fromUtf8(pair->toJSON().encoded()));
    } catch (const std::exception&) {
        // No stale pair survives a failed write.
        m_defaults.remove(pairKey);
    }
}

std::optional<Appearance> ThemeLocalStore::appearance() const
{
    const auto json = parsed(m_defaults.string(appearanceKey));
    const auto appearance = Appearance::fromJSON(json);
    // The earlier form is read once and never written again.
    if (appearance && ((*json)[u"from"].object() || (*json)[u"to"].object()))
        m_defaults.set(appearanceKey, QString::fromUtf8(appearance->json().encoded()));
    return appearance;
}

void ThemeLocalStore::setAppearance(const std::optional<Appearance>& appearance)
{
    if (!appearance)
        m_defaults.remove(appearanceKey);
    else
        m_defaults.set(appearanceKey, QString::fromUtf8(appearance->json().encoded()));
}

bool ThemeLocalStore::appearancePending() const { return m_defaults.boolValue(appearancePendingKey); }

std::optional<QString> ThemeLocalStore::appearancePendingUser() const
{
    return m_defaults.string(appearancePendingUserKey);
}

void ThemeLocalStore::setAppearancePending(const std::optional<QString>& accountId)
{
    // The flag and the account are changed together, so a pending edit has its owner beside it.
    // Clearing stores an explicit false but removes the account's key, leaving no old id behind.
    if (accountId) {
        m_defaults.set(appearancePendingKey, true);
        m_defaults.set(appearancePendingUserKey, *accountId);
    } else {
        m_defaults.set(appearancePendingKey, false);
        m_defaults.remove(appearancePendingUserKey);
    }
}

} // namespace qelt
