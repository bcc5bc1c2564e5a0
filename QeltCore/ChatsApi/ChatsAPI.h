#pragma once
// The one object through which the core makes its chat REST calls. Every call
// works under one request session (the given one, else the task-bound one, else
// the client's current one), checks before its request, and where it matters after
// the answer, that the sign-in is still current; an answer of a superseded sign-in
// is never returned or remembered. Writes into a read-only chat or the system
// account's chat are refused locally.
//
// Main-thread only, like the API client: its state is touched between awaits, and
// every step after an await checks the session and `sessionGeneration` again.

#include "Api/APIClient.h"
#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/RuntimeSample071.h"
#include "Api/TaskContext.h"
#include "Cache/JSONDiskCache.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatReadState.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ChatsApi/PeerPresence.h"
#include "ChatsApi/PushMessageReaders076.h"
#include "ChatsApi/SentMediaAdmission084.h"
#include "ChatsApi/UploadProgress.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatStore;

class ChatsAPI {
public:
    using Session = std::optional<APIRequestSession>;
    using Progress = APIRequest::Progress;
    using SentMediaHandler = std::function<void(const QString& path, const Attachment& uploaded)>;
    using ScopedSentMediaHandler084 =
        std::function<void(const QString& path, const Attachment& uploaded, const SentMediaAdmission084& admission)>;
    using SentObserver = std::function<void(const ChatMessage& message)>;

    // The local refusal of a chat write.
    static APIError accessDenied();
    static inline const QString accessDeniedMessage = QStringLiteral("Нет доступа к этому чату.");

    ChatsAPI(APIClient& api, UploadProgress& progress, SentMediaHandler sentMedia = {},
             ScopedSentMediaHandler084 scopedSentMedia084 = {});
    ChatsAPI(const ChatsAPI&) = delete;
    ChatsAPI& operator=(const ChatsAPI&) = delete;

    APIClient& api() const { return m_api; }
    UploadProgress& progress() const { return m_progress; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }

    // MARK: Frame

    void recordSync071(qint64 milliseconds, RuntimeSample071::Outcome outcome, std::optional<QString> owner,
                       quint64 ownershipRevision);
    JSONDiskCache::Scope sessionScope() const;
    APIRequestSession requestSession() const;
    bool isCurrent(const APIRequestSession& session) const;

    void rememberChatPolicies(const std::vector<ChatSummary>& chats);
    // Throws the local refusal (403) when a summary of the chat known to the store,
    // the remembered chat list or the policies is read-only or the system account's.
    void checkChatPolicy(const QString& chatId, ChatStore* store, const TaskContext& ctx = {});

    void setSentMediaHandler(SentMediaHandler handler) { m_sentMedia = std::move(handler); }
    void setScopedSentMediaHandler084(ScopedSentMediaHandler084 handler) { m_scopedSentMedia084 = std::move(handler); }
    void setSentObserver(SentObserver observer) { m_sentObserver = std::move(observer); }

    // Makes every upload-state capture taken before it stale and cancels pending work.
    void forgetUploads();
    bool forgetUploads(const JSONDiskCache::Scope& expectedScope);

    // The folders whose files a pending message may upload: the database's outbox
    // and the share staging folder. Files anywhere else are refused.
    void setUploadFolders(QStringList folders) { m_uploadFolders = std::move(folders); }
    const QStringList& uploadFolders() const { return m_uploadFolders; }

    // MARK: Remembered answers

    std::optional<JSONValue> remembered(const QString& path, Session expectedSession = std::nullopt,
                                        const TaskContext& ctx = {});
    void rewriteRemembered(const QString& path, Session expectedSession, const JSONValue& value,
                           const TaskContext& ctx = {});
    // Sends and remembers in one step: the answer is returned only when it was also
    // committed to the cache under the same sign-in. With a remember key only the
    // answer's "pins" list is remembered.
    QCoro::Task<JSONValue> sendRemembering(APIRequest request, Session expectedSession = std::nullopt,
                                           std::optional<QString> rememberKey = std::nullopt, TaskContext ctx = {});

    // MARK: Chat list and creation

