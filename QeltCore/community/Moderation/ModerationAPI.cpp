/*
 * Reads the three moderation queues over HTTP and sends the decision on one proposal.
 * pendingQueues() starts a readQueue() per kind and gathers the answers, turning failures into
 * data, and pendingContent() flattens that into one list. decide() lets its failure through to the
 * caller. queueSegment() names the path part that reads and decisions share.
 */
#include "Moderation/ModerationAPI.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

namespace {

// Carries a failure as a value, so awaiting one queue cannot throw past the other two. Exactly one
// of the two fields is set.
struct QueueAnswer {
    std::optional<QList<PendingContent>> items;
    std::exception_ptr failure;
};

QString queueSegment(PendingContent::Kind kind)
{
    switch (kind) {
    case PendingContent::Kind::event: return QStringLiteral("events");
    case PendingContent::Kind::announcement: return QStringLiteral("announcements");
    case PendingContent::Kind::poll: return QStringLiteral("polls");
    }
    return {};
}

QCoro::Task<QueueAnswer> readQueue(APIClient* api, PendingContent::Kind kind, TaskContext ctx)
{
    QueueAnswer answer;
    try {
        // For polls the path is "/polls/pending-moderation".
        auto fetching = api->get(QStringLiteral("/") + queueSegment(kind) + QStringLiteral("/pending-moderation"), {},
                                 std::move(ctx));
        const JSONValue json = co_await std::move(fetching);
        answer.items = PendingContent::list(json, kind);
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

} // namespace

QList<PendingContent> PendingQueues::all() const
{
    QList<PendingContent> items;
    // Each pointer leads to an optional: the test skips a queue that failed, and the second
    // dereference reaches the list.
    for (const auto* queue : {&events, &announcements, &polls})
        if (*queue)
            items += **queue;
    return items;
}

QCoro::Task<PendingQueues> ModerationAPI::pendingQueues(TaskContext ctx) const
{
    // All three leave before the first answer is awaited.
    auto events = readQueue(m_api, PendingContent::Kind::event, ctx);
    auto announcements = readQueue(m_api, PendingContent::Kind::announcement, ctx);
    auto polls = readQueue(m_api, PendingContent::Kind::poll, ctx);
    PendingQueues queues;
    QueueAnswer answer = co_await std::move(events);
    queues.events = std::move(answer.items);
    queues.failure = answer.failure;
    answer = co_await std::move(announcements);
    queues.announcements = std::move(answer.items);
    // Keeps the earliest failure in the queues' order, not in time: if announcements and polls
    // both fail, the announcements' one is reported.
    if (!queues.failure)
        queues.failure = answer.failure;
    answer = co_await std::move(polls);
    queues.polls = std::move(answer.items);
    if (!queues.failure)
        queues.failure = answer.failure;
    co_return queues;
}

QCoro::Task<QList<PendingContent>> ModerationAPI::pendingContent(TaskContext ctx) const
{
    auto reading = pendingQueues(std::move(ctx));
    const PendingQueues queues = co_await std::move(reading);
    // The failure is dropped here; pendingQueues() is the call that tells an empty queue from a
    // failed one.
    co_return queues.all();
}

QCoro::Task<void> ModerationAPI::decide(PendingContent content, bool approve, TaskContext ctx) const
{
    const QString verb = approve ? QStringLiteral("approve") : QStringLiteral("reject");
    // Approving poll 42 passes the segments polls, 42 and approve.
    APIRequest request(HTTPMethod::Post, APIPath::join({queueSegment(content.kind), content.id, verb}), {},
                       APIRequest::Body::none(), true, std::nullopt, timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    co_await std::move(sending);
}

} // namespace qelt
