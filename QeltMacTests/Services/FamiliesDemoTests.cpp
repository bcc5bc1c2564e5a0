// The demo's families as their people see them: a family the user creates waits for an
// administrator in the user's own list, as its moderator, and starts with an empty tree.

#include "ChatPaneServerFixture.h"

#include "CommunityServices/CommunityServices.h"

#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

// Gives nullopt both while the store has no list yet and when no row has exactly this name, so a
// wait can poll it from the first moment. The row is returned as a copy and does not depend on the
// list staying unchanged.
std::optional<Membership> membershipNamed(const MyFamiliesStore& store, const QString& name)
{
    if (!store.items())
        return std::nullopt;
    for (const Membership& membership : *store.items())
        if (membership.family.name == name)
            return membership;
    return std::nullopt;
}

} // namespace

TEST(FamiliesDemo, ACreatedFamilyWaitsInItsCreatorsListAsTheirsAndStartsWithAnEmptyTree)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    const QString name = QStringLiteral("Петровские");

    // Declared outside the block because olya's whole application ends with the block, and only
    // the id is carried over to dima's part.
    QString familyId;
    {
        SignedInApp olya(server.base(), home.path());
        ASSERT_TRUE(olya.signIn(QStringLiteral("olya"), QStringLiteral("olya-demo")));
        MyFamiliesStore& families = olya.services->community().current()->myFamilies();
        families.load();
        runTask(families.create(name, QString()));
        // The list is polled rather than read straight after the create, so the test does not
        // depend on when the new row reaches the store.
        ASSERT_TRUE(waitUntil([&] { return membershipNamed(families, name).has_value(); }, patience));
        const Membership created = *membershipNamed(families, name);
        EXPECT_EQ(created.roleBadge(), QStringLiteral("Модератор"));
        EXPECT_EQ(created.statusBadge(), QStringLiteral("На модерации"));
        EXPECT_FALSE(created.canOpen());
        familyId = created.family.id;
    }

    // A home of his own keeps dima's application apart from the files olya's left behind.
    TempHome second;
    SignedInApp dima(server.base(), second.path());
    ASSERT_TRUE(dima.signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));
    const FamiliesAPI api = dima.services->community().current()->familiesAPI();
    runTask(api.approveFamily(familyId));
    const FamilyDetail detail = runTask(api.detail(familyId));
    // Read after the approval: the family still counts one member, so dima did not join it by
    // approving, and nobody is in the tree.
    EXPECT_EQ(detail.countsText(), QStringLiteral("1 участник · 0 в древе"));
}
