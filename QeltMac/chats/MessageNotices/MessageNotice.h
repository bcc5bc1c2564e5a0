#pragma once
// The pure rules of a desktop message notification: what the decision reads, the
// decision itself, the memory of the messages already notified and the notice's text.
// The notice is read as a message push would be (`payload`), so the notification policy's
// rules decide for it as for a push: whether the preview hides, how the system account
// is named, and whether the sender may be named and pictured.

#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Values/JSONValue.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <deque>
#include <optional>

namespace qelt {

// Everything the decision needs, taken once per incoming message.
struct NoticeContext {
    std::optional<QString> myId;
    const ChatSummary* chat = nullptr; // the list's row, not kept beyond the message
    bool appActive = false;
    // The chat shown in the chats section; absent for another section, a channel or no chat.
    std::optional<QString> openChatId;
    bool enabled = true;
    bool doNotDisturb = false;
    // The desktop preference; the payload's own preview-hiding keys hide it too.
    bool showPreview = true;
    bool senderBlocked = false;
    // The message as the server sent it; null when it is not at hand.
    JSONValue received;
};

// The last 500 notified message ids; a re-seen id neither moves nor evicts.
class NoticeLedger {
public:
    static constexpr qsizetype limit = 500;

    // True when the id was new, which is then recorded.
    bool insert(const QString& id);
    bool contains(const QString& id) const { return m_set.contains(id); }
    qsizetype size() const { return m_set.size(); }
    void clear();

private:
    std::deque<QString> m_order;
    QSet<QString> m_set;
};

struct MessageNotice {
    static constexpr qsizetype bodyLimit = 300;
    static inline const QString hiddenBody = QStringLiteral("Новое сообщение");
    static inline const QString groupFallbackTitle = QStringLiteral("Сообщение");
    static inline const QString appTitle = QStringLiteral("VAMO");

    QString id;
    QString chatId;
    QString title;
    QString body;
    friend bool operator==(const MessageNotice&, const MessageNotice&) = default;

    static bool shouldNotify(const ChatMessage& message, const NoticeContext& context);
    // The notice in the shape of a message push: its chat, message and sender, and the
    // preview-hiding keys the server sent, with "hidePreview" when the preference hides.
    static JSONValue payload(const ChatMessage& message, const NoticeContext& context);
    static MessageNotice make(const ChatMessage& message, const NoticeContext& context);
    // The same, over the payload already read for this message.
    static MessageNotice make(const ChatMessage& message, const NoticeContext& context, const JSONValue& payload);
    // The first `limit` user-perceived characters of the text.
    static QString cutToGraphemes(const QString& text, qsizetype limit);
};

} // namespace qelt
