/*
 * Builds rows of the chat list from the server's JSON or from the stored form, writes them out for
 * storage, and tells whose the last message is and how far it got. Both readers end in
 * normalise(), so the system account's fixed values are put in place on either path. fromJSON and
 * readChangedMembers share one helper for the last message, which lets a refresh patch a row and
 * still match a full read. The stored keys are spelled out in stored(), storedEncoded() and
 * fromStored(), and a kept field has to be in all three.
 */
#include "Chats/ChatSummary.h"

#include "Chats/Attachment.h"
#include "Chats/ChatRecordText.h"
#include "Chats/StoredForm.h"
#include "Chats/SystemAccount066.h"

#include <array>

namespace qelt {

namespace {

// Resets the digest of the last message, then fills it from `message` in steps that may stop
// early, so a field that is not reached stays blank instead of keeping the value of the message
// before.
void readLastMessage(ChatSummary& chat, const JSONValue& message)
{
    // Every field read here starts as a fresh chat has it: a chat read before reads its
    // new last message alone.
    static const ChatSummary blank;
    chat.lastText = blank.lastText;
    chat.lastAt = blank.lastAt;
    chat.lastSenderId = blank.lastSenderId;
    chat.lastCallMissed = blank.lastCallMissed;
    chat.lastCallVideo = blank.lastCallVideo;
    chat.lastKind = blank.lastKind;
    chat.lastDurationMs = blank.lastDurationMs;
    chat.lastListened = blank.lastListened;
    chat.lastStatus = blank.lastStatus;
    // Set ahead of the early return below: a message with nothing to show still leaves its id on
    // the row.
    chat.lastMessageId = message["id"].nonEmptyString();

    // A "preview" that is there but empty still hides "text".
    std::optional<QString> candidate = message["preview"].stringValue();
    if (!candidate)
        candidate = message["text"].stringValue();
    if (!candidate || ChatRecordText::isBlank(*candidate)) {
        // A photo, voice message or file sent without words is still the chat's last
        // message: it reads as its attachment, so the row keeps its time and place.
        std::vector<Attachment> attachments;
        if (const JSONArray* items = message["attachments"].array())
            for (const JSONValue& item : *items)
                if (item.object())
                    attachments.push_back(Attachment::fromJSON(item));
        // With no words and no attachment to name, or for a call without words, the row gets the
        // id alone. A message with id "m1" and text " " ends here with no time, sender or kind. A
        // call that does have words goes on.
        if (attachments.empty() || message["type"].stringValue() == u"call")
            return;
        candidate = Attachment::previewText(attachments);
    }

    // From here on the message is shown, so its time and sender go with the text.
    chat.lastText = std::move(candidate);
    chat.lastAt = message["createdAt"].date();
    // Kept as received for the listener check below, while the row takes only a non-empty sender.
    const std::optional<QString> senderId = message["senderId"].stringValue();
    chat.lastSenderId = message["senderId"].nonEmptyString();

    const JSONValue* call = nullptr;
    // "attachments" is either a list or an object that holds the call. A call inside it wins over
    // one beside it, and anything but an object counts as no call.
    if (const JSONValue& inner = message["attachments"]["call"]; inner.object())
        call = &inner;
    else if (const JSONValue& outer = message["call"]; outer.object())
        call = &outer;
    if (call) {
        chat.lastCallMissed = (*call)["status"].stringValue() == u"missed";
        chat.lastCallVideo = (*call)["video"].isTrue();
    }

    const JSONValue* firstAttachment = nullptr;
    const JSONValue* voice = nullptr;
    if (const JSONArray* items = message["attachments"].array()) {
        for (const JSONValue& item : *items) {
            if (!item.object())
                continue;
            // Two separate searches in one pass: the first object gives the kind, the first
            // "audio" gives length and listeners. For an image followed by an audio the row reads
            // as "image" yet has the duration of the audio.
            if (!firstAttachment)
                firstAttachment = &item;
            if (!voice && item["kind"].stringValue() == u"audio")
                voice = &item;
        }
    }

    // A call is tested first, so it stays "call" whatever else is attached. An attachment without
    // a kind reads as "text".
    if (message["type"].stringValue() == u"call" || call)
        chat.lastKind = QStringLiteral("call");
    else if (firstAttachment)
        chat.lastKind = (*firstAttachment)["kind"].stringValue().value_or(QStringLiteral("text"));
    else
        chat.lastKind = QStringLiteral("text");

    if (voice) {
        chat.lastDurationMs = (*voice)["durationMs"].intValue();
        if (const JSONArray* listeners = (*voice)["listenedBy"].array()) {
            for (const JSONValue& listener : *listeners) {
                const std::optional<QString> id = listener.stringValue();
                // The sender's own listening does not count. With sender "u1" and listeners "u1",
                // "u2" the first is passed over and the second sets the flag; when the sender is
                // not given, any listener sets it.
                if (id && (!senderId || *id != *senderId)) {
                    chat.lastListened = true;
                    break;
                }
            }
        }
    }

    const std::optional<QString> status = message["status"].stringValue();
    // Any other word is dropped, not kept: isLastOwn takes the mere presence of a status as a sign
    // of an own message when no sender is known.
    if (status && (*status == u"sent" || *status == u"delivered" || *status == u"read"))
        chat.lastStatus = status;
}

} // namespace

namespace {

// Puts the statuses in an order that can be compared: none and "sent" are 0, "delivered" is 1,
// "read" is 2. Any other word would rank as 0 too.
int statusRank(const std::optional<QString>& status)
{
    if (!status)
        return 0;
    if (*status == u"read")
        return 2;
    return *status == u"delivered" ? 1 : 0;
}

} // namespace

bool ChatSummary::isLastOwn(const std::optional<QString>& myId) const
{
    // A status alone would make every row of a group read as the user's own while the
    // user is not known.
    if (!myId || myId->isEmpty())
        return false;
    // A known sender settles it, even against a status; the status is asked only when the sender
    // is missing.
    if (lastSenderId)
        return *lastSenderId == *myId;
    return lastStatus.has_value();
}

std::optional<ChatReadState> ChatSummary::lastReadState(const std::optional<QString>& myId) const
{
    const int rank = statusRank(lastStatus);
    // Rank 0 has nothing to tell, and without the time of the message there is no moment to
    // report.
    if (rank == 0 || !lastAt || !isLastOwn(myId))
        return std::nullopt;
    // The times given are the message's own, not the moment of delivery or reading: they say that
    // everything up to this message got that far. For a message of time 100, "delivered" gives 100
    // and none, "read" gives 100 and 100.
    return ChatReadState{lastAt, rank == 2 ? lastAt : std::nullopt};
}

bool ChatSummary::followReadState(const ChatReadState& state, const std::optional<QString>& myId)
{
    if (!lastAt || !isLastOwn(myId))
        return false;
    // Each time in the state covers the messages up to and including it. For a last message of
    // time 100, delivered 120 and read 90 give rank 1, while read 100 gives rank 2 even with no
    // delivered time.
    const int rank = state.readAt && *lastAt <= *state.readAt ? 2
        : state.deliveredAt && *lastAt <= *state.deliveredAt  ? 1
                                                              : 0;
    // An equal rank returns false as well, so true means that the row did change. Past this line
    // the rank is 1 or 2, which is why two words are enough below.
    if (rank <= statusRank(lastStatus))
        return false;
    lastStatus = rank == 2 ? QStringLiteral("read") : QStringLiteral("delivered");
    return true;
}

// The peer id alone decides what is the system account. The two flags are only raised and the
// story is only taken away, so a second run on the same row changes nothing. The type, the peer id
// and the block have to be set before it runs.
void ChatSummary::normalise()
{
    const bool system = SystemAccount066::isSystemPeer(peerId);
    readOnly = readOnly || system;
    isSystemAccount = isSystemAccount || system;
    if (system) {
        title = SystemAccount066::title;
        avatarURL = SystemAccount066::avatarPath;
    }
    peerHasStory114 = peerHasStory114 && type == u"direct" && !peerBlocked && !system;
}

ChatSummary ChatSummary::make(ChatSummary fields)
{
    fields.normalise();
    return fields;
}

std::optional<ChatSummary> ChatSummary::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    // A row cannot stand without its id; this and a value that is not an object are the only
    // reasons to refuse a record.
    std::optional<QString> id = json["id"].nonEmptyString();
    if (!id)
        return std::nullopt;

