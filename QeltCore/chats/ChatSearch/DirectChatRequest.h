#pragma once
// Opening, or creating, the direct chat with a person, for the new conversation picker.

#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

class APIClient;
class ChatsAPI;

struct DirectChatRequest {
    APIClient& api;
    ChatsAPI& chats;

    // The route to the direct chat with the user under the given title. CancellationError
    // when the session is no longer current or the work is cancelled (checked before and
    // after the request); an answer without a chat id fails as APIError.http 500.
    QCoro::Task<ChatRoute> open(QString userId, QString title, APIRequestSession session, TaskContext ctx = {}) const;
};

} // namespace qelt
