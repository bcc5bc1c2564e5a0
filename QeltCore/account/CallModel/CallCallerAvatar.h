#pragma once
// A caller's raw avatar reference as the public address that may be shown beside an
// incoming call: what the notification avatar policy accepts at the API's origin.

#include <QtCore/QString>

#include <optional>

namespace qelt::CallCallerAvatar {

// Against AppConfig::apiBaseURL(), with no further origins; none when absent or refused.
std::optional<QString> publicURL(const std::optional<QString>& reference);
// The same against a given base address.
std::optional<QString> publicURL(const QString& apiBaseURL, const std::optional<QString>& reference);

} // namespace qelt::CallCallerAvatar
