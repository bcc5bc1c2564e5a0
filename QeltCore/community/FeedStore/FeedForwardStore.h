#pragma once
// Forwards posts and comments into one chat with a stable client id per (chat, item)
// pair, skipping what that chat already got, so a retry after a partial failure
// sends only the rest and nothing twice; reset() ends a run in progress without it
// writing the store again. Several chats at once go through a recipient batch.

#include "Api/APIRequestSession.h"
#include "Feed/FeedForwardItem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatsAPI;
class RecipientBatch;

class FeedForwardStore : public QObject {
    Q_OBJECT
public:
    static inline const QString unavailableText = QStringLiteral("Пересылка недоступна");
    static inline const QString goneText = QStringLiteral("Пересылка недоступна: запись удалена или скрыта");

    using Send = std::function<QCoro::Task<void>(QString chatId, FeedForwardItem item, QString clientId)>;
    using MaySend = std::function<bool()>;

    FeedForwardStore(Send send, MaySend maySend, QObject* parent = nullptr);
    // Sends through the chats client under the given sign-in: the item's text and
    // attachments, forwarded from its author name.
    static std::unique_ptr<FeedForwardStore> overChats(ChatsAPI& chats, APIRequestSession session, MaySend maySend);

    // True when every item is in the chat.
    QCoro::Task<bool> forward(std::vector<FeedForwardItem> items, QString chatId);
    // The batch of the recipients picker; a chat is sent to only when `maySendTo` says it
    // may take it (the chat list's test); none: every chat.
    std::unique_ptr<RecipientBatch> recipientBatch(std::vector<FeedForwardItem> items,
                                                   std::function<QCoro::Task<bool>(QString chatId)> maySendTo = {}) const;
    void reset();

    bool isSending() const { return m_sending; }
    const std::optional<QString>& error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    void setState(bool sending, std::optional<QString> error);

    Send m_send;
    MaySend m_maySend;
    QHash<QString, QString> m_clientIDs;
    QSet<QString> m_completed;
    quint64 m_generation = 0;
    bool m_sending = false;
    std::optional<QString> m_error;
};

} // namespace qelt
