#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "VideoLinks/YouTubeLink113.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

const QString id = QStringLiteral("dQw4w9WgXcQ");

std::vector<QString> ids(const QString& text)
{
    std::vector<QString> out;
    for (const YouTubeLink113& link : YouTubeLink113::extract(text))
        out.push_back(link.videoID);
    return out;
}

} // namespace

TEST(YouTubeLink113, RecognisesOnlyTheKnownShapes)
{
    struct Case {
        const char* token;
        bool recognised;
    };
    const Case cases[] = {
        {"https://youtu.be/dQw4w9WgXcQ", true},
        {"https://youtu.be/dQw4w9WgXcQ?si=Ab_c-9", true},
        {"https://youtu.be/dQw4w9WgXcQ?t=1h2m3s", true},
        {"https://youtu.be/dQw4w9WgXcQ?feature=share", true},
        {"https://youtu.be/dQw4w9WgXcQ?v=dQw4w9WgXcQ", false},
        {"https://youtu.be/dQw4w9WgXcQ?t=hms", false},
        {"https://youtu.be/dQw4w9WgXcQ?si=", false},
        {"https://youtu.be/dQw4w9WgXcQ?si", false},
        {"https://youtu.be/dQw4w9WgXcQ?feature=other", false},
        {"https://youtu.be/dQw4w9WgXcQ?list=x", false},
        // A bare "?" is an empty query: no items, nothing to refuse.
        {"https://youtu.be/dQw4w9WgXcQ?", true},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ?", true},
        {"https://www.youtube.com/watch?", false},
        {"https://youtu.be/dQw4w9WgXcQ?&", false},
        {"https://youtu.be/dQw4w9WgXcQ?=x", false},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://www.youtube.com/watch", false},
        {"https://www.youtube.com/watch?v=dQw4w9WgXc", false},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQQ", false},
        {"https://www.youtube.com/watch?v=dQw4w9WgX.Q", false},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&v=dQw4w9WgXcQ", false},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ", true},
        {"https://m.youtube.com/embed/dQw4w9WgXcQ", true},
        {"https://youtu.be/shorts/dQw4w9WgXcQ", false},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ/", false},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ?v=dQw4w9WgXcQ", false},
        {"https://www.youtube.com/live/dQw4w9WgXcQ", false},
        {"http://youtu.be/dQw4w9WgXcQ", false},
        {"HTTPS://youtu.be/dQw4w9WgXcQ", false},
        {"https://YOUTU.BE/dQw4w9WgXcQ", false},
        {"https://youtu.be:443/dQw4w9WgXcQ", false},
        {"https://me@youtu.be/dQw4w9WgXcQ", false},
        {"https://youtu.be/dQw4w9WgXcQ#", false},
        {"https://youtu.be/dQw4w9WgXcQ#t=1", false},
        {"https://youtu.be/dQw4w9%57gXcQ", false},
        {"https://youtu.be/dQw4w9WgXcQ\\", false},
        {"https://vimeo.com/dQw4w9WgXcQ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YouTubeLink113::videoIDFromToken(QString::fromLatin1(c.token)).has_value(), c.recognised) << c.token;
}

TEST(YouTubeLink113, ExtractsUpToThreeVideosInTheirOrder)
{
    EXPECT_EQ(ids(QStringLiteral("Смотри (https://youtu.be/dQw4w9WgXcQ)!!, и [https://www.youtube.com/watch?v=aaaaaaaaaaa].")),
              (std::vector<QString>{id, "aaaaaaaaaaa"}));
    EXPECT_TRUE(ids(QStringLiteral("https://youtu.be/dQw4w9WgXcQ;")).empty());
    EXPECT_EQ(ids(QStringLiteral("https://youtu.be/dQw4w9WgXcQ https://www.youtube.com/watch?v=dQw4w9WgXcQ")),
              (std::vector<QString>{id}));
    EXPECT_EQ(ids(QStringLiteral("https://youtu.be/aaaaaaaaaa1\nhttps://youtu.be/aaaaaaaaaa2\thttps://youtu.be/aaaaaaaaaa3 "
                                 "https://youtu.be/aaaaaaaaaa4 https://youtu.be/aaaaaaaaaa5")),
              (std::vector<QString>{"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3"}));
    EXPECT_TRUE(ids(QStringLiteral("https://youtu.be/dQw4w9WgXcQ <b>")).empty());
    const QString padded = QStringLiteral("https://youtu.be/dQw4w9WgXcQ ");
    EXPECT_EQ(ids(padded + QString(65536 - padded.size(), u'a')).size(), 1u);
    EXPECT_TRUE(ids(padded + QString(65537 - padded.size(), u'a')).empty());
    EXPECT_EQ(YouTubeLink113{id}.canonicalURL().toString(), "https://www.youtube.com/watch?v=" + id);
}

