#pragma once
// A reply typed into a desktop notice. It becomes the chat's pending own message, as
// a composer's send is, so the outbox sends it and a failed send stays pending for the
// outbox's next pass and the chat's retry instead of being lost. It is written only
// while the account that received the message is still the one signed in.

#include "Chats/ChatMessage.h"
#include "Values/Date.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class ChatOutbox;
class ChatStore;

struct NotificationReply {
    // The signed-in user's id, name and avatar; none while signed out.
    struct Sender {
        QString id;
        QString name;
        std::optional<QString> avatarURL;
    };

    // The pending message the reply stands for, with the text as given.
    static ChatMessage pendingMessage(const Sender& sender, const QString& chatId, const QString& text, Date now);

    // Writes the pending message of the text trimmed of white space and line breaks and
    // hands it to the outbox; answers it, or none when the text is blank or `owner` is not
    // (or no longer) the signed-in user.
    static QCoro::Task<std::optional<ChatMessage>> queue(ChatStore& store, ChatOutbox& outbox,
                                                         std::function<std::optional<Sender>()> signedIn,
                                                         QString owner, QString chatId, QString text, Date now);

    NotificationReply() = delete;
};

} // namespace qelt
