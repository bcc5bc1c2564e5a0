/*
 * Checks how channels, membership updates and channel media are read from JSON, and the rights,
 * preview text and activity time derived from them. VamoChannel has two separate readers: fromJSON
 * takes server records and tolerates odd field types, while fromStoredJSON reads what storedJSON
 * wrote and insists on certain fields. A membership update is read strictly and then applied to a
 * channel, which gives the channel as it stands afterwards. Media items are refused for an unknown
 * kind or an empty address, but a bad size only leaves that size unset.
 */
#include "Feed/ChannelWeatherReader.h"
#include "Feed/VamoChannel.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

std::optional<VamoChannel> channel(const char* text)
{
    return VamoChannel::fromJSON(json(text));
}

} // namespace

TEST(VamoChannel, AnIdAloneGivesTheDefaults)
{
    const auto c = channel(R"({"id": 42})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "42");
    EXPECT_TRUE(c->name.isEmpty() && c->slug.isEmpty() && c->ownerId.isEmpty());
    EXPECT_FALSE(c->avatarUrl || c->role || c->createdAt || c->lastPost || c->weather);
    EXPECT_FALSE(c->subscribed || c->pinned || c->muted);
    EXPECT_EQ(c->subscribers, 0);
    // Comments and likes are on unless the record turns them off, while the membership flags start
    // off.
    EXPECT_TRUE(c->commentsEnabled && c->likesEnabled);
    // Without a last post the preview is built from the slug, and an empty slug leaves the bare @.
    EXPECT_EQ(c->preview(), QStringLiteral("Канал · @"));
}

TEST(VamoChannel, RefusedRecords)
{
    // An id that is an array counts as no id, and a record wrapped in an array is not unwrapped.
    for (const char* text : {R"({"id": ""})", R"({"id": null})", R"({"id": []})", "{}", R"([{"id": "a"}])"})
        EXPECT_FALSE(channel(text)) << text;
}

TEST(VamoChannel, LenientFields)
{
    struct Case {
        const char* json;
        std::function<bool(const VamoChannel&)> check;
    };
    // Flags accept true and false as text in any case, and numbers by whether they are zero: 2 is
    // on, 0 is off. A word such as "yes" is not understood and leaves the default, so
    // commentsEnabled stays on and subscribed stays off. A member count of -5 becomes 0, and a
    // top-level subscribers field is not read by this reader.
    const Case cases[] = {
        {R"({"id": "a", "avatarUrl": "", "role": ""})", [](auto& c) { return !c.avatarUrl && !c.role; }},
        {R"({"id": "a", "_count": {"members": -5}})", [](auto& c) { return c.subscribers == 0; }},
        {R"({"id": "a", "_count": {"members": "12"}})", [](auto& c) { return c.subscribers == 12; }},
        {R"({"id": "a", "subscribers": 7})", [](auto& c) { return c.subscribers == 0; }},
        {R"({"id": "a", "commentsEnabled": null})", [](auto& c) { return c.commentsEnabled; }},
        {R"({"id": "a", "commentsEnabled": "yes"})", [](auto& c) { return c.commentsEnabled; }},
        {R"({"id": "a", "commentsEnabled": 0})", [](auto& c) { return !c.commentsEnabled; }},
        {R"({"id": "a", "likesEnabled": "FALSE"})", [](auto& c) { return !c.likesEnabled; }},
        {R"({"id": "a", "subscribed": "True"})", [](auto& c) { return c.subscribed; }},
        {R"({"id": "a", "subscribed": 2})", [](auto& c) { return c.subscribed; }},
        {R"({"id": "a", "subscribed": "yes"})", [](auto& c) { return !c.subscribed; }},
        {R"({"id": "a", "createdAt": "2024-03-05T07:08:09Z"})", [](auto& c) { return c.createdAt.has_value(); }},
        {R"({"id": "a", "createdAt": "2024-03-05T07:08:09.120Z"})", [](auto& c) { return c.createdAt.has_value(); }},
        {R"({"id": "a", "createdAt": "2024-03-05"})", [](auto& c) { return !c.createdAt; }},
        {R"({"id": "a", "slug": "news", "lastPost": {"text": "x"}})",
         [](auto& c) { return !c.lastPost && c.preview() == QStringLiteral("Канал · @news"); }},
        {R"({"id": "a", "lastPost": {"id": "p", "text": ""}})", [](auto& c) { return c.preview().isEmpty(); }},
        {R"({"id": "a", "createdAt": "2024-03-05T07:08:09Z", "lastPost": {"id": "p"}})",
         [](auto& c) { return c.activityAt() == c.createdAt; }},
        {R"({"id": "a", "role": "Owner"})", [](auto& c) { return !c.canPublish() && !c.owner(); }},
        {R"({"id": "a", "role": "moderator"})", [](auto& c) { return !c.canPublish(); }},
        {R"({"id": "a", "role": "admin"})", [](auto& c) { return c.canPublish() && !c.owner(); }},
    };
    // Among the rows, a createdAt holding only a day is not accepted, and a last post without an
    // id is dropped, so the preview returns to the slug. A last post without a date leaves
    // activityAt at the channel's own createdAt. Roles match exactly: "Owner" gives no rights, and
    // "admin" may publish without being the owner.
    for (const Case& test : cases) {
        const auto c = channel(test.json);
        // Must stop the test here, since the next line dereferences the optional.
        ASSERT_TRUE(c) << test.json;
        EXPECT_TRUE(test.check(*c)) << test.json;
    }
}

TEST(VamoChannel, ALikeTakenBackEvenWithLikesOff)
{
    auto c = *channel(R"({"id": "a", "subscribed": true, "likesEnabled": false})");
    Post mine;
    mine.myReaction = QStringLiteral("like");
    // likesEnabled blocks only new likes: a post already carrying the reader's like can still be
    // changed, but one without a reaction cannot.
    EXPECT_TRUE(c.canLike(mine));
    EXPECT_FALSE(c.canLike(Post()));
}

TEST(VamoChannel, StoredFormReadsBackEqual)
{
    const auto c = channel(R"({"id": "a", "ownerId": "o", "name": "Н", "slug": "news", "description": "d",
        "avatarUrl": "/a.png", "subscribed": true, "pinned": true, "muted": false, "role": "owner",
        "_count": {"members": 3}, "createdAt": "2024-03-05T07:08:09.120Z",
        "lastPost": {"id": "p", "text": "t", "createdAt": "2024-03-06T07:08:09.120Z"}})");
    ASSERT_TRUE(c);
    const JSONValue stored = c->storedJSON();
    // 2024-03-05T07:08:09.120Z is 731,315,289.12 s after 2001-01-01.
    EXPECT_NEAR(*stored["createdAt"].doubleValue(), 731'315'289.12, 1e-3);
    // Goes through encoded bytes, so the number's text form has to survive as well. A refused read
    // would be an empty optional and compare unequal.
    EXPECT_EQ(VamoChannel::fromStoredJSON(JSONValue::fromData(stored.encoded())), c);
}

