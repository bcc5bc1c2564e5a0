#pragma once
// Sends a set of items (messages, or anything with an id and a way to send it) to the
// chats a recipients picker chose: each item to each chosen chat, one send at a time,
// with a client id per pair that a second run reuses, so a pair the server already
// took is not posted twice.

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatsAPI;

class RecipientBatch {
public:
    static inline const QString unavailableText = QStringLiteral("Пересылка недоступна");
    static inline const QString partlyFailedText = QStringLiteral("Не всё удалось переслать");

    using MaySend = std::function<bool()>;
    using MaySendTo = std::function<QCoro::Task<bool>(QString chatId)>;
    using Send = std::function<QCoro::Task<void>(QString chatId, ChatMessage item, QString clientId)>;
    using SendItem = std::function<QCoro::Task<void>(QString chatId, QString itemId, QString clientId)>;

    // Keeps the first of equal message ids, in the given order.
    RecipientBatch(std::vector<ChatMessage> items, MaySend maySend, MaySendTo maySendTo, Send send);
    // Items known by their ids only (the first of equal ids kept), each sent by `send`.
    RecipientBatch(QStringList itemIds, MaySend maySend, MaySendTo maySendTo, SendItem send);
    // Posts each message's text and attachments anew, forwarded from its first author,
    // under the given request session; nothing goes out once that session is stale.
    static std::unique_ptr<RecipientBatch> ofMessages(std::vector<ChatMessage> messages, ChatsAPI& api,
                                                      APIRequestSession session, MaySend maySend, MaySendTo maySendTo);

    // False at once while running or without items, and with error() set when sending
    // is not allowed; otherwise true when every pair was sent. The batch must outlive
    // its run: the picker keeps it until the run has ended (cancel() ends it early).
    QCoro::Task<bool> run(QStringList targets);
    void cancel() { *m_cancelled = true; }

    // The messages of a batch of messages; empty for other items.
    const std::vector<ChatMessage>& items() const { return m_items; }
    const QStringList& itemIds() const { return m_ids; }
    bool isSending() const { return m_sending; }
    const std::optional<QString>& error() const { return m_error; }
    int sent() const { return m_sent; }
    int total() const { return m_total; }
    // The client id a pair was or will be sent with.
    QString clientId(const QString& chatId, const QString& itemId);

private:
    std::vector<ChatMessage> m_items;
    QStringList m_ids;
    MaySend m_maySend;
    MaySendTo m_maySendTo;
    SendItem m_send;
    QHash<QString, QString> m_clientIds;
    QSet<QString> m_done;
    bool m_sending = false;
    std::optional<QString> m_error;
    int m_sent = 0;
    int m_total = 0;
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
};

} // namespace qelt
