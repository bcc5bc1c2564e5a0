/*
 * Declares two adapters that let the prefetch job run against abstract interfaces while the work
 * is done by long-lived application objects. The database side needs the queue beside the store
 * because the job flushes queued saves before it begins a window. The network side takes session
 * questions to the API client and message fetches to the chats API.
 */
#pragma once
// The inbox prefetch's ports over the real collaborators: the message database with
// the open chats' persistence queue, and the API client with the chats API.

#include "ChatInbox/ChatInboxPorts120.h"

namespace qelt {

// Forward declarations are enough, since only references are held here; the source file includes
// the full types.
class APIClient;
class ChatPersistQueue;
class ChatsAPI;

class ChatStoreInboxDatabase120 final : public ChatInboxDatabase120 {
public:
    // Both references are borrowed: the store and the queue must outlive the adapter and every
    // task started through it.
    ChatStoreInboxDatabase120(ChatStore& store, ChatPersistQueue& persist) : m_store(store), m_persist(persist) {}

    QCoro::Task<qint64> sessionGeneration() override;
    QCoro::Task<bool> isInboxWindowFresh120(QString chatId, Date now, std::optional<QString> stamp,
                                            double freshness) override;
    QCoro::Task<std::optional<QString>> inboxRevision120(QString chatId) override;
    QCoro::Task<std::vector<ChatMessage>> loadMessages(QString chatId, int limit) override;
    QCoro::Task<void> flushPendingSaves() override;
    QCoro::Task<std::optional<InboxTicket120>> beginInboxWindow120(QString chatId, qint64 generation, QString owner,
                                                                   CapturedAuthCommit084 commit) override;
    QCoro::Task<std::optional<InboxTicket120>> saveInboxPage120(std::vector<ChatMessage> page, QString chatId,
                                                                InboxTicket120 ticket, bool older,
                                                                CapturedAuthCommit084 commit) override;
    QCoro::Task<bool> completeInboxWindow120(QString chatId, InboxTicket120 ticket, bool closed,
                                             std::optional<QString> stamp, Date verifiedAt,
                                             CapturedAuthCommit084 commit) override;
    QCoro::Task<std::optional<Date>> gapBoundary(QString chatId) override;
    QCoro::Task<bool> savePushTargetPage076(std::vector<ChatMessage> page, QString chatId, std::optional<Date> floor,
                                            qint64 generation, QString owner, CapturedAuthCommit084 commit) override;

private:
    // Reference members also rule out assignment, so an adapter stays bound to one store and one
    // queue for life.
    ChatStore& m_store;
    ChatPersistQueue& m_persist;
};

// A session obtained from requestSession() is handed back by the caller to isCurrent(),
// commitCapture() and the fetches, so that all of them refer to the same sign-in; the adapter
// itself remembers none.
class APIClientInboxNetwork120 final : public ChatInboxNetwork120 {
public:
    APIClientInboxNetwork120(APIClient& client, ChatsAPI& chats) : m_client(client), m_chats(chats) {}

    APIRequestSession requestSession() const override;
    bool isCurrent(const APIRequestSession& session) const override;
    CapturedAuthCommit084 commitCapture(const APIRequestSession& session) const override;
    QCoro::Task<std::vector<ChatMessage>> pushPage076(QString chatId, std::optional<QString> before,
                                                      APIRequestSession session, CancelToken cancel) override;
    QCoro::Task<ChatMessage> pushMessage076(QString chatId, QString messageId, PushTargetReadiness076 readiness,
                                            APIRequestSession session, CancelToken cancel) override;

private:
    // Both should belong to the same account setup: sessions come from m_client, yet the fetches
    // made under them go through m_chats.
    APIClient& m_client;
    ChatsAPI& m_chats;
};

} // namespace qelt
