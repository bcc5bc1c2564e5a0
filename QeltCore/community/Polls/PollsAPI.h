#pragma once
// The polls' REST calls: the lists remembered per sign-in and family, votes, archiving,
// deletion, details and the moderators' decisions. Ids are one path segment each.

#include "Api/TaskContext.h"
#include "Polls/Poll.h"
#include "Polls/PollDraft.h"

#include <QCoro/QCoroTask>

namespace qelt {

class APIClient;

class PollsAPI {
public:
    static constexpr double timeout = 20;

    explicit PollsAPI(APIClient& api) : m_api(&api) {}

    QCoro::Task<QList<Poll>> list(std::optional<QString> familyId, TaskContext ctx = {}) const;
    std::optional<QList<Poll>> savedList(const std::optional<QString>& familyId, const TaskContext& ctx = {}) const;
    QCoro::Task<QList<Poll>> listArchived(TaskContext ctx = {}) const;
    std::optional<QList<Poll>> savedArchived(const TaskContext& ctx = {}) const;
    // An answer that is no details fails as HTTP 500 with the answer.
    QCoro::Task<PollDetails> details(QString pollId, TaskContext ctx = {}) const;
    // "optionId" or "customText", whichever is given.
    QCoro::Task<void> vote(QString pollId, std::optional<QString> optionId, std::optional<QString> customText,
                           TaskContext ctx = {}) const;
    // The form's body (PollDraft::makeBody) for the family, none: without one.
    QCoro::Task<void> create(PollDraft draft, std::optional<QString> familyId, TaskContext ctx = {}) const;
    QCoro::Task<void> remove(QString pollId, TaskContext ctx = {}) const;
    QCoro::Task<void> archive(QString pollId, TaskContext ctx = {}) const;
    QCoro::Task<void> unarchive(QString pollId, TaskContext ctx = {}) const;
    QCoro::Task<void> approve(QString pollId, TaskContext ctx = {}) const;
    QCoro::Task<void> reject(QString pollId, TaskContext ctx = {}) const;

private:
    APIClient* m_api;
};

} // namespace qelt
