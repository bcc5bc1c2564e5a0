#pragma once
// The channel values: a channel as the list, the catalog and an open channel show it,
// the summary of its newest post, its publishing bots and a change of the user's own
// flags in it. Read leniently from the server's JSON; a channel also has the stored
// form the list cache keeps (dates as seconds since 2001-01-01, the form the cache
// files have always had).

#include "Feed/ChannelWeather.h"
#include "Feed/Post.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChannelLastPost {
    QString id;
    QString text;
    std::optional<Date> createdAt;

    static std::optional<ChannelLastPost> fromJSON(const JSONValue& json);
    friend bool operator==(const ChannelLastPost&, const ChannelLastPost&) = default;
};

struct VamoChannel {
    QString id;
    QString ownerId;
    QString name;
    QString slug;
    QString description;
    std::optional<QString> avatarUrl;
    bool subscribed = false;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> role;
    qint64 subscribers = 0;
    bool commentsEnabled = true;
    bool likesEnabled = true;
    std::optional<Date> createdAt;
    std::optional<ChannelLastPost> lastPost;
    std::optional<ChannelWeather> weather;

    // The last post's time when it has one, else the creation time.
    std::optional<Date> activityAt() const;
    // The last post's text when there is one (even empty), else "Канал · @slug".
    QString preview() const;
    bool owner() const { return role == QLatin1String("owner"); }
    bool canPublish() const { return role == QLatin1String("owner") || role == QLatin1String("admin"); }
    bool canComment() const { return subscribed && commentsEnabled; }
    // A post the user reacted to can always be taken back.
    bool canLike(const Post& post) const { return post.myReaction.has_value() || (subscribed && likesEnabled); }

    // None unless an object with a non-empty "id".
    static std::optional<VamoChannel> fromJSON(const JSONValue& json, Date now = Date::now());
    static std::vector<VamoChannel> list(const JSONValue& json, Date now = Date::now());

    JSONValue storedJSON() const;
    // None when a required stored field is missing or of another type.
    static std::optional<VamoChannel> fromStoredJSON(const JSONValue& json, Date now = Date::now());

    friend bool operator==(const VamoChannel&, const VamoChannel&) = default;
};

struct ChannelBot {
    QString id;
    QString name;
    QString channelId;
    std::optional<Date> createdAt;

    static std::optional<ChannelBot> fromJSON(const JSONValue& json);
    friend bool operator==(const ChannelBot&, const ChannelBot&) = default;
};

// A change of the user's subscription, pin and mute flags in one channel. An absent
// pin or mute flag is not reported by the change; it does not mean false.
struct ChannelMembershipUpdate {
    QString channelId;
    std::optional<bool> pinned;
    std::optional<bool> muted;
    bool subscribed = false;

    static ChannelMembershipUpdate ofChannel(const VamoChannel& channel);
    // None unless "channelId" is a non-empty text and "subscribed" a JSON boolean.
    static std::optional<ChannelMembershipUpdate> fromJSON(const JSONValue& json);
    // Leaving drops pin, mute and any role but the owner's.
    VamoChannel applying(VamoChannel channel) const;

    friend bool operator==(const ChannelMembershipUpdate&, const ChannelMembershipUpdate&) = default;
};

namespace ChannelStoredDate {
// Seconds since 2001-01-01T00:00:00Z, the stored form's dates.
double seconds(Date date);
Date date(double seconds);
} // namespace ChannelStoredDate

} // namespace qelt
