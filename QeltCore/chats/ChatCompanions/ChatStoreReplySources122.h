/*
 * Declares an adapter whose only state is a reference to the store. Reads, reservations and writes
 * are tasks, while observing gives back an owned watch. The ticket from a reservation is what the
 * later storing call and the check for being current take.
 */
#pragma once
// The reply-source loader's database port over the message database.

#include "ChatCompanions/ChatReplySourcePorts122.h"

namespace qelt {

class ChatStoreReplySources122 final : public ChatReplySourceStore122 {
public:
    explicit ChatStoreReplySources122(ChatStore& store) : m_store(store) {}

    QCoro::Task<qint64> sessionGeneration() override;
    QCoro::Task<std::optional<AnimationMessage121>> animationMessage121(QString chatId, QString messageId,
                                                                        QString owner, qint64 generation) override;
    // The owner is the session's user; a session without one reserves nothing.
    QCoro::Task<std::optional<ReplySourceTicket122>> reserveReplySource122(QString chatId, QString messageId,
                                                                           APIRequestSession session,
                                                                           qint64 generation,
                                                                           CapturedAuthCommit084 commit) override;
    // False is the store's own answer, passed on unchanged.
    QCoro::Task<bool> storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                          CapturedAuthCommit084 commit) override;
    // Asks the store on each call; no earlier answer is kept here.
    QCoro::Task<bool> isReplySourceCurrent122(ReplySourceTicket122 ticket) override;
    std::unique_ptr<ReplySourceWatch122> observeReplySources122(QString chatId,
                                                                std::function<void()> onChange) override;

private:
    // Borrowed, so the store must outlive this object.
    ChatStore& m_store;
};

} // namespace qelt
