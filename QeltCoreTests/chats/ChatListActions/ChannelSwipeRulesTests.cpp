/*
 * Walks one channel through its states and checks which swipe actions it offers on either side,
 * and that allows agrees with those lists.
 */
#include "ChatListActions/ChannelSwipeRules.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(ChannelSwipeRules, TheTable)
{
    VamoChannel c;
    c.id = QStringLiteral("a");
    using A = ChannelSwipeAction;
    EXPECT_TRUE(ChannelSwipeRules::leading(c).empty() && ChannelSwipeRules::trailing(c).empty());
    c.subscribed = true;
    EXPECT_EQ(ChannelSwipeRules::leading(c), std::vector<A>{A::pin});
    EXPECT_EQ(ChannelSwipeRules::trailing(c), (std::vector<A>{A::mute, A::leave}));
    c.pinned = c.muted = true;
    EXPECT_EQ(ChannelSwipeRules::leading(c), std::vector<A>{A::unpin});
    EXPECT_EQ(ChannelSwipeRules::trailing(c), (std::vector<A>{A::unmute, A::leave}));
    // An owner may mute and unmute but is not offered to leave.
    c.role = QStringLiteral("owner");
    c.pinned = false;
    EXPECT_EQ(ChannelSwipeRules::trailing(c), std::vector<A>{A::unmute});
    EXPECT_FALSE(ChannelSwipeRules::allows(A::leave, c));
    // With pinned false only pin fits, so unpin is refused although it is an action of the same
    // side.
    EXPECT_FALSE(ChannelSwipeRules::allows(A::unpin, c));
    EXPECT_TRUE(ChannelSwipeRules::allows(A::pin, c));
    // Raw values are matched by exact case.
    EXPECT_FALSE(fromRawValue<A>(u"Pin"));
    EXPECT_EQ(fromRawValue<A>(u"pin"), A::pin);
}
