#pragma once
// One socket event read once into the value of its family. The router reads each event
// here and hands the value to the subscribers of that family; they never look at the
// event's name. The raw event stays beside the value for its session and for payloads a
// subscriber reads with rules of its own (pins, presence, settings).

#include "Appearance/ServerTheme.h"
#include "CallModel/CallEvent.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Feed/Post.h"
#include "Realtime/SocketEvent.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

// The live message decoder: ChatMessage::fromJSON at the time of the read unless a test
// hands one of its own.
using LiveMessageDecoder = std::function<std::optional<ChatMessage>(const JSONValue& json)>;

// The connection's own events.
struct ConnectionEvent {
    enum class Kind { connected, disconnected, refused };
    Kind kind = Kind::connected;
    friend bool operator==(const ConnectionEvent&, const ConnectionEvent&) = default;
};

// "message:*". The chat id is the payload's "chatId" read as text (absent when missing).
struct MessageEvent {
    // A message as decoded once, shared by every subscriber that keeps it (the list's
    // write, an open chat's line): a burst is thousands of them, and a copy of each for
    // each of them cost the main thread more than reading it. Absent when it did not read.
    using Decoded = std::shared_ptr<const ChatMessage>;
    // Two readings are alike when both are absent or their messages are equal.
    static bool sameMessage(const Decoded& a, const Decoded& b) { return a == b || (a && b && *a == *b); }
    // "message:new".
    struct Created {
        Decoded message;
        friend bool operator==(const Created& a, const Created& b) { return sameMessage(a.message, b.message); }
    };
    // "message:edited": the server's copy after the edit.
    struct Edited {
        Decoded message;
        friend bool operator==(const Edited& a, const Edited& b) { return sameMessage(a.message, b.message); }
    };
    struct Deleted {
        std::optional<QString> id;
        friend bool operator==(const Deleted&, const Deleted&) = default;
    };
    struct Reaction {
        std::optional<QString> id;
        ChatMessage::Reactions reactions;
        friend bool operator==(const Reaction&, const Reaction&) = default;
    };
    // A voice message was listened to: its attachments with the new state (absent
    // when the payload carries no list).
    struct Listened {
        std::optional<QString> id;
        std::optional<std::vector<Attachment>> attachments;
        friend bool operator==(const Listened&, const Listened&) = default;
    };
    // "message:pinned" / "message:unpinned"; the pins are read from the payload.
    struct Pins {
        bool pinned = true;
        friend bool operator==(const Pins&, const Pins&) = default;
    };
    using Value = std::variant<Created, Edited, Deleted, Reaction, Listened, Pins>;

    std::optional<QString> chatId;
    Value value;
    // Whether "chatId" is a JSON string, not a number read as text: a store that takes only
    // a chat named so asks this of every message of a burst.
    bool chatIdIsString = false;
    friend bool operator==(const MessageEvent&, const MessageEvent&) = default;
};

// "chat:*" and the membership events that change who is in which chat.
struct ChatEvent {
    // memberChanged: any other "chat:member..." event.
    enum class Kind { updated, read, memberUpdated, memberRemoved, memberChanged, blockUpdated };
    Kind kind = Kind::updated;
    std::optional<QString> chatId;
    // read: who read.
    std::optional<QString> userId;
    friend bool operator==(const ChatEvent&, const ChatEvent&) = default;
};

// "chat:typing".
struct TypingEvent {
    std::optional<QString> chatId;
    std::optional<QString> userId;
    std::optional<QString> name;
    // Absent when the payload does not say.
    std::optional<bool> typing;
    friend bool operator==(const TypingEvent&, const TypingEvent&) = default;
};

// "presence:update"; the store of peers reads the payload by its own rules.
struct PresenceEvent {
    friend bool operator==(const PresenceEvent&, const PresenceEvent&) = default;
};

// "theme:*", read once; data that does not read leaves the event without payload.
struct ThemeUpdateEvent {
    ThemeEvent event;
    friend bool operator==(const ThemeUpdateEvent&, const ThemeUpdateEvent&) = default;
};

// "settings:updated": the server's public settings.
struct SettingsEvent {
    friend bool operator==(const SettingsEvent&, const SettingsEvent&) = default;
};

