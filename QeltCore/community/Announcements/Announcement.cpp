#include "Announcements/Announcement.h"

#include "CommunityKit/CommunityJSON.h"
#include "Dates/RuDateFormat.h"

namespace qelt {

std::optional<Announcement> Announcement::fromJSON(const JSONValue& json, Date now)
{
    const std::optional<QString> id = CommunityJSON::recordId(json);
    if (!id)
        return std::nullopt;
    Announcement announcement;
    announcement.id = *id;
    announcement.authorName = CommunityJSON::text(json, u"authorName").value_or(QString());
    announcement.authorAvatar = CommunityJSON::text(json, u"authorAvatar");
    announcement.text = CommunityJSON::text(json, u"text").value_or(QString());
    announcement.createdAt = CommunityJSON::date(json, u"createdAt", QTimeZone::systemTimeZone()).value_or(now);
    announcement.familyId = CommunityJSON::text(json, u"familyId");
    return announcement;
}

QList<Announcement> Announcement::list(const JSONValue& json)
{
    QList<Announcement> items;
    const JSONArray* array = json.array();
    if (!array)
        return items;
    const Date now = Date::now();
    for (const JSONValue& element : *array)
        if (std::optional<Announcement> announcement = fromJSON(element, now))
            items.push_back(std::move(*announcement));
    return items;
}

QString Announcement::dateText(const QTimeZone& timeZone) const
{
    return RuDateFormat::format(createdAt, u"d MMM, HH:mm", timeZone);
}

} // namespace qelt
