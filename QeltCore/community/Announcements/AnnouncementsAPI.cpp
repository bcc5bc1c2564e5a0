#include "Announcements/AnnouncementsAPI.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

namespace {

const QString announcementsPath = QStringLiteral("/announcements");

APIClient::Query familyQuery(const std::optional<QString>& familyId)
{
    APIClient::Query query;
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    return query;
}

QCoro::Task<void> post(APIClient* api, QString path, std::optional<JSONValue> body, TaskContext ctx)
{
    APIRequest request(HTTPMethod::Post, std::move(path), {},
                       body ? APIRequest::Body::json(std::move(*body)) : APIRequest::Body::none(), true, std::nullopt,
                       AnnouncementsAPI::timeout);
    auto sending = api->send(std::move(request), std::move(ctx));
    co_await std::move(sending);
}

} // namespace

QCoro::Task<QList<Announcement>> AnnouncementsAPI::list(std::optional<QString> familyId, TaskContext ctx) const
{
    auto fetching = m_api->get(announcementsPath, familyQuery(familyId), true, std::move(ctx));
    co_return Announcement::list(co_await std::move(fetching));
}

std::optional<QList<Announcement>> AnnouncementsAPI::savedList(const std::optional<QString>& familyId,
                                                               const TaskContext& ctx) const
{
    const std::optional<JSONValue> saved = m_api->remembered(announcementsPath, familyQuery(familyId), ctx);
    return saved ? std::optional(Announcement::list(*saved)) : std::nullopt;
}

QCoro::Task<void> AnnouncementsAPI::create(QString text, std::optional<QString> familyId, TaskContext ctx) const
{
    std::vector<JSONObject::Member> members;
    members.emplace_back(QStringLiteral("text"), JSONValue(text));
    if (familyId)
        members.emplace_back(QStringLiteral("familyId"), JSONValue(*familyId));
    return post(m_api, announcementsPath, JSONValue(JSONObject(std::move(members))), std::move(ctx));
}

QCoro::Task<void> AnnouncementsAPI::approve(QString id, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"announcements", id, u"approve"}), std::nullopt, std::move(ctx));
}

QCoro::Task<void> AnnouncementsAPI::reject(QString id, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"announcements", id, u"reject"}), std::nullopt, std::move(ctx));
}

} // namespace qelt