    ChatSummary chat;
    chat.id = std::move(*id);
    chat.type = json["type"].stringValue().value_or(QStringLiteral("group"));
    chat.title = json["title"].stringValue();
    chat.avatarURL = json["avatarUrl"].stringValue();
    chat.peerId = json["peerId"].stringValue();
    chat.systemKey = json["systemKey"].stringValue();
    chat.familyId = json["familyId"].stringValue();

    chat.isPrivate = json["isPrivate"].isTrue();
    chat.muted = json["muted"].isTrue();
    chat.peerHasStatus = json["peerHasStatus"].isTrue();
    chat.archived = json["archived"].isTrue();
    chat.markedUnread = json["markedUnread"].isTrue();
    chat.peerBlocked = json["peerBlocked"].isTrue();
    chat.readOnly = json["readOnly"].isTrue();
    chat.isSystemAccount = json["isSystemAccount"].isTrue();

    chat.unread = json["unread"].intValue().value_or(0);
    // A negative count becomes 0, so -3 reads as 0; the unread count above is taken as it comes.
    chat.membersCount = std::max<qint64>(0, json["membersCount"].intValue().value_or(0));
    chat.archivedAt = json["archivedAt"].date();
    chat.clearedAt = json["clearedAt"].date();

    // An unreadable pin time still pins the chat.
    chat.pinnedAt = json["pinnedAt"].date();
    // Absent and null both mean not pinned. Only a value that is there and gives no date falls
    // back to distantPast.
    if (const JSONValue* pinned = json.find(u"pinnedAt"); !chat.pinnedAt && pinned && !pinned->isNull())
        chat.pinnedAt = distantPast;

