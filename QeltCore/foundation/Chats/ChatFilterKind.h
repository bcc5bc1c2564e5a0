#pragma once
// The filters of the personal chat list, as its chips and its empty list name them.

#include "Values/EnumCases.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

enum class ChatFilter { all, unread, favorites, groups, channels };

template <>
inline constexpr std::array<ChatFilter, 5> allCases<ChatFilter>{
    ChatFilter::all, ChatFilter::unread, ChatFilter::favorites, ChatFilter::groups, ChatFilter::channels};

QString rawValue(ChatFilter filter); // also the filter's id
template <> std::optional<ChatFilter> fromRawValue<ChatFilter>(QStringView raw);
QString title(ChatFilter filter);
// "Ничего не нашлось" for every filter while a search text is entered.
QString emptyText(ChatFilter filter, bool searching);

} // namespace qelt
