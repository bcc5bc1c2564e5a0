/*
 * Checks how posts, comments, authors and family memberships are read from server JSON, written
 * back and turned into display text. Most input goes through json() into fromJSON or list, and the
 * results are compared field by field or as whole values. The round-trip tests feed jsonValue()
 * back into fromJSON, so reader and writer must change together. A single record without a usable
 * id is refused with an empty optional, while a list skips such elements and throws an APIError
 * when it is given an object or null instead of an array.
 */
#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Feed/Post.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// The fallback date handed to fromJSON. Because it is fixed, a record without createdAt has an
// exact expected value.
const Date now = Date::fromMilliseconds(1'700'000'000'000);

Post post(const char* text)
{
    std::optional<Post> p = Post::fromJSON(json(text), now);
    // EXPECT and not ASSERT, because ASSERT macros work only in functions returning void. A
    // refused record is therefore reported here with its JSON, and the test goes on with an empty
    // Post.
    EXPECT_TRUE(p.has_value()) << text;
    return p.value_or(Post{});
}

FeedComment comment(const char* text)
{
    std::optional<FeedComment> c = FeedComment::fromJSON(json(text), now);
    EXPECT_TRUE(c.has_value()) << text;
    return c.value_or(FeedComment{});
}

// Gives 0 when f does not throw and -1 for an APIError without a status, so neither can pass for a
// real HTTP status such as 500. Other exception types pass through and fail the test.
qint64 statusOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const APIError& e) {
        return e.status().value_or(-1);
    }
    return 0;
}

} // namespace

TEST(Post, ReadsIdsLenientlyAndRefusesPostsWithoutOne)
{
    // Numeric ids become text without a fraction: 42 and 42.0 both give "42".
    EXPECT_EQ(post(R"({"id": 42})").id, "42");
    EXPECT_EQ(post(R"({"id": 42.0})").id, "42");
    for (const char* bad : {R"({"id": ""})", R"({"id": null})", R"({"text": "x"})", R"([1])", R"("p1")"})
        EXPECT_FALSE(Post::fromJSON(json(bad), now).has_value()) << bad;
}

TEST(Post, ReadsEveryFieldWithItsFallbacks)
{
    const Post p = post(R"({"id": "p1", "authorId": "u9", "author": {"id": "", "firstName": "Анна", "lastName": ""},
        "text": "Привет", "familyId": null, "family": {"id": "f1", "name": "Петровы"}, "visibility": "family",
        "createdAt": "2024-05-01T10:20:30.123Z", "_count": {"comments": "4", "reactions": 3},
        "reactionGroups": [{"type": "like", "count": 5}], "myReaction": "", "channelId": "", "botId": "b1",
        "canComment": "true", "canReact": 1, "canDeletePost": false, "canModerateComments": true,
        "media": [{"kind": "image", "url": "/u/a.jpg"}]})");
    // author.id is empty, so the authorId beside it, u9, fills it. In the same way family.id
    // supplies f1 for the null familyId.
    EXPECT_EQ(p.author.id, "u9");
    // The empty last name leaves no trailing space.
    EXPECT_EQ(p.author.name(), "Анна");
    EXPECT_EQ(p.familyId, "f1");
    EXPECT_EQ(p.familyName, "Петровы");
    EXPECT_EQ(p.visibility, "family");
    EXPECT_EQ(p.createdAt, JSONValue::parseISODate(u"2024-05-01T10:20:30.123Z"));
    // The count arrives as the text "4" and is still read as a number.
    EXPECT_EQ(p.commentsCount, 4);
    EXPECT_EQ(p.reactionsCount, 3); // the count wins over the groups' sum
    // An empty string means no reaction, so the five likes counted in the groups do not make the
    // post liked by the reader.
    EXPECT_EQ(p.myReaction, std::nullopt);
    EXPECT_FALSE(p.isLiked());
    EXPECT_EQ(p.channelId, std::nullopt);
    EXPECT_EQ(p.botId, "b1");
    // The text "true" and the number 1 leave the right unset, which stays distinct from a real
    // false such as canDeletePost below.
    EXPECT_EQ(p.canComment, std::nullopt); // strict Booleans only
    EXPECT_EQ(p.canReact, std::nullopt);
    EXPECT_EQ(p.canDeletePost, false);
    EXPECT_EQ(p.canModerateComments, true);
    // The size is asserted first, since indexing an empty vector is undefined.
    ASSERT_EQ(p.photos().size(), 1u);
    ASSERT_EQ(p.channelMedia().size(), 1u);
    // The id is the kind and the address joined by a colon.
    EXPECT_EQ(p.channelMedia()[0].id(), "image:/u/a.jpg");

    const Post bare = post(R"({"id": "p2", "reactionGroups": [{"type": "love", "count": 2}]})");
    EXPECT_EQ(bare.createdAt, now);
    // A post without _count gets 0 even though its groups add up to 2. FeedComment differs: it
    // does sum its groups.
    EXPECT_EQ(bare.reactionsCount, 0);
    EXPECT_EQ(bare.author, FeedAuthor{});
    EXPECT_TRUE(bare.media.isNull());
    EXPECT_EQ(bare.channel, std::nullopt);
    EXPECT_EQ(post(R"({"id": "p3", "authorId": 7})").author.id, "7");
}