    QCoro::Task<std::vector<ChatSummary>> myChats(TaskContext ctx = {});
    QCoro::Task<JSONValue> createDirect(QString userId, Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<JSONValue> createPrivate(QString title, QStringList memberIds, Session expectedSession = std::nullopt,
                                         TaskContext ctx = {});
    QCoro::Task<JSONValue> createGroup(QString title, QStringList memberIds, Session expectedSession = std::nullopt,
                                       TaskContext ctx = {});
    QCoro::Task<JSONValue> createSubgroup(QString familyId, QString title, Session expectedSession = std::nullopt,
                                          TaskContext ctx = {});

    // MARK: Message pages

    // The server's page before and/or after the given messages; unreadable elements
    // skipped. Guarded like the writes, so a page asked for by one account is never
    // fetched with another account's token.
    QCoro::Task<std::vector<ChatMessage>> messages(QString chatId, std::optional<QString> before = std::nullopt,
                                                   std::optional<QString> after = std::nullopt,
                                                   Session expectedSession = std::nullopt, TaskContext ctx = {});

    // The strict readers of push sync and the inbox prefetch: the answer must be a
    // well-formed page (at most 40 distinct messages of the chat, oldest first) or
    // exactly the asked message of the sign-in that asked; anything else is
    // APIError.http 502 with a null body. Ids that are not push identifiers are
    // refused before any request.
    QCoro::Task<std::vector<ChatMessage>> pushPage076(QString chatId, std::optional<QString> before = std::nullopt,
                                                      std::optional<JSONDiskCache::Scope> expectedScope = std::nullopt,
                                                      Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<ChatMessage> pushMessage076(QString chatId, QString messageId, PushTargetReadiness076 readiness,
                                            std::optional<JSONDiskCache::Scope> expectedScope = std::nullopt,
                                            Session expectedSession = std::nullopt, TaskContext ctx = {});
    void setPushMessageReaders076(std::shared_ptr<const PushMessageReaders076> readers)
    {
        m_pushReaders076 = std::move(readers);
    }

    // MARK: Sending

    // Posts once; no retry and no lookup after an unclear outcome.
    QCoro::Task<ChatMessage> send(QString chatId, std::optional<QString> text,
                                  std::optional<std::vector<Attachment>> attachments = std::nullopt,
                                  std::optional<QString> replyToId = std::nullopt,
                                  std::optional<QString> forwardedFrom = std::nullopt,
                                  std::optional<QString> clientId = std::nullopt,
                                  Session expectedSession = std::nullopt, TaskContext ctx = {});

    // MARK: Message operations

    QCoro::Task<ChatMessage> forward(QString targetChatId, ChatMessage source, Session expectedSession = std::nullopt,
                                     TaskContext ctx = {});
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, Session expectedSession = std::nullopt,
                                    TaskContext ctx = {});
    QCoro::Task<ChatMessage> editMessage(QString chatId, QString messageId, QString text,
                                         Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<ChatMessage::Reactions> react(QString chatId, QString messageId, QString emoji,
                                              Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<void> markListened(QString chatId, QString messageId, Session expectedSession = std::nullopt,
                                   TaskContext ctx = {});
    QCoro::Task<ChatReadState> readState(QString chatId, Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<ChatReadState> readState(QString chatId, APIRequestSession session, TaskContext ctx = {});
    // Both run under the given session (else the task-bound or current one) and are
    // guarded like every other call, so a mark asked for by one account is never
    // sent with another account's token.
    QCoro::Task<void> markDelivered(QString chatId, std::optional<QString> messageId = std::nullopt,
                                    Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<MessageInfo> messageInfo(QString chatId, QString messageId, Session expectedSession = std::nullopt,
                                         TaskContext ctx = {});
    // Removes the outbox files of a message once the database holds its server copy; never fails.
    QCoro::Task<void> cleanAcceptedFiles(ChatMessage message, ChatStore* store, TaskContext ctx = {});
    QCoro::Task<void> cleanAcceptedFiles(ChatMessage message, ChatStore* store, APIRequestSession session,
                                         qint64 expectedGeneration, TaskContext ctx = {});

    // MARK: Presence

    QCoro::Task<std::optional<PeerPresence>> presence(QString userId, Session expectedSession = std::nullopt,
                                                      TaskContext ctx = {});
    // Strictly validated, never remembered.
    QCoro::Task<std::optional<PeerPresence>> freshPresence(QString userId, Session expectedSession = std::nullopt,
                                                           TaskContext ctx = {});
    std::optional<PeerPresence> rememberedPresence(const QString& userId, Session expectedSession = std::nullopt,
                                                   const TaskContext& ctx = {});
    void rememberPresence(const QString& userId, const PeerPresence& presence, Session expectedSession = std::nullopt,
                          const TaskContext& ctx = {});

    // MARK: Attachment upload

    QCoro::Task<Attachment> uploadAttachment(QString path, QString kind, std::optional<QString> fileName = std::nullopt,
                                             std::optional<qint64> durationMs = std::nullopt,
                                             std::optional<std::vector<double>> waveform = std::nullopt,
                                             TaskContext ctx = {});
    // Uploads the file of a local attachment. Only a regular file directly inside one
    // of the upload folders is sent. An answer without a server address (not JSON, no
    // "url", or a "file://" one) is a failed upload: APIError.http 500 with the answer.
    QCoro::Task<Attachment> uploadAttachment(Attachment local, QString path, Progress progress,
                                             Session expectedSession = std::nullopt, TaskContext ctx = {});
    static Attachment uploaded(const Attachment& local, const JSONValue& response);
    // Whether `path` may be uploaded from a pending message: absolute, without "." or
    // ".." parts, a regular file (not a link) directly inside one of the folders.
    static bool isUploadable(const QString& path, const QStringList& folders);

    // MARK: Sent media

    // Offers every queued local file whose upload now has a server address to the
    // sent-media handler, with an admission bound to the message and generation.
    void offerSentMedia(const ChatMessage& queued, const std::vector<Attachment>& uploadedAttachments,
                        const APIRequestSession& session, qint64 generation, ChatStore* store);
    SentMediaAdmission084 makeAdmission(const ChatMessage& queued, const APIRequestSession& session, qint64 generation,
                                        ChatStore* store) const;

    // MARK: Read marks and pins

    QCoro::Task<void> markRead(QString chatId, Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<void> postRead(QString chatId, APIRequestSession session, TaskContext ctx = {});
    QCoro::Task<JSONValue> pinnedMessages(QString chatId, Session expectedSession = std::nullopt, TaskContext ctx = {});
    std::optional<JSONValue> rememberedPins(const QString& chatId, Session expectedSession = std::nullopt,
                                            const TaskContext& ctx = {});
    void rememberPins(const QString& chatId, const JSONValue& pins, Session expectedSession = std::nullopt,
                      const TaskContext& ctx = {});
    void invalidatePinsAfterClear121(const QString& chatId, const APIRequestSession& session,
                                     const TaskContext& ctx = {});
    QCoro::Task<std::optional<JSONValue>> pinMessage(QString chatId, QString messageId, qint64 hours,
                                                     Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<std::optional<JSONValue>> unpinMessage(QString chatId, QString messageId,
                                                       Session expectedSession = std::nullopt, TaskContext ctx = {});

    // MARK: Chat flags, clear and hide

    QCoro::Task<void> setPinned(QString chatId, bool pinned, Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<void> setMuted(QString chatId, bool muted, Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<void> setArchived(QString chatId, bool archived, Session expectedSession = std::nullopt,
                                  TaskContext ctx = {});
    QCoro::Task<void> setMarkedUnread(QString chatId, bool unread, Session expectedSession = std::nullopt,
                                      TaskContext ctx = {});
    // The time up to which the server cleared the chat, when it says so.
    QCoro::Task<std::optional<Date>> clearChat(QString chatId, Session expectedSession = std::nullopt,
                                               TaskContext ctx = {});
    QCoro::Task<void> hideChat(QString chatId, Session expectedSession = std::nullopt, TaskContext ctx = {});

    // MARK: Members, common groups and avatars

    QCoro::Task<ChatMembers> members(QString chatId, Session expectedSession = std::nullopt, TaskContext ctx = {});
    std::optional<ChatMembers> rememberedMembers(const QString& chatId, const TaskContext& ctx = {});
    QCoro::Task<std::vector<CommonGroup>> commonGroups(QString userId, Session expectedSession = std::nullopt,
                                                       TaskContext ctx = {});
    std::optional<std::vector<CommonGroup>> rememberedCommonGroups(const QString& userId, const TaskContext& ctx = {});
    std::optional<ChatAvatarUpdate> rememberedAvatar(const QString& chatId, const TaskContext& ctx = {});
    void rememberAvatar(const ChatAvatarUpdate& update);
    // The new avatar address.
    QCoro::Task<QString> uploadGroupAvatar(QString chatId, QString path, Progress progress = {},
                                           Session expectedSession = std::nullopt, TaskContext ctx = {});
    QCoro::Task<void> addMembers(QString chatId, QStringList userIds, Session expectedSession = std::nullopt,
                                 TaskContext ctx = {});

    // MARK: Keys

    // user (empty when absent) "|" generation "|" authentication revision.
    static QString sessionKey(const APIRequestSession& session);
    // The session key, "|" sender, "|" chat, "|" message id.
    static QString pendingSendKey(const APIRequestSession& session, const ChatMessage& message);
    // "fwd_" + microseconds since 1970 + "_" + a random 32-bit number.
    static QString makeForwardClientId();

private:
    APIRequestSession resolve(const Session& expected, const TaskContext& ctx) const;
    // Throws CancellationError unless the session is current and the task not cancelled.
    void guard(const APIRequestSession& session, const TaskContext& ctx) const;
    void alignPolicies();
    CapturedAuthCommit084 commitFor(const APIRequestSession& session) const;
    std::shared_ptr<AuthCommitLease084> leaseFor(const APIRequestSession& session, const TaskContext& ctx) const;
    QCoro::Task<JSONValue> guardedPost(QString path, std::optional<JSONValue> body, Session expectedSession,
                                       TaskContext ctx);
    QCoro::Task<JSONValue> exchange(HTTPMethod method, QString path, std::optional<JSONValue> body,
                                    APIRequestSession session, TaskContext ctx);

    APIClient& m_api;
    quint64 m_sessionGeneration = 0;
    // Cancellation of the pending sends in flight, by pending-send key.
    QHash<QString, CancelToken> m_pendingTasks;
    QHash<QString, std::vector<Attachment>> m_uploaded;
    std::optional<JSONDiskCache::Scope> m_policyScope;
    QHash<QString, ChatSummary> m_knownChats;
    QHash<QString, QString> m_forwardIds;
    UploadProgress& m_progress;
    SentMediaHandler m_sentMedia;
    ScopedSentMediaHandler084 m_scopedSentMedia084;
    SentObserver m_sentObserver;
    QStringList m_uploadFolders;
    std::shared_ptr<const PushMessageReaders076> m_pushReaders076;
};

} // namespace qelt
