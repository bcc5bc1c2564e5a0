#pragma once
// The small values of the chat-info screens that the chats API reads from the
// server's answers: avatar updates, members, common groups and per-member
// delivery of one message.

#include "Chats/ChatDelivery.h"
#include "Chats/ChatReadState.h"
#include "Chats/ChatRoute.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

// A chat's avatar address; absent means the avatar was removed.
struct ChatAvatarUpdate {
    QString chatId;
    std::optional<QString> avatarURL;

    // None unless an object with a non-empty text reading of "chatId" (a number gives
    // its decimal text) and an "avatarUrl" that is null or a non-empty text.
    static std::optional<ChatAvatarUpdate> fromJSON(const JSONValue& json);
    // {"chatId": id, "avatarUrl": address or null}.
    static JSONValue json(const QString& chatId, const std::optional<QString>& avatarURL);

    friend bool operator==(const ChatAvatarUpdate&, const ChatAvatarUpdate&) = default;
};

struct ChatMember {
    QString id;
    QString name;
    std::optional<QString> firstName; // absent rather than empty
    std::optional<QString> lastName;
    std::optional<QString> avatarUrl;
    std::optional<QString> login;
    QString role = QStringLiteral("member"); // "owner", "admin", "member" as the server names it

    // None unless an object whose "id" has a non-empty text reading. The name falls back
    // from the trimmed "name" to the composed name parts, the login, then "Участник".
    static std::optional<ChatMember> fromJSON(const JSONValue& json);

    bool isChatAdmin() const { return role == u"owner" || role == u"admin"; }
    // The avatar as an address to load: none when empty, "http..." as it is, else after
    // the API base address.
    std::optional<QString> avatarURL() const;

    friend bool operator==(const ChatMember&, const ChatMember&) = default;
};

struct ChatMembers {
    std::optional<QString> myRole;
    std::vector<ChatMember> members;

    // Never fails: unreadable members are skipped.
    static ChatMembers fromJSON(const JSONValue& json);

    friend bool operator==(const ChatMembers&, const ChatMembers&) = default;
};

struct CommonGroup {
    QString id;
    QString type = QStringLiteral("group");
    QString title = QStringLiteral("Группа");
    std::optional<QString> avatarUrl;
    std::optional<QString> familyId;
    qint64 membersCount = 0;

    // None unless a non-empty object whose "id" has a non-empty text reading.
    static std::optional<CommonGroup> fromJSON(const JSONValue& json);

    // Opens the group: no peer, no section key, not read-only.
    ChatRoute route() const;

    friend bool operator==(const CommonGroup&, const CommonGroup&) = default;
};

struct MessageInfo {
    struct Member {
        QString userId;
        QString name;
        std::optional<QString> avatarURL;
        std::optional<Date> deliveredAt;
        std::optional<Date> readAt;
        friend bool operator==(const Member&, const Member&) = default;
    };

    bool direct = false;
    std::vector<Member> members;
    bool exact = false;

    // The server's per-member answer; `exact`. Never fails: "members" that is not a list
    // counts as empty, a member without a user id is skipped, a missing delivery time
    // is the read time, names are trimmed and an empty avatar is none.
    static MessageInfo fromJSON(const JSONValue& json);
    // What the chat's read state tells of a message created at `createdAt`, not exact:
    // no members for a group; for a one-to-one chat the one member "peer", with the
    // state's times that are not before the message.
    static MessageInfo fallback(Date createdAt, const std::optional<ChatReadState>& state, bool direct,
                                const QString& peerName, const std::optional<QString>& peerAvatar);

    // The members who read it, earliest first; who got it but has not read it, earliest
    // first; and who has not got it, in the answer's order. Together: every member once.
    std::vector<Member> read() const;
    std::vector<Member> deliveredOnly() const;
    std::vector<Member> pending() const;
    // sent without members or while anyone lacks it; read when all read; else delivered.
    ChatDelivery delivery() const;

    friend bool operator==(const MessageInfo&, const MessageInfo&) = default;
};

} // namespace qelt
