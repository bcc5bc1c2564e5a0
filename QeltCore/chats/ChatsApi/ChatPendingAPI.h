#pragma once
// Sending a message that waits in the outbox: each local file is uploaded once
// (every finished upload is recorded at once, so a retry uploads only the rest),
// the message is posted with its local id as client id, the pending row is
// replaced by the server's copy, the sent files are offered to the media caches
// and removed. One send runs per message and sign-in; later callers join it. An
// unclear outcome of the post is settled by looking the client id up among the
// chat's newest messages and the copies the database has recorded. Every step is
// tied to the sign-in, the upload generation and the database's account
// generation it started under; a change ends it with CancellationError.

#include "Chats/ChatMessage.h"
#include "ChatsApi/ChatsFrame.h"
#include "ChatsApi/PendingResult.h"

#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class ChatMessagesAPI;
class ChatStore;
class ChatUploadsAPI;

class ChatPendingAPI {
public:
    // Removes one local file once the server has the message; the outbox passes the
    // database's own outbox removal. Called on the main thread.
    using RemoveLocalFile = std::function<void(const QString& path)>;
    // Writes the server's answer to a send into the chat database in place of the pending
    // message, under the database generation the send started with: true when it
    // stands (written, or the pending one was answered by this very copy before). The
    // chat list's ingest writes it in line with the live events and tells the open
    // chat and the rows; without one, the pending rows' reconcile writes it.
    using ConfirmSent = std::function<QCoro::Task<bool>(ChatMessage sent, ChatMessage local, qint64 generation,
                                                        APIRequestSession session)>;

    ChatPendingAPI(ChatsFrame& frame, ChatMessagesAPI& messages, ChatUploadsAPI& uploads)
        : m_frame(frame), m_messages(messages), m_uploads(uploads)
    {
    }
    // A send still running outlives its callers; once this object is gone it ends at
    // its next step with CancellationError, touching nothing of it. Its requests in
    // flight are cancelled here, while the frame still stands.
    ~ChatPendingAPI();
    ChatPendingAPI(const ChatPendingAPI&) = delete;
    ChatPendingAPI& operator=(const ChatPendingAPI&) = delete;

    // Sends one pending message (a "local_" id) under the context's session, else the
    // current one. Fails with CancellationError when the sign-in, the upload
    // generation or the database generation moved on, with the local refusal of the
    // write check, with an upload's error, with the post's error when nothing shows
    // the server got it, and with the database's errors. The store may be absent.
    QCoro::Task<PendingResult> sendPending(ChatMessage message, ChatStore* store, RemoveLocalFile removeLocalFile = {},
                                           TaskContext ctx = {}, ConfirmSent confirm = {});

private:
    struct Capture;
    using Promise = QPromise<std::shared_ptr<const ChatsFrame::PendingOutcome>>;

    QCoro::Task<void> drive(std::shared_ptr<Capture> capture, std::shared_ptr<Promise> promise);
    QCoro::Task<PendingResult> run(std::shared_ptr<Capture> capture);
    // The pending check: session, upload generation, sender and, with a store, the
    // database generation read now. Throws CancellationError.
    QCoro::Task<void> check(const Capture& c);
    void checkHere(const Capture& c) const;
    // Whether the object that runs the send is gone; nothing of it may be touched then.
    static bool gone(const Capture& c);
    // Throws CancellationError when it is.
    static void checkAlive(const Capture& c);
    // The attachments to post: those recorded by earlier attempts, the rest uploaded now
    // and recorded one by one; none when a file is gone.
    QCoro::Task<std::optional<std::vector<Attachment>>> attachmentsToPost(const Capture& c);
    // Whether the local file may be uploaded at all.
    QCoro::Task<bool> sendableFile(const Capture& c, QString path);
    QCoro::Task<ChatMessage> recover(const Capture& c, std::exception_ptr failure);
    QCoro::Task<PendingResult> finish(const Capture& c, ChatMessage server, std::vector<Attachment> posted,
                                      qint64 sendStarted);
    // Inside the database's access, with the lease held: removes the message's files
    // from the outbox when the database holds its server copy. True when it did.
    QCoro::Task<bool> dropAcceptedFiles(const Capture& c);
    // Hands each local path to the caller's remover while the sign-in lasts.
    QCoro::Task<void> removalWalk(const Capture& c);

    ChatsFrame& m_frame;
    ChatMessagesAPI& m_messages;
    ChatUploadsAPI& m_uploads;
    // Expires with this object; every send holds it weakly.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace qelt
