#pragma once
// The reply sources of the chat database: replied-to messages outside the stored
// window, fetched for the open chat under a lease (a reservation inside the database,
// a fetch without any access held, and a store that checks the reservation again),
// and the reads the message admission makes of a message from the chat's rows or
// those sources. The fetched data of the whole database is capped at the replySourceCap
// most recently stored rows. Its tables live in the chat store's database, whose
// account checks and worker it uses.

#include "Chats/AnimationMessage121.h"
#include "ChatStore/ChatStore.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

struct ReplySourceTicket122 {
    QString chatId;
    QString messageId;
    QString owner;
    qint64 generation = -1;
    QString scope;
    QString revision;
    friend bool operator==(const ReplySourceTicket122&, const ReplySourceTicket122&) = default;
};

class ChatReplySourceRows122 {
public:
    static constexpr int replySourceCap = 64;
    static constexpr qsizetype replySourceMaxBytes = 524'288;

    using ReserveStep = std::function<std::optional<ReplySourceTicket122>(Database&)>;

    // The store outlives it (it is the store's own part).
    explicit ChatReplySourceRows122(ChatStore& store) : m_store(store) {}
    ChatReplySourceRows122(const ChatReplySourceRows122&) = delete;
    ChatReplySourceRows122& operator=(const ChatReplySourceRows122&) = delete;

    // Inside the caller's write access: reserves the row of the quoted message; none
    // for a hidden chat, a tombstoned message or another account.
    static std::optional<ReplySourceTicket122> reserveReplySource122(Database& db, const QString& chatId,
                                                                     const QString& messageId, const QString& owner,
                                                                     qint64 generation);
    // The reservation step as one guarded transaction inside the caller's access, with
    // the lease held until it has ended; committed only when the step gives a ticket.
    static std::optional<ReplySourceTicket122> reserveReplySourceTransaction122(
        Database& db, const std::optional<CapturedAuthCommit084>& lease, const ReserveStep& reserve);
    // Both as one access on the worker.
    QCoro::Task<std::optional<ReplySourceTicket122>> reserveReplySource(QString chatId, QString messageId,
                                                                        QString owner, qint64 generation,
                                                                        std::optional<CapturedAuthCommit084> lease = std::nullopt);
    static bool isReplySourceCurrent122(Database& db, const ReplySourceTicket122& ticket);
    // One read access; false on any failure.
    QCoro::Task<bool> isReplySourceCurrent122(ReplySourceTicket122 ticket);
    // Stores the fetched message while the ticket is current; false when refused.
    QCoro::Task<bool> storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                          std::optional<CapturedAuthCommit084> lease = std::nullopt);
    // The chat's observed reply-source state: owner, generation, scope, inbox revision
    // and one "id:revision:published" per row, ordered by id.
    static QStringList replySourceState122(Database& db, const QString& chatId);
    // Inside the caller's write: marks the message's reply source in the chat as
    // deleted, creating it (and the chat's scope) when missing.
    static void tombstoneReplySource122(Database& db, const QString& chatId, const QString& messageId);
    Observation observeReplySources122(QString chatId, std::function<void(const QStringList&)> onValue);
    // Calls onChange on the main thread whenever what animationMessage121 would read of
    // the messages moves: the account, the chat's hidden and clear marks, the rows and
    // reply sources of those ids (and once at the start).
    Observation observeAnimationMessages121(QString chatId, QStringList messageIds, std::function<void()> onChange);
    // The message from the chat's rows, else from a current reply source; none for
    // another owner, a tombstone, another generation or any failure.
    QCoro::Task<std::optional<AnimationMessage121>> animationMessage121(QString chatId, QString messageId,
                                                                        QString owner,
                                                                        std::optional<qint64> generation);

private:
    ChatStore& m_store;
};

} // namespace qelt
