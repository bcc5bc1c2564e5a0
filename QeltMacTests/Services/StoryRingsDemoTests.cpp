// The demo's stories through the application's container: anna's sign-in reads every
// story she can see, and sergey's and mama's avatars wear unseen rings; the rings go
// with her sign-out, and sergey's sign-in starts from nothing of hers.

#include "ChatPaneServerFixture.h"

#include "AccountScope/AccountScope.h"
#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"
#include "StatusesStore/StatusesStore.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

AvatarStoryState115 ringOf(AppServices& services, const QString& userID)
{
    AccountScope* scope = services.accountScope();
    return scope ? scope->statuses().avatarStory115(userID) : AvatarStoryState115::none;
}

} // namespace

TEST(StoryRingsDemo, SergeyAndMamaWearRingsForAnnaAndOnlyForHer)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();

    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    AppServices& services = *app->services;
    ASSERT_TRUE(waitUntil([&] {
        return ringOf(services, "d2") == AvatarStoryState115::unseen && ringOf(services, "d3") == AvatarStoryState115::unseen;
    }, patience));
    EXPECT_EQ(ringOf(services, "d5"), AvatarStoryState115::none);
    const QHash<QString, AvatarStoryState115> rings = services.accountScope()->statuses().avatarStories115();
    EXPECT_TRUE(rings.contains("d2"));

    runTask(services.auth().logout());
    ASSERT_TRUE(waitUntil([&] { return services.accountScope() == nullptr; }, patience));
    ASSERT_TRUE(runTask(services.auth().login(QStringLiteral("sergey"), QStringLiteral("sergey-demo"))));
    ASSERT_TRUE(waitUntil([&] { return services.accountScope() != nullptr; }, patience));
    // A fresh store: nothing of anna's records, her own ring (she has no story) none.
    EXPECT_EQ(ringOf(services, "d1"), AvatarStoryState115::none);
    EXPECT_TRUE(waitUntil([&] { return ringOf(services, "d3") == AvatarStoryState115::unseen; }, patience));

    app.reset();
    EXPECT_TRUE(server.stop());
}
