#pragma once
// The REST client of a family's formal tree: the tree (remembered per sign-in), the
// requests waiting for its moderators, their decisions, a member's proposal, the
// user's own requests and the accounts matching a person's names. No state; answers of
// the wrong shape read as empty, failures of the client pass through unchanged.

#include "Api/TaskContext.h"
#include "Trees/FamilyTree.h"
#include "Trees/KinUserMatch.h"
#include "Trees/TreeChangeRequest.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

class APIClient;
struct APIRequest;

class TreeAPI {
public:
    explicit TreeAPI(APIClient& api) : m_api(&api) {}

    QCoro::Task<FamilyTree> tree(QString familyId) const;
    // What the last successful tree() of the family left for the signed-in user.
    std::optional<FamilyTree> savedTree(const QString& familyId) const;
    // Each sent under the context's sign-in when it names one.
    QCoro::Task<std::vector<TreeChangeRequest>> pending(QString familyId, TaskContext ctx = {}) const;
    QCoro::Task<void> approve(QString requestId, std::optional<QString> note = std::nullopt,
                              TaskContext ctx = {}) const;
    QCoro::Task<void> reject(QString requestId, std::optional<QString> note = std::nullopt,
                             TaskContext ctx = {}) const;
    QCoro::Task<void> submitChange(QString familyId, QString kind, JSONValue payload) const;
    QCoro::Task<std::vector<TreeChangeRequest>> myRequests(std::optional<QString> familyId) const;
    QCoro::Task<std::vector<KinUserMatch>> suggestMatches(QString familyId, std::optional<QString> firstName,
                                                          std::optional<QString> lastName,
                                                          std::optional<QString> middleName) const;

    // The path of a family's tree; ids are one path segment each.
    static QString treePath(const QString& familyId);

private:
    QCoro::Task<JSONValue> sendReading(APIRequest request, TaskContext ctx = {}) const;
    QCoro::Task<void> decide(QString requestId, QString decision, std::optional<QString> note,
                             TaskContext ctx) const;
    APIClient* m_api;
};

} // namespace qelt
