#pragma once
// Where a discussion's list scrolls: to its end after the first load, to the comment
// the user just sent, or nowhere once the user scrolled or a saved place was restored;
// and the comment that anchors the visible area, so a change keeps the user's place.

#include "Feed/PostChannel.h"
#include "Feed/TimelineAnchor.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class DiscussionPosition {
public:
    struct Comment {
        QString id;
        friend bool operator==(const Comment&, const Comment&) = default;
    };
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    using Target = std::variant<Comment, Empty>;
    struct Request {
        Target target;
        bool animated = false;
        friend bool operator==(const Request&, const Request&) = default;
    };

    std::optional<Request> next(bool initialLoadFinished, const QStringList& visibleIDs,
                                const std::optional<QString>& sentID, bool restored, bool userMoved);
    void recordUserMovement();
    void applied(const Request& request);

    bool initialized() const { return m_initialized; }
    const std::optional<Request>& pendingRequest() const { return m_pending; }
    const std::optional<QString>& handledSentID() const { return m_handledSentID; }

    // Frames in the list's content coordinates; the offset is the scroll position.
    static std::optional<ChannelChatTimeline::Anchor> anchor(const QHash<QString, QRectF>& frames, double offset,
                                                             double viewportHeight);

    friend bool operator==(const DiscussionPosition&, const DiscussionPosition&) = default;

private:
    // The comment a confirmed or abandoned animated request scrolled to.
    static std::optional<QString> sentTargetOf(const Request& request);

    bool m_initialized = false;
    std::optional<Request> m_pending;
    std::optional<QString> m_handledSentID;
};

namespace DiscussionPresentation {
// Each element as channel media, else its first photo as an image; others skipped.
std::vector<ChannelMedia> media(const JSONValue& json);
} // namespace DiscussionPresentation

} // namespace qelt
