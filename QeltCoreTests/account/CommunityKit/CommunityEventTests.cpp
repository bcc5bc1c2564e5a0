// The community's socket events read once: kinds by name (unknown names of a group kept in
// the group), the event id as text, the family id only when it is a string.

#include "CommunityKitFixture.h"

namespace qelt::test {
namespace {

using Kind = CommunityEvent::Kind;

TEST(CommunityEventTest, NamesFallIntoTheirKinds)
{
    const struct {
        const char* name;
        std::optional<Kind> kind;
    } cases[] = {
        {"event:new", Kind::eventNew},
        {"event:updated", Kind::eventUpdated},
        {"membership:request", Kind::membershipRequest},
        {"membership:decision", Kind::membershipDecision},
        {"membership:left", Kind::membershipOther},
        {"family:updated", Kind::familyUpdated},
        {"family:decision", Kind::familyDecision},
        {"family:request", Kind::familyRequest},
        {"family:renamed", Kind::familyOther},
        {"tree:updated", Kind::treeAny},
        {"tree:request-decided", Kind::treeAny},
        {"moderation:request", Kind::moderationRequest},
        {"moderation:x", Kind::moderationOther},
        // No colon: no group.
        {"membership", std::nullopt},
        {"tree", std::nullopt},
        {"message:new", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = CommunityEvent::fromNameAndData(QString::fromUtf8(c.name), JSONValue::object({}));
        ASSERT_EQ(event.has_value(), c.kind.has_value());
        if (event) {
            EXPECT_EQ(event->kind, *c.kind);
            EXPECT_EQ(event->name, QString::fromUtf8(c.name));
        }
    }
}

TEST(CommunityEventTest, ReadsTheIdsAsTheStoresFilterThem)
{
    const auto numeric = CommunityEvent::fromNameAndData(
        QStringLiteral("event:updated"), JSONValue::object({{"eventId", 42}, {"familyId", 7}}));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->eventId, std::optional<QString>(QStringLiteral("42")));
    // A number counts as no family.
    EXPECT_FALSE(numeric->familyIdText);
    EXPECT_FALSE(numeric->familyIdIsString);
    const auto text = CommunityEvent::fromNameAndData(QStringLiteral("family:updated"),
                                                      JSONValue::object({{"familyId", "f1"}}));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->familyIdText, std::optional<QString>(QStringLiteral("f1")));
    EXPECT_TRUE(text->familyIdIsString);
    EXPECT_FALSE(text->eventId);
}

TEST(CommunityEventTest, TheRouterHandsThemToTheCommunityFamily)
{
    PushedSocket socket;
    SocketEventRouter router(socket);
    QObject context;
    QStringList community;
    int other = 0;
    router.subscribeCommunity(&context, [&community](const SocketEvent&, const CommunityEvent& e) { community << e.name; });
    router.subscribeOther(&context, [&other](const SocketEvent&, const OtherEvent&) { ++other; });
    socket.push(QStringLiteral("tree:whatever"));
    socket.push(QStringLiteral("story:new"));
    socket.push(QStringLiteral("event:new"));
    EXPECT_EQ(community, (QStringList{QStringLiteral("tree:whatever"), QStringLiteral("event:new")}));
    EXPECT_EQ(other, 1);
}

} // namespace
} // namespace qelt::test
