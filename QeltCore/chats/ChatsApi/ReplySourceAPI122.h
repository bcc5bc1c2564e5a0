#pragma once
// The fetch of one replied-to message that the local database does not hold,
// for the reply-source loader. It bypasses the request pipeline: no refresh, no
// retry, no session ending and no timing sample; the answer is read through
// ReplyTargetTransport122's strict checks and only while the request session is
// current and the job's lease is not retired.

#include "Api/APIClient.h"
#include "Chats/ChatReplySourceLease122.h"
#include "Push/ReplyTargetTransport122.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <memory>

namespace qelt {

// A light handle on the client: a call keeps only the client, never the handle,
// so a temporary handle may be awaited.
class ReplySourceAPI122 {
public:
    explicit ReplySourceAPI122(APIClient& api) : m_api(api) {}

    // GET "/api/chats/<chatId>/messages/<messageId>" on the API's origin, as JSON.
    // Throws ValidationError (before anything else) when an identifier is not 1 to
    // 128 ASCII letters, digits, "_" or "-"; StoryMediaTransport114::Failure
    // invalidOrigin for a base address that cannot carry it; CancellationError when
    // the session has no user, is stale, the lease is retired or ctx is cancelled at
    // any checkpoint; the broker's failures; ReplyTargetTransport122's failures; and
    // JSONParseError for a body that is not JSON.
    QCoro::Task<JSONValue> fetch(QString chatId, QString messageId, APIRequestSession session,
                                 std::shared_ptr<ChatReplySourceLease122> lease, TaskContext ctx = {}) const;

private:
    APIClient& m_api;
};

} // namespace qelt
