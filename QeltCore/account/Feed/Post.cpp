/*
 * Turns the server's JSON into authors, posts, comments and families, and writes all but the
 * families back as JSON for the caches. The readers are lenient about single fields, which fall
 * back to a default, but an element without an id is dropped. A list that is no array at all is an
 * error and throws. Writers and readers must change together, because a key written here is read
 * again by the matching fromJSON.
 */
#include "Feed/Post.h"

#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Dates/HumanDate.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

// An absent text is written as an explicit null, so the key stays in the object; an empty text
// stays an empty text.
JSONValue orNull(const std::optional<QString>& text)
{
    return text ? JSONValue(*text) : JSONValue();
}

// Accepts a real JSON boolean only. Any other kind reads as "not said", which callers can tell
// apart from an explicit false.
std::optional<bool> strictBool(const JSONValue& value)
{
    if (value.kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    return value.boolValue();
}

// Writes each group under the keys "type" and "count", with the kind as its raw value.
JSONValue groupsJSON(const std::vector<FeedReactionGroup>& groups)
{
    JSONArray items;
    items.reserve(groups.size());
    for (const FeedReactionGroup& group : groups)
        items.push_back(JSONValue::object({{QStringLiteral("type"), rawValue(group.type)},
                                           {QStringLiteral("count"), group.count}}));
    return JSONValue(std::move(items));
}

// Reads the author object and falls back to the flat "authorId" when that object is missing or has
// no id. In that case {"authorId": "7"} gives an author with id "7" and empty names.
FeedAuthor authorOf(const JSONValue& json)
{
    FeedAuthor author = FeedAuthor::fromJSON(json.find(u"author"));
    if (author.id.isEmpty())
        author.id = json["authorId"].stringValue().value_or(QString());
    return author;
}

// A missing or unreadable time becomes `now`, so an entry is never dropped for its date.
Date createdAtOf(const JSONValue& json, Date now)
{
    return HumanDate::parseServerDate(json.find(u"createdAt"), QTimeZone::systemTimeZone()).value_or(now);
}

} // namespace

QString FeedAuthor::name() const
{
    // Trimming also removes the joining space when one part is missing: an empty first name and
    // "Ким" give "Ким", not " Ким".
    return trimmed(firstName + u' ' + lastName);
}

std::optional<QString> FeedAuthor::avatarURL() const
{
    return AppConfig::mediaURL(avatarUrl);
}

FeedAuthor FeedAuthor::fromJSON(const JSONValue* json)
{
    // Stands in for a missing author, so the lookups below need no branch of their own and yield
    // the defaults. It is static because `value` may refer to it.
    static const JSONValue null;
    const JSONValue& value = json ? *json : null;
    FeedAuthor author;
    author.id = value["id"].stringValue().value_or(QString());
    author.firstName = value["firstName"].stringValue().value_or(QString());
    author.lastName = value["lastName"].stringValue().value_or(QString());
    author.avatarUrl = value["avatarUrl"].stringValue();
    author.login = value["login"].stringValue();
    return author;
}

JSONValue FeedAuthor::jsonValue() const
{
    return JSONValue::object({{QStringLiteral("id"), id},
                              {QStringLiteral("firstName"), firstName},
                              {QStringLiteral("lastName"), lastName},
                              {QStringLiteral("avatarUrl"), orNull(avatarUrl)},
                              {QStringLiteral("login"), orNull(login)}});
}

QString Post::subtitle(const QTimeZone& timeZone) const
{
    const QString stamp = HumanDate::feedStamp(createdAt, timeZone);
    if (familyName)
        return *familyName + QStringLiteral(" · ") + stamp;
    return stamp;
}

