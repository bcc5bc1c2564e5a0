#pragma once
// The announcements' REST calls: the list remembered per sign-in and family, publishing,
// and the administrator's decisions (ids as one path segment).

#include "Announcements/Announcement.h"
#include "Api/TaskContext.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class APIClient;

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
