#pragma once
// One row of the chat list: the chat's identity and kind, title and avatar, facts about
// the peer of a one-to-one chat, a digest of the last message, the unread count and the
// user's own state of the chat (pinned, muted, archived, marked unread, cleared).

#include "Chats/ChatReadState.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatSummary {
    // The date a chat is pinned at when the server's pin time is unreadable: the first
    // instant of year 1 as the stored form has always written it.
    static constexpr Date distantPast{-62'135'769'600'000'000};

    QString id;
    QString type = QStringLiteral("group"); // "direct" marks a one-to-one chat
    std::optional<QString> title;
    std::optional<QString> avatarURL;
    std::optional<QString> peerId;
    std::optional<QString> systemKey;
    std::optional<QString> familyId;
    std::optional<QString> lastText; // as received, untrimmed
    std::optional<Date> lastAt;
    std::optional<QString> lastMessageId;
    qint64 unread = 0;
    std::optional<Date> pinnedAt;
    std::optional<QString> lastSenderId;
    std::optional<QString> lastSenderName; // set only by local code
    std::optional<QString> lastKind;       // "call", the first attachment's kind, or "text"
    std::optional<qint64> lastDurationMs;  // of the last message's voice attachment
    std::optional<QString> lastStatus;     // "sent", "delivered" or "read"
    qint64 membersCount = 0;
    std::optional<Date> archivedAt;
    std::optional<Date> clearedAt;
    // The flags side by side: one among the texts took 8 bytes.
    bool readOnly = false;
    bool isSystemAccount = false;
    bool isPrivate = false;
    bool muted = false;
    bool lastListened = false;
    bool lastCallMissed = false;
    bool lastCallVideo = false;
    bool peerHasStatus = false;
    bool peerHasStory114 = false;
    bool archived = false;
    bool markedUnread = false;
    bool peerBlocked = false;

    // A chat of the server's list; none unless the value is an object whose "id" has a
    // non-empty text form. Every other member degrades to its default.
    static std::optional<ChatSummary> fromJSON(const JSONValue& json);
    // Makes `chat`, what fromJSON made of the record `earlier`, what it makes of `json`
    // when the two records differ in no member but "unread" and "lastMessage" (what a
    // refresh of the list mostly changes): only those are read again. False, `chat` left
    // as it was, when another member differs or either is not an object.
    static bool readChangedMembers(ChatSummary& chat, const JSONValue& earlier, const JSONValue& json);
    // The memberwise form: the given fields after the normalisation step.
    static ChatSummary make(ChatSummary fields);

    // The system account's chat is read-only with its fixed title and avatar, and only a
    // direct chat with an unblocked, non-system peer shows a story. It reads and sets
    // none of the fields of the last message nor the unread count, which
    // readChangedMembers reads again without it.
    void normalise();

    // The database and share-snapshot form, keyed by field name; peerHasStory114 is not
    // kept. Reading normalises, and throws DecodingError when "id" is missing or a
    // present member has the wrong kind.
    JSONValue stored() const;
    // The same bytes as stored().encoded(), written straight from the fields; into the
    // room of the given buffer, when it is held by the caller alone.
    QByteArray storedEncoded(QByteArray buffer = QByteArray()) const;
    static ChatSummary fromStored(const JSONValue& stored);

    bool isDirect() const { return type == u"direct"; }
    bool pinned() const { return pinnedAt.has_value(); }
    bool isSystem() const { return systemKey.has_value(); }
    bool hasUnread() const { return unread > 0 || markedUnread; }

    // Whether the last message is the user's own: by its sender, else by a status, which
    // only own messages carry. Nobody's while the user is not known.
    bool isLastOwn(const std::optional<QString>& myId) const;
    // How far the other side got, as the status of the user's own last message tells;
    // none for anyone else's, or one only sent.
    std::optional<ChatReadState> lastReadState(const std::optional<QString>& myId) const;
    // Moves the status of the user's own last message forward to what the read state
    // says of its time, never back; whether it moved.
    bool followReadState(const ChatReadState& state, const std::optional<QString>& myId);

    friend bool operator==(const ChatSummary&, const ChatSummary&) = default;
    // Equality that looks at a few plain fields first: they tell most changed rows apart
    // without reading the texts of an older list, which are cold in memory by the next load.
    static bool same(const ChatSummary& a, const ChatSummary& b)
    {
        return a.unread == b.unread && a.lastAt == b.lastAt && a.markedUnread == b.markedUnread && a.muted == b.muted
            && a.pinnedAt == b.pinnedAt && a.membersCount == b.membersCount && a.archived == b.archived && a == b;
    }
    // The same, but for what the stored form does not keep: equal rows store the same bytes.
    static bool sameStored(const ChatSummary& a, const ChatSummary& b)
    {
        if (a.peerHasStory114 == b.peerHasStory114)
            return same(a, b);
        ChatSummary flagged = a;
        flagged.peerHasStory114 = b.peerHasStory114;
        return same(flagged, b);
    }
};

} // namespace qelt
