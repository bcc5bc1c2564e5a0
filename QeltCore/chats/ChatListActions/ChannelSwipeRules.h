/*
 * Declares the swipe actions of a channel row, their text forms, and the stateless rules that
 * choose among them.
 */
#pragma once
// The actions a channel row offers in the chat list, by the channel's membership.

#include "Feed/VamoChannel.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

enum class ChannelSwipeAction { pin, unpin, mute, unmute, leave };

// A new action must be added here with the size raised, and to the switches of rawValue and title.
// A size larger than the list would fill the rest with pin, the zero value.
template <>
inline constexpr std::array<ChannelSwipeAction, 5> allCases<ChannelSwipeAction>{
    ChannelSwipeAction::pin, ChannelSwipeAction::unpin, ChannelSwipeAction::mute, ChannelSwipeAction::unmute,
    ChannelSwipeAction::leave};

QString rawValue(ChannelSwipeAction action);
QString title(ChannelSwipeAction action);
// Declared here so that callers use this specialization and don't instantiate the general
// template.
template <>
std::optional<ChannelSwipeAction> fromRawValue<ChannelSwipeAction>(QStringView raw);

struct ChannelSwipeRules {
    static constexpr bool allowsFullSwipe = false;
    static std::vector<ChannelSwipeAction> leading(const VamoChannel& channel);
    static std::vector<ChannelSwipeAction> trailing(const VamoChannel& channel);
    static bool allows(ChannelSwipeAction action, const VamoChannel& channel);

    ChannelSwipeRules() = delete;
};

} // namespace qelt
