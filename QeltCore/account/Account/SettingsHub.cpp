#include "Account/SettingsHub.h"

#include <algorithm>

namespace qelt {

const std::array<SettingsHub::StatusTtlOption, 7>& SettingsHub::statusTtlOptions()
{
    static const std::array<StatusTtlOption, 7> options{{
        {6, QStringLiteral("6 часов")},
        {12, QStringLiteral("12 часов")},
        {24, QStringLiteral("Сутки")},
        {48, QStringLiteral("2 дня")},
        {72, QStringLiteral("3 дня")},
        {168, QStringLiteral("Неделя")},
        {0, QStringLiteral("Не исчезают")},
    }};
    return options;
}

QString SettingsHub::statusTtlLabel(qint64 hours)
{
    for (const StatusTtlOption& option : statusTtlOptions()) {
        if (option.hours == hours)
            return option.label;
    }
    return QString::number(hours) + QStringLiteral(" ч");
}

int SettingsHub::sliderSeconds(qint64 seconds)
{
    return int(std::clamp<qint64>(seconds, statusPhotoSecondsRange.lower, statusPhotoSecondsRange.upper));
}

} // namespace qelt