// Only the id is required; every other field has a default or stays none.
std::optional<Post> Post::fromJSON(const JSONValue& json, Date now)
{
    const std::optional<QString> id = json["id"].nonEmptyString();
    if (!id)
        return std::nullopt;
    Post post;
    post.id = *id;
    post.author = authorOf(json);
    post.text = json["text"].stringValue().value_or(QString());
    post.familyId = json["familyId"].stringValue();
    // The flat "familyId" wins; the nested family's id is used only when the flat one cannot be
    // read as text.
    if (!post.familyId)
        post.familyId = json["family"]["id"].stringValue();
    post.familyName = json["family"]["name"].stringValue();
    post.visibility = json["visibility"].stringValue();
    post.createdAt = createdAtOf(json, now);
    post.commentsCount = json["_count"]["comments"].intValue().value_or(0);
    post.reactionsCount = json["_count"]["reactions"].intValue().value_or(0);
    post.reactionGroups = FeedReactionGroup::parse(json.find(u"reactionGroups"));
    // An empty text must become none here, because isLiked() tests only whether a reaction is
    // present.
    post.myReaction = json["myReaction"].nonEmptyString();
    // Kept raw: photos() and channelMedia() interpret the same value in two different ways when
    // asked.
    if (const JSONValue* media = json.find(u"media"))
        post.media = *media;
    post.channelId = json["channelId"].nonEmptyString();
    post.botId = json["botId"].nonEmptyString();
    post.channel = PostChannel::fromJSON(json.find(u"channel"));
    // The four permissions stay none when the server did not send a boolean, so "unknown" is not
    // mistaken for "forbidden".
    post.canModerateComments = strictBool(json["canModerateComments"]);
    post.canDeletePost = strictBool(json["canDeletePost"]);
    post.canComment = strictBool(json["canComment"]);
    post.canReact = strictBool(json["canReact"]);
    return post;
}

std::vector<Post> Post::list(const JSONValue& json)
{
    const JSONArray* array = json.array();
    if (!array)
        throw APIError::http(500, json);
    // Taken once, so all posts of the list without a readable time get the same one.
    const Date now = Date::now();
    std::vector<Post> posts;
    posts.reserve(array->size());
    for (const JSONValue& element : *array) {
        // An element without an id is skipped and the rest keep their order, so the result may be
        // shorter than the array.
        if (std::optional<Post> post = fromJSON(element, now))
            posts.push_back(std::move(*post));
    }
    return posts;
}

// Counts go back into the nested "_count" object, since that is the only place fromJSON looks for
// a post's counts.
JSONValue Post::jsonValue() const
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("id"), id},
        {QStringLiteral("author"), author.jsonValue()},
        {QStringLiteral("text"), text},
        {QStringLiteral("media"), media},
        {QStringLiteral("createdAt"), ISODate::string(createdAt)},
        {QStringLiteral("familyId"), orNull(familyId)},
        {QStringLiteral("visibility"), orNull(visibility)},
        {QStringLiteral("channelId"), orNull(channelId)},
        {QStringLiteral("botId"), orNull(botId)},
        {QStringLiteral("reactionGroups"), groupsJSON(reactionGroups)},
        {QStringLiteral("myReaction"), orNull(myReaction)},
        {QStringLiteral("_count"), JSONValue::object({{QStringLiteral("comments"), commentsCount},
                                                      {QStringLiteral("reactions"), reactionsCount}})},
    };
    const std::pair<const char*, const std::optional<bool>*> flags[] = {
        {"canModerateComments", &canModerateComments},
        {"canDeletePost", &canDeletePost},
        {"canComment", &canComment},
        {"canReact", &canReact},
    };
    for (const auto& [key, flag] : flags) {
        // Tests whether the flag is set, not its value: a false is written, while an unset flag
        // leaves its key out and reads back as none.
        if (*flag)
            members.emplace_back(QString::fromLatin1(key), **flag);
    }
    // The family's name travels only inside this object, so a name without a family id is not
    // written.
    if (familyId)
        members.emplace_back(QStringLiteral("family"), JSONValue::object({{QStringLiteral("id"), *familyId},
                                                                          {QStringLiteral("name"), orNull(familyName)}}));
    if (channel)
        members.emplace_back(QStringLiteral("channel"), channel->jsonValue());
    return JSONValue(JSONObject(std::move(members)));
}

QString FeedComment::stamp(const QTimeZone& timeZone) const
{
    return HumanDate::feedStamp(createdAt, timeZone);
}

