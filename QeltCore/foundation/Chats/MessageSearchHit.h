#pragma once
// One hit of the message search with the chat it was found in: what a route needs to
// open that chat at the found message, and what a row lists of it.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

class JSONValue;

struct MessageSearchHit {
    QString id; // the found message
    QString chatId;
    // "direct" marks a private chat.
    QString chatType = QStringLiteral("group");
    std::optional<QString> chatTitle;
    std::optional<QString> chatAvatarURL;
    bool readOnly = false;
    bool isSystemAccount = false;
    std::optional<QString> peerId;
    std::optional<QString> systemKey;
    // May be empty.
    QString senderName;
    std::optional<QString> senderId;
    std::optional<QString> senderAvatarURL;
    std::optional<QString> text;
    // The found message's time; none when the answer gave none that reads. A made-up
    // time would make a search for the message stop short of it.
    std::optional<Date> createdAt;

    // The hit of the given fields with the system account's rule applied: its chat is
    // read-only, titled and pictured as the system account, whatever the fields say,
    // and the account as sender is named as such.
    static MessageSearchHit fromFields(MessageSearchHit fields);
    // None without a non-empty "id" and "chatId" (a number counts as its decimal text).
    static std::optional<MessageSearchHit> fromJSON(const JSONValue& json);
    // A text member, or a number's decimal text; none for anything else or an empty text.
    static std::optional<QString> idText(const JSONValue& value);

    // The sender's name, "Без имени" when it is empty.
    QString senderLine() const;
    // The chat's title, "Чат" without one (an empty title stays empty).
    QString chatLine() const;
    // False only for a private chat named after the sender (compared exactly).
    bool showsChatLine() const;

    friend bool operator==(const MessageSearchHit&, const MessageSearchHit&) = default;
};

} // namespace qelt
