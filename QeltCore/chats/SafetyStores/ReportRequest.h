#pragma once
// What a complaint says: why (the reasons the report sheet offers, with their Russian
// labels), the key under which a reported thing is remembered, and the body sent.

#include "Api/HTTPMethod.h"
#include "Chats/ReportTarget.h"
#include "Reports/ReportKinds.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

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
