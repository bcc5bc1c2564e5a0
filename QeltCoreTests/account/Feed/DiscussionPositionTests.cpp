/*
 * Drives DiscussionPosition, which decides where a comment list should scroll. Each call of next
 * looks at the current list and may return a request; that request stays pending and is returned
 * again until applied confirms it or another event settles it. The first load, a newly sent
 * comment, a restored place and the user's own scrolling compete for this one pending slot, and
 * the tests fix which of them wins. The file also checks the anchor picked from comment frames and
 * the media list of a discussion.
 */
#include "Feed/DiscussionPosition.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Request = DiscussionPosition::Request;
using Comment = DiscussionPosition::Comment;

const QStringList shown{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

} // namespace

TEST(DiscussionPosition, FirstLoadScrollsToTheEndUntilConfirmed)
{
    DiscussionPosition position;
    // While the first argument is false nothing is requested, and the first load is still due
    // afterwards.
    EXPECT_EQ(position.next(false, shown, std::nullopt, false, false), std::nullopt);
    const Request toEnd{Comment{QStringLiteral("c")}, false};
    EXPECT_EQ(position.next(true, shown, std::nullopt, false, false), toEnd);
    // Asking again doesn't use the request up; it is repeated until the scroll is confirmed.
    EXPECT_EQ(position.next(true, shown, std::nullopt, false, false), toEnd);
    // Confirming a different target changes nothing, so a late report of an older scroll can't end
    // the first load.
    position.applied(Request{Comment{QStringLiteral("b")}, false});
    EXPECT_FALSE(position.initialized());
    EXPECT_EQ(position.pendingRequest(), toEnd);
    position.applied(toEnd);
    EXPECT_TRUE(position.initialized());
    EXPECT_EQ(position.next(true, shown, std::nullopt, false, false), std::nullopt);

    DiscussionPosition empty;
    // With no comments there is no last one to name, so the request carries Empty instead.
    EXPECT_EQ(empty.next(true, {}, std::nullopt, false, false), (Request{DiscussionPosition::Empty{}, false}));
}

TEST(DiscussionPosition, SentCommentsAreScrolledToOnceAndOnlyWhenShown)
{
    DiscussionPosition position;
    // Movement by the user settles the first load. Without it the request could be for the end,
    // "c", rather than for the sent "b".
    position.recordUserMovement();
    const Request toSent{Comment{QStringLiteral("b")}, true};
    EXPECT_EQ(position.next(true, shown, QStringLiteral("b"), false, false), toSent);
    EXPECT_EQ(position.next(true, shown, QStringLiteral("b"), false, false), toSent);
    position.applied(toSent);
    EXPECT_EQ(position.next(true, shown, QStringLiteral("b"), false, false), std::nullopt);

    // A sent comment that isn't in the list counts as handled right away, so its later appearance
    // causes no jump.
    EXPECT_EQ(position.next(true, shown, QStringLiteral("zz"), false, false), std::nullopt);
    EXPECT_EQ(position.next(true, shown + QStringList{QStringLiteral("zz")}, QStringLiteral("zz"), false, false),
              std::nullopt);

    // Scrolling away from a pending scroll to the sent comment counts it as handled.
    DiscussionPosition moved;
    moved.recordUserMovement();
    ASSERT_TRUE(moved.next(true, shown, QStringLiteral("a"), false, false));
    EXPECT_EQ(moved.next(true, shown, QStringLiteral("a"), false, true), std::nullopt);
    EXPECT_EQ(moved.handledSentID(), "a");
}

TEST(DiscussionPosition, ARestoredPlaceCoversTheSentCommentAndTheFirstLoad)
{
    DiscussionPosition position;
    // The fourth argument, true here, settles two things in one call: the first load and the
    // scroll to the sent "c". Neither is requested on the next call.
    EXPECT_EQ(position.next(true, shown, QStringLiteral("c"), true, false), std::nullopt);
    EXPECT_TRUE(position.initialized());
    EXPECT_EQ(position.handledSentID(), "c");
    EXPECT_EQ(position.next(true, shown, QStringLiteral("c"), false, false), std::nullopt);
}

TEST(DiscussionPosition, AnchorIsTheFirstCommentReachingIntoTheVisibleArea)
{
    const QHash<QString, QRectF> frames{{QStringLiteral("top"), QRectF(0, 0, 100, 100)},
                                        {QStringLiteral("mid"), QRectF(0, 100, 100, 50)},
                                        {QStringLiteral("low"), QRectF(0, 150, 100, 80)},
                                        {QStringLiteral("below"), QRectF(0, 300, 100, 20)}};
    // The visible area runs from 100 to 300. "top" ends exactly at 100 and doesn't reach in, so
    // "mid" is chosen. The hash has no order of its own, so the choice has to come from the
    // frames.
    EXPECT_EQ(DiscussionPosition::anchor(frames, 100, 200), (ChannelChatTimeline::Anchor{"mid", 0}));
    // The offset is the frame's top minus the top of the area: 100 - 120 = -20 for a comment
    // partly scrolled out.
    EXPECT_EQ(DiscussionPosition::anchor(frames, 120, 200), (ChannelChatTimeline::Anchor{"mid", -20}));
    // "below" starts exactly at the bottom edge: not visible.
    EXPECT_EQ(DiscussionPosition::anchor({{QStringLiteral("below"), QRectF(0, 300, 100, 20)}}, 100, 200),
              std::nullopt);
    EXPECT_EQ(DiscussionPosition::anchor({}, 0, 200), std::nullopt);
}

TEST(DiscussionPresentation, MediaReadsChannelMediaThenPhotos)
{
    const JSONValue media = JSONValue::fromData(
        R"([{"kind": "video", "url": "/v.mp4"}, {"type": "photo", "url": "/p.jpg", "width": 4, "height": 3}, 5])");
    const std::vector<ChannelMedia> items = DiscussionPresentation::media(media);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id(), "video:/v.mp4");
    // The entry has "type" and no "kind", yet it comes out as a ChannelMedia of kind "image" with
    // its declared size. The bare number 5 is skipped.
    EXPECT_EQ(items[1], (ChannelMedia{"image", "/p.jpg", std::nullopt, 4, 3, std::nullopt}));
    EXPECT_EQ(DiscussionPresentation::media(JSONValue::fromData(R"("/one.png")")).size(), 1u);
}