    const JSONValue& story = json["peerHasStory114"];
    // The kind is checked along with the value, so nothing but a JSON true sets the flag.
    chat.peerHasStory114 = story.kind() == JSONValue::Kind::Bool && story.isTrue();

    readLastMessage(chat, json["lastMessage"]);
    chat.normalise();
    return chat;
}

bool ChatSummary::readChangedMembers(ChatSummary& chat, const JSONValue& earlier, const JSONValue& json)
{
    const JSONObject* was = earlier.object();
    const JSONObject* is = json.object();
    // Equal sizes are needed for the walk below, which tests only the first iterator for its end
    // and moves the second along with it.
    if (!was || !is || was->size() != is->size())
        return false;
    // The members are sorted by key, each key once: the same keys stand at the same places,
    // and a member found here is the one a look-up of its key finds.
    const JSONValue* unread = nullptr;
    const JSONValue* lastMessage = nullptr;
    for (auto a = was->begin(), b = is->begin(); a != was->end(); ++a, ++b) {
        if (a->first != b->first)
            return false;
        // Compared by whole value, so a nested change anywhere in a member counts as a change of
        // that member.
        if (a->second == b->second)
            continue;
        if (a->first == u"unread")
            unread = &b->second;
        else if (a->first == u"lastMessage")
            lastMessage = &b->second;
        else
            return false;
    }
    // Nothing is written until the walk is over, because a later member may still return false and
    // `chat` must then be as it was. If only "unread" went from 2 to 3, this is the one assignment
    // made; if nothing differs, neither is.
    if (unread)
        chat.unread = unread->intValue().value_or(0);
    if (lastMessage)
        readLastMessage(chat, *lastMessage);
    return true;
}

