#pragma once
// Where the server's answer to an open chat's own edit, reaction change or deletion is
// written: the chat list's ingest, in line with the live events, as their echo would be.

#include "Api/APIRequestSession.h"
#include "ChatStore/MessageAction084.h"
#include "Chats/ChatMessage.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

// Writes the confirmed change of the message (as the chat held it) under the database
// generation the chat held when it asked: true when the write took it. The list's ingest
// tells the open chats of what it wrote, as it tells them of the live events.
using ConfirmChange = std::function<QCoro::Task<bool>(MessageAction084 action, ChatMessage message, qint64 generation,
                                                      APIRequestSession session)>;

} // namespace qelt
