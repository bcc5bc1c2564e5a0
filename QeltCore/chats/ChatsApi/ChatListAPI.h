#pragma once
// The chat list, chat creation and the per-chat flags, clear and hide.

#include "Account/DirectChatOpener.h"
#include "ChatsApi/ChatsFrame.h"
#include "Chats/ChatSummary.h"
#include "Values/Date.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatListAPI {
public:

    explicit ChatListAPI(ChatsFrame& frame) : m_frame(frame) {}

    QCoro::Task<std::vector<ChatSummary>> myChats(TaskContext ctx = {});
    QCoro::Task<JSONValue> createDirect(QString userId, TaskContext ctx = {});
    // The direct chat with the user under `title`: createDirect under the task's session,
    // checked before and after (CancellationError when it went stale); an answer whose
    // "id" has no text, or an empty one, fails as APIError.http 500 with the answer.
    QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext ctx = {});
    QCoro::Task<JSONValue> createPrivate(QString title, QStringList memberIds, TaskContext ctx = {});
    QCoro::Task<JSONValue> createGroup(QString title, QStringList memberIds, TaskContext ctx = {});
    QCoro::Task<JSONValue> createSubgroup(QString familyId, QString title, TaskContext ctx = {});

    // MARK: Chat flags, clear and hide

    QCoro::Task<void> setPinned(QString chatId, bool pinned, TaskContext ctx = {});
    QCoro::Task<void> setMuted(QString chatId, bool muted, TaskContext ctx = {});
    QCoro::Task<void> setArchived(QString chatId, bool archived, TaskContext ctx = {});
    QCoro::Task<void> setMarkedUnread(QString chatId, bool unread, TaskContext ctx = {});
    // The time up to which the server cleared the chat, when it says so; the
    // chat's remembered pins go with it.
    QCoro::Task<std::optional<Date>> clearChat(QString chatId, TaskContext ctx = {});
    QCoro::Task<void> hideChat(QString chatId, TaskContext ctx = {});

private:
    // A new private chat or group with these members, never the system account.
    QCoro::Task<JSONValue> createWithMembers(QString path, QString title, QStringList memberIds, TaskContext ctx);

    ChatsFrame& m_frame;
};

} // namespace qelt
