/*
 * Checks that the source follows the API client's present session and access token through
 * sign-in, refresh and sign-out, and does not keep those of the moment it was built.
 */
#include "Api/ClientFixture.h"

#include "Realtime/APIClientSocketSessionSource.h"

using namespace qelt;
using namespace qelt::test;

namespace {
class APIClientSocketSessionSourceTest : public ClientTest {};
}

TEST_F(APIClientSocketSessionSourceTest, SignedOutGivesNoSessionAndNoToken)
{
    APIClientSocketSessionSource source(*client);
    EXPECT_FALSE(source.currentSession());
    EXPECT_FALSE(runTask(source.currentAccessToken()));
}

TEST_F(APIClientSocketSessionSourceTest, FollowsTheSignInAndItsRefreshedToken)
{
    APIClientSocketSessionSource source(*client);
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    ASSERT_TRUE(source.currentSession());
    EXPECT_EQ(source.currentSession()->scope.user, std::optional<QString>(QStringLiteral("u1")));
    EXPECT_EQ(runTask(source.currentAccessToken()), std::optional<QString>(access));

    server->expireToken(access);
    // The request goes out with the expired token, so the client has to renew it; the source,
    // built before the sign-in, must then give the new one.
    runTask(client->get(QStringLiteral("/users/me")));
    const auto renewed = runTask(source.currentAccessToken());
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, access);

    signOut();
    EXPECT_FALSE(source.currentSession());
    EXPECT_FALSE(runTask(source.currentAccessToken()));
}
