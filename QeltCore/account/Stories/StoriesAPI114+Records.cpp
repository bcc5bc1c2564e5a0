/*
 * Turns the server's JSON for likes, comments and reports into typed records, refusing anything
 * that departs from the expected shape. Each read first checks the exact key set, then takes the
 * fields through helpers that turn a missing value into an exception. Fields that repeat part of
 * the request, such as the story or the report target, are compared with what the caller asked
 * for. A record is returned only once its last check has passed.
 */
#include "Stories/StoriesAPI114.h"

#include "Stories/StoryJSON114.h"

namespace qelt {

using namespace story114;

namespace {

[[noreturn]] void refuse() { throw StoryReadError114(StoryReadError114::Case::invalidContract); }

// Bridges the JSON helpers, which report a bad value as an empty optional, to the exceptions used
// here: the value is moved out, or the whole read ends.
template<typename T>
T need(std::optional<T> value)
{
    if (!value)
        refuse();
    return std::move(*value);
}

// The reference points into the given JSON, so that JSON must outlive its use.
const JSONObject& objectOf(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        refuse();
    return *object;
}

QString identifier(const JSONValue* value)
{
    QString id = need(text(value));
    if (!isIdentifier(id))
        refuse();
    return id;
}

} // namespace

Date StoriesAPI114::strictDate(const JSONValue& value) { return need(story114::strictDate(&value)); }

std::optional<QString> StoriesAPI114::optionalText(QStringView key, const JSONValue& container)
{
    const JSONValue* value = objectOf(container).find(key);
    if (!value)
        refuse();
    if (value->isNull())
        return std::nullopt;
    return need(text(value));
}

StoriesAPI114::LikeResult StoriesAPI114::LikeResult::read(const JSONValue& json)
{
    const JSONObject& object = objectOf(json);
    if (!hasExactKeys(object, {u"liked", u"likes"}))
        refuse();
    LikeResult result;
    result.liked = need(boolean(object.find(u"liked")));
    result.likes = need(count(object.find(u"likes")));
    return result;
}

StoriesAPI114::Comment StoriesAPI114::Comment::read(const JSONValue& json, const QString& storyID)
{
    const JSONObject& object = objectOf(json);
    if (!hasExactKeys(object, {u"id", u"statusId", u"authorId", u"text", u"deletedAt", u"createdAt", u"author"}))
        refuse();
    Comment comment;
    comment.id = identifier(object.find(u"id"));
    // The helper is qualified because inside Comment the plain name text means the member.
    if (need(story114::text(object.find(u"statusId"))) != storyID)
        refuse();
    comment.storyID = storyID;
    comment.authorID = identifier(object.find(u"authorId"));
    comment.text = need(story114::text(object.find(u"text")));
    // The size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // uses two of the 1000.
    if (comment.text.isEmpty() || comment.text.size() > 1000)
        refuse();
    if (!object.find(u"deletedAt")->isNull())
        refuse();
    const JSONValue& author = *object.find(u"author");
    if (!hasExactKeys(objectOf(author), {u"id", u"firstName", u"lastName", u"middleName", u"avatarUrl"}))
        refuse();
    // The author is named twice in the answer, and both places must agree before the id is used
    // for the user.
    if (need(story114::text(author.find(u"id"))) != comment.authorID)
        refuse();
    const QString firstName = need(story114::text(author.find(u"firstName")));
    const QString lastName = need(story114::text(author.find(u"lastName")));
    const std::optional<QString> middleName = optionalText(u"middleName", author);
    const std::optional<QString> avatarUrl = optionalText(u"avatarUrl", author);
    comment.createdAt = StoriesAPI114::strictDate(*object.find(u"createdAt"));

    User& user = comment.author;
    user.id = comment.authorID;
    user.middleName = middleName;
    // The system account gets its fixed name and avatar whatever the server sent. The sent names
    // have still been read above, so a malformed one is refused here too, and the middle name is
    // kept as sent.
    if (comment.authorID == User::systemAccountId) {
        user.firstName = User::systemAccountName;
        user.avatarUrl = User::systemAccountAvatarPath;
        user.readOnly = true;
        user.isSystemAccount = true;
    } else {
        user.firstName = firstName;
        user.lastName = lastName;
        user.avatarUrl = avatarUrl;
    }
    return comment;
}

StoriesAPI114::ReportResult StoriesAPI114::ReportResult::read(const JSONValue& json, ReportTargetType targetType,
                                                              const QString& targetID)
{
    const JSONObject& object = objectOf(json);
    if (!hasExactKeys(object, {u"schemaVersion", u"id", u"targetType", u"targetId", u"reason", u"status", u"hidden",
                               u"createdAt"}))
        refuse();
    // A missing or unreadable version gives an empty optional, which is unequal to 1 and so
    // refused as well.
    if (integer(object.find(u"schemaVersion")) != 1)
        refuse();
    ReportResult result;
    result.id = identifier(object.find(u"id"));
    if (need(text(object.find(u"targetType"))) != rawValue(targetType))
        refuse();
    if (need(text(object.find(u"targetId"))) != targetID)
        refuse();
    result.targetType = targetType;
    result.targetID = targetID;
    // Two refusals are possible here: the inner one when the reason is not text, the outer one
    // when the text names no known reason.
    result.reason = need(fromRawValue<ReportReason>(need(text(object.find(u"reason")))));
    if (need(text(object.find(u"status"))) != u"open" || !isTrue(object.find(u"hidden")))
        refuse();
    result.status = QStringLiteral("open");
    result.hidden = true;
    result.createdAt = StoriesAPI114::strictDate(*object.find(u"createdAt"));
    return result;
}

} // namespace qelt
