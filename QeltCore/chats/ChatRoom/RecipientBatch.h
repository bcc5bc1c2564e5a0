#pragma once
// Sends a set of items (messages, feed items, a status, a file: anything with an id and
// a way to send it) to the chats a recipients picker chose: each item to each chosen
// chat, one send at a time, with a client id per pair that a later run reuses, so a pair
// the server already took is not posted twice. The first run fixes the chats; later runs
// send only the pairs still missing.

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"
#include "Chats/ShareRejected.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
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

class ChatsAPI;

class RecipientBatch final : public QObject {
    Q_OBJECT

public:
    static inline const QString unavailableText = QStringLiteral("Пересылка недоступна");
    static inline const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    using MaySend = std::function<bool()>;
    using MaySendTo = std::function<QCoro::Task<bool>(QString chatId)>;
    using SendItem = std::function<QCoro::Task<void>(QString chatId, QString itemId, QString clientId)>;
    using Send = std::function<QCoro::Task<void>(QString chatId, ChatMessage item, QString clientId)>;

    // Items known by their ids only (the first of equal ids kept), each sent by `send`.
    RecipientBatch(QStringList itemIds, MaySend maySend, MaySendTo maySendTo, SendItem send);
    // Messages, the first of equal ids kept, in the given order.
    RecipientBatch(std::vector<ChatMessage> messages, MaySend maySend, MaySendTo maySendTo, Send send);

    // Any item type: its identity by `itemId`, the first of each identity kept, in order.
    template<typename Item>
    static std::unique_ptr<RecipientBatch> of(std::vector<Item> items, std::function<QString(const Item&)> itemId,
                                              MaySend maySend, MaySendTo maySendTo,
                                              std::function<QCoro::Task<void>(QString, Item, QString)> send)
    {
        auto byId = std::make_shared<QHash<QString, Item>>();
        QStringList ids;
        for (Item& item : items) {
            const QString id = itemId(item);
            if (byId->contains(id))
                continue;
            ids << id;
            byId->insert(id, std::move(item));
        }
        SendItem sendById = [byId, send = std::move(send)](QString chatId, QString id, QString clientId) {
            return send(std::move(chatId), byId->value(id), std::move(clientId));
        };
        return std::make_unique<RecipientBatch>(std::move(ids), std::move(maySend), std::move(maySendTo),
                                                std::move(sendById));
    }

    // Posts each message's text and attachments anew, forwarded from its first author,
    // under the given request session; nothing goes out once that session is stale, nor
    // a message that still holds a local file.
    static std::unique_ptr<RecipientBatch> ofMessages(std::vector<ChatMessage> messages, ChatsAPI& api,
                                                      APIRequestSession session, MaySend maySend, MaySendTo maySendTo);
    // One text to every chosen chat under the given request session; each chat is checked
    // before its post, so a read-only chat or the system account's refuses it.
    static std::unique_ptr<RecipientBatch> ofText(QString text, ChatsAPI& api, APIRequestSession session,
                                                  MaySend maySend);
    // One status to every chosen chat while the given request session is current, to the
    // chats `maySendTo` lets take it (none: every chat). Each chat's send is `share`, the
    // statuses store's own, which keeps the client id a failed send had for the next try.
    using ShareStatus = std::function<QCoro::Task<void>(QString chatId)>;
    static std::unique_ptr<RecipientBatch> ofStatus(StatusItem status, ChatsAPI& api, APIRequestSession session,
                                                    ShareStatus share, MaySend maySend, MaySendTo maySendTo = {});
    // True when a message holds an attachment that is a file on this machine only.
    static bool holdsLocalFile(const ChatMessage& message);

    // False at once while running or without items, and with error() set when sending is
    // not allowed; otherwise true when every pair was delivered. The batch must outlive its
    // run: the picker keeps it until the run has ended (cancel() ends it early).
    QCoro::Task<bool> run(QStringList targets);
    // As run, returning at once; `ended` tells the outcome. The run holds the batch to its
    // end, though whoever asked let it go meanwhile.
    static void start(std::shared_ptr<RecipientBatch> batch, QStringList targets);
    void cancel() { *m_cancelled = true; }

    // The messages of a batch of messages; empty for other items.
    const std::vector<ChatMessage>& items() const { return m_items; }
    const QStringList& itemIds() const { return m_ids; }
    bool isSending() const { return m_sending; }
    const QStringList& targetIds() const { return m_targets; }
    bool hasStarted() const { return !m_targets.isEmpty(); }
    int completedCount() const { return int(m_done.size()); }
    int totalCount() const { return int(m_targets.size()) * int(m_ids.size()); }
    const std::optional<QString>& error() const { return m_error; }
    // The client id a pair was or will be sent with.
    QString clientId(const QString& chatId, const QString& itemId);

Q_SIGNALS:
    // Any of the published values changed.
    void changed();
    // A run begun by start() ended: true when every pair was delivered.
    void ended(bool delivered);

private:
    bool refuse();

    std::vector<ChatMessage> m_items;
    QStringList m_ids;
    MaySend m_maySend;
    MaySendTo m_maySendTo;
    SendItem m_send;
    QHash<QString, QString> m_clientIds;
    QSet<QString> m_done;
    QStringList m_targets;
    bool m_sending = false;
    std::optional<QString> m_error;
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
};

} // namespace qelt
