#pragma once
// What a complaint targets and why, with the words the server reads and writes:
// shared by the safety centre's reports and the stories' reports.

#include "Values/EnumCases.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

enum class ReportTargetType { message, status, post, comment, user };
inline constexpr std::array<ReportTargetType, 5> allReportTargetTypes{
    ReportTargetType::message, ReportTargetType::status, ReportTargetType::post, ReportTargetType::comment,
    ReportTargetType::user};
QString rawValue(ReportTargetType type);
// Exact raw values only.
template<>
std::optional<ReportTargetType> fromRawValue<ReportTargetType>(QStringView raw);

enum class ReportReason { spam, abuse, nudity, violence, hate, other };
// In the order the report sheet offers them.
inline constexpr std::array<ReportReason, 6> allReportReasons{ReportReason::spam,     ReportReason::abuse,
                                                              ReportReason::nudity,   ReportReason::violence,
                                                              ReportReason::hate,     ReportReason::other};
QString rawValue(ReportReason reason);
// Exact raw values only.
template<>
std::optional<ReportReason> fromRawValue<ReportReason>(QStringView raw);

} // namespace qelt
