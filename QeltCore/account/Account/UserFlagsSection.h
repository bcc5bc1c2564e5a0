#pragma once
// The sections of the signed-in user's on/off flags kept in the server-side
// settings object: what others see on the user's card, and notifications.

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

enum class UserFlagsSection { privacy, notifications };

inline constexpr std::array<UserFlagsSection, 2> allUserFlagsSections{UserFlagsSection::privacy,
                                                                     UserFlagsSection::notifications};

struct UserFlagItem {
    QString key;
    QString title;
    friend bool operator==(const UserFlagItem&, const UserFlagItem&) = default;
};

// The member of the settings object that holds the section: "privacy", "notifications".
QString rawValue(UserFlagsSection section);
QString title(UserFlagsSection section);
// "Время посещения" in both sections.
QString lastSeenTitle(UserFlagsSection section);
std::vector<UserFlagItem> items(UserFlagsSection section);
// The line under the section's flags; none for notifications.
std::optional<QString> explanation(UserFlagsSection section);

} // namespace qelt