TEST(YouTubeMetadata113, AnswersBecomeCardsOnlyWhenEveryCheckPasses)
{
    const YouTubeSite113& site = YouTubeSite113::standard();
    const Date now = Date::fromMilliseconds(1'800'000'000'000);
    const QByteArray good = R"({"title": " Песня ", "thumbnail_url": "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"})";
    const auto card = YouTubeMetadata113::cardFromJSON(good, id, now, site);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, " Песня ");
    EXPECT_EQ(card->thumbnailURL, QUrl("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    EXPECT_EQ(card->fetchedAt, now);

    EXPECT_FALSE(YouTubeMetadata113::cardFromJSON(R"({"title": "t", "thumbnail_url": 5})", id, now, site));
    EXPECT_FALSE(YouTubeMetadata113::cardFromJSON(R"(["t"])", id, now, site));
    EXPECT_FALSE(YouTubeMetadata113::cardFromJSON(R"({"title": "<script>"})", id, now, site));
    EXPECT_FALSE(YouTubeMetadata113::cardFromJSON("not json", id, now, site));
    const auto other = YouTubeMetadata113::cardFromJSON(R"({"title": "t", "thumbnail_url": "https://evil.example/x.jpg"})",
                                                        id, now, site);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->thumbnailURL, std::nullopt);
    EXPECT_EQ(YouTubeMetadata113::cardFromJSON(R"({"title": "t", "thumbnail_url": null})", id, now, site)->thumbnailURL,
              std::nullopt);
    QByteArray big = R"({"title": "t", "pad": ")";
    big += QByteArray(16384 - big.size() - 2, 'x') + "\"}";
    EXPECT_TRUE(YouTubeMetadata113::cardFromJSON(big, id, now, site));
    EXPECT_FALSE(YouTubeMetadata113::cardFromJSON(big + " ", id, now, site));
}

// Against the fake server's stand-in of the video site: the whole fetch with its bounded downloads.
TEST(YouTubeMetadata113, FetchesTitleAndThumbnailWithBoundedChecks)
{
    std::unique_ptr<qelt::test::TestServer> server = qelt::test::TestServer::withSeed(qelt::test::TestServer::twoUsersSeed());
    const std::optional<YouTubeSite113> site = YouTubeSite113::standIn(server->url(QStringLiteral("/")).toString());
    ASSERT_TRUE(site);
    const auto fetch = [&] { return qelt::test::runTask(YouTubeMetadata113::fetch(YouTubeLink113{id}, {}, {}, &*site)); };
    const std::optional<YouTubeCard113> card = fetch();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Видео с дачи: закат над рекой");
    ASSERT_TRUE(card->thumbnailData);
    EXPECT_TRUE(YouTubeCards113::isValidThumbnailJPEG(*card->thumbnailData));

    for (const char* refusal : {"type", "big", "redirect"}) {
        server->control("POST", QStringLiteral("/__test/feed/switch"), QJsonObject{{"oembed", refusal}});
        EXPECT_EQ(fetch(), std::nullopt) << refusal;
    }
    // A site that does not answer gives no card.
    server->control("POST", QStringLiteral("/__test/feed/switch"), QJsonObject{{"oembed", ""}});
    const std::optional<YouTubeSite113> elsewhere = YouTubeSite113::standIn(QStringLiteral("http://localhost:9"));
    EXPECT_EQ(qelt::test::runTask(YouTubeMetadata113::fetch(YouTubeLink113{id}, {}, {}, &*elsewhere)), std::nullopt);
}
