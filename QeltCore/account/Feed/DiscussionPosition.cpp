/*
 * Decides where a discussion list should scroll and which comment holds the reader's place. The
 * caller asks next for a request, performs the scroll and confirms it through applied; until then
 * the request stays pending and next can return it again. The pending request, the initialized
 * flag and the last handled sent id are the shared state that keeps a settled scroll from being
 * asked for again. The anchor search and the media conversion keep no state.
 */
#include "Feed/DiscussionPosition.h"

#include "Feed/PostMedia.h"

#include <algorithm>

namespace qelt {

std::optional<ChannelChatTimeline::Anchor> ChannelChatTimeline::anchor(const std::vector<QString>& ids,
                                                                       const QHash<QString, QRectF>& frames,
                                                                       double height)
{
    for (const QString& id : ids) {
        const auto it = frames.constFind(id);
        if (it == frames.constEnd())
            continue;
        // A frame that only touches an edge does not count. A partly hidden item gives a negative
        // top: one spanning -40 to 40 becomes the anchor with -40.
        if (it->bottom() > 0 && it->top() < height)
            return Anchor{id, it->top()};
    }
    return std::nullopt;
}

std::optional<QString> DiscussionPosition::sentTargetOf(const Request& request)
{
    if (!request.animated)
        return std::nullopt;
    if (const Comment* comment = std::get_if<Comment>(&request.target))
        return comment->id;
    return std::nullopt;
}

std::optional<DiscussionPosition::Request> DiscussionPosition::next(bool initialLoadFinished,
                                                                    const QStringList& visibleIDs,
                                                                    const std::optional<QString>& sentID,
                                                                    bool restored, bool userMoved)
{
    if (userMoved)
        recordUserMovement();
    // A restored place replaces the initial scroll, and the current sent id counts as handled so
    // it cannot pull the list away afterwards. A request already pending is not dropped here.
    if (restored && !m_pending) {
        m_initialized = true;
        m_handledSentID = sentID;
        return std::nullopt;
    }
    if (sentID && sentID != m_handledSentID) {
        // The id is not marked handled yet, so repeated calls keep returning this request until it
        // is applied or the user moves.
        if (visibleIDs.contains(*sentID)) {
            m_pending = Request{Comment{*sentID}, true};
            return m_pending;
        }
        m_handledSentID = sentID;
        m_pending.reset();
    }
    if (initialLoadFinished && !m_initialized) {
        m_pending = visibleIDs.isEmpty() ? Request{Empty{}, false} : Request{Comment{visibleIDs.last()}, false};
        return m_pending;
    }
    return std::nullopt;
}

void DiscussionPosition::recordUserMovement()
{
    // Setting this also cancels the jump to the end that would otherwise follow the first load.
    m_initialized = true;
    if (m_pending) {
        if (std::optional<QString> sent = sentTargetOf(*m_pending))
            m_handledSentID = sent;
    }
    m_pending.reset();
}

void DiscussionPosition::applied(const Request& request)
{
    // Confirming an outdated request changes nothing: if the pending target has moved from one
    // comment to a newer one, only the newer one settles it.
    if (!m_pending || !(*m_pending == request))
        return;
    m_initialized = true;
    if (std::optional<QString> sent = sentTargetOf(request))
        m_handledSentID = sent;
    m_pending.reset();
}

std::optional<ChannelChatTimeline::Anchor> DiscussionPosition::anchor(const QHash<QString, QRectF>& frames,
                                                                      double offset, double viewportHeight)
{
    // A hash has no order, so the ids are sorted by top edge to make the first match the uppermost
    // visible comment.
    std::vector<QString> ids(frames.keyBegin(), frames.keyEnd());
    std::sort(ids.begin(), ids.end(),
              [&](const QString& a, const QString& b) { return frames.value(a).top() < frames.value(b).top(); });
    QHash<QString, QRectF> moved;
    moved.reserve(frames.size());
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it)
        moved.insert(it.key(), it.value().translated(0, -offset));
    return ChannelChatTimeline::anchor(ids, moved, viewportHeight);
}

std::vector<ChannelMedia> DiscussionPresentation::media(const JSONValue& json)
{
    std::vector<ChannelMedia> out;
    auto take = [&](const JSONValue& element) {
        if (std::optional<ChannelMedia> media = ChannelMedia::fromJSON(element)) {
            out.push_back(std::move(*media));
            return;
        }
        const std::vector<PostPhoto> photos = PostMedia::photos(element);
        if (photos.empty())
            return;
        const PostPhoto& photo = photos.front();
        out.push_back(ChannelMedia{QStringLiteral("image"), photo.url, std::nullopt, photo.width, photo.height,
                                   std::nullopt});
    };
    if (const JSONArray* array = json.array()) {
        for (const JSONValue& element : *array)
            take(element);
    } else {
        take(json);
    }
    return out;
}

} // namespace qelt
