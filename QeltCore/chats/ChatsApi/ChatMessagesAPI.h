#pragma once
// Message pages, sending, message operations and read marks.

#include "ChatsApi/ChatsFrame.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatReadState.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ChatsApi/PushMessageReaders076.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatMessagesAPI {
public:

    explicit ChatMessagesAPI(ChatsFrame& frame) : m_frame(frame) {}

    // MARK: Message pages

    // The server's page before and/or after the given messages; unreadable elements
    // skipped. Guarded like the writes, so a page asked for by one account is never
    // fetched with another account's token.
    QCoro::Task<std::vector<ChatMessage>> messages(QString chatId, std::optional<QString> before = std::nullopt,
                                                   std::optional<QString> after = std::nullopt,
                                                   TaskContext ctx = {});

    // The strict readers of push sync and the inbox prefetch: the answer must be a
    // well-formed page (at most 40 distinct messages of the chat, oldest first) or
    // exactly the asked message of the sign-in that asked; anything else is
    // APIError.http 502 with a null body. Ids that are not push identifiers are
    // refused before any request.
    QCoro::Task<std::vector<ChatMessage>> pushPage076(QString chatId, std::optional<QString> before = std::nullopt,
                                                      std::optional<JSONDiskCache::Scope> expectedScope = std::nullopt,
                                                      TaskContext ctx = {});
    QCoro::Task<ChatMessage> pushMessage076(QString chatId, QString messageId, PushTargetReadiness076 readiness,
                                            std::optional<JSONDiskCache::Scope> expectedScope = std::nullopt,
                                            TaskContext ctx = {});

    // MARK: Sending

    // Posts once; no retry and no lookup after an unclear outcome.
    QCoro::Task<ChatMessage> send(QString chatId, std::optional<QString> text,
                                  std::optional<std::vector<Attachment>> attachments = std::nullopt,
                                  std::optional<QString> replyToId = std::nullopt,
                                  std::optional<QString> forwardedFrom = std::nullopt,
                                  std::optional<QString> clientId = std::nullopt,
                                  TaskContext ctx = {});

    // MARK: Message operations

    QCoro::Task<ChatMessage> forward(QString targetChatId, ChatMessage source, TaskContext ctx = {});
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, TaskContext ctx = {});
    QCoro::Task<ChatMessage> editMessage(QString chatId, QString messageId, QString text,
                                         TaskContext ctx = {});
    QCoro::Task<ChatMessage::Reactions> react(QString chatId, QString messageId, QString emoji,
                                              TaskContext ctx = {});
    QCoro::Task<void> markListened(QString chatId, QString messageId, TaskContext ctx = {});
    QCoro::Task<ChatReadState> readState(QString chatId, TaskContext ctx = {});
    QCoro::Task<ChatReadState> readState(QString chatId, APIRequestSession session, TaskContext ctx = {});
    // Both run under the task-bound session (else the current one) and are
    // guarded like every other call, so a mark asked for by one account is never
    // sent with another account's token.
    QCoro::Task<void> markDelivered(QString chatId, std::optional<QString> messageId = std::nullopt,
                                    TaskContext ctx = {});
    QCoro::Task<MessageInfo> messageInfo(QString chatId, QString messageId, TaskContext ctx = {});

    // MARK: Read marks

    QCoro::Task<void> markRead(QString chatId, TaskContext ctx = {});
    QCoro::Task<void> postRead(QString chatId, APIRequestSession session, TaskContext ctx = {});

    // MARK: Accepted files

    // Removes the outbox files of a message once the database holds its server copy;
    // a send of the same message still in flight is waited for first. Never fails.
    QCoro::Task<void> cleanAcceptedFiles(ChatMessage message, ChatStore* store, TaskContext ctx = {});
    QCoro::Task<void> cleanAcceptedFiles(ChatMessage message, ChatStore* store, APIRequestSession session,
                                         qint64 expectedGeneration, TaskContext ctx = {});

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
