#pragma once
// The three community sections that collect proposals in a system chat of their own; a
// section's raw value is also the system key of its proposals chat.

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

enum class SectionKey { events, announcements, voting };

template <>
inline constexpr std::array<SectionKey, 3> allCases<SectionKey>{SectionKey::events, SectionKey::announcements,
                                                                SectionKey::voting};

QString rawValue(SectionKey section);
// Exactly a raw value, else none.
template <> std::optional<SectionKey> fromRawValue<SectionKey>(QStringView raw);

} // namespace qelt
