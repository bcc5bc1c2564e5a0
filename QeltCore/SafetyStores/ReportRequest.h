#pragma once
// What a complaint says: why (the reasons the report sheet offers, with their Russian
// labels), the key under which a reported thing is remembered, and the body sent.

#include "Api/HTTPMethod.h"
#include "Chats/ReportTarget.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

QString rawValue(ReportTargetType type);
// Exact raw values only.
template<>
std::optional<ReportTargetType> fromRawValue<ReportTargetType>(QStringView raw);
inline constexpr std::array<ReportTargetType, 5> allReportTargetTypes{
    ReportTargetType::message, ReportTargetType::status, ReportTargetType::post, ReportTargetType::comment,
    ReportTargetType::user};

enum class ReportReason { spam, abuse, nudity, violence, hate, other };
// In the order the report sheet offers them.
inline constexpr std::array<ReportReason, 6> allReportReasons{ReportReason::spam,     ReportReason::abuse,
                                                              ReportReason::nudity,   ReportReason::violence,
                                                              ReportReason::hate,     ReportReason::other};
QString rawValue(ReportReason reason);
template<>
std::optional<ReportReason> fromRawValue<ReportReason>(QStringView raw);
// A code as other answers carry it: spaces and tabs around it and letter case ignored
// (line breaks are not trimmed).
std::optional<ReportReason> reportReasonFromCode(const std::optional<QString>& code);
QString label(ReportReason reason);

// A person as a complaint's target: the identifier is the reported thing and its author.
ReportTarget reportUser(const QString& userId, const std::optional<QString>& name);
inline QString reportKey(const ReportTarget& target) { return ReportKeys::key(target.type, target.id); }

struct ReportRequest {
    // The most characters of a comment that are sent.
    static constexpr int commentMax = 500;
    // "targetType", "targetId", "reason", and "comment" when something is left of it
    // once trimmed and cut to commentMax characters.
    static JSONValue body(const ReportTarget& target, ReportReason reason, const std::optional<QString>& comment);
};

} // namespace qelt
