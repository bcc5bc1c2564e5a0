/*
 * Checks which video cards and preview pictures are accepted, and that a card survives being
 * written to JSON and read back. Reading and judging are separate steps: reading fails on missing
 * fields, wrong types or an unusable address, while the rules on id, title, age and picture are
 * applied afterwards. A card that reads well may therefore still be invalid, so code that loads
 * stored cards needs both steps. Time is passed in, which lets the age limits be tested to the
 * millisecond.
 */
#include "VideoLinks/YouTubeCard113.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::YouTubeCards113;

namespace {

// A fixed moment, used as the fetch time of the sample card and as the present when it is judged.
const Date now = Date::fromMilliseconds(1'800'000'000'000);
const QString id = QStringLiteral("dQw4w9WgXcQ");
// One character of eight UTF-8 bytes: a thumbs-up with a skin tone.
const QString toned = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");

// The smallest valid card, with neither a picture nor its address. Tests change one thing in a
// copy of it, so a refusal has one cause.
YouTubeCard113 card()
{
    return YouTubeCard113{id, QStringLiteral("Песня"), std::nullopt, std::nullopt, now};
}

// Makes data with the JPEG opening FF D8 FF and the closing FF D9, filled with x between them. The
// size must be at least 4; at exactly 4 the third byte belongs to both marks.
QByteArray jpeg(qsizetype size)
{
    QByteArray data(size, 'x');
    data[0] = char(0xFF);
    data[1] = char(0xD8);
    data[2] = char(0xFF);
    data[size - 2] = char(0xFF);
    data[size - 1] = char(0xD9);
    return data;
}

} // namespace

