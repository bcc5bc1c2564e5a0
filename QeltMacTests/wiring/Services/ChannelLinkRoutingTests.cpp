/*
 * Checks how a channel address travels from arrival to an open channel in MainState. The routing
 * tests hand an address to ChannelLinkRouting, which offers it to a link port; the port keeps the
 * destination until the routing asks for it with both the sign-in and the window ready. A fake
 * port and plain flags stand in for the application there, so a test decides when each condition
 * turns true and must call the routing again after changing one. The last test drives
 * PendingChannelLink directly, counting its change signals.
 */
#include "ChannelRooms/ChannelLinkRouting.h"

#include "MainState/MainState.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Takes "vamo://channel/<id>" (with "?post=<id>") as a channel link, as the channels will.
class FakeChannelLinks final : public PendingChannelLinkPort {
public:
    bool receive(const QString& address) override
    {
        const QUrl url(address);
        if (url.scheme() != QLatin1String("vamo") || url.host() != QLatin1String("channel"))
            return false;
        ChannelDestination destination{url.path().mid(1), std::nullopt, std::nullopt};
        if (url.hasQuery())
            destination.postId = url.query().section(u'=', 1);
        waiting = destination;
        Q_EMIT pendingIDChanged();
        return true;
    }
    std::optional<ChannelDestination> takeDestinationIfReady(bool authenticated, bool navigationReady) override
    {
        if (!authenticated || !navigationReady || !waiting)
            return std::nullopt;
        // The slot is emptied before the signal goes out, so a listener that asks again from its
        // handler finds nothing and cannot take the same link twice.
        auto taken = std::exchange(waiting, std::nullopt);
        Q_EMIT pendingIDChanged();
        return taken;
    }
    std::optional<ChannelDestination> waiting;
};

// The routing is declared last because members are built in order and destroyed in reverse: the
// links, state and flags it is given exist before it and outlive it. Its callbacks read the flags
// at each call, so a test can flip them afterwards.
struct Fixture {
    FakeChannelLinks links;
    MainState state;
    bool signedIn = false;
    bool windowReady = false;
    int shown = 0;
    ChannelLinkRouting routing{links, state,
                               ChannelLinkRouting::Window{[this] { return signedIn; }, [this] { return windowReady; },
                                                          [this] { ++shown; }}};
};

} // namespace

TEST(ChannelLinkRouting, AChannelLinkOpensItsChannelAtOnceWhenSignedInWithAWindow)
{
    Fixture f;
    f.signedIn = f.windowReady = true;
    EXPECT_TRUE(f.routing.handOver(QStringLiteral("vamo://channel/news?post=p7")));
    EXPECT_EQ(f.shown, 1);
    EXPECT_EQ(f.state.openChannelID(), QStringLiteral("news"));
    ASSERT_TRUE(f.state.channelDestination());
    EXPECT_EQ(f.state.channelDestination()->postId, QStringLiteral("p7"));
    EXPECT_FALSE(f.links.waiting);
}

TEST(ChannelLinkRouting, ALinkBeforeSignInWaitsForTheMainView)
{
    Fixture f;
    // True says only that the address was taken as a channel link; with neither condition met, no
    // channel opens yet.
    EXPECT_TRUE(f.routing.handOver(QStringLiteral("vamo://channel/old")));
    EXPECT_TRUE(f.routing.handOver(QStringLiteral("vamo://channel/news")));
    EXPECT_FALSE(f.state.openChannelID());
    f.signedIn = true;
    f.routing.routePendingChannelLinkIfReady(); // signed in, but no window to navigate yet
    EXPECT_FALSE(f.state.openChannelID());
    f.windowReady = true;
    f.routing.routePendingChannelLinkIfReady(); // the main view appeared
    EXPECT_EQ(f.state.openChannelID(), QStringLiteral("news")); // the newer link won
    // Clearing the open channel makes a second delivery visible: if the link were still held, the
    // next call would set "news" again.
    f.state.setOpenChannelID(std::nullopt);
    f.routing.routePendingChannelLinkIfReady(); // handed out once only
    EXPECT_FALSE(f.state.openChannelID());
}

TEST(ChannelLinkRouting, OtherAddressesAreIgnoredFromOutsideAndLeftToTheSystemInside)
{
    Fixture f;
    f.signedIn = f.windowReady = true;
    EXPECT_FALSE(f.routing.handOver(QStringLiteral("https://example.org/page")));
    EXPECT_FALSE(f.routing.openInApp(QUrl(QStringLiteral("https://example.org/page"))));
    EXPECT_EQ(f.shown, 0);
    EXPECT_FALSE(f.state.openChannelID());
    EXPECT_TRUE(f.routing.openInApp(QUrl(QStringLiteral("vamo://channel/c1"))));
    EXPECT_EQ(f.state.openChannelID(), QStringLiteral("c1"));
}

// Both conditions hold here, so the refusal can come only from the port, not from a link left
// waiting.
TEST(ChannelLinkRouting, WithoutTheChannelsNoAddressIsAChannelLink)
{
    NoChannelLinks links;
    MainState state;
    ChannelLinkRouting routing(links, state, {[] { return true; }, [] { return true; }, [] {}});
    EXPECT_FALSE(routing.handOver(QStringLiteral("vamo://channel/c1")));
    EXPECT_FALSE(state.openChannelID());
}

// The process's holder: a channel link waits, its channel as pendingID, until a take
// with both conditions; a take with one of them keeps it, a further take finds none,
// and each arrival and taking is told.
TEST(PendingChannelLink, AWaitingLinkIsHandedOutOnceBothConditionsHold)
{
    PendingChannelLink links;
    int told = 0;
    QObject::connect(&links, &PendingChannelLinkPort::pendingIDChanged, [&told] { ++told; });
    EXPECT_FALSE(links.receive(QStringLiteral("https://example.com/news")));
    EXPECT_FALSE(links.pendingID());
    EXPECT_EQ(told, 0);

    ASSERT_TRUE(links.receive(QStringLiteral("vamo://channel/news")));
    EXPECT_EQ(links.pendingID(), QStringLiteral("news"));
    EXPECT_EQ(told, 1);
    // A take that fails on either condition must also stay silent, hence the count still at 1
    // below.
    EXPECT_FALSE(links.takeDestinationIfReady(true, false));
    EXPECT_FALSE(links.takeDestinationIfReady(false, true));
    EXPECT_EQ(links.pendingID(), QStringLiteral("news"));
    EXPECT_EQ(told, 1);

    const std::optional<ChannelDestination> taken = links.takeDestinationIfReady(true, true);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->channelId, QStringLiteral("news"));
    EXPECT_FALSE(links.pendingID());
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(links.takeDestinationIfReady(true, true));

    // A newer link replaces the one waiting; the channel alone is handed out once too.
    ASSERT_TRUE(links.receive(QStringLiteral("vamo://channel/old")));
    ASSERT_TRUE(links.receive(QStringLiteral("vamo://channel/new?post=p1")));
    // An address with an empty channel is refused without disturbing the link that waits: "new" is
    // still handed out below.
    EXPECT_FALSE(links.receive(QStringLiteral("vamo://channel/")));
    EXPECT_FALSE(links.takeIfReady(false, true));
    EXPECT_EQ(links.takeIfReady(true, true), QStringLiteral("new"));
    EXPECT_FALSE(links.pendingID());
    EXPECT_FALSE(links.takeIfReady(true, true));
}
