/*
 * Pins down how open chats are counted and announced, and the default values that a chat room
 * starts with. Opens and closes of one identifier are paired by count; the last close emits a
 * signal, and drain requests are passed on only for a chat that is open.
 */
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatCompanions/ChatRoomTiming.h"
#include "ChatCompanions/OpenChatRegistry.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

using namespace qelt;

namespace {

struct Recorder {
    explicit Recorder(OpenChatRegistry& registry)
    {
        // The slots are tied to the context member, so the connections end with the recorder. The
        // registry is asked from inside the signal, which captures its state at that very moment.
        QObject::connect(&registry, &OpenChatRegistry::closedChats, &context, [this, &registry](const QString& id) {
            closed << id;
            openWhenClosed << registry.isOpen(id);
        });
        QObject::connect(&registry, &OpenChatRegistry::drainRequests, &context,
                         [this](const QString& id) { drains << id; });
    }
    QObject context;
    QStringList closed;
    QList<bool> openWhenClosed;
    QStringList drains;
};

} // namespace

TEST(OpenChatRegistry, CountsInstancesAndPublishesTheLastCloseOnce)
{
    OpenChatRegistry registry;
    Recorder seen(registry);
    registry.open(QStringLiteral("c"));
    registry.open(QStringLiteral("c"));
    registry.close(QStringLiteral("c"));
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c")));
    EXPECT_TRUE(seen.closed.isEmpty());

    registry.close(QStringLiteral("c"));
    EXPECT_FALSE(registry.isOpen(QStringLiteral("c")));
    EXPECT_EQ(seen.closed, QStringList{QStringLiteral("c")});
    // The entry is gone before the receivers hear of it.
    EXPECT_EQ(seen.openWhenClosed, QList<bool>{false});

    // A close without a matching open is ignored: it emits nothing, whether the chat was open
    // before or not.
    registry.close(QStringLiteral("c"));
    registry.close(QStringLiteral("never"));
    EXPECT_EQ(seen.closed.size(), 1);
}

TEST(OpenChatRegistry, DrainRequestsReachReceiversBeforeTheCallReturns)
{
    OpenChatRegistry registry;
    Recorder seen(registry);
    EXPECT_FALSE(registry.requestDrain(QStringLiteral("c")));
    EXPECT_TRUE(seen.drains.isEmpty());

    registry.open(QStringLiteral("c"));
    // Connected after the chat was opened, yet it gets the request too: receivers are looked up
    // when the signal is emitted.
    Recorder late(registry);
    EXPECT_TRUE(registry.requestDrain(QStringLiteral("c")));
    EXPECT_EQ(seen.drains, QStringList{QStringLiteral("c")});
    EXPECT_EQ(late.drains, QStringList{QStringLiteral("c")});
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c")));
}

TEST(ChatRoomTiming, DefaultsAreTheStandardIntervals)
{
    const ChatRoomTiming timing{3.0, 5.0, 0.6, 5.0, 2.0, 1.5, 0.25};
    EXPECT_EQ(timing, ChatRoomTiming::standard);
    EXPECT_EQ(ChatRoomTiming{}, ChatRoomTiming::standard);
    ChatRoomTiming faster = ChatRoomTiming::standard;
    faster.typingClear = 0.01;
    EXPECT_NE(faster, ChatRoomTiming::standard);
}

TEST(ChatRoomDependencies, DefaultsAreThe23MiBLimitAndTheStandardTiming)
{
    ChatRoomDependencies deps;
    // 23 * 1024 * 1024 = 24,117,248.
    EXPECT_EQ(deps.attachmentLimitBytes, 24'117'248);
    EXPECT_EQ(deps.timing, ChatRoomTiming::standard);
    EXPECT_TRUE(deps.now);
}
