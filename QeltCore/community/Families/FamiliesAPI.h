#pragma once
// The family communities' REST calls: memberships and one family's card remembered per
// sign-in (and read back only for a sign-in still current), search, creation, joining,
// the moderators' and the administrator's decisions. Ids are one path segment each.

#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "Families/FamilyRecords.h"

#include <QCoro/QCoroTask>

namespace qelt {

class APIClient;

class FamiliesAPI {
public:
    static constexpr double timeout = 20;
    static constexpr double uploadTimeout = 120;

    explicit FamiliesAPI(APIClient& api) : m_api(&api) {}
    APIClient& client() const { return *m_api; }

    QCoro::Task<QList<Membership>> mine(TaskContext ctx = {}) const;
    std::optional<QList<Membership>> savedMine(const TaskContext& ctx = {}) const;
    QCoro::Task<QList<Family>> search(QString query, TaskContext ctx = {}) const;
    // "description" only when it is not empty; none when the answer is no family.
    QCoro::Task<std::optional<Family>> create(QString name, std::optional<QString> description,
                                              TaskContext ctx = {}) const;
    // An answer that is no family card fails as HTTP 500 with the answer.
    QCoro::Task<FamilyDetail> detail(QString familyId, TaskContext ctx = {}) const;
    std::optional<FamilyDetail> savedDetail(const QString& familyId, const TaskContext& ctx = {}) const;
    // The multipart body (field "file") of a picture already read; none when the answer is no family.
    QCoro::Task<std::optional<Family>> uploadCrest(QString familyId, QByteArray multipartBody, QString contentType,
                                                   TaskContext ctx = {}) const;
    QCoro::Task<void> join(QString familyId, std::optional<QString> message, TaskContext ctx = {}) const;
    QCoro::Task<QList<JoinRequest>> joinRequests(QString familyId, TaskContext ctx = {}) const;
    QCoro::Task<void> approveMembership(QString requestId, TaskContext ctx = {}) const;
    QCoro::Task<void> rejectMembership(QString requestId, TaskContext ctx = {}) const;
    QCoro::Task<QList<PendingFamily>> pendingFamilies(TaskContext ctx = {}) const;
    QCoro::Task<void> approveFamily(QString familyId, TaskContext ctx = {}) const;
    QCoro::Task<void> rejectFamily(QString familyId, TaskContext ctx = {}) const;

private:
    QCoro::Task<JSONValue> rememberedGet(QString path, TaskContext ctx) const;
    std::optional<JSONValue> savedAnswer(const QString& path, const TaskContext& ctx) const;

    APIClient* m_api;
};

} // namespace qelt
