#include "Services/ChannelsWiring.h"

#include "ChannelRooms/ChannelMediaLoader.h"
#include "Channels/ChannelLinks.h"
#include "Feed/Post.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace qelt;

TEST(ChannelsWiring, TheWindowsPanesShareOneMediaLoaderWhateverElseTheWindowHolds)
{
    QWidget window;
    // What a main view holds before its first channel opens.
    new QTimer(&window);
    new QWidget(&window);
    ChannelMediaLoader& loader = ChannelsWiring::mediaLoader(&window);
    EXPECT_TRUE(loader.temporaryFolder().endsWith(QLatin1String("/channel-media-copies")));
    EXPECT_TRUE(loader.cache().root().endsWith(QLatin1String("/vamo-channel-public-v1")));
    EXPECT_EQ(&ChannelsWiring::mediaLoader(&window), &loader);
    QWidget other;
    EXPECT_NE(&ChannelsWiring::mediaLoader(&other), &loader);
}

TEST(ChannelsWiring, ACommentLinksThroughItsPostsChannelWhereverThePostNamesIt)
{
    const auto post = [](std::optional<QString> channelId, std::optional<QString> channelOfPost) {
        Post p;
        p.id = QStringLiteral("p1");
        p.channelId = std::move(channelId);
        if (channelOfPost) {
            PostChannel channel;
            channel.id = *channelOfPost;
            p.channel = channel;
        }
        return p;
    };
    const std::optional<QUrl> ofC1 = ChannelLinks::contentURL(QStringLiteral("c1"), QStringLiteral("p1"), QStringLiteral("k1"));
    ASSERT_TRUE(ofC1);
    struct Case {
        const char* what;
        Post post;
        QString commentId;
        std::optional<QUrl> link;
    };
    const Case cases[] = {
        {"its own channel id", post(QStringLiteral("c1"), std::nullopt), QStringLiteral("k1"), ofC1},
        {"only its channel object", post(std::nullopt, QStringLiteral("c1")), QStringLiteral("k1"), ofC1},
        {"its own id before the object's", post(QStringLiteral("c1"), QStringLiteral("c2")), QStringLiteral("k1"), ofC1},
        {"a family post", post(std::nullopt, std::nullopt), QStringLiteral("k1"), std::nullopt},
        {"a comment id the links refuse", post(QStringLiteral("c1"), std::nullopt), QStringLiteral("k 1"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelsWiring::commentLink(c.post, c.commentId), c.link) << c.what;
}