// The title has two limits, 512 characters and 2048 bytes of UTF-8. The toned thumb takes 8 bytes,
// so 256 of them fill the byte limit exactly and one more letter exceeds it. They take 1024 UTF-16
// units, so the valid case also shows that characters are counted as seen and not as QString
// units. The age limit excludes its end: 2'592'000'000 ms, which is 30 days, is too old, and 100
// ms less is accepted.
TEST(YouTubeCard113, ValidityOfIdTitleAndAge)
{
    struct Case {
        const char* what;
        std::function<void(YouTubeCard113&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"as made", [](YouTubeCard113&) {}, true},
        {"10 characters", [](YouTubeCard113& c) { c.videoID.chop(1); }, false},
        {"12 characters", [](YouTubeCard113& c) { c.videoID += u'x'; }, false},
        {"a dot", [](YouTubeCard113& c) { c.videoID[3] = u'.'; }, false},
        {"a non-ASCII letter", [](YouTubeCard113& c) { c.videoID[3] = QChar(0x0436); }, false},
        {"blank title", [](YouTubeCard113& c) { c.title = QStringLiteral(" \n "); }, false},
        {"leading space", [](YouTubeCard113& c) { c.title = QStringLiteral(" a"); }, true},
        {"513 characters", [](YouTubeCard113& c) { c.title = QString(513, u'a'); }, false},
        {"2048 bytes in 256 characters", [](YouTubeCard113& c) { c.title = toned.repeated(256); }, true},
        {"2049 bytes in 257 characters", [](YouTubeCard113& c) { c.title = toned.repeated(256) + u'a'; }, false},
        {"markup", [](YouTubeCard113& c) { c.title = QStringLiteral("<b>x"); }, false},
        {"a tab", [](YouTubeCard113& c) { c.title = QStringLiteral("a\tb"); }, false},
        {"a zero-width joiner", [](YouTubeCard113& c) { c.title = QStringLiteral("a\u200Db"); }, false},
        {"a second in the future", [](YouTubeCard113& c) { c.fetchedAt = Date::fromMilliseconds(now.milliseconds() + 1000); }, false},
        {"30 days old", [](YouTubeCard113& c) { c.fetchedAt = Date::fromMilliseconds(now.milliseconds() - 2'592'000'000); }, false},
        {"just under 30 days", [](YouTubeCard113& c) { c.fetchedAt = Date::fromMilliseconds(now.milliseconds() - 2'591'999'900); }, true},
        {"a picture without address", [](YouTubeCard113& c) { c.thumbnailData = jpeg(4); }, false},
        {"an address without picture",
         [](YouTubeCard113& c) { c.thumbnailURL = QUrl("https://i.ytimg.com/vi/" + c.videoID + "/hqdefault.jpg"); },
         true},
    };
    for (const Case& c : cases) {
        YouTubeCard113 made = card();
        c.change(made);
        EXPECT_EQ(isValidCard(made, now, YouTubeSite113::standard()), c.valid) << c.what;
    }
    // The upper edge of the character limit, next to the refused 513 in the table.
    YouTubeCard113 exactly512 = card();
    exactly512.title = QString(512, u'a');
    EXPECT_TRUE(isValidCard(exactly512, now, YouTubeSite113::standard()));
}

// The address must match one spelling exactly, with the video's own id in it and one of the known
// picture names.
TEST(YouTubeCard113, ThumbnailAddressesOfOneExactForm)
{
    const YouTubeSite113& site = YouTubeSite113::standard();
    const QString base = QStringLiteral("https://i.ytimg.com/vi/") + id;
    EXPECT_TRUE(isValidThumbnailURL(QUrl(base + "/maxresdefault.jpg"), id, site));
    EXPECT_TRUE(isValidThumbnailURL(QUrl(base + "/default.jpg"), id, site));
    // These are checked as strings because QUrl puts the scheme and host into lower case when it
    // parses, which would hide the two upper-case examples. The %64 is an encoded d, so decoding
    // first would likewise make that address look right.
    for (const QString& bad : {QStringLiteral("http://i.ytimg.com/vi/") + id + "/hqdefault.jpg",
                               QStringLiteral("HTTPS://i.ytimg.com/vi/") + id + "/hqdefault.jpg",
                               QStringLiteral("https://I.YTIMG.COM/vi/") + id + "/hqdefault.jpg",
                               QStringLiteral("https://i.ytimg.com:443/vi/") + id + "/hqdefault.jpg",
                               base + "/hqdefault.jpg?", base + "/hqdefault.jpg#x", base + "/hq%64efault.jpg",
                               base + "/hq720.jpg", QStringLiteral("https://i.ytimg.com/vi/aaaaaaaaaaa/hqdefault.jpg"),
                               base + "/hqdefault.jpg/", QStringLiteral("https://u@i.ytimg.com/vi/") + id + "/default.jpg"})
        EXPECT_FALSE(isValidThumbnailAddress(bad, id, site)) << bad.toStdString();
    EXPECT_TRUE(isValidThumbnailAddress(base + "/sddefault.jpg", id, site));
}

// The size limit of 262'144 bytes, 256 KiB, is itself accepted. The shortest accepted data has 4
// bytes; 3 bytes hold the opening but no closing mark.
TEST(YouTubeCard113, ThumbnailPicturesAreBoundedJPEGs)
{
    EXPECT_FALSE(isValidThumbnailJPEG(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_TRUE(isValidThumbnailJPEG(QByteArray("\xFF\xD8\xFF\xD9", 4)));
    EXPECT_TRUE(isValidThumbnailJPEG(jpeg(262'144)));
    EXPECT_FALSE(isValidThumbnailJPEG(jpeg(262'145)));
    EXPECT_FALSE(isValidThumbnailJPEG(QByteArray("\xFF\xD8\xFE\xD9", 4)));
}

TEST(YouTubeCard113, JSONFormReadsBack)
{
    YouTubeCard113 made = card();
    made.thumbnailURL = QUrl("https://i.ytimg.com/vi/" + id + "/hqdefault.jpg");
    made.thumbnailData = jpeg(10);
    const JSONValue json = made.jsonValue();
    EXPECT_EQ(YouTubeCard113::fromJSON(json), made);
    // The time is stored as seconds since the start of 2001 in UTC, whose Unix time is
    // 978'307'200. The sample moment becomes 821'692'800.
    EXPECT_EQ(json["fetchedAt"].doubleValue(), 1'800'000'000.0 - 978'307'200.0);
    // A missing fetch time or a title that is not text gives no card.
    EXPECT_EQ(YouTubeCard113::fromJSON(JSONValue::fromData(R"({"videoID": "x", "title": "t"})")), std::nullopt);
    EXPECT_EQ(YouTubeCard113::fromJSON(JSONValue::fromData(R"({"videoID": "x", "title": 5, "fetchedAt": 1})")),
              std::nullopt);
    // A null address reads as none and an unknown field is ignored. The id "x" is far too short
    // but passes here, since reading does not apply the rules.
    const auto bare = YouTubeCard113::fromJSON(
        JSONValue::fromData(R"({"videoID": "x", "title": "t", "fetchedAt": 1.5, "thumbnailURL": null, "extra": 1})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->thumbnailURL, std::nullopt);

    // Only a text that is no address at all fails the reading; a relative one reads and
    // fails the rules.
    EXPECT_EQ(YouTubeCard113::fromJSON(
                  JSONValue::fromData(R"({"videoID": "x", "title": "t", "fetchedAt": 1, "thumbnailURL": "a b"})")),
              std::nullopt);
    YouTubeCard113 relative = card();
    relative.thumbnailURL = QUrl(QStringLiteral("https://i.ytimg.com/vi/") + id + "/hqdefault.jpg");
    // Cuts the scheme and host out of the written text, which leaves an address starting with
    // "vi/". QUrl takes that as a relative address, so the card reads.
    JSONValue written = JSONValue::fromData(
        relative.jsonValue().encoded().replace(QByteArray("https://i.ytimg.com/"), QByteArray()));
    const auto read = YouTubeCard113::fromJSON(written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->thumbnailURL && read->thumbnailURL->isRelative());
    // The card's own fetch time serves as the present, so its age is zero and the address is what
    // makes it invalid.
    EXPECT_FALSE(isValidCard(*read, read->fetchedAt, YouTubeSite113::standard()));
}