JSONValue ChatSummary::stored() const
{
    StoredWriter out;
    out.set(QStringLiteral("id"), id)
        .set(QStringLiteral("type"), type)
        .setText(QStringLiteral("title"), title)
        .setText(QStringLiteral("avatarURL"), avatarURL)
        .setText(QStringLiteral("peerId"), peerId)
        .setText(QStringLiteral("systemKey"), systemKey)
        .set(QStringLiteral("isPrivate"), isPrivate)
        .setText(QStringLiteral("familyId"), familyId)
        .setText(QStringLiteral("lastText"), lastText)
        .setDate(QStringLiteral("lastAt"), lastAt)
        .set(QStringLiteral("unread"), unread)
        .setDate(QStringLiteral("pinnedAt"), pinnedAt)
        .set(QStringLiteral("muted"), muted)
        .setText(QStringLiteral("lastSenderId"), lastSenderId)
        .setText(QStringLiteral("lastSenderName"), lastSenderName)
        .setText(QStringLiteral("lastKind"), lastKind)
        .setInteger(QStringLiteral("lastDurationMs"), lastDurationMs)
        .set(QStringLiteral("lastListened"), lastListened)
        .set(QStringLiteral("lastCallMissed"), lastCallMissed)
        .set(QStringLiteral("lastCallVideo"), lastCallVideo)
        .setText(QStringLiteral("lastStatus"), lastStatus)
        .set(QStringLiteral("peerHasStatus"), peerHasStatus)
        .set(QStringLiteral("membersCount"), membersCount)
        .set(QStringLiteral("archived"), archived)
        .setDate(QStringLiteral("archivedAt"), archivedAt)
        .set(QStringLiteral("markedUnread"), markedUnread)
        .setDate(QStringLiteral("clearedAt"), clearedAt)
        .set(QStringLiteral("peerBlocked"), peerBlocked)
        .set(QStringLiteral("readOnly"), readOnly)
        .set(QStringLiteral("isSystemAccount"), isSystemAccount)
        .setText(QStringLiteral("lastMessageId"), lastMessageId);
    return std::move(out).value();
}

QByteArray ChatSummary::storedEncoded(QByteArray buffer) const
{
    // The keys go out in sorted order here, unlike in stored(), which follows the fields. A new
    // member belongs at its sorted place, or the bytes no longer match those of
    // stored().encoded().
    StoredTextWriter out(std::move(buffer));
    out.flag("archived", archived)
        .date("archivedAt", archivedAt)
        .text("avatarURL", avatarURL)
        .date("clearedAt", clearedAt)
        .text("familyId", familyId)
        .text("id", id)
        .flag("isPrivate", isPrivate)
        .flag("isSystemAccount", isSystemAccount)
        .date("lastAt", lastAt)
        .flag("lastCallMissed", lastCallMissed)
        .flag("lastCallVideo", lastCallVideo)
        .integer("lastDurationMs", lastDurationMs)
        .text("lastKind", lastKind)
        .flag("lastListened", lastListened)
        .text("lastMessageId", lastMessageId)
        .text("lastSenderId", lastSenderId)
        .text("lastSenderName", lastSenderName)
        .text("lastStatus", lastStatus)
        .text("lastText", lastText)
        .flag("markedUnread", markedUnread)
        .integer("membersCount", membersCount)
        .flag("muted", muted)
        .flag("peerBlocked", peerBlocked)
        .flag("peerHasStatus", peerHasStatus)
        .text("peerId", peerId)
        .date("pinnedAt", pinnedAt)
        .flag("readOnly", readOnly)
        .text("systemKey", systemKey)
        .text("title", title)
        .text("type", type)
        .integer("unread", unread);
    return std::move(out).bytes();
}

namespace {

// The one text of a word among `words` that `text` spells, else `text`: each stored row is
// read as a record of its own, and a thousand rows held a thousand copies of "group".
template <std::size_t N>
std::optional<QString> sharedWord(std::optional<QString> text, const std::array<QString, N>& words)
{
    // Returning the listed word hands out a QString that shares its text with the static one, so a
    // thousand rows add references instead of copies.
    if (text)
        for (const QString& word : words)
            if (*text == word)
                return word;
    return text;
}

} // namespace