TEST(Post, ListsSkipBadElementsAndShareOneTime)
{
    const std::vector<Post> posts = Post::list(json(R"([{"id": "a"}, 5, {"id": "b", "createdAt": "nonsense"}])"));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].id, "a");
    EXPECT_EQ(posts[1].id, "b");
    // One date is missing and the other unreadable, so both fall back to the current time. They
    // are equal for certain only if list takes that time once for the whole array.
    EXPECT_EQ(posts[0].createdAt, posts[1].createdAt);
    EXPECT_EQ(statusOf([] { Post::list(json(R"({"id": "a"})")); }), 500);
    EXPECT_EQ(statusOf([] { FeedComment::list(json("null")); }), 500);
    EXPECT_EQ(statusOf([] { FeedFamily::list(json("{}")); }), 500);
    try {
        Post::list(json(R"({"x": 1})"));
    } catch (const APIError& e) {
        // The error keeps the refused JSON as its body.
        EXPECT_EQ(e.as<APIError::Http>()->body, json(R"({"x": 1})"));
    }
}

TEST(Post, WrittenFormReadsBackEqual)
{
    const Post p = post(R"({"id": "p1", "author": {"id": "u1", "firstName": "A", "lastName": "B", "avatarUrl": "",
        "login": "ab"}, "text": "t", "familyId": "f1", "family": {"name": "Смирновы"}, "visibility": "public",
        "createdAt": "2024-05-01T10:20:30.123456Z", "_count": {"comments": 2, "reactions": 9},
        "reactionGroups": [{"type": "fire", "count": 1}, {"type": "like", "count": 8}], "myReaction": "fire",
        "channelId": "c1", "channel": {"id": "c1", "name": "Новости", "likesEnabled": false},
        "canReact": true, "media": {"url": "x"}})");
    // Date{} is the fallback here, so a createdAt lost in writing would come back as a different
    // date and fail the comparison.
    const Post back = Post::fromJSON(p.jsonValue(), Date{}).value();
    Post expected = p;
    // The written date has millisecond precision: 30.123456 s goes out as 30.123, so the expected
    // value is cut the same way.
    expected.createdAt = Date::fromMilliseconds(p.createdAt.milliseconds());
    EXPECT_EQ(back, expected);

    // The family's name travels only inside "family".
    Post orphan = post(R"({"id": "p2", "family": {"name": "X"}})");
    orphan.familyId.reset();
    const JSONValue written = orphan.jsonValue();
    // These keys must be absent. Without a familyId no family object is written, and the name X is
    // gone after reading back.
    for (const char* key : {"family", "channel", "canModerateComments", "canDeletePost", "canComment", "canReact"})
        EXPECT_EQ(written.find(QString::fromLatin1(key)), nullptr) << key;
    EXPECT_TRUE(written["familyId"].isNull());
    EXPECT_EQ(Post::fromJSON(written, now)->familyName, std::nullopt);
}

TEST(Post, SubtitleNamesTheFamilyBeforeTheStamp)
{
    // A fixed zone keeps the expected hour independent of the machine's own zone.
    const QTimeZone utc = QTimeZone::utc();
    Post p = post(R"({"id": "p", "createdAt": "2024-01-05T09:07:00Z"})");
    EXPECT_EQ(p.subtitle(utc), "05 янв., 09:07");
    // This sets the optional to an empty name, not to nothing, so the separator is still printed.
    // Only an unset name drops it.
    p.familyName = QString();
    EXPECT_EQ(p.subtitle(utc), " · 05 янв., 09:07");
    p.familyName = QStringLiteral("Петровы");
    EXPECT_EQ(p.subtitle(utc), "Петровы · 05 янв., 09:07");
}

