#pragma once
// The seam through which a person's card opens the direct chat with that person:
// the chats REST client implements it (opening or creating the chat on the server);
// tests use a fake.

#include "Account/DirectChatTarget.h"
#include "Api/APIClient.h"
#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class DirectChatOpener {
public:
    virtual ~DirectChatOpener() = default;

    // The client the chats requests go through; its request session is the one used
    // when the task binds none.
    virtual APIClient& client() const = 0;
    // Opens, or creates, the direct chat with the user under the task-bound request
    // session. Throws APIError, or CancellationError when the session went stale.
    virtual QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext ctx = {}) = 0;
};

} // namespace qelt
