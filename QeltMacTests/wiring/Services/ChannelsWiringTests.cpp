#include "Services/ChannelsWiring.h"

#include "ChannelRooms/ChannelMediaLoader.h"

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
