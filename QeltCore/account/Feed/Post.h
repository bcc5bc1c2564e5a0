#pragma once
// The values of the family feed and of channel posts: posts, comments, their authors
// and the families the user belongs to; read from the server's JSON (answers and live
// payloads alike) and written in the form the caches keep and the same readers accept.

#include "Feed/FeedReaction.h"
#include "Feed/PostChannel.h"
#include "Feed/PostMedia.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

struct FeedAuthor {
    QString id;
    QString firstName;
    QString lastName;
    std::optional<QString> avatarUrl; // as the server sends it
    std::optional<QString> login;

    // First and last name, trimmed; may be empty (no fallback to the login).
    QString name() const;
    // The avatar's absolute address by the one media address rule; none when unusable.
    std::optional<QString> avatarURL() const;

    static FeedAuthor fromJSON(const JSONValue* json);
    JSONValue jsonValue() const;

    friend bool operator==(const FeedAuthor&, const FeedAuthor&) = default;
};

struct Post {
    QString id;
    FeedAuthor author;
    QString text;
    std::optional<QString> familyId;
    std::optional<QString> familyName;
    std::optional<QString> visibility;
    Date createdAt;
    qint64 commentsCount = 0;
    qint64 reactionsCount = 0;
    std::vector<FeedReactionGroup> reactionGroups;
    std::optional<QString> myReaction;
    std::optional<QString> channelId;
    std::optional<QString> botId;
    std::optional<PostChannel> channel;
    std::optional<bool> canModerateComments;
    std::optional<bool> canDeletePost;
    std::optional<bool> canComment;
    std::optional<bool> canReact;
    JSONValue media; // as the server sent it; null when none

    bool isLiked() const { return myReaction.has_value(); }
    // The channel the post belongs to: its own channel id, else its channel's id.
    std::optional<QString> channelOf() const
    {
        return channelId ? channelId : channel ? std::optional(channel->id) : std::nullopt;
    }
    std::vector<PostPhoto> photos() const { return PostMedia::photos(media); }
    std::vector<ChannelMedia> channelMedia() const { return ChannelMedia::list(media); }
    QString subtitle(const QTimeZone& timeZone) const;

    // None when the value is not a post (no id). `now` stands in for an unreadable time.
    static std::optional<Post> fromJSON(const JSONValue& json, Date now);
    // Throws APIError (status 500, the value) unless an array; elements that are no post are skipped.
    static std::vector<Post> list(const JSONValue& json);
    JSONValue jsonValue() const;

    friend bool operator==(const Post&, const Post&) = default;
};

struct FeedComment {
    QString id;
    FeedAuthor author;
    QString text; // empty when deleted
    std::optional<QString> parentId;
    std::vector<FeedReactionGroup> reactionGroups;
    qint64 reactionsCount = 0;
    std::optional<QString> myReaction;
    bool isDeleted = false;
    Date createdAt;

    QString stamp(const QTimeZone& timeZone) const;

    static std::optional<FeedComment> fromJSON(const JSONValue& json, Date now);
    static std::vector<FeedComment> list(const JSONValue& json);
    JSONValue jsonValue() const;

    friend bool operator==(const FeedComment&, const FeedComment&) = default;
};

// A family the user is an approved member of.
struct FeedFamily {
    QString id;
    QString name;
    bool isModerator = false;

    static std::optional<FeedFamily> fromMembership(const JSONValue& json);
    static std::vector<FeedFamily> list(const JSONValue& json);

    friend bool operator==(const FeedFamily&, const FeedFamily&) = default;
};

} // namespace qelt