TEST(VamoChannel, StoredFormRequiredFields)
{
    // Only subscribers separates this record from the accepted one below, apart from the optional
    // weather, so its absence is what refuses it.
    EXPECT_FALSE(VamoChannel::fromStoredJSON(json(R"({"id": "a", "ownerId": "", "name": "", "slug": "",
        "description": "", "subscribed": true, "commentsEnabled": true, "likesEnabled": true})")));
    const auto c = VamoChannel::fromStoredJSON(json(R"({"id": "a", "ownerId": "", "name": "", "slug": "",
        "description": "", "subscribed": true, "commentsEnabled": true, "likesEnabled": true, "subscribers": 1,
        "weather": {"version": 9}})"));
    ASSERT_TRUE(c);
    // Missing pinned and muted read as false, and weather with version 9 is dropped without
    // refusing the channel.
    EXPECT_FALSE(c->pinned || c->muted || c->weather);
}

TEST(ChannelMembershipUpdate, StrictReaderAndApplying)
{
    // The text "true", which the channel reader accepts, refuses the whole update here. A wrong
    // type in pinned is milder: the number 1 just does not turn it on.
    EXPECT_FALSE(ChannelMembershipUpdate::fromJSON(json(R"({"channelId": "a", "subscribed": "true"})")));
    const auto update = ChannelMembershipUpdate::fromJSON(json(R"({"channelId": "a", "subscribed": true, "pinned": 1})"));
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->pinned);

    auto admin = *channel(R"({"id": "a", "subscribed": true, "pinned": true, "muted": true, "role": "admin"})");
    // Two of the three flags are true in this update, yet none of them stays on: leaving clears
    // the pin and the mute together with the subscription.
    const ChannelMembershipUpdate leave{QStringLiteral("a"), true, true, false};
    const VamoChannel left = leave.applying(admin);
    EXPECT_FALSE(left.subscribed || left.pinned || left.muted || left.role);
    admin.role = QStringLiteral("owner");
    // Leaving takes the admin role away, but an owner remains the owner.
    EXPECT_EQ(leave.applying(admin).role, QStringLiteral("owner"));
}

