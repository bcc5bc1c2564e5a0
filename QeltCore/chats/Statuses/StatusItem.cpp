/*
 * Turns server JSON into status, author and comment records and answers what the screens ask of
 * them: names, media addresses, captions and time stamps. StatusItem::fromJSON() takes one of two
 * routes, a lenient read of the classic fields or the strict story reader followed by
 * fromStory114(), and both end in the same record. Raw paths stay in that record; mediaURL() and
 * thumbnailURL() decide later whether an address is given out. Arrays go through listOf(), which
 * fits types with a fromJSON() of their own. Two helpers deal with files on disk.
 */
#include "Statuses/StatusItem.h"

#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Dates/HumanDate.h"
#include "Values/Trimming.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace qelt {

namespace {

const QString& participant()
{
    static const QString text = QStringLiteral("Участник");
    return text;
}

QString textOf(const JSONValue& json, const char* key)
{
    // A value that is not text becomes an empty text, so callers test for emptiness, not for
    // presence.
    return json[key].stringValue().value_or(QString());
}

std::optional<Date> serverDate(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value)
        return std::nullopt;
    return HumanDate::parseServerDate(value, QTimeZone::systemTimeZone());
}

// A story the strict reader refused: nothing of it is shown or fetched.
StatusItem protectedPlaceholder(const JSONValue& json)
{
    StatusItem item;
    item.id = textOf(json, "id");
    item.protectedMedia114 = true;
    return item;
}

template<typename T>
std::vector<T> listOf(const JSONValue& json)
{
    const JSONArray* array = json.array();
    if (!array)
        throw APIError::http(500, json);
    std::vector<T> items;
    // The array size is only an upper bound, as elements that are not objects are dropped: [{}, 5,
    // {}] gives two records.
    items.reserve(array->size());
    for (const JSONValue& element : *array) {
        if (element.object())
            items.push_back(T::fromJSON(element));
    }
    return items;
}

} // namespace

StatusAuthor StatusAuthor::fromJSON(const JSONValue* json)
{
    if (!json || !json->object())
        return {};
    return {textOf(*json, "id"), textOf(*json, "firstName"), textOf(*json, "middleName"), textOf(*json, "lastName"),
            (*json)["avatarUrl"].stringValue()};
}

QString StatusAuthor::fullName() const
{
    QStringList parts;
    // A blank middle name must not leave a double space: "A", " " and "B" give "A B".
    for (const QString* name : {&firstName, &middleName, &lastName}) {
        const QString part = trimmed(*name);
        if (!part.isEmpty())
            parts.push_back(part);
    }
    return trimmed(parts.join(u' '));
}

QString StatusAuthor::displayName() const
{
    const QString name = fullName();
    return name.isEmpty() ? participant() : name;
}

QString StatusAuthor::tileName() const
{
    return firstName.isEmpty() ? participant() : firstName;
}

std::optional<QString> StatusAuthor::avatarURL() const
{
    if (!avatarUrl || avatarUrl->isEmpty())
        return std::nullopt;
    return AppConfig::mediaURL(avatarUrl);
}

StatusItem StatusItem::fromJSON(const JSONValue& json)
{
    // Either key alone selects the strict reader. A refusal must not fall through to the classic
    // read below, which would fill in media paths without setting the protected flag.
    if (json.find(u"audience") || json.find(u"protectedMedia")) {
        try {
            return fromStory114(StoryRead114::Item::read(json));
        } catch (const StoryReadError114&) {
            // The id survives, so the placeholder can still be told from others. Its author id is
            // empty, so StatusGroups::make() files it under a key built from the status id.
            return protectedPlaceholder(json);
        }
    }
    StatusItem item;
    item.id = textOf(json, "id");
    // The comparison is exact and a missing kind equals nothing, so "Photo" and an absent key both
    // become a video.
    item.kind = json["kind"].stringValue() == QStringLiteral("photo") ? QStringLiteral("photo") : QStringLiteral("video");
    item.videoUrl = textOf(json, "videoUrl");
    item.thumbUrl = json["thumbUrl"].stringValue();
    item.caption = json["caption"].stringValue();
    item.durationMs = json["durationMs"].intValue();
    item.width = json["width"].intValue();
    item.height = json["height"].intValue();
    // Counters fall back to 0, while duration, width and height above stay empty, so for those
    // unknown differs from zero.
    item.views = json["views"].intValue().value_or(0);
    item.likes = json["likes"].intValue().value_or(0);
    item.comments = json["comments"].intValue().value_or(0);
    item.likedByMe = json["likedByMe"].isTrue();
    item.mine = json["mine"].isTrue();
    item.author = StatusAuthor::fromJSON(json.find(u"author"));
    item.createdAt = serverDate(json, u"createdAt");
    return item;
}

