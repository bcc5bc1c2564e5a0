/*
 * Checks how statuses, authors and comments are read from JSON and what they then offer for
 * display. Reading takes one of two paths: plain statuses are read loosely, with defaults for odd
 * values, while an object holding a story key is read strictly and, if refused, turns into a
 * protected placeholder. Later tests cover list reading, the addresses an item may give out, names
 * and captions, copying with changed counters, and publishing results with their files. The
 * protected flag links these parts, since it withholds the media and thumbnail addresses.
 */
#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue parse(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// The null middle name is deliberate input: the strict reader accepts it and yields an empty
// string.
JSONObject storyAuthor()
{
    return JSONObject{{"id", "u2"}, {"firstName", "Сергей"}, {"middleName", nullptr}, {"lastName", "Петров"},
                      {"avatarUrl", "/uploads/a.jpg"}};
}

// A valid protected contacts story of u2.
JSONObject story()
{
    // Has both story keys, "audience" and "protectedMedia", and complete values, so the strict
    // reader accepts it as it stands.
    return JSONObject{{"id", "s1"},
                      {"audience", "contacts"},
                      {"kind", "video"},
                      {"protectedMedia", true},
                      {"videoUrl", "/api/statuses/stories/media/s1/original"},
                      {"thumbUrl", "/api/statuses/stories/media/s1/thumb"},
                      {"caption", "Дача"},
                      {"durationMs", 5000},
                      {"width", 720},
                      {"height", 1280},
                      {"views", 3},
                      {"likes", 2},
                      {"comments", 1},
                      {"likedByMe", true},
                      {"mine", false},
                      {"author", storyAuthor()},
                      {"createdAt", "2026-01-01T00:00:00.000Z"},
                      {"expiresAt", "2026-01-02T00:00:00.000Z"}};
}

