/*
 * Checks how attachments and channel summaries are read from loosely shaped JSON and how their
 * addresses are resolved. PostMedia::photos accepts several shapes and judges each element by its
 * kind, type, mime or file extension, while ChannelMedia::list wants an array whose items name an
 * exact kind. Addresses follow two different rules: PostMedia::resolveURL joins a path such as
 * /x.png to the API base, whereas ChannelMediaURL::resolve accepts only https links and paths
 * under /uploads/. Unusable input gives an empty list or no value.
 */
#include "Api/AppConfig.h"
#include "Feed/PostChannel.h"
#include "Feed/PostMedia.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

} // namespace

TEST(PostMedia, DecidesWhichElementsArePhotos)
{
    struct Case {
        const char* media;
        std::vector<QString> urls;
    };
    // A kind given as a string decides first: "video" or "Image" rules an element out despite its
    // .png ending. A kind that isn't a string is passed over, and type is used. The extension
    // ignores case and is looked for in the path only, so ?name=a.jpg doesn't count. A single
    // object or string is read like a list of one, and a bare string is trimmed, line break
    // included.
    const Case cases[] = {
        {R"([{"url": "/uploads/A.JPG"}])", {"/uploads/A.JPG"}},
        {R"([{"url": "/a.png", "kind": "video"}])", {}},
        {R"([{"url": "/blob", "mime": "image/webp"}])", {"/blob"}},
        {R"([{"url": "/blob", "kind": 3, "type": "photo"}])", {"/blob"}},
        {R"([{"url": "/a.png", "kind": "Image"}])", {}},
        {R"(["https://cdn.example/p/a.jpeg?x=1#f", "https://cdn.example/p?name=a.jpg"])",
         {"https://cdn.example/p/a.jpeg?x=1#f"}},
        {R"({"url": "/one.gif"})", {"/one.gif"}},
        {R"(" /spaced.webp\n")", {"/spaced.webp"}},
        {R"([{"url": "//cdn.example/a.jpg"}, {"url": "a.jpg"}, {"url": "ftp://h/a.jpg"}, 5, null, [], {"url": 3}])", {}},
        {"[]", {}},
        {"null", {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> urls;
        for (const PostPhoto& photo : PostMedia::photos(json(c.media)))
            urls.push_back(photo.url);
        EXPECT_EQ(urls, c.urls) << c.media;
    }
}

TEST(PostMedia, ReadsDeclaredSizes)
{
    struct Case {
        const char* width;
        std::optional<qint64> expected;
    };
    // These texts are pasted into the JSON as they stand, so the escaped quotes make a string and
    // the bare ones a number. Zero is refused before the fraction is cut, which is why 0.5 passes
    // and becomes 0.
    const Case cases[] = {{"1080", 1080},     {"\" 1080 \"", 1080}, {"1080.9", 1080}, {"0", std::nullopt},
                          {"-5", std::nullopt}, {"\"abc\"", std::nullopt}, {"\"\"", std::nullopt},
                          {"0.5", 0},          {"true", std::nullopt},
                          // Only spaces and tabs are trimmed, and the text must be a plain decimal number.
                          {"\"\\t1080\"", 1080},   {"\"1e3\"", 1000},   {"\"1,080\"", std::nullopt},
                          {"\"1080\\n\"", std::nullopt}, {"\"0x10\"", std::nullopt}};
    for (const Case& c : cases) {
        const QByteArray text = QByteArray(R"([{"url": "/a.jpg", "width": )") + c.width + "}]";
        const std::vector<PostPhoto> photos = PostMedia::photos(JSONValue::fromData(text));
        ASSERT_EQ(photos.size(), 1u) << c.width;
        EXPECT_EQ(photos[0].width, c.expected) << c.width;
        // No height is declared, so there is no ratio even where the width was read.
        EXPECT_EQ(photos[0].aspectRatio(), std::nullopt);
    }
    const PostPhoto photo = PostMedia::photos(json(R"({"url": "/a.jpg", "width": 300, "height": 200})")).at(0);
    EXPECT_DOUBLE_EQ(photo.aspectRatio().value(), 1.5);
    // A width of 0 can come out of reading, as for 0.5 above, so the ratio has to check for it.
    EXPECT_EQ((PostPhoto{"/a.jpg", 0, 10}.aspectRatio()), std::nullopt);
}

TEST(PostMedia, ResolvesAddressesByTheOneRule)
{
    const QString base = AppConfig::apiBaseURL();
    EXPECT_EQ(PostMedia::resolveURL(u"/uploads/a.jpg")->toString(), base + "/uploads/a.jpg");
    // The scheme is recognised in capitals too, and the resulting URL holds it in lower case.
    EXPECT_EQ(PostMedia::resolveURL(u"HTTPS://Cdn.example/a.jpg")->scheme(), "https");
    EXPECT_EQ((PostPhoto{"/x.png", {}, {}}.resolvedURL()->toString()), base + "/x.png");
    // Two slashes, a relative path, another scheme, an empty text and a user name in the address
    // are each refused.
    for (const char16_t* bad : {u"//cdn/a.jpg", u"a.jpg", u"ftp://cdn/a.jpg", u"", u"https://u:p@cdn/a.jpg"})
        EXPECT_EQ(PostMedia::resolveURL(bad), std::nullopt) << QString::fromUtf16(bad).toStdString();
}

TEST(PostChannel, ReadsTheSummaryWithSwitchesOnByDefault)
{
    const JSONValue full = json(R"({"id": 5, "name": "Новости", "avatarUrl": "", "likesEnabled": false})");
    const std::optional<PostChannel> channel = PostChannel::fromJSON(&full);
    ASSERT_TRUE(channel);
    // The numeric id becomes text and the empty avatar address counts as none. The one switch
    // given as false is kept; the missing one is on.
    EXPECT_EQ(*channel, (PostChannel{"5", "Новости", std::nullopt, false, true}));
    const JSONValue written = channel->jsonValue();
    // jsonValue has to write the switch that is off, or reading it back would turn it on again.
    EXPECT_EQ(PostChannel::fromJSON(&written), channel);
    // An empty or missing id refuses the channel, and so does a value that isn't an object.
    for (const char* bad : {R"({"id": ""})", R"({"name": "x"})", "[]", "null"}) {
        const JSONValue value = json(bad);
        EXPECT_EQ(PostChannel::fromJSON(&value), std::nullopt) << bad;
    }
    EXPECT_EQ(PostChannel::fromJSON(nullptr), std::nullopt);
}

TEST(ChannelMedia, ReadsItemsOfTheTwoKinds)
{
    const std::vector<ChannelMedia> items = ChannelMedia::list(json(R"([
        {"kind": "video", "url": "/v.mp4", "thumbUrl": "", "width": "640", "height": 360.7, "durationMs": -1},
        {"kind": "image", "url": "/a.jpg", "thumbUrl": "/t.jpg", "width": "x"},
        {"kind": "audio", "url": "/a.mp3"}, {"kind": "image", "url": ""}, "x"])"));
    ASSERT_EQ(items.size(), 2u);
    // Sizes may be numbers or numeric strings, with fractions cut from 360.7 to 360. The empty
    // thumbnail and the negative duration are left unset, and the item itself is kept.
    EXPECT_EQ(items[0], (ChannelMedia{"video", "/v.mp4", std::nullopt, 640, 360, std::nullopt}));
    EXPECT_EQ(items[0].id(), "video:/v.mp4");
    EXPECT_TRUE(items[0].isVideo());
    EXPECT_EQ(items[1].thumbUrl, "/t.jpg");
    EXPECT_EQ(items[1].width, std::nullopt);
    // A lone object isn't read as a list of one here, unlike in PostMedia::photos.
    EXPECT_TRUE(ChannelMedia::list(json(R"({"kind": "image", "url": "/a.jpg"})")).empty());

}

TEST(ChannelMediaURL, AbsoluteHttpsOrAnUploadPathOnTheServer)
{
    struct Case {
        const char* text;
        const char* base;
        const char* resolved; // none when refused
    };
    // The base gives only its scheme, host and port; its own path and query are dropped, while the
    // query of the upload path is kept. Dot segments are refused both plain and as %2e. In
    // a%2525.jpg one decoding leaves %25, which is an escape again, so it is refused too. A lone %
    // or an incomplete %4 fails, as do spaces, control characters, backslashes and fragments.
    // Nothing is trimmed, so a leading space refuses a link that would pass without it.
    const Case cases[] = {
        {"https://cdn.example/p/a.jpg?s=1", "https://api.example", "https://cdn.example/p/a.jpg?s=1"},
        {"http://cdn.example/a.jpg", "https://api.example", nullptr},
        {"https://u:p@cdn.example/a.jpg", "https://api.example", nullptr},
        {"https://cdn.example/a.jpg#x", "https://api.example", nullptr},
        {"https://cdn.example:0/a.jpg", "https://api.example", nullptr},
        {"https:///a.jpg", "https://api.example", nullptr},
        {"/uploads/a.jpg", "https://api.example:8443/api?x=1", "https://api.example:8443/uploads/a.jpg"},
        {"/uploads/a.jpg?w=2&h=3", "https://api.example", "https://api.example/uploads/a.jpg?w=2&h=3"},
        {"/uploads/a.jpg#top", "https://api.example", nullptr},
        {"/uploads/", "https://api.example", nullptr},
        {"/uploads/../etc/passwd", "https://api.example", nullptr},
        {"/uploads/./a.jpg", "https://api.example", nullptr},
        {"/uploads/%2e%2e/secret", "https://api.example", nullptr},
        {"/uploads/%2E/a.jpg", "https://api.example", nullptr},
        {"/uploads/a%2525.jpg", "https://api.example", nullptr},
        {"/uploads/a.jpg", "ftp://api.example", nullptr},
        {"/files/a.jpg", "https://api.example", nullptr},
        {"//cdn.example/a.jpg", "https://api.example", nullptr},
        {"uploads/a.jpg", "https://api.example", nullptr},
        {"/uploads/a b.jpg", "https://api.example", nullptr},
        {"/uploads/a.jpg?q=a\tb", "https://api.example", nullptr},
        {"/uploads/a.jpg\n", "https://api.example", nullptr},
        {"/uploads\\a.jpg", "https://api.example", nullptr},
        {"/uploads/a.jpg?q=%", "https://api.example", nullptr},
        {"/uploads/a%4.jpg", "https://api.example", nullptr},
        {" https://cdn.example/a.jpg", "https://api.example", nullptr},
        {"", "https://api.example", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = ChannelMediaURL::resolve(QString::fromUtf8(c.text), QString::fromUtf8(c.base));
        if (c.resolved)
            EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.resolved)) << c.text;
        else
            EXPECT_FALSE(url) << c.text;
    }
    EXPECT_FALSE(ChannelMediaURL::resolve(std::nullopt, u"https://api.example"));
    // An escaped @ in the host and a second @ both make the address fail, though each begins with
    // https. The explicit port 443 and the query in the last case are accepted.
    EXPECT_FALSE(ChannelMediaURL::isHTTPS(QUrl(QStringLiteral("https://a%40b/x"))));
    EXPECT_FALSE(ChannelMediaURL::isHTTPS(QUrl(QStringLiteral("https://a@b@c/x"))));
    EXPECT_TRUE(ChannelMediaURL::isHTTPS(QUrl(QStringLiteral("https://cdn.example:443/x?y"))));
}
