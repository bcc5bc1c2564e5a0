#pragma once
// What the reply-source loader needs of the message database and of the network,
// as ports: the database's reply-source rows (reservation, write, currency and
// observation) and the one-message fetch. The application adapts the message
// database and the API client; tests give fakes.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatReplySourceLease122.h"
#include "Secrets/AuthCommit.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class APIClient;

// Stops deliveries when destroyed.
class ReplySourceWatch122 {
public:
    virtual ~ReplySourceWatch122() = default;
};

class ChatReplySourceStore122 {
public:
    virtual ~ChatReplySourceStore122() = default;

    // The stored generation; -1 without one or on a failed read.
    virtual QCoro::Task<qint64> sessionGeneration() = 0;
    virtual QCoro::Task<std::optional<AnimationMessage121>>
    animationMessage121(QString chatId, QString messageId, QString owner, qint64 generation) = 0;
    // Registers the message's reply-source row under the session, owner and
    // generation; commits holding the given commit's lease. Throws database errors and
    // the lease's CancellationError.
    virtual QCoro::Task<std::optional<ReplySourceTicket122>>
    reserveReplySource122(QString chatId, QString messageId, APIRequestSession session, qint64 generation,
                          CapturedAuthCommit084 commit) = 0;
    // Stores the fetched message as the ticket's row, under the lease; whether it was stored.
    virtual QCoro::Task<bool> storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                                  CapturedAuthCommit084 commit) = 0;
    // Whether the row still matches the ticket; false when the read fails.
    virtual QCoro::Task<bool> isReplySourceCurrent122(ReplySourceTicket122 ticket) = 0;
    // Calls onChange on the main thread whenever the chat's rows change.
    virtual std::unique_ptr<ReplySourceWatch122> observeReplySources122(QString chatId,
                                                                        std::function<void()> onChange) = 0;
};

class ChatReplySourceNetwork122 {
public:
    virtual ~ChatReplySourceNetwork122() = default;

    virtual bool isCurrent(const APIRequestSession& session) const = 0;
    // The account's commit authority for the session.
    virtual CapturedAuthCommit084 commitCapture(const APIRequestSession& session) const = 0;
    // The message as JSON, fetched only while the session is current, the lease live
    // and the token not cancelled (CancellationError otherwise).
    virtual QCoro::Task<JSONValue> fetchMessage122(QString chatId, QString messageId, APIRequestSession session,
                                                   std::shared_ptr<ChatReplySourceLease122> lease,
                                                   CancelToken cancel) = 0;
};

// The network port over the API client.
class APIClientReplySourceNetwork122 final : public ChatReplySourceNetwork122 {
public:
    explicit APIClientReplySourceNetwork122(APIClient& api) : m_api(api) {}
    bool isCurrent(const APIRequestSession& session) const override;
    CapturedAuthCommit084 commitCapture(const APIRequestSession& session) const override;
    QCoro::Task<JSONValue> fetchMessage122(QString chatId, QString messageId, APIRequestSession session,
                                           std::shared_ptr<ChatReplySourceLease122> lease,
                                           CancelToken cancel) override;

private:
    APIClient& m_api;
};

// The commit a reply-source write holds: the account's lease first, then the job
// lease's lock; refused (CancellationError) once the job is retired. Released in the
// opposite order.
CapturedAuthCommit084 replySourceCommit122(std::shared_ptr<ChatReplySourceLease122> lease,
                                           CapturedAuthCommit084 account);

} // namespace qelt
