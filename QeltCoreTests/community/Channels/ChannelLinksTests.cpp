/*
 * Checks which channel links are accepted and how they are built, then how a chat-like timeline is
 * ordered and keeps its scroll position, and last how a bot token reaches disk. The link tests go
 * both ways: strings are read into a channel, post and comment, and built links are read back. The
 * timeline tests are plain arithmetic on posts and row frames, with no widget involved. The token
 * test works on a real file in a temporary folder and looks at its mode both during and after the
 * write.
 */
#include "Channels/ChannelChatTimeline.h"
#include "Channels/ChannelLinks.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Takes the host from ChannelLinks, so the expected links follow the configured host instead of
// repeating it.
QString web(const char* rest)
{
    return QStringLiteral("https://") + ChannelLinks::webHost() + QString::fromUtf8(rest);
}

} // namespace

TEST(ChannelLinks, Identifiers)
{
    // An identifier may have 1 to 100 characters: 100 letters pass here, 101 and the empty string
    // fail below.
    EXPECT_TRUE(ChannelLinks::validID(QString(100, u'a')));
    for (const QString& bad : {QString(101, u'a'), QString(), QStringLiteral("a b"), QStringLiteral("ид"),
                               QStringLiteral("a%20")})
        EXPECT_FALSE(ChannelLinks::validID(bad)) << bad.toStdString();
    EXPECT_FALSE(ChannelLinks::shareURL(QStringLiteral("a/b")));
    // One bad part refuses the whole link; the comment is not dropped to leave a link to the post
    // alone.
    EXPECT_FALSE(ChannelLinks::contentURL(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("x y")));
}

