#pragma once
// One announcement of a family or of the whole network, and the announcements' REST
// calls: the list remembered per sign-in and family, publishing, and the administrator's
// decisions (ids as one path segment).

#include "Api/TaskContext.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class APIClient;

struct Announcement {
    QString id;
    QString authorName;
    std::optional<QString> authorAvatar;
    QString text;
    Date createdAt;
    std::optional<QString> familyId;

    // None without an object or a non-empty "id"; a missing or unreadable "createdAt" is now.
    static std::optional<Announcement> fromJSON(const JSONValue& json, Date now);
    // The readable elements of an array in order, all read with one now; anything else is empty.
    static QList<Announcement> list(const JSONValue& json);
    // "5 мар., 14:07" in the zone.
    QString dateText(const QTimeZone& timeZone) const;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

class AnnouncementsAPI {
public:
    static constexpr double timeout = 20;

    explicit AnnouncementsAPI(APIClient& api) : m_api(&api) {}
    APIClient& client() const { return *m_api; }

    QCoro::Task<QList<Announcement>> list(std::optional<QString> familyId, TaskContext ctx = {}) const;
    std::optional<QList<Announcement>> savedList(const std::optional<QString>& familyId,
                                                 const TaskContext& ctx = {}) const;
    // {"text", "familyId" only when a family is given}; the answer's body is not used.
    QCoro::Task<void> create(QString text, std::optional<QString> familyId, TaskContext ctx = {}) const;
    QCoro::Task<void> approve(QString id, TaskContext ctx = {}) const;
    QCoro::Task<void> reject(QString id, TaskContext ctx = {}) const;

private:
    APIClient* m_api;
};

} // namespace qelt
