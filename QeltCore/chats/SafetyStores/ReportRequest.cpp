#include "SafetyStores/ReportRequest.h"

#include "Chats/ChatRecordText.h"

#include <vector>

namespace qelt {

std::optional<ReportReason> reportReasonFromCode(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    return fromRawValue<ReportReason>(ChatRecordText::trimmedSpacesAndTabs(*code).toLower());
}

QString label(ReportReason reason)
{
    switch (reason) {
    case ReportReason::spam: return QStringLiteral("Спам или реклама");
    case ReportReason::abuse: return QStringLiteral("Оскорбления или травля");
    case ReportReason::nudity: return QStringLiteral("Непристойное содержимое");
    case ReportReason::violence: return QStringLiteral("Насилие или угрозы");
    case ReportReason::hate: return QStringLiteral("Разжигание ненависти");
    case ReportReason::other: return QStringLiteral("Другое");
    }
    return {};
}

ReportTarget reportUser(const QString& userId, const std::optional<QString>& name)
{
    return ReportTarget{ReportTargetType::user, userId, userId, name};
}

JSONValue ReportRequest::body(const ReportTarget& target, ReportReason reason, const std::optional<QString>& comment)
{
    std::vector<JSONObject::Member> members{{QStringLiteral("targetType"), JSONValue(rawValue(target.type))},
                                            {QStringLiteral("targetId"), JSONValue(target.id)},
                                            {QStringLiteral("reason"), JSONValue(rawValue(reason))}};
    if (comment) {
        const QString cut =
            ChatRecordText::firstCharacters(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(*comment), commentMax);
        if (!cut.isEmpty())
            members.emplace_back(QStringLiteral("comment"), JSONValue(cut));
    }
    return JSONValue(JSONObject(std::move(members)));
}

} // namespace qelt
