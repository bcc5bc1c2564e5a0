#pragma once
// What every chat REST call shares: the API client, the request session each call
// works under (the one its task context is bound to, else the client's current
// one), the checks before a request and, where it matters, after the answer that
// the sign-in is still current, the remembered answers, and the local refusal of
// writes into a read-only chat or the system account's chat. The concern classes
// (list, messages, uploads, pins, members, presence) are handles over one frame.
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
#include "Chats/ChatSummary.h"
#include "ChatsApi/PendingResult.h"
#include "ChatsApi/PushMessageReaders076.h"
#include "ChatsApi/SentMediaAdmission084.h"
#include "ChatsApi/UploadProgress.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatStore;

class ChatsFrame {
public:
    using Progress = APIRequest::Progress;
    using SentMediaHandler = std::function<void(const QString& path, const Attachment& uploaded)>;
    using ScopedSentMediaHandler084 =
        std::function<void(const QString& path, const Attachment& uploaded, const SentMediaAdmission084& admission)>;
    using SentObserver = std::function<void(const ChatMessage& message)>;

    // The local refusal of a chat write.
    static APIError accessDenied();
    static inline const QString accessDeniedMessage = QStringLiteral("Нет доступа к этому чату.");

    ChatsFrame(APIClient& api, UploadProgress& progress, SentMediaHandler sentMedia = {},
               ScopedSentMediaHandler084 scopedSentMedia084 = {});
    ChatsFrame(const ChatsFrame&) = delete;
    ChatsFrame& operator=(const ChatsFrame&) = delete;

    APIClient& api() const { return m_api; }
    UploadProgress& progress() const { return m_progress; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }

    void recordSync071(qint64 milliseconds, RuntimeSample071::Outcome outcome, std::optional<QString> owner,
                       quint64 ownershipRevision);
    JSONDiskCache::Scope sessionScope() const;
    APIRequestSession requestSession() const;
    bool isCurrent(const APIRequestSession& session) const;

    void rememberChatPolicies(const std::vector<ChatSummary>& chats);
    // Throws the local refusal (403) when a summary of the chat in the remembered
    // chat list or the policies is read-only or the system account's. The remembered
    // list is awaited; a sign-in that ended meanwhile ends it with CancellationError.
    QCoro::Task<void> checkChatPolicy(QString chatId, TaskContext ctx = {});
    // The same, looking first at the chats the database stores (when given).
    QCoro::Task<void> checkChatPolicy(QString chatId, ChatStore* store, TaskContext ctx = {});
    // How many times a whole chat list (the server's answer or the remembered one) was
    // decoded into summaries (on the list's decoder) for this frame.
    quint64 listDecodes() const { return m_listDecodes; }
    // How many of those summaries were taken from the list decoded before, unchanged.
    quint64 listRecordsReused() const { return m_listRecordsReused; }

    void setSentMediaHandler(SentMediaHandler handler) { m_sentMedia = std::move(handler); }
    void setScopedSentMediaHandler084(ScopedSentMediaHandler084 handler) { m_scopedSentMedia084 = std::move(handler); }
    void setSentObserver(SentObserver observer) { m_sentObserver = std::move(observer); }
    void setPushMessageReaders076(std::shared_ptr<const PushMessageReaders076> readers)
    {
        m_pushReaders076 = std::move(readers);
    }

    // How a pending send in flight ended: its result, or its error.
    struct PendingOutcome {
        std::optional<PendingResult> result;
        std::exception_ptr error;
    };
    // One pending send in flight, joined by every caller of the same message and sign-in.
    struct PendingSend {
        CancelToken cancel;
        QFuture<std::shared_ptr<const PendingOutcome>> done;
    };
    // Waits until the pending send under the key (if any) has ended; its outcome is
    // not looked at.
    QCoro::Task<void> waitForPendingSend(QString key);

    // Makes every upload-state capture taken before it stale and cancels pending work.
    void forgetUploads();
    bool forgetUploads(const JSONDiskCache::Scope& expectedScope);

    // The folders whose files a pending message may upload: the database's outbox
    // and the share staging folder. Files anywhere else are refused.
    void setUploadFolders(QStringList folders) { m_uploadFolders = std::move(folders); }
    const QStringList& uploadFolders() const { return m_uploadFolders; }

    // MARK: Remembered answers

    std::optional<JSONValue> remembered(const QString& path, const TaskContext& ctx = {});
    void rewriteRemembered(const QString& path, const JSONValue& value,
                           const TaskContext& ctx = {});
    // Sends and remembers in one step: the answer is returned only when it was also
    // committed to the cache under the same sign-in. With a remember key only the
    // answer's "pins" list is remembered.
    QCoro::Task<JSONValue> sendRemembering(APIRequest request, std::optional<QString> rememberKey = std::nullopt,
                                           TaskContext ctx = {});

    // MARK: Steps the concern classes share

    APIRequestSession resolve(const TaskContext& ctx) const;
    // The client's checkpoint: throws CancellationError unless the session is current, the task not
    // cancelled and its account's scope, if it names one, alive.
    void checkpoint(const APIRequestSession& session, const TaskContext& ctx) const;
    CapturedAuthCommit084 commitFor(const APIRequestSession& session) const;
    std::shared_ptr<AuthCommitLease084> leaseFor(const APIRequestSession& session, const TaskContext& ctx) const;
    QCoro::Task<JSONValue> guardedPost(QString path, std::optional<JSONValue> body, TaskContext ctx);
    QCoro::Task<JSONValue> exchange(HTTPMethod method, QString path, std::optional<JSONValue> body,
                                    APIRequestSession session, TaskContext ctx);

    // MARK: Keys

    // user (empty when absent) "|" generation "|" authentication revision.
    static QString sessionKey(const APIRequestSession& session);
    // The session key, "|" sender, "|" chat, "|" message id.
    static QString pendingSendKey(const APIRequestSession& session, const ChatMessage& message);
    // "fwd_" + microseconds since 1970 + "_" + a random 32-bit number.
    static QString makeForwardClientId();

private:
    // The concern classes keep their state here, so that one forget reaches all of it.
    friend class ChatListAPI;
    friend class ChatMessagesAPI;
    friend class ChatUploadsAPI;
    friend class ChatPendingAPI;

    void alignPolicies();
    void rememberPolicy(const ChatSummary& chat);

    APIClient& m_api;
    quint64 m_sessionGeneration = 0;
    // The pending sends in flight, by pending-send key.
    QHash<QString, PendingSend> m_pendingTasks;
    QHash<QString, std::vector<Attachment>> m_uploaded;
    std::optional<JSONDiskCache::Scope> m_policyScope;
    // The chats whose latest known summary refuses writes (read-only or the system account's).
    QSet<QString> m_refusingChats;
    quint64 m_listDecodes = 0;
    quint64 m_listRecordsReused = 0;
    QHash<QString, QString> m_forwardIds;
    UploadProgress& m_progress;
    SentMediaHandler m_sentMedia;
    ScopedSentMediaHandler084 m_scopedSentMedia084;
    SentObserver m_sentObserver;
    QStringList m_uploadFolders;
    std::shared_ptr<const PushMessageReaders076> m_pushReaders076;
};

} // namespace qelt
