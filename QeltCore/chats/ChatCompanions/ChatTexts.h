#pragma once
// The Russian texts of an open chat that the core owns, so that the feed, the composer,
// the confirmations and the chat's model word them alike.

#include "ChatCompanions/ChatTyper.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "ChatsApi/OutboxNotes.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct ChatTexts {
    struct Confirmation {
        QString title;
        QString message;
        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };

    // The failure note of a pending message whose local file is gone: the outbox's
    // own note, so that the two never drift apart.
    static inline const QString& lostFile = OutboxNotes::lostFileText;

    // The hint line of a family section chat ("events", "announcements", "voting");
    // none for any other chat.
    static std::optional<QString> moderationHint(const ChatRoute& route, bool isAdmin);

    // The reply strip's title and text when replying to the message.
    static QString replyTitle(const ChatMessage& message);
    static QString replyPreview(const ChatMessage& message);
    // What the message's bubble quotes of the message it replies to.
    static QString quote(const ChatMessage& message);

    static QString deleteSelectedTitle(qint64 count);
    // foreign: selected messages of other users, which cannot be deleted.
    static QString deleteSelectedMessage(qint64 foreign);

    // Before calling back from a call record; name goes into the message.
    static Confirmation callFromLog(bool video, const QString& name);

    // Who is typing; none when nobody is.
    static std::optional<QString> typing(bool isDirect, const std::vector<ChatTyper>& typers);
    static QString typing(bool isDirect, const QString& name);

    ChatTexts() = delete;
};

} // namespace qelt
