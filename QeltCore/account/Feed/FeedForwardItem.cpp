/*
 * Builds what a forwarded post or comment carries, collects a post's media with resolved
 * addresses, and turns a failed feed action into a message. The item's id is prefixed by its kind,
 * so a post and a comment cannot share one.
 */
#include "Feed/FeedForwardItem.h"

#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Feed/DiscussionPosition.h"

#include <QtCore/QSet>

namespace qelt {

FeedForwardItem FeedForwardItem::fromPost(const Post& post, const std::optional<QUrl>& link)
{
    FeedForwardItem item;
    item.id = QStringLiteral("post:") + post.id;
    item.authorName = post.channel ? post.channel->name : post.author.name();
    // Without a link the text stays empty, which leaves the item empty as a whole, since no
    // attachments are set here.
    if (link)
        item.text = item.authorName + u'\n' + link->toString(QUrl::FullyEncoded);
    return item;
}

FeedForwardItem FeedForwardItem::fromComment(const FeedComment& comment, const QString& postId)
{
    FeedForwardItem item;
    item.id = QStringLiteral("comment:") + postId + u':' + comment.id;
    item.authorName = comment.author.name();
    if (!comment.isDeleted)
        item.text = item.authorName + u'\n' + comment.text;
    return item;
}

std::vector<std::pair<ChannelMedia, QUrl>> FeedForwardItem::media(const Post& post)
{
    std::vector<std::pair<ChannelMedia, QUrl>> out;
    const QString base = AppConfig::apiBaseURL();
    if (!QUrl(base, QUrl::StrictMode).isValid())
        return out;
    QSet<QString> seen;
    for (ChannelMedia& entry : DiscussionPresentation::media(post.media)) {
        if (entry.kind != QLatin1String("image") && entry.kind != QLatin1String("video"))
            continue;
        const std::optional<QUrl> resolved = ChannelMediaURL::resolve(entry.url, base);
        if (!resolved)
            continue;
        // The kind is part of the key, so one address listed as both image and video is kept
        // twice, while an exact repeat is dropped. The key is built before the entry is moved into
        // the result.
        const QString key = entry.kind + u':' + resolved->toString(QUrl::FullyEncoded);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.emplace_back(std::move(entry), *resolved);
    }
    return out;
}

QString FeedInteractionFailure::message(const std::exception_ptr& failure)
{
    try {
        // A null failure throws nothing and falls through to the network text below, as does an
        // exception of another type.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (const APIError::Http* http = error.as<APIError::Http>()) {
            if (http->status == 404)
                return notFoundText;
            if (http->status == 400)
                return badRequestText;
        }
        return QStringLiteral("Ошибка: ") + error.userMessage();
    } catch (...) {
    }
    return QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.");
}

} // namespace qelt
