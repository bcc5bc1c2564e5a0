#pragma once
// The three community sections that collect proposals in a system chat of their own; a
// section's raw value is also the system key of its proposals chat.

#include "Chats/ChatSummary.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

enum class SectionKey { events, announcements, voting };

template <>
inline constexpr std::array<SectionKey, 3> allCases<SectionKey>{SectionKey::events, SectionKey::announcements,
                                                                SectionKey::voting};

QString rawValue(SectionKey section);
// Exactly a raw value, else none.
template <> std::optional<SectionKey> fromRawValue<SectionKey>(QStringView raw);

// "Предложить мероприятие", "Предложить объявление", "Предложить вопрос".
QString proposalsTitle(SectionKey key);
// The first chat of the list whose system key is the key's raw value; of the family's own
// chats first, when the chats say whose they are.
std::optional<ChatSummary> proposalsChat(SectionKey key, const std::vector<ChatSummary>& chats,
                                         const std::optional<QString>& familyId = std::nullopt);

} // namespace qelt