TEST(ChannelLinks, Readers)
{
    using D = ChannelLinks::Destination;
    const std::optional<QString> none;
    struct Case {
        QString link;
        std::optional<D> destination;
    };
    // Scheme and host match in any letter case, but the path is exact, so "/API" and a trailing
    // slash are refused. A comment needs its post, in either order. A repeated post, an empty
    // value or a stray "&" refuses the link as a whole.
    const Case cases[] = {
        {web("/api/channels/link/news"), D{QStringLiteral("news"), none, none}},
        {QStringLiteral("HTTPS://") + ChannelLinks::webHost().toUpper() + QStringLiteral("/api/channels/link/news"),
         D{QStringLiteral("news"), none, none}},
        {web("/API/channels/link/news"), std::nullopt},
        {web("/api/channels/link/news/"), std::nullopt},
        {QStringLiteral("https://") + ChannelLinks::webHost() + QStringLiteral(":8443/api/channels/link/news"), std::nullopt},
        {web("/api/channels/link/news#x"), std::nullopt},
        {QStringLiteral("https://u@") + ChannelLinks::webHost() + QStringLiteral("/api/channels/link/news"), std::nullopt},
        {QStringLiteral("https://other.example/api/channels/link/news"), std::nullopt},
        {web("/api/channels/link/news?post=p1"), D{QStringLiteral("news"), QStringLiteral("p1"), none}},
        {web("/api/channels/link/news?comment=c1&post=p1"), D{QStringLiteral("news"), QStringLiteral("p1"), QStringLiteral("c1")}},
        {web("/api/channels/link/news?comment=c1"), std::nullopt},
        {web("/api/channels/link/news?post=p1&post=p2"), std::nullopt},
        {web("/api/channels/link/news?post=p1&"), std::nullopt},
        {web("/api/channels/link/news?post="), std::nullopt},
        {web("/api/channels/link/news?post=p=1"), std::nullopt},
        {QStringLiteral("vamo://channel/news"), D{QStringLiteral("news"), none, none}},
        {QStringLiteral("vamo://channel/"), std::nullopt},
        {QStringLiteral("vamo://chat/news"), std::nullopt},
        // An escape refuses the identifier even where it stands for a plain letter.
        {web("/api/channels/link/ne%41ws"), std::nullopt},
        {QStringLiteral("vamo://channel/ne%41ws"), std::nullopt},
        {web("/api/channels/link/news?post=p%31"), std::nullopt},
        {web("/api/channels/link/news?post=p1&comment=c%5F1"), std::nullopt},
        {web("/api/channels/link/news?p%6Fst=p1"), std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ChannelLinks::destination(test.link), test.destination) << test.link.toStdString();
    // channelID is stricter than destination: it takes a link to the channel itself, while a link
    // to a post, which destination reads, yields nothing.
    EXPECT_FALSE(ChannelLinks::channelID(web("/api/channels/link/news?post=p1")));
    EXPECT_FALSE(ChannelLinks::channelID(web("/api/channels/link/n%65ws")));
}

TEST(ChannelLinks, BuiltLinksReadBack)
{
    const auto link = ChannelLinks::contentURL(QStringLiteral("news"), QStringLiteral("p-1"), QStringLiteral("c_2"));
    ASSERT_TRUE(link);
    EXPECT_EQ(ChannelLinks::destination(link->toString(QUrl::FullyEncoded)),
              (ChannelLinks::Destination{QStringLiteral("news"), QStringLiteral("p-1"), QStringLiteral("c_2")}));
    EXPECT_EQ(ChannelLinks::channelID(ChannelLinks::shareURL(QStringLiteral("news"))->toString(QUrl::FullyEncoded)), QStringLiteral("news"));
}

TEST(ChannelChatTimeline, OrderAnchorAndOffset)
{
    auto post = [](const char* id, qint64 ms) {
        Post p;
        p.id = QString::fromLatin1(id);
        p.createdAt = Date::fromMilliseconds(ms);
        return p;
    };
    // z and a share the time 1, so the two orders differ only there: oldestFirst settles the tie
    // by id (a, z), while byCreation leaves them as they came in (z, a).
    const std::vector<Post> posts{post("b", 2), post("z", 1), post("a", 1)};
    std::vector<QString> ids;
    for (const Post& p : ChannelChatTimeline::oldestFirst(posts))
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("b")}));
    ids.clear();
    for (const Post& p : ChannelChatTimeline::byCreation(posts))
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b")}));

    // In a viewport 300 high, r1 spans -50 to 0 and only touches the top edge, r2 spans -10 to 30
    // and is partly visible, and r3 starts exactly at the bottom edge.
    const QHash<QString, QRectF> frames{{QStringLiteral("r1"), QRectF(0, -50, 100, 50)},
                                        {QStringLiteral("r2"), QRectF(0, -10, 100, 40)},
                                        {QStringLiteral("r3"), QRectF(0, 300, 100, 40)}};
    // r0 has no frame and is skipped, r1 is out of view, so r2 becomes the anchor with its top at
    // -10.
    EXPECT_EQ(ChannelChatTimeline::anchor({QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, frames, 300),
              (ChannelChatTimeline::Anchor{QStringLiteral("r2"), -10}));
    EXPECT_FALSE(ChannelChatTimeline::anchor({QStringLiteral("r3")}, frames, 300));
    // The offset moves by as much as the anchor row moved, then is held to the given range: 100 +
    // (340 - 40) = 400. With a maximum of 300 it stops at 300, and 100 + (40 - 340) = -200 stops
    // at 0.
    EXPECT_EQ(ChannelChatTimeline::restoredOffset(100, 40, 340, 0, 1000), 400);
    EXPECT_EQ(ChannelChatTimeline::restoredOffset(100, 40, 340, 0, 300), 300);
    EXPECT_EQ(ChannelChatTimeline::restoredOffset(100, 340, 40, 0, 300), 0);
}

#include "Channels/ChannelTokenFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

TEST(ChannelTokenFile, PrivateFromTheFirstByte)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vamo-channel-bot.txt"));
    // An older file of the same name, readable by everyone, is replaced.
    {
        // The inner scope closes this file before the write under test begins.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    // The temporary file, unnamed or not, is already private with the token in it.
    std::optional<mode_t> temporaryMode;
    // The callback gets the open file, so fstat on its handle works even when the file has no name
    // yet. The assertion inside returns from the lambda only; temporaryMode then stays empty and
    // the comparison with 0600 fails.
    const bool written = ChannelTokenFile::write(path, QByteArray("secret-token"), [&](QFileDevice& file) {
        struct stat open {};
        // The mask drops the file type bits and keeps the permissions.
        ASSERT_EQ(::fstat(file.handle(), &open), 0);
        temporaryMode = open.st_mode & 0777;
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(temporaryMode, mode_t(0600));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("secret-token"));
}
