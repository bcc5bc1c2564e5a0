/*
 * Converts report targets and reasons to their wire words and back. The switches hold the only
 * spelling of each word, and parsing searches the case arrays through them, so the two directions
 * cannot drift apart.
 */
#include "Reports/ReportKinds.h"

namespace qelt {

QString rawValue(ReportTargetType type)
{
    switch (type) {
    case ReportTargetType::message: return QStringLiteral("message");
    case ReportTargetType::status: return QStringLiteral("status");
    case ReportTargetType::post: return QStringLiteral("post");
    case ReportTargetType::comment: return QStringLiteral("comment");
    case ReportTargetType::user: return QStringLiteral("user");
    }
    return {};
}

template<>
std::optional<ReportTargetType> fromRawValue<ReportTargetType>(QStringView raw)
{
    // Tries the cases in array order: "post" fails against "message" and "status", then matches
    // third. A case left out of the array could be written but never parsed.
    for (ReportTargetType type : allReportTargetTypes)
        if (raw == rawValue(type))
            return type;
    return std::nullopt;
}

QString rawValue(ReportReason reason)
{
    switch (reason) {
    case ReportReason::spam: return QStringLiteral("spam");
    case ReportReason::abuse: return QStringLiteral("abuse");
    case ReportReason::nudity: return QStringLiteral("nudity");
    case ReportReason::violence: return QStringLiteral("violence");
    case ReportReason::hate: return QStringLiteral("hate");
    case ReportReason::other: return QStringLiteral("other");
    }
    return {};
}

template<>
std::optional<ReportReason> fromRawValue<ReportReason>(QStringView raw)
{
    for (ReportReason reason : allReportReasons)
        if (raw == rawValue(reason))
            return reason;
    // Empty, unknown or differently cased text such as "Spam" ends here.
    return std::nullopt;
}

} // namespace qelt
