#pragma once
// The sends of the chat database: the answers the server gave to local messages (the
// server copy that replaced each), the pending messages still waiting for one, and the
// attachments already uploaded for them. Its tables live in the chat store's database,
// whose account checks, outbox folder and worker it uses.

#include "ChatStore/ChatStore.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class ChatPendingRows {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatPendingRows(ChatStore& store) : m_store(store) {}
    ChatPendingRows(const ChatPendingRows&) = delete;
    ChatPendingRows& operator=(const ChatPendingRows&) = delete;

    using Expected = ChatStore::Expected;

    // The server copy that answered the message (a server message answers for itself);
    // none while it is unanswered, or on any failure.
    QCoro::Task<std::optional<ChatMessage>> accepted(ChatMessage message);
    // Replaces the local message (localId, else the copy's clientId) by the sent server
    // copy and records the answer; a copy that is local, unsent or names no local id is
    // stored as ChatMessageRows::upsert does, answering false. Refused (false, nothing written) under
    // another generation than an expected one, or when a stored owner is not the
    // copy's sender. False on any error.
    QCoro::Task<bool> reconcile(ChatMessage server, std::optional<QString> localId,
                                std::optional<qint64> expectedGeneration = std::nullopt);
    // The same under the account guard (sender owner check): true when reconciled, or
    // when the local message was answered before by this very server message.
    QCoro::Task<bool> reconcile(ChatMessage server, ChatMessage local, qint64 expectedGeneration,
                                CapturedAuthCommit084 commit);
    // Inside the caller's write: stores verified server messages, each answering the
    // local message its clientId names.
    static void storeServerMessages(Database& db, const std::vector<ChatMessage>& messages);
    // One of them, given its stored copy by id and chat already read (null: there is none).
    static void storeServerMessage(Database& db, const ChatMessage& message, const QByteArray* copy);
    // Runs the action on the worker, with the lease held, once the local message is
    // answered under the expected generation and a fitting owner; true when it ran. The
    // action must not start a database access.
    QCoro::Task<bool> whenAccepted084(ChatMessage local, qint64 expectedGeneration, CapturedAuthCommit084 commit,
                                      std::function<void()> action);
    // The same for threads that may wait (never the main thread): the lease is taken
    // inside the database access, as every guarded write takes it, so a waiting
    // thread and a guarded write never hold one each while waiting for the other.
    bool whenAcceptedBlocking084(const ChatMessage& local, qint64 expectedGeneration,
                                 const CapturedAuthCommit084& commit, const std::function<void()>& action);
    // Drops an unanswered pending message of the expected owner with its upload
    // records, then its files directly in the outbox. True when dropped.
    QCoro::Task<bool> dropLocal(ChatMessage local, qint64 expectedGeneration, std::optional<QString> expectedOwner,
                                CapturedAuthCommit084 commit);
    // The chat's pending messages, oldest first, own ones with rebased addresses.
    QCoro::Task<std::vector<ChatMessage>> pendingMessages(QString chatId);
    QCoro::Task<QSet<QString>> pendingChatIds();
    // Records the attachments uploaded for a local message; errors are thrown.
    QCoro::Task<void> rememberUploads(std::vector<Attachment> attachments, ChatMessage message);
    QCoro::Task<std::optional<std::vector<Attachment>>> uploadedAttachments(ChatMessage message);

private:
    ChatStore& m_store;
};

} // namespace qelt