TEST(FeedComment, ReadsDeletionCountsAndParents)
{
    struct Case {
        const char* json;
        bool deleted;
    };
    // Text flags are compared without regard to case, and a non-empty deletedAt is enough on its
    // own.
    const Case cases[] = {
        {R"({"id": "c", "text": "x", "isDeleted": "1"})", true},
        {R"({"id": "c", "text": "x", "isDeleted": "TRUE"})", true},
        {R"({"id": "c", "text": "x", "isDeleted": 1})", true},
        {R"({"id": "c", "text": "x", "deletedAt": "2024-01-01"})", true},
        {R"({"id": "c", "text": "x", "deletedAt": ""})", false},
        {R"({"id": "c", "text": "x", "isDeleted": "no"})", false},
    };
    for (const Case& c : cases) {
        const FeedComment read = comment(c.json);
        EXPECT_EQ(read.isDeleted, c.deleted) << c.json;
        // The reader drops the text of a deleted comment even when the server sent it.
        EXPECT_EQ(read.text, c.deleted ? QString() : QStringLiteral("x")) << c.json;
    }
    // With no count given, the groups are summed: 2 + 3 = 5.
    EXPECT_EQ(comment(R"({"id": "c", "reactionGroups": [{"type": "like", "count": 2}, {"type": "sad", "count": 3}]})")
                  .reactionsCount,
              5);
    EXPECT_EQ(comment(R"({"id": "c", "reactionsCount": 1, "reactionGroups": [{"type": "like", "count": 2}]})")
                  .reactionsCount,
              1);
    // The order of precedence is _count.reactions, then reactionsCount, then the sum of the
    // groups.
    EXPECT_EQ(comment(R"({"id": "c", "_count": {"reactions": 4}, "reactionsCount": 1})").reactionsCount, 4);
    EXPECT_EQ(comment(R"({"id": "c", "parentId": ""})").parentId, std::nullopt);
    EXPECT_EQ(comment(R"({"id": "c", "parentId": 12})").parentId, "12");
    for (const char* bad : {"{}", R"({"text": "x"})", R"({"id": ""})", "[]"})
        EXPECT_FALSE(FeedComment::fromJSON(json(bad), now).has_value()) << bad;
}

TEST(FeedComment, WrittenFormReadsBackEqualAndNeverCarriesDeletedText)
{
    const FeedComment c = comment(R"({"id": "c1", "author": {"id": "u"}, "text": "hi", "parentId": "c0",
        "createdAt": "2024-05-01T10:20:30.123Z", "reactionGroups": [{"type": "wow", "count": 2}], "myReaction": "wow"})");
    EXPECT_EQ(FeedComment::fromJSON(c.jsonValue(), Date{}), c);
    FeedComment deleted = c;
    // The flag is set after reading, so "hi" is still held in memory and jsonValue itself has to
    // blank it.
    deleted.isDeleted = true;
    EXPECT_EQ(deleted.jsonValue()["text"], JSONValue(QString()));
}

TEST(FeedAuthor, NameAndAvatarAddress)
{
    const QString base = AppConfig::apiBaseURL();
    struct Case {
        const char* first;
        const char* last;
        const char* name;
    };
    // Outer spaces are trimmed and one space joins the two parts. FeedAuthor is filled by position
    // here, so reordering its fields would shift the names.
    for (const Case& c : {Case{"Анна", "", "Анна"}, Case{"", "", ""}, Case{" Анна", "Петрова ", "Анна Петрова"}})
        EXPECT_EQ((FeedAuthor{{}, c.first, c.last, {}, {}}.name()), QString::fromUtf8(c.name));
    FeedAuthor a;
    a.avatarUrl = QStringLiteral("https://cdn.example/a.png");
    EXPECT_EQ(a.avatarURL(), "https://cdn.example/a.png");
    // A path is appended to the API base, while the full address above is returned unchanged.
    a.avatarUrl = QStringLiteral("/uploads/a.png");
    EXPECT_EQ(a.avatarURL(), base + "/uploads/a.png");
    a.avatarUrl = QString();
    EXPECT_EQ(a.avatarURL(), std::nullopt);
    // Appended to the base, the @ would turn the base's host into a user name and the following
    // text into the host, so no address is given.
    a.avatarUrl = QStringLiteral("@evil.example/a.png");
    EXPECT_EQ(a.avatarURL(), std::nullopt);
    EXPECT_EQ(FeedAuthor::fromJSON(nullptr), FeedAuthor{});
    const JSONValue emptyAvatar = json(R"({"avatarUrl": "", "login": null})");
    // avatarUrl stays a present, empty string here. An unset optional would not compare equal to
    // QString().
    EXPECT_EQ(FeedAuthor::fromJSON(&emptyAvatar).avatarUrl, QString());
}

TEST(FeedFamily, OnlyApprovedMembershipsWithAnId)
{
    // Status and role are matched exactly. f2 is approved but "Moderator" with a capital gives no
    // moderator right, f3 has no status, f4 is pending and the last has an empty id.
    const std::vector<FeedFamily> families = FeedFamily::list(json(R"([
        {"status": "approved", "role": "moderator", "family": {"id": "f1", "name": "Петровы"}},
        {"status": "approved", "role": "Moderator", "family": {"id": "f2"}},
        {"role": "moderator", "family": {"id": "f3"}},
        {"status": "pending", "family": {"id": "f4"}},
        {"status": "approved", "family": {"id": ""}}])"));
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0], (FeedFamily{"f1", "Петровы", true}));
    EXPECT_EQ(families[1], (FeedFamily{"f2", "", false}));
}
