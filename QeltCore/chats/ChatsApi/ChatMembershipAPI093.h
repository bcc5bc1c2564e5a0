#pragma once
// Leaving a group chat and finding the user's chat with themselves. Both calls
// report success only when the server's answer states exactly what was asked for.

#include "Api/APIClient.h"
#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <exception>

namespace qelt {

struct ChatLeaveReceipt093 {
    QString chatID;
    friend bool operator==(const ChatLeaveReceipt093&, const ChatLeaveReceipt093&) = default;
};

struct SelfChatTarget093 {
    ChatRoute route;
    friend bool operator==(const SelfChatTarget093&, const SelfChatTarget093&) = default;
};

struct ChatMembershipAPI093 {
    APIClient& api;

    // CancellationError for an empty id (nothing is sent), and when the session names
    // no user, is no longer current or the task is cancelled (before or after the
    // request); ValidationError for an id that makes no path segment ("." or "..");
    // APIError.http 500 when the answer does not confirm the leave.
    QCoro::Task<ChatLeaveReceipt093> leave(QString chatID, APIRequestSession expectedSession, TaskContext ctx = {}) const;
    QCoro::Task<SelfChatTarget093> selfChat(APIRequestSession expectedSession, TaskContext ctx = {}) const;

private:
    QCoro::Task<JSONValue> guardedPost(QString path, APIRequestSession session, TaskContext ctx) const;
};

struct ChatLeaveRules093 {
    // Only plain writable groups: no peer, system key or family.
    static bool eligible(const ChatRoute& route);
    // The text shown for a failed leave.
    static QString message(const std::exception_ptr& error);

    ChatLeaveRules093() = delete;
};

} // namespace qelt
