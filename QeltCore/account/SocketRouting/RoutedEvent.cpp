/*
 * Sorts a socket event into the typed value of its family, so that whoever receives the value
 * needs no test of the name. Both entry points, parse and valueOf, end in read, which tries the
 * connection's own names, then calls, then a table of exact names, then name prefixes; the first
 * match wins and the remainder becomes OtherEvent. Payload members go through small readers that
 * differ in strictness: some accept a number as text, others insist on the JSON kind. A member
 * that is missing or of the wrong kind leaves its field absent, and the event still keeps its
 * family. The only state kept between calls is the constant name table.
 */
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QHash>

namespace qelt {

namespace {

// One enumerator for each way of reading a payload, so that read can switch over names. A new
// exact name needs a row in the table, and a new enumerator also needs a case in read; a name
// without a row goes on to the prefix checks.
enum class Name {
    messageNew,
    messageEdited,
    messageDeleted,
    messageReaction,
    messageListened,
    messagePinned,
    messageUnpinned,
    chatUpdated,
    chatRead,
    memberUpdated,
    memberRemoved,
    blockUpdated,
    chatTyping,
    presenceUpdate,
    theme,
    settingsUpdated,
    postNew,
    postDeleted,
    postReaction,
    commentNew,
    commentDeleted,
    commentReaction,
    notification,
    channelUpdated,
    channelMemberUpdated,
};

// Built on the first call and shared afterwards. The reference always leads to the same table,
// which is what lets read compare an iterator from one call with the constEnd of another.
const QHash<QString, Name>& names()
{
    // The four theme names share one enumerator because ThemeEvent receives the name again and
    // tells them apart itself.
    static const QHash<QString, Name> table = {
        {QStringLiteral("message:new"), Name::messageNew},
        {QStringLiteral("message:edited"), Name::messageEdited},
        {QStringLiteral("message:deleted"), Name::messageDeleted},
        {QStringLiteral("message:reaction"), Name::messageReaction},
        {QStringLiteral("message:listened"), Name::messageListened},
        {QStringLiteral("message:pinned"), Name::messagePinned},
        {QStringLiteral("message:unpinned"), Name::messageUnpinned},
        {QStringLiteral("chat:updated"), Name::chatUpdated},
        {QStringLiteral("chat:read"), Name::chatRead},
        {QStringLiteral("chat:member-updated"), Name::memberUpdated},
        {QStringLiteral("chat:member:removed"), Name::memberRemoved},
        {QStringLiteral("user:block-updated"), Name::blockUpdated},
        {QStringLiteral("chat:typing"), Name::chatTyping},
        {QStringLiteral("presence:update"), Name::presenceUpdate},
        {QStringLiteral("theme:default"), Name::theme},
        {QStringLiteral("theme:updated"), Name::theme},
        {QStringLiteral("theme:created"), Name::theme},
        {QStringLiteral("theme:deleted"), Name::theme},
        {QStringLiteral("settings:updated"), Name::settingsUpdated},
        {QStringLiteral("post:new"), Name::postNew},
        {QStringLiteral("post:deleted"), Name::postDeleted},
        {QStringLiteral("post:reaction"), Name::postReaction},
        {QStringLiteral("comment:new"), Name::commentNew},
        {QStringLiteral("comment:deleted"), Name::commentDeleted},
        {QStringLiteral("comment:reaction"), Name::commentReaction},
        {QStringLiteral("notification"), Name::notification},
        {QStringLiteral("channel:updated"), Name::channelUpdated},
        {QStringLiteral("channel:member-updated"), Name::channelMemberUpdated},
    };
    return table;
}

// The strict reader for ids: a number is not turned into text here, so a "channelId" of 7 gives
// none. It takes the string through nonEmptyString, where textOnly keeps an empty one.
std::optional<QString> stringOnly(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->nonEmptyString();
}

// A member only when it is a JSON text, an empty one included.
std::optional<QString> textOnly(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

// Keeps "not said" apart from false: {"muted": false} gives false, while {"muted": 0}, {"muted":
// "false"} and a missing member all give none.
std::optional<bool> boolOnly(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    if (!value || value->kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    return value->boolValue();
}

// The lenient reader: the kind is not checked, so a number is read as its text and an id of 42
// matches "42".
std::optional<QString> text(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    return value ? value->stringValue() : std::nullopt;
}

// The chat id of a message event and whether it is a string, read in one look.
void readChatId(const JSONValue& data, MessageEvent& event)
{
    // A "chatId" of "42" and one of 42 both give the text "42", but only the first sets the flag.
    // A missing member gives no text and false.
    const JSONValue* value = data.find(u"chatId");
    event.chatId = value ? value->stringValue() : std::nullopt;
    event.chatIdIsString = value && value->kind() == JSONValue::Kind::String;
}

// For the message kinds whose value is small enough to build first and move in. The chat id starts
// absent and is filled by readChatId, so that the text and its flag always come from the same
// member.
MessageEvent message(const JSONValue& data, MessageEvent::Value value)
{
    MessageEvent event{std::nullopt, std::move(value), false};
    readChatId(data, event);
    return event;
}

// Only a read event takes "userId"; for the other kinds it stays absent even when the payload
// carries one.
ChatEvent chat(const JSONValue& data, ChatEvent::Kind kind)
{
    return ChatEvent{kind, text(data, u"chatId"), kind == ChatEvent::Kind::read ? text(data, u"userId") : std::nullopt};
}

// An empty std::function tests false, so a caller that passes no decoder gets
// ChatMessage::fromJSON with the current time.
std::optional<ChatMessage> decoded(const JSONValue& data, const LiveMessageDecoder& decode)
{
    return decode ? decode(data) : ChatMessage::fromJSON(data, Date::now());
}

// A new or edited message, made in place: the decoded message is large, and moved once
// into its share.
template<typename Kind>
RoutedEvent::Value decodedMessage(const JSONValue& data, const LiveMessageDecoder& decode)
{
    // Both references below point into this variant, so it must not be assigned another
    // alternative before it is returned.
    RoutedEvent::Value value(std::in_place_type<MessageEvent>);
    MessageEvent& event = std::get<MessageEvent>(value);
    readChatId(data, event);
    // The inner variant starts out as Created, its first alternative; emplace picks the wanted
    // kind before the message is set. If decoding fails, the pointer stays null and the event
    // still goes out with its kind and chat id.
    Kind& kind = event.value.emplace<Kind>();
    if (std::optional<ChatMessage> message = decoded(data, decode))
        kind.message = std::make_shared<const ChatMessage>(std::move(*message));
    return value;
}

// The order of the checks matters: each one sees only the names that the earlier ones declined.
// Every path returns a value, so an unknown name ends as OtherEvent and not as an error.
RoutedEvent::Value read(const SocketEvent& event, const LiveMessageDecoder& decode)
{
    if (event.name == SocketEvent::connected)
        return ConnectionEvent{ConnectionEvent::Kind::connected};
    if (event.name == SocketEvent::disconnected)
        return ConnectionEvent{ConnectionEvent::Kind::disconnected};
    if (event.name == SocketEvent::refused)
        return ConnectionEvent{ConnectionEvent::Kind::refused};
    const JSONValue& data = event.data;
    // Calls are asked before the table, so a name that CallEvent accepts never reaches the cases
    // below.
    if (auto call = CallEvent::fromNameAndData(event.name, data))
        return std::move(*call);
    const auto found = names().constFind(event.name);
    // The two member names with a row of their own never come here. A name such as
    // "chat:member:added" has no row and becomes memberChanged through its prefix.
    if (found == names().constEnd()) {
        // The member events come under more names than the ones the list follows.
        if (event.name.startsWith(u"chat:member"))
            return chat(data, ChatEvent::Kind::memberChanged);
        if (auto community = CommunityEvent::fromNameAndData(event.name, data))
            return std::move(*community);
        return OtherEvent{};
    }
    // There is no default case, so a compiler that checks switches over enums can point out an
    // enumerator left unhandled.
    switch (*found) {
    case Name::messageNew:
        return decodedMessage<MessageEvent::Created>(data, decode);
    case Name::messageEdited:
        return decodedMessage<MessageEvent::Edited>(data, decode);
    case Name::messageDeleted:
        return message(data, MessageEvent::Deleted{text(data, u"id")});
    case Name::messageReaction:
        return message(data, MessageEvent::Reaction{text(data, u"id"), ChatMessage::parseReactions(data.find(u"reactions"))});
    // An absent list and an empty one stay different: without an array under "attachments" the
    // optional is empty, while [] gives a present vector of no elements. Otherwise each element
    // yields one attachment, in the payload's order.
    case Name::messageListened: {
        std::optional<std::vector<Attachment>> attachments;
        const JSONValue* list = data.find(u"attachments");
        if (list && list->array()) {
            attachments.emplace();
            for (const JSONValue& element : *list->array())
                attachments->push_back(Attachment::fromJSON(element));
        }
        return message(data, MessageEvent::Listened{text(data, u"id"), std::move(attachments)});
    }
    case Name::messagePinned:
        return message(data, MessageEvent::Pins{true});
    case Name::messageUnpinned:
        return message(data, MessageEvent::Pins{false});
    case Name::chatUpdated:
        return chat(data, ChatEvent::Kind::updated);
    case Name::chatRead:
        return chat(data, ChatEvent::Kind::read);
    case Name::memberUpdated:
        return chat(data, ChatEvent::Kind::memberUpdated);
    case Name::memberRemoved:
        return chat(data, ChatEvent::Kind::memberRemoved);
    case Name::blockUpdated:
        return chat(data, ChatEvent::Kind::blockUpdated);
    case Name::chatTyping: {
        const JSONValue* typing = data.find(u"typing");
        // Only a JSON Boolean says; anything else leaves it unsaid.
        return TypingEvent{text(data, u"chatId"), text(data, u"userId"), text(data, u"name"),
                           typing && typing->kind() == JSONValue::Kind::Bool ? typing->boolValue() : std::nullopt};
    }
    case Name::presenceUpdate:
        return PresenceEvent{};
    case Name::theme:
        // Null data is passed on as no data at all. When no theme event comes back, the value is
        // OtherEvent, so a ThemeUpdateEvent always holds one that was read.
        if (auto theme = ThemeEvent::fromNameAndData(event.name, data.isNull() ? std::nullopt : std::optional(data)))
            return ThemeUpdateEvent{std::move(*theme)};
        return OtherEvent{};
    case Name::settingsUpdated:
        return SettingsEvent{};
    case Name::postNew:
        return FeedEvent{FeedEvent::PostNew{Post::fromJSON(data, Date::now())}};
    case Name::postDeleted:
        return FeedEvent{FeedEvent::PostDeleted{text(data, u"postId")}};
    case Name::postReaction: {
        const JSONValue* count = data.find(u"count");
        return FeedEvent{FeedEvent::PostReaction{text(data, u"postId"), count ? count->intValue() : std::nullopt}};
    }
    // Without a "comment" member the event is still a CommentNew with its post id, so a receiver
    // has to check the comment before using it.
    case Name::commentNew: {
        const JSONValue* comment = data.find(u"comment");
        return FeedEvent{FeedEvent::CommentNew{text(data, u"postId"),
                                               comment ? FeedComment::fromJSON(*comment, Date::now()) : std::nullopt}};
    }
    case Name::commentDeleted:
        return FeedEvent{FeedEvent::CommentDeleted{text(data, u"commentId"), text(data, u"postId")}};
    case Name::commentReaction:
        return FeedEvent{FeedEvent::CommentReaction{text(data, u"commentId"), text(data, u"postId")}};
    case Name::notification:
        // Its members count only as texts: a number in their place names no post or status.
        return FeedEvent{
            FeedEvent::Notification{textOnly(data, u"type"), textOnly(data, u"postId"), textOnly(data, u"statusId")}};
    case Name::channelUpdated:
        return FeedEvent{FeedEvent::ChannelUpdated{stringOnly(data, u"channelId")}};
    case Name::channelMemberUpdated:
        return FeedEvent{FeedEvent::ChannelMemberUpdated{stringOnly(data, u"channelId"), boolOnly(data, u"subscribed"),
                                                         boolOnly(data, u"pinned"), boolOnly(data, u"muted")}};
    }
    return OtherEvent{};
}

} // namespace

// Covers the unknown names of the group too, since membershipOther counts. A new membership kind
// must be added here as well as in fromNameAndData.
bool CommunityEvent::isMembership() const
{
    return kind == Kind::membershipRequest || kind == Kind::membershipDecision || kind == Kind::membershipOther;
}

// eventOther is also the default kind, so a CommunityEvent that was only default-constructed
// answers true.
bool CommunityEvent::isEvent() const
{
    return kind == Kind::eventNew || kind == Kind::eventUpdated || kind == Kind::eventOther;
}

// Picks the kind from the name alone; the data never decides whether there is a value.
std::optional<CommunityEvent> CommunityEvent::fromNameAndData(const QString& name, const JSONValue& data)
{
    using K = Kind;
    // Left unset on purpose of the chain below: each branch assigns it or returns. Exact names
    // must stand before their group's prefix, or "event:new" would be caught by "event:" and
    // become eventOther.
    K kind;
    if (name == u"event:new")
        kind = K::eventNew;
    else if (name == u"event:updated")
        kind = K::eventUpdated;
    else if (name.startsWith(u"event:"))
        kind = K::eventOther;
    else if (name == u"membership:request")
        kind = K::membershipRequest;
    else if (name == u"membership:decision")
        kind = K::membershipDecision;
    else if (name.startsWith(u"membership:"))
        kind = K::membershipOther;
    else if (name == u"family:updated")
        kind = K::familyUpdated;
    else if (name == u"family:decision")
        kind = K::familyDecision;
    else if (name == u"family:request")
        kind = K::familyRequest;
    else if (name.startsWith(u"family:"))
        kind = K::familyOther;
    else if (name.startsWith(u"tree:"))
        kind = K::treeAny;
    else if (name == u"moderation:request")
        kind = K::moderationRequest;
    else if (name.startsWith(u"moderation:"))
        kind = K::moderationOther;
    else
        return std::nullopt;
    CommunityEvent event;
    event.name = name;
    event.kind = kind;
    event.eventId = text(data, u"eventId");
    // Text and flag are set together, so they agree: "7" gives the text and true, while the number
    // 7 leaves no text and false.
    if (const JSONValue* family = data.find(u"familyId"); family && family->kind() == JSONValue::Kind::String) {
        event.familyIdText = family->stringValue();
        event.familyIdIsString = true;
    }
    return event;
}

// A frame that is present is tried as a call first; if that gives none, or there is no frame, read
// decides from the event's data, where calls get their second try.
RoutedEvent::Value RoutedEvent::valueOf(const SocketEvent& event, JSONFrameValue frame, const LiveMessageDecoder& decode)
{
    if (frame.present())
        if (std::optional<CallEvent> call = CallEvent::fromNameAndFrame(event.name, frame))
            return std::move(*call);
    return read(event, decode);
}

RoutedEvent RoutedEvent::parse(SocketEvent event, const LiveMessageDecoder& decode)
{
    // Read before the event is moved from: the members of a braced list are initialised left to
    // right, so calling read inside the list would find the event already emptied.
    Value value = read(event, decode);
    return RoutedEvent{std::move(event), std::move(value)};
}

} // namespace qelt