ChatSummary ChatSummary::fromStored(const JSONValue& stored)
{
    // These lists save memory and check nothing: a word that is not in them is kept as it was
    // read.
    static const std::array<QString, 4> types{QStringLiteral("group"), QStringLiteral("direct"),
                                              QStringLiteral("family"), QStringLiteral("channel")};
    static const std::array<QString, 7> kinds{QStringLiteral("text"),  QStringLiteral("call"),
                                              QStringLiteral("image"), QStringLiteral("video"),
                                              QStringLiteral("audio"), QStringLiteral("voice"),
                                              QStringLiteral("file")};
    static const std::array<QString, 3> statuses{QStringLiteral("sent"), QStringLiteral("delivered"),
                                                 QStringLiteral("read")};
    // The keys in the stored order, so that the record's members are found in one walk: the
    // start reads a thousand of them, and a search for each of the 31 keys was most of it.
    enum Key {
        // Inside this function the enumerators hide the fields of the same name, so a field is
        // reached only through `chat`. keyCount has to stay last, as it sizes both arrays.
        archived, archivedAt, avatarURL, clearedAt, familyId, id, isPrivate, isSystemAccount, lastAt,
        lastCallMissed, lastCallVideo, lastDurationMs, lastKind, lastListened, lastMessageId, lastSenderId,
        lastSenderName, lastStatus, lastText, markedUnread, membersCount, muted, peerBlocked, peerHasStatus,
        peerId, pinnedAt, readOnly, systemKey, title, type, unread, keyCount
    };
    // Must follow the enum one for one, since an enumerator is the index of its key: id is 5, and
    // keys[5] is "id". Two keys swapped here would still compile and be read into each other's
    // fields.
    static constexpr QStringView keys[keyCount] = {
        u"archived", u"archivedAt", u"avatarURL", u"clearedAt", u"familyId", u"id", u"isPrivate",
        u"isSystemAccount", u"lastAt", u"lastCallMissed", u"lastCallVideo", u"lastDurationMs", u"lastKind",
        u"lastListened", u"lastMessageId", u"lastSenderId", u"lastSenderName", u"lastStatus", u"lastText",
        u"markedUnread", u"membersCount", u"muted", u"peerBlocked", u"peerHasStatus", u"peerId", u"pinnedAt",
        u"readOnly", u"systemKey", u"title", u"type", u"unread"};
    const StoredReader in(stored, {});
    const JSONValue* m[keyCount];
    // Places the members by key index, so that the three readers below take one without a search
    // of their own.
    in.collect(keys, keyCount, m);
    const auto text = [&](Key key) { return in.text(keys[key], m[key]); };
    const auto flag = [&](Key key) { return in.flag(keys[key], m[key]).value_or(false); };
    const auto date = [&](Key key) { return in.date(keys[key], m[key]); };
    // Read in the order of the fields, as before: a record with two faults names the same one.
    ChatSummary chat;
    chat.id = in.requiredText(keys[id], m[id]);
    // The default is applied after the sharing, so a record without a type reads as "group", as in
    // fromJSON.
    chat.type = sharedWord(text(type), types).value_or(QStringLiteral("group"));
    chat.title = text(title);
    chat.avatarURL = text(avatarURL);
    chat.peerId = text(peerId);
    chat.systemKey = text(systemKey);
    chat.isPrivate = flag(isPrivate);
    chat.familyId = text(familyId);
    chat.lastText = text(lastText);
    chat.lastAt = date(lastAt);
    chat.unread = in.integer(keys[unread], m[unread]).value_or(0);
    chat.pinnedAt = date(pinnedAt);
    chat.muted = flag(muted);
    chat.lastSenderId = text(lastSenderId);
    chat.lastSenderName = text(lastSenderName);
    chat.lastKind = sharedWord(text(lastKind), kinds);
    chat.lastDurationMs = in.integer(keys[lastDurationMs], m[lastDurationMs]);
    chat.lastListened = flag(lastListened);
    chat.lastCallMissed = flag(lastCallMissed);
    chat.lastCallVideo = flag(lastCallVideo);
    chat.lastStatus = sharedWord(text(lastStatus), statuses);
    chat.peerHasStatus = flag(peerHasStatus);
    chat.membersCount = in.integer(keys[membersCount], m[membersCount]).value_or(0);
    chat.archived = flag(archived);
    chat.archivedAt = date(archivedAt);
    chat.markedUnread = flag(markedUnread);
    chat.clearedAt = date(clearedAt);
    chat.peerBlocked = flag(peerBlocked);
    chat.readOnly = flag(readOnly);
    chat.isSystemAccount = flag(isSystemAccount);
    chat.lastMessageId = text(lastMessageId);
    // Runs once all fields are in, and puts the system account's title and avatar over whatever
    // the record held.
    chat.normalise();
    return chat;
}

} // namespace qelt