// "post:*", "comment:*", "notification" and the channels' "channel:updated" and
// "channel:member-updated", read once; the payload stays on the event for
// the reaction summaries its subscribers read from it. Texts read as the feed reads them.
struct FeedEvent {
    struct PostNew {
        std::optional<Post> post;
        friend bool operator==(const PostNew&, const PostNew&) = default;
    };
    struct PostDeleted {
        std::optional<QString> postId;
        friend bool operator==(const PostDeleted&, const PostDeleted&) = default;
    };
    struct PostReaction {
        std::optional<QString> postId;
        std::optional<qint64> count;
        friend bool operator==(const PostReaction&, const PostReaction&) = default;
    };
    struct CommentNew {
        std::optional<QString> postId;
        std::optional<FeedComment> comment;
        friend bool operator==(const CommentNew&, const CommentNew&) = default;
    };
    struct CommentDeleted {
        std::optional<QString> commentId;
        std::optional<QString> postId;
        friend bool operator==(const CommentDeleted&, const CommentDeleted&) = default;
    };
    struct CommentReaction {
        std::optional<QString> commentId;
        std::optional<QString> postId;
        friend bool operator==(const CommentReaction&, const CommentReaction&) = default;
    };
    // "comment" for a feed post, "status_comment" and others for other features.
    struct Notification {
        std::optional<QString> type;
        std::optional<QString> postId;
        std::optional<QString> statusId;
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    // The channel ids only when the payload holds them as strings.
    struct ChannelUpdated {
        std::optional<QString> channelId;
        friend bool operator==(const ChannelUpdated&, const ChannelUpdated&) = default;
    };
    // The user's own flags in a channel; each flag only when it is a JSON boolean.
    struct ChannelMemberUpdated {
        std::optional<QString> channelId;
        std::optional<bool> subscribed;
        std::optional<bool> pinned;
        std::optional<bool> muted;
        friend bool operator==(const ChannelMemberUpdated&, const ChannelMemberUpdated&) = default;
    };
    using Value = std::variant<PostNew, PostDeleted, PostReaction, CommentNew, CommentDeleted, CommentReaction,
                               Notification, ChannelUpdated, ChannelMemberUpdated>;
    Value value;
    friend bool operator==(const FeedEvent&, const FeedEvent&) = default;
};

// The community's events ("event:*", "membership:*", "family:*", "tree:*", "moderation:*"):
// every name of the membership, family and tree groups comes here, the unknown ones as the
// group's `...Other` / `treeAny` with their name, since some lists follow the whole group.
struct CommunityEvent {
    enum class Kind {
        eventNew,
        eventUpdated,
        eventOther,
        membershipRequest,
        membershipDecision,
        membershipOther,
        familyUpdated,
        familyDecision,
        familyRequest,
        familyOther,
        treeAny,
        moderationRequest,
        moderationOther,
    };
    QString name;
    Kind kind = Kind::eventOther;
    // "eventId" read as text (a number matches too).
    std::optional<QString> eventId;
    // "familyId" only when it is a JSON string; a number counts as no family.
    std::optional<QString> familyIdText;
    bool familyIdIsString = false;
    // The name's group: "membership:", "tree:" and so on.
    bool isMembership() const;
    bool isEvent() const;
    friend bool operator==(const CommunityEvent&, const CommunityEvent&) = default;

    // The event's value, or none when its name is of no community group.
    static std::optional<CommunityEvent> fromNameAndData(const QString& name, const JSONValue& data);
};

// Any event of no family above.
struct OtherEvent {
    friend bool operator==(const OtherEvent&, const OtherEvent&) = default;
};

struct RoutedEvent {
    using Value = std::variant<ConnectionEvent, MessageEvent, ChatEvent, TypingEvent, PresenceEvent, CallEvent,
                               ThemeUpdateEvent, SettingsEvent, FeedEvent, CommunityEvent, OtherEvent>;

    SocketEvent event;
    Value value;

    // The event read into its family; a live message is decoded with the decoder
    // (ChatMessage::fromJSON at the time of the read when none is given).
    static RoutedEvent parse(SocketEvent event, const LiveMessageDecoder& decode = {});
    // The value alone, for a caller that keeps the event itself: the one place an event's
    // family is picked. `frame` is its argument still in the frame it came in, when it is:
    // a call's steady kinds are typed from it (CallEvent::fromNameAndFrame) without a
    // value made of the data.
    static Value valueOf(const SocketEvent& event, JSONFrameValue frame, const LiveMessageDecoder& decode = {});
};

} // namespace qelt
