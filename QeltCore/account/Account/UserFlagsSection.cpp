/*
 * Gives each section of flags its storage key, its titles and the list of switches to show. The
 * functions are plain lookups without shared state.
 */
#include "Account/UserFlagsSection.h"

namespace qelt {

QString rawValue(UserFlagsSection section)
{
    // With no default case, compilers can warn when a new section is not handled; the return after
    // the switch serves values outside the enumeration.
    switch (section) {
    // UserFlagsStore both reads and writes the settings under this text, so changing it would
    // leave flags already saved unread.
    case UserFlagsSection::privacy: return QStringLiteral("privacy");
    case UserFlagsSection::notifications: return QStringLiteral("notifications");
    }
    return {};
}

QString title(UserFlagsSection section)
{
    switch (section) {
    case UserFlagsSection::privacy: return QStringLiteral("Приватность");
    case UserFlagsSection::notifications: return QStringLiteral("Уведомления");
    }
    return {};
}

QString lastSeenTitle(UserFlagsSection)
{
    return QStringLiteral("Время посещения");
}

std::vector<UserFlagItem> items(UserFlagsSection section)
{
    switch (section) {
    case UserFlagsSection::privacy:
        // Each key is the name a flag is stored under, and the order is that of the list.
        // "hideLastSeen" is not among them: it has its own title and its own accessors in the
        // store.
        return {
            {QStringLiteral("showPhone"), QStringLiteral("Телефон")},
            {QStringLiteral("showBirthDate"), QStringLiteral("Дата рождения")},
            {QStringLiteral("showGender"), QStringLiteral("Пол")},
            {QStringLiteral("showMaritalStatus"), QStringLiteral("Семейный статус")},
            {QStringLiteral("showBio"), QStringLiteral("О себе")},
        };
    case UserFlagsSection::notifications: return {};
    }
    return {};
}

std::optional<QString> explanation(UserFlagsSection section)
{
    if (section != UserFlagsSection::privacy)
        return std::nullopt;
    return QStringLiteral("Отметьте, что смогут видеть другие участники в вашей карточке (при долгом нажатии на "
                          "ваш ник в чате). Имя, фамилия, второе имя и аватар видны всегда.");
}

} // namespace qelt
