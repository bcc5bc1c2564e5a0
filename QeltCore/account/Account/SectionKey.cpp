#include "Account/SectionKey.h"

namespace qelt {

QString rawValue(SectionKey section)
{
    switch (section) {
    case SectionKey::events: return QStringLiteral("events");
    case SectionKey::announcements: return QStringLiteral("announcements");
    case SectionKey::voting: return QStringLiteral("voting");
    }
    return QString();
}

template <> std::optional<SectionKey> fromRawValue<SectionKey>(QStringView raw)
{
    for (SectionKey section : allCases<SectionKey>) {
        if (raw == rawValue(section))
            return section;
    }
    return std::nullopt;
}

} // namespace qelt