TEST(ChannelMedia, ReaderKindsAndNumbers)
{
    // Kinds are compared with case, so "Image" is unknown.
    EXPECT_FALSE(ChannelMedia::fromJSON(json(R"({"kind": "Image", "url": "/a"})")));
    EXPECT_FALSE(ChannelMedia::fromJSON(json(R"({"kind": "image", "url": ""})")));
    // The composer publishes photos as "photo": they come back as photos, not dropped.
    const auto photo = ChannelMedia::fromJSON(json(R"({"kind": "photo", "url": "/p.jpg"})"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->kind, "photo");
    // The text "640" is read as a number, a height of 0 counts as unknown, 1500.9 ms loses its
    // fraction and an empty thumbUrl counts as none.
    const auto item = ChannelMedia::fromJSON(json(R"({"kind": "video", "url": "/v", "width": "640", "height": 0,
        "durationMs": 1500.9, "thumbUrl": ""})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->width, 640);
    EXPECT_FALSE(item->height || item->thumbUrl);
    EXPECT_EQ(item->durationMs, 1500);
    // Unset fields are left out of the written form, and width goes out as a number although it
    // came in as text.
    EXPECT_EQ(item->jsonValue(), json(R"({"kind": "video", "url": "/v", "width": 640, "durationMs": 1500})"));
    // The preview's address is read as text, as the address itself is.
    const auto numbered = ChannelMedia::fromJSON(json(R"({"kind": "image", "url": 17, "thumbUrl": 18})"));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->url, "17");
    EXPECT_EQ(numbered->thumbUrl, QStringLiteral("18"));
}

TEST(ChannelMedia, ATextualSizeIsAWholeDecimalNumberOnceSpacesAndTabsAreTrimmed)
{
    struct Case {
        const char* width;
        std::optional<qint64> read;
    };
    // Each entry is a JSON literal with its own quotes, pasted unquoted into the record below. The
    // escaped tab becomes a real one only when the JSON is parsed. An exponent is allowed, 1e3
    // giving 1000, and a fraction is cut, +5.9 giving 5.
    const std::vector<Case> cases = {
        {"\" 640\\t\"", 640}, {"\"1e3\"", 1000}, {"\"+5.9\"", 5},
        // Not decimal numbers as a whole: a group separator, other white space, words.
        {"\"1,500\"", std::nullopt}, {"\"640\\n\"", std::nullopt}, {"\"0x10\"", std::nullopt},
        {"\"inf\"", std::nullopt}, {"\"\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QByteArray text = QByteArray(R"({"kind": "image", "url": "/a", "width": )") + c.width + "}";
        const auto item = ChannelMedia::fromJSON(json(text.constData()));
        // The item is accepted even when its width cannot be read; only the width is lost.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->width, c.read);
    }
}
