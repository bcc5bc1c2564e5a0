/*
 * Loads the auto-download policy from its stored JSON text and saves each accepted change before
 * announcing it.
 */
#include "Settings/MediaAutoDownloadSettings090.h"

#include "Settings/UserDefaults.h"

namespace qelt {

MediaAutoDownloadSettings090::MediaAutoDownloadSettings090(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // The preferences keep no bytes: the JSON document is stored as its text.
    const std::optional<QString> stored = defaults.string(MediaAutoDownloadPolicy090::storageKey);
    m_policy = stored ? MediaAutoDownloadPolicy090::fromStored(stored->toUtf8()) : MediaAutoDownloadPolicy090{};
}

void MediaAutoDownloadSettings090::set(const MediaAutoDownloadRule090& rule, MediaAutoDownloadProfile090 profile)
{
    MediaAutoDownloadPolicy090 next = m_policy;
    // make() runs before the comparison, so a rule that it corrects to the current one counts as
    // no change.
    next[profile] = MediaAutoDownloadRule090::make(rule.isEnabled, rule.kinds, rule.limitMiB);
    if (next == m_policy)
        return;
    m_defaults.set(MediaAutoDownloadPolicy090::storageKey, QString::fromUtf8(next.stored()));
    // The member is updated before the signal, so a slot that calls policy() sees the new one.
    m_policy = next;
    Q_EMIT policyChanged(m_policy);
}

} // namespace qelt