std::optional<FeedComment> FeedComment::fromJSON(const JSONValue& json, Date now)
{
    const JSONObject* object = json.object();
    // Rejects anything that is not an object with an "id" key before the id itself is read; an
    // empty or non-text id is refused just below.
    if (!object || object->empty() || !object->contains(u"id"))
        return std::nullopt;
    const std::optional<QString> id = json["id"].nonEmptyString();
    if (!id)
        return std::nullopt;
    FeedComment comment;
    comment.id = *id;
    comment.author = authorOf(json);
    // Either mark is enough, a true "isDeleted" or a non-empty "deletedAt". The text is then not
    // read at all, even if the server still sent it.
    if (json["isDeleted"].isTrue() || json["deletedAt"].nonEmptyString()) {
        comment.isDeleted = true;
    } else {
        comment.text = json["text"].stringValue().value_or(QString());
    }
    comment.parentId = json["parentId"].nonEmptyString();
    comment.reactionGroups = FeedReactionGroup::parse(json.find(u"reactionGroups"));
    // Three sources in order: "_count.reactions", then the flat "reactionsCount", then the total
    // of the groups. The check is for presence, so an explicit 0 is kept and does not fall through
    // to the groups.
    std::optional<qint64> count = json["_count"]["reactions"].intValue();
    if (!count)
        count = json["reactionsCount"].intValue();
    comment.reactionsCount = count ? *count : FeedReactionGroup::total(comment.reactionGroups);
    comment.myReaction = json["myReaction"].nonEmptyString();
    comment.createdAt = createdAtOf(json, now);
    return comment;
}

std::vector<FeedComment> FeedComment::list(const JSONValue& json)
{
    const JSONArray* array = json.array();
    if (!array)
        throw APIError::http(500, json);
    // One time for the whole list, shared by the comments whose own time cannot be read.
    const Date now = Date::now();
    std::vector<FeedComment> comments;
    comments.reserve(array->size());
    for (const JSONValue& element : *array) {
        if (std::optional<FeedComment> comment = fromJSON(element, now))
            comments.push_back(std::move(*comment));
    }
    return comments;
}

// Writes the count as the flat "reactionsCount", which fromJSON takes as its second source.
// "isDeleted" is written too, so a deleted comment reads back as deleted and not as one with an
// empty text.
JSONValue FeedComment::jsonValue() const
{
    return JSONValue::object({{QStringLiteral("id"), id},
                              {QStringLiteral("author"), author.jsonValue()},
                              {QStringLiteral("text"), isDeleted ? QString() : text},
                              {QStringLiteral("createdAt"), ISODate::string(createdAt)},
                              {QStringLiteral("parentId"), orNull(parentId)},
                              {QStringLiteral("reactionGroups"), groupsJSON(reactionGroups)},
                              {QStringLiteral("reactionsCount"), reactionsCount},
                              {QStringLiteral("myReaction"), orNull(myReaction)},
                              {QStringLiteral("isDeleted"), isDeleted}});
}

std::optional<FeedFamily> FeedFamily::fromMembership(const JSONValue& json)
{
    // A missing status counts as "pending", so a membership must say "approved" exactly to be let
    // through.
    if (json["status"].stringValue().value_or(QStringLiteral("pending")) != QLatin1String("approved"))
        return std::nullopt;
    const std::optional<QString> id = json["family"]["id"].nonEmptyString();
    if (!id)
        return std::nullopt;
    // A missing role compares unequal to "moderator", which leaves the user an ordinary member; a
    // missing family name becomes an empty text.
    return FeedFamily{*id, json["family"]["name"].stringValue().value_or(QString()),
                      json["role"].stringValue() == QStringLiteral("moderator")};
}

std::vector<FeedFamily> FeedFamily::list(const JSONValue& json)
{
    // An empty array is a valid answer and gives no families; only a value that is no array
    // throws.
    const JSONArray* array = json.array();
    if (!array)
        throw APIError::http(500, json);
    std::vector<FeedFamily> families;
    for (const JSONValue& element : *array) {
        if (std::optional<FeedFamily> family = fromMembership(element))
            families.push_back(std::move(*family));
    }
    return families;
}

} // namespace qelt
