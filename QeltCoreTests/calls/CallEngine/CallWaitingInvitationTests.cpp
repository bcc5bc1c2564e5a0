/*
 * Checks that a waiting call is identified by its room and call id alone, so a changed caller name
 * or video flag leaves key and hash as they were, and that the memory of ended calls is bounded
 * and forgets in order of arrival. The key helper turns each number into a room of its own, which
 * lets a plain loop fill that memory.
 */
#include "CallEngine/CallWaitingInvitation.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {
CallWaitingInvitation::Key key(int n, const char* callId = "c")
{
    return CallWaitingInvitation::Key{QStringLiteral("room-%1").arg(n), QString::fromLatin1(callId)};
}
} // namespace

TEST(CallWaitingInvitationTests, KeysAreRoomAndCall)
{
    const WaitingCall a = WaitingCall::make(QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("Аня"), false);
    WaitingCall renamed = a;
    renamed.callerName = QStringLiteral("Анна");
    renamed.video = true;
    EXPECT_EQ(CallWaitingInvitation::keyOf(a), CallWaitingInvitation::keyOf(renamed));
    EXPECT_EQ(qHash(CallWaitingInvitation::keyOf(a)), qHash(CallWaitingInvitation::keyOf(renamed)));
    WaitingCall other = a;
    other.callId = QStringLiteral("c2");
    EXPECT_NE(CallWaitingInvitation::keyOf(a), CallWaitingInvitation::keyOf(other));
}

TEST(CallWaitingInvitationTests, RemembersTheNewest128EndedCalls)
{
    RetiredWaitingCalls retired;
    retired.retire(key(0));
    retired.retire(key(0)); // once only
    EXPECT_EQ(retired.order().size(), 1);
    // Keys 1 to 127 join key 0 to make exactly 128, so nothing has been forgotten yet.
    for (int n = 1; n < 128; ++n)
        retired.retire(key(n));
    EXPECT_TRUE(retired.contains(key(0)));
    retired.retire(key(128));
    EXPECT_FALSE(retired.contains(key(0))); // the 129th forgets the oldest
    EXPECT_TRUE(retired.contains(key(1)));
    EXPECT_TRUE(retired.contains(key(128)));
    EXPECT_EQ(retired.order().size(), 128);
    EXPECT_EQ(retired.order().front(), key(1));
}