StatusItem StatusItem::fromStory114(const StoryRead114::Item& story)
{
    StatusItem item;
    item.id = story.id;
    // The fallback is the reverse of the classic read: a story kind other than video becomes a
    // photo.
    item.kind = story.kind == StoryContract114::Kind::video ? QStringLiteral("video") : QStringLiteral("photo");
    item.videoUrl = story.originalPath;
    item.thumbUrl = story.thumbnailPath;
    item.caption = story.caption;
    item.durationMs = story.durationMs;
    item.width = story.width;
    item.height = story.height;
    item.views = story.views;
    item.likes = story.likes;
    item.comments = story.comments;
    item.likedByMe = story.likedByMe;
    item.mine = story.mine;
    item.author = {story.author.id, story.author.firstName, story.author.middleName.value_or(QString()),
                   story.author.lastName, story.author.avatarURL};
    item.createdAt = story.createdAt;
    // The original and thumbnail paths were copied above even for protected media; this flag is
    // what makes mediaURL() and thumbnailURL() withhold them.
    item.protectedMedia114 = story.protectedMedia;
    item.storyAudience114 = rawValue(story.audience);
    item.expiresAt114 = story.expiresAt;
    return item;
}

std::vector<StatusItem> StatusItem::list(const JSONValue& json)
{
    return listOf<StatusItem>(json);
}

std::optional<QString> StatusItem::mediaURL() const
{
    if (protectedMedia114 || videoUrl.isEmpty())
        return std::nullopt;
    return AppConfig::mediaURL(videoUrl);
}

std::optional<QString> StatusItem::thumbnailURL() const
{
    if (protectedMedia114 || !thumbUrl || thumbUrl->isEmpty())
        return std::nullopt;
    return AppConfig::mediaURL(thumbUrl);
}

std::optional<QString> StatusItem::shownCaption() const
{
    if (!caption)
        return std::nullopt;
    // A caption of blanks only counts as none, while the stored caption keeps its blanks.
    QString text = trimmed(*caption);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

StatusItem StatusItem::with(std::optional<bool> newLikedByMe, std::optional<qint64> newLikes,
                            std::optional<qint64> newComments, std::optional<qint64> newViews) const
{
    // An argument that is present is written even when it holds false or 0; only an absent one
    // keeps the old value. The item itself stays unchanged.
    StatusItem copy = *this;
    if (newLikedByMe)
        copy.likedByMe = *newLikedByMe;
    if (newLikes)
        copy.likes = *newLikes;
    if (newComments)
        copy.comments = *newComments;
    if (newViews)
        copy.views = *newViews;
    return copy;
}

StatusComment StatusComment::fromJSON(const JSONValue& json)
{
    return {textOf(json, "id"), textOf(json, "text"), StatusAuthor::fromJSON(json.find(u"author")),
            serverDate(json, u"createdAt")};
}

std::vector<StatusComment> StatusComment::list(const JSONValue& json)
{
    return listOf<StatusComment>(json);
}

std::optional<QString> StatusComment::stamp(Date now, const QTimeZone& timeZone) const
{
    if (!createdAt)
        return std::nullopt;
    return HumanDate::chatListStamp(*createdAt, now, timeZone);
}

std::optional<QString> StatusPublishResult::message() const
{
    if (const auto* published = std::get_if<Published>(&value))
        return published->message;
    if (const auto* rejected = std::get_if<Rejected>(&value))
        return rejected->message;
    if (const auto* failed = std::get_if<Failed>(&value))
        return failed->message;
    return std::nullopt;
}

std::optional<qint64> statusFileSize(const QString& path)
{
    const QFileInfo info(path);
    // A directory exists but fails isFile() and gives none, whereas an empty file gives 0, so
    // callers must tell none from 0.
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

void removeStatusFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace qelt
