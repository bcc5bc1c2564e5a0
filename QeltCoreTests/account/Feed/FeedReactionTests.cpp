/*
 * Checks how reaction data from the server becomes groups and a summary, and how a summary is
 * written into a post or comment. FeedReactionGroup::parse ignores entries it can't use and never
 * fails in these cases, whereas FeedReactionSummary::fromJSON throws when it finds neither a count
 * nor a list of groups. The summary is then applied to an existing item and overwrites its three
 * reaction fields, leaving the rest alone.
 */
#include "Api/APIError.h"
#include "Feed/Post.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

std::vector<FeedReactionGroup> groups(const char* text)
{
    // parse takes a pointer, so the value needs a name and has to live until the call returns.
    const JSONValue value = json(text);
    return FeedReactionGroup::parse(&value);
}

} // namespace

TEST(FeedReaction, KindsInTheirOrderWithExactRawValues)
{
    ASSERT_EQ(FeedReactions::allCases.size(), 9u);
    EXPECT_EQ(rawValue(FeedReactions::allCases.front()), "like");
    EXPECT_EQ(rawValue(FeedReactions::allCases.back()), "dislike");
    for (FeedReaction kind : FeedReactions::allCases) {
        // The raw value must lead back to the same kind, and the match is case-sensitive, as
        // "Like" shows below.
        EXPECT_EQ(feedReactionFromRawValue(rawValue(kind)), kind);
        EXPECT_FALSE(emoji(kind).isEmpty());
    }
    EXPECT_EQ(feedReactionFromRawValue(u"Like"), std::nullopt);
    // The heart is followed by a variation selector that asks for the emoji form and not the plain
    // text sign.
    EXPECT_EQ(emoji(FeedReaction::love), QString::fromUtf8("\u2764\uFE0F"));
}

TEST(FeedReactionGroup, ParseKeepsTheLargestCountPerKindInKindOrder)
{
    using G = FeedReactionGroup;
    struct Case {
        const char* json;
        std::vector<G> expected;
    };
    // Repeated kinds aren't added up: 2 and 5 give 5. Output follows the order of kinds, so like
    // precedes fire whatever the input order. Counts may come as strings and fractions are cut,
    // 2.7 to 2. Unknown kinds and counts of zero or below are dropped, and anything but an array
    // gives no groups.
    const Case cases[] = {
        {R"([{"type": "like", "count": 2}, {"type": "like", "count": 5}])", {{FeedReaction::like, 5}}},
        {R"([{"type": "fire", "count": 1}, {"type": "like", "count": 1}])",
         {{FeedReaction::like, 1}, {FeedReaction::fire, 1}}},
        {R"([{"type": "Like", "count": 2}, {"type": "sad", "count": 0}, {"type": "wow", "count": -3}])", {}},
        {R"([{"type": "clap", "count": "7"}, {"type": "sad", "count": 2.7}, {}, 5, {"count": 3}])",
         {{FeedReaction::sad, 2}, {FeedReaction::clap, 7}}},
        {R"({"type": "like", "count": 1})", {}},
        {"null", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groups(c.json), c.expected) << c.json;
    EXPECT_EQ(FeedReactionGroup::parse(nullptr), std::vector<G>{});
    // make raises a negative count to 0, while parse drops such an entry.
    EXPECT_EQ(FeedReactionGroup::make(FeedReaction::like, -2).count, 0);
}

TEST(FeedReactionSummary, ReadsCountGroupsAndTheViewersReaction)
{
    struct Case {
        const char* json;
        FeedReactionSummary expected;
    };
    using G = FeedReactionGroup;
    const std::optional<QString> fallback = QStringLiteral("like");
    // An explicit count wins over the groups, 7 against 3; without one the groups are summed, 3 +
    // 1 = 4. An empty list of groups differs from a missing or null one, which stays unset. The
    // fallback reaction applies only when myReaction is absent: null or an empty string means that
    // there is none.
    const Case cases[] = {
        {R"({"reactionGroups": []})", {0, std::vector<G>{}, fallback}},
        {R"({"count": -4})", {0, std::nullopt, fallback}},
        {R"({"count": 7, "reactionGroups": [{"type": "sad", "count": 3}]})",
         {7, std::vector<G>{{FeedReaction::sad, 3}}, fallback}},
        {R"({"reactionsCount": "2", "reactionGroups": null})", {2, std::nullopt, fallback}},
        {R"({"reactionGroups": [{"type": "sad", "count": 3}, {"type": "wow", "count": 1}]})",
         {4, std::vector<G>{{FeedReaction::wow, 1}, {FeedReaction::sad, 3}}, fallback}},
        {R"({"count": 1, "myReaction": null})", {1, std::nullopt, std::nullopt}},
        {R"({"count": 1, "myReaction": ""})", {1, std::nullopt, std::nullopt}},
        {R"({"count": 1, "myReaction": "fire"})", {1, std::nullopt, QStringLiteral("fire")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedReactionSummary::fromJSON(json(c.json), fallback), c.expected) << c.json;

    for (const char* bad : {"{}", R"({"reactionGroups": {}})", "[]", "3"}) {
        try {
            FeedReactionSummary::fromJSON(json(bad), fallback);
            // Without this line an input that doesn't throw would pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const APIError& e) {
            EXPECT_EQ(e.status(), 500) << bad;
            // The error carries the refused JSON unchanged as its body.
            EXPECT_EQ(e.as<APIError::Http>()->body, json(bad));
        }
    }
}

TEST(FeedReactionSummary, ApplyReplacesOnlyTheReactionFields)
{
    Post post = Post::fromJSON(json(R"({"id": "p", "text": "t", "_count": {"comments": 3, "reactions": 2},
        "reactionGroups": [{"type": "like", "count": 2}], "myReaction": "like"})"),
                               Date{})
                    .value();
    // Copied before apply, so comparing whole posts shows that the other fields are untouched.
    Post expected = post;
    FeedReactionSummary::make(9, std::nullopt, std::nullopt).apply(post);
    expected.reactionsCount = 9;
    // Unset groups in the summary clear the old list instead of leaving it in place.
    expected.reactionGroups.clear();
    expected.myReaction.reset();
    EXPECT_EQ(post, expected);

    FeedComment comment = FeedComment::fromJSON(json(R"({"id": "c"})"), Date{}).value();
    // apply takes a comment as well, with the same three fields.
    FeedReactionSummary::make(1, std::vector<FeedReactionGroup>{{FeedReaction::fire, 1}}, QStringLiteral("fire"))
        .apply(comment);
    EXPECT_EQ(comment.reactionsCount, 1);
    EXPECT_EQ(comment.myReaction, "fire");
    EXPECT_EQ(comment.reactionGroups.size(), 1u);
}