TEST(StatusItemRead, PlainKeysReadLooselyWithTheirDefaults)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const StatusItem&)> check;
    };
    // Loose reading does not fail on a wrong type. Numbers and numeric text are converted, with
    // 12.7 cut to 12; an object or null as id becomes an empty string; an author that is not an
    // object becomes a default one. Only the exact lower-case "photo" gives a photo, anything else
    // a video.
    const std::vector<Case> cases = {
        {"kind differing in case is a video", R"({"kind":"Photo"})", [](const StatusItem& s) { EXPECT_EQ(s.kind, "video"); }},
        {"missing kind is a video", R"({})", [](const StatusItem& s) { EXPECT_EQ(s.kind, "video"); EXPECT_FALSE(s.isPhoto()); }},
        {"photo", R"({"kind":"photo"})", [](const StatusItem& s) { EXPECT_TRUE(s.isPhoto()); }},
        {"numeric id", R"({"id":42})", [](const StatusItem& s) { EXPECT_EQ(s.id, "42"); }},
        {"object id", R"({"id":{"a":1}})", [](const StatusItem& s) { EXPECT_EQ(s.id, ""); }},
        {"null id", R"({"id":null})", [](const StatusItem& s) { EXPECT_EQ(s.id, ""); }},
        {"views as text", R"({"views":"12"})", [](const StatusItem& s) { EXPECT_EQ(s.views, 12); }},
        {"fractional views", R"({"views":12.7})", [](const StatusItem& s) { EXPECT_EQ(s.views, 12); }},
        {"null views", R"({"views":null})", [](const StatusItem& s) { EXPECT_EQ(s.views, 0); }},
        {"author as text", R"({"author":"Сергей"})",
         [](const StatusItem& s) { EXPECT_EQ(s.author, StatusAuthor{}); EXPECT_EQ(s.author.displayName(), "Участник"); }},
        {"no optional fields", R"({"id":"a"})",
         [](const StatusItem& s) {
             EXPECT_FALSE(s.thumbUrl); EXPECT_FALSE(s.caption); EXPECT_FALSE(s.durationMs);
             EXPECT_FALSE(s.createdAt); EXPECT_FALSE(s.protectedMedia114); EXPECT_FALSE(s.storyAudience114);
         }},
        {"created at", R"({"createdAt":"2026-01-01T00:00:00Z"})",
         [](const StatusItem& s) { EXPECT_EQ(s.createdAt, Date::fromMilliseconds(1767225600000)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(StatusItem::fromJSON(parse(c.json)));
    }
}

TEST(StatusItemRead, LikedByMeIsTrueOnlyForTrueNonZeroIntegersAndTrueTexts)
{
    // Any non-zero integer counts, but a fraction such as 1.5 does not. Text is compared without
    // regard to case, and only "true" and "1" are accepted in these rows.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"true", true},   {"1", true},      {"7", true},     {"\"TRUE\"", true}, {"\"1\"", true},
        {"false", false}, {"0", false},     {"1.5", false},  {"\"yes\"", false}, {"null", false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        // The value is spliced in as raw JSON, so the entries with escaped quotes arrive as
        // strings and the others as bare literals: "\"1\"" gives {"likedByMe":"1"}, while "1"
        // gives {"likedByMe":1}.
        const QByteArray json = QByteArray(R"({"likedByMe":)") + value + "}";
        EXPECT_EQ(StatusItem::fromJSON(JSONValue::fromData(json)).likedByMe, expected);
    }
}

TEST(StatusItemRead, AStoryIsReadStrictlyAndARefusedOneBecomesAProtectedPlaceholder)
{
    const StatusItem read = StatusItem::fromJSON(JSONValue(story()));
    EXPECT_EQ(read.id, "s1");
    EXPECT_EQ(read.kind, "video");
    EXPECT_TRUE(read.protectedMedia114);
    EXPECT_EQ(read.storyAudience114, "contacts");
    EXPECT_TRUE(read.expiresAt114);
    EXPECT_EQ(read.author.middleName, "");
    EXPECT_EQ(read.author.avatarUrl, "/uploads/a.jpg");
    EXPECT_TRUE(read.likedByMe);
    // The JSON has both paths, yet a protected item gives out neither as an ordinary address.
    EXPECT_FALSE(read.mediaURL());
    EXPECT_FALSE(read.thumbnailURL());

    // "audience" null takes the story path; the strict reader refuses it.
    const StatusItem refused = StatusItem::fromJSON(parse(R"({"id":"x9","audience":null,"videoUrl":"/u/x.mp4","views":5})"));
    // Only the id survives a refusal. The address and the 5 views in the JSON are dropped for
    // defaults, and the protected flag is set, so a story that could not be read is not shown as a
    // plain status.
    EXPECT_EQ(refused.id, "x9");
    EXPECT_TRUE(refused.protectedMedia114);
    EXPECT_EQ(refused.videoUrl, "");
    EXPECT_EQ(refused.views, 0);
    EXPECT_FALSE(refused.mediaURL());
    EXPECT_FALSE(refused.storyAudience114);

    // "protectedMedia" alone also makes it a story.
    EXPECT_TRUE(StatusItem::fromJSON(parse(R"({"id":"p","protectedMedia":false,"videoUrl":"/u/p.mp4"})")).protectedMedia114);
}

TEST(StatusItemRead, ListsKeepObjectsOnlyAndRefuseAnythingButAnArray)
{
    // Elements that are not objects are skipped without an error: of these four only {"id":"a"}
    // remains.
    EXPECT_EQ(StatusItem::list(parse(R"([1, {"id":"a"}, null, "x"])")).size(), 1u);
    EXPECT_TRUE(StatusItem::list(parse("[]")).empty());
    EXPECT_EQ(StatusComment::list(parse(R"([{"id":"c","text":"Привет"}, 3])")).front().text, "Привет");
    // An object at the top level is an error even though it has an "items" array inside; the
    // reader does not look into it.
    const JSONValue object = parse(R"({"items":[]})");
    for (const auto& read : std::vector<std::function<void()>>{[&] { StatusItem::list(object); },
                                                               [&] { StatusComment::list(object); }}) {
        try {
            read();
            // Without this the test would pass when nothing is thrown. It records a failure
            // without throwing, so the handler below does not swallow it.
            ADD_FAILURE() << "an object was read as a list";
        } catch (const APIError& error) {
            // The error carries status 500 and the very value that was refused, so both parts are
            // compared.
            EXPECT_EQ(error, APIError::http(500, object));
        }
    }
}

TEST(StatusItemRead, MediaAddressesStayOnTheServerOrAValidWebAddress)
{
    const QString base = AppConfig::apiBaseURL();
    struct Case {
        QString path;
        std::optional<QString> expected;
    };
    // A relative path must start with a single slash, because it is joined directly to the base
    // address. After a base ending in a host name, "@evil.example/x" would turn that host into
    // user info and ".evil.example/x" would lengthen it, both leading to another server;
    // "//evil.example/x" names a host of its own. A full web address passes unchanged unless it
    // contains user info.
    const std::vector<Case> cases = {
        {"/uploads/s.mp4", base + "/uploads/s.mp4"},
        {"https://cdn.example/s.mp4", "https://cdn.example/s.mp4"},
        {"", std::nullopt},
        {"@evil.example/x", std::nullopt},
        {".evil.example/x", std::nullopt},
        {"//evil.example/x", std::nullopt},
        {"uploads/x", std::nullopt},
        {"https://user@evil.example/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        StatusItem item;
        item.videoUrl = c.path;
        item.thumbUrl = c.path;
        item.author.avatarUrl = c.path;
        EXPECT_EQ(item.mediaURL(), c.expected);
        EXPECT_EQ(item.thumbnailURL(), c.expected);
        EXPECT_EQ(item.author.avatarURL(), c.expected);
        // The addresses stay in place and only the flag changes, so rows that gave an address a
        // moment ago must now give none.
        item.protectedMedia114 = true;
        EXPECT_FALSE(item.mediaURL());
        EXPECT_FALSE(item.thumbnailURL());
    }
}

TEST(StatusItemRead, NamesCaptionsAndCopies)
{
    // Fields in order are id, first, middle and last name, then avatar. The full name trims its
    // parts and skips empty ones, so no double space appears, while the tile name returns the
    // first name untrimmed.
    const StatusAuthor spaced{"u", "  Анна ", "", "Смирнова", std::nullopt};
    EXPECT_EQ(spaced.fullName(), "Анна Смирнова");
    EXPECT_EQ(spaced.displayName(), "Анна Смирнова");
    EXPECT_EQ(spaced.tileName(), "  Анна ");
    // A middle name of one space counts as empty, so both names fall back to the generic word.
    const StatusAuthor blank{"u", "", " ", "", std::nullopt};
    EXPECT_EQ(blank.displayName(), "Участник");
    EXPECT_EQ(blank.tileName(), "Участник");

    StatusItem item;
    // Whitespace alone counts as no caption, so the result is empty instead of a blank string.
    item.caption = " \n\t ";
    EXPECT_FALSE(item.shownCaption());
    item.caption = "  Дача ";
    EXPECT_EQ(item.shownCaption(), "Дача");

    item.likes = 1;
    item.views = 9;
    // An empty argument keeps the old value; the second one replaces the likes. The call returns a
    // copy and leaves the item alone, which is why setting likes back to 1 gives a value equal to
    // it again.
    const StatusItem liked = item.with(std::nullopt, 5, std::nullopt, std::nullopt);
    EXPECT_EQ(liked.likes, 5);
    EXPECT_EQ(liked.views, 9);
    EXPECT_EQ(liked.with(std::nullopt, 1, std::nullopt, std::nullopt), item);
}

TEST(StatusItemRead, CommentsAndPublishingValues)
{
    // Comments are read as loosely as plain statuses: the number 7 becomes text and missing text
    // becomes an empty string. With no creation time there is no stamp to show.
    const StatusComment comment = StatusComment::fromJSON(parse(R"({"id":7,"author":{"id":"u1","firstName":"Анна"}})"));
    EXPECT_EQ(comment.id, "7");
    EXPECT_EQ(comment.text, "");
    EXPECT_EQ(comment.author.id, "u1");
    EXPECT_FALSE(comment.stamp(Date::fromMilliseconds(0), QTimeZone::utc()));

    EXPECT_EQ((StatusPublishResult{StatusPublishResult::Failed{"нет"}}).message(), "нет");
    EXPECT_FALSE((StatusPublishResult{StatusPublishResult::Busy{}}).message());
    // Both hold the same text, so this shows that equality also compares the kind of result.
    EXPECT_NE((StatusPublishResult{StatusPublishResult::Published{"a"}}),
              (StatusPublishResult{StatusPublishResult::Rejected{"a"}}));

    QTemporaryDir dir;
    const QString path = dir.filePath("status.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // QFile buffers its writes, so closing comes before the size is read; otherwise the five bytes
    // might not be on disk yet.
    file.close();
    EXPECT_EQ(statusFileSize(path), 5);
    removeStatusFile(path);
    // A missing file gives no size at all, which keeps it distinct from an empty file of size 0.
    EXPECT_FALSE(statusFileSize(path));
    removeStatusFile(path); // a missing file is no failure
}

} // namespace
