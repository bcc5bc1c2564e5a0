/*
 * Passes the reference to the avatar policy built on the base address and returns an accepted URL
 * as fully percent-encoded text, or none when the policy yields no URL.
 */
#include "CallModel/CallCallerAvatar.h"

#include "Api/AppConfig.h"
#include "Push/NotificationAvatar064URLPolicy.h"

namespace qelt::CallCallerAvatar {

std::optional<QString> publicURL(const std::optional<QString>& reference)
{
    return publicURL(AppConfig::apiBaseURL(), reference);
}

std::optional<QString> publicURL(const QString& apiBaseURL, const std::optional<QString>& reference)
{
    if (const std::optional<QUrl> url = NotificationAvatar064URLPolicy(apiBaseURL).url(reference))
        return url->toString(QUrl::FullyEncoded);
    return std::nullopt;
}

} // namespace qelt::CallCallerAvatar
