/*
 * Runs the tree API against the fixture's server, which the tests steer through control calls that
 * generate trees, flip switches and read back a log of requests. The fixture signs in before the
 * test body, and the tests then run the API's tasks one at a time. They check what is remembered
 * for a sign-in, what is put on the wire, and how ids become paths.
 */
#include "Account/AccountFixture.h"

#include "TreeStores/TreeAPI.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qelt;
using namespace qelt::test;

namespace {

class TreeAPITest : public AccountTest {
protected:
    void SetUp() override { ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))); }
    QJsonArray log() { return server->control("GET", QStringLiteral("/api/__trees/log"))[QStringLiteral("log")].toArray(); }
    // Built with the fixture object, so it already exists when SetUp signs in.
    TreeAPI api{*client};
};

} // namespace

TEST_F(TreeAPITest, TheTreeIsRememberedPerSignIn)
{
    EXPECT_FALSE(api.savedTree(QStringLiteral("fam")));
    server->control("POST", QStringLiteral("/api/__trees/generate"), {{"familyId", "fam"}, {"persons", 40}});
    // Loading is what fills the memory: savedTree was empty just before, and afterwards returns a
    // tree equal to the one the task gave.
    const FamilyTree tree = runTask(api.tree(QStringLiteral("fam")));
    EXPECT_EQ(tree.persons.size(), 40u);
    const auto saved = api.savedTree(QStringLiteral("fam"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, tree);

    // An answer that arrives after the sign-out is not kept.
    server->force(QStringLiteral("/api/families/other/tree"),
                  answer(200, R"({"persons":[{"id":"x"}],"relations":[]})", QStringLiteral("GET"), 400));
    // The task is held across the logout and then run to its end. It has to throw, and its tree
    // must not turn up under the next sign-in.
    auto late = api.tree(QStringLiteral("other"));
    runTask(session->logout());
    EXPECT_THROW(runTask(std::move(late)), std::exception);
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    EXPECT_FALSE(api.savedTree(QStringLiteral("other")));
    EXPECT_FALSE(api.savedTree(QStringLiteral("fam"))); // another user remembers nothing of Alice's
}

TEST_F(TreeAPITest, RequestsProposalsAndDecisions)
{
    const JSONValue payload = JSONValue::object({{QStringLiteral("firstName"), QStringLiteral("Оля")}});
    runTask(api.submitChange(QStringLiteral("fam"), QStringLiteral("add_person"), payload));
    server->control("POST", QStringLiteral("/api/__trees/switches"), {{"plainSubmit", true}});
    runTask(api.submitChange(QStringLiteral("fam"), QStringLiteral("edit_person"), payload)); // not JSON: fine
    const auto pending = runTask(api.pending(QStringLiteral("fam")));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].kind, QStringLiteral("add_person"));
    EXPECT_EQ(pending[0].payloadSummary(), QStringLiteral("Оля"));
    // An object where a list is expected reads as an empty list and does not throw.
    server->control("POST", QStringLiteral("/api/__trees/switches"), {{"pendingAsObject", true}});
    EXPECT_TRUE(runTask(api.pending(QStringLiteral("fam"))).empty());

    runTask(api.approve(pending[0].id));
    runTask(api.reject(pending[1].id));
    EXPECT_EQ(runTask(api.myRequests(QStringLiteral("fam"))).size(), 2u);
    EXPECT_EQ(runTask(api.myRequests(std::nullopt)).size(), 2u);
    EXPECT_EQ(runTask(api.suggestMatches(QStringLiteral("fam"), std::nullopt, QStringLiteral("Иван"), std::nullopt)).size(), 1u);

    const QJsonArray sent = log();
    QStringList decisions, queries;
    for (const auto& entry : sent) {
        const QJsonObject e = entry.toObject();
        if (e[QStringLiteral("path")].toString().endsWith(QStringLiteral("/approve")))
            decisions << QString::fromUtf8(QJsonDocument(e[QStringLiteral("body")].toObject()).toJson(QJsonDocument::Compact));
        if (e[QStringLiteral("path")].toString() == QStringLiteral("/api/tree/requests/mine"))
            queries << e[QStringLiteral("query")].toString();
        if (e[QStringLiteral("path")].toString().endsWith(QStringLiteral("/suggest"))) {
            // Absent arguments are left out of this body altogether, whereas an approval without a
            // note sends an explicit null.
            EXPECT_EQ(e[QStringLiteral("body")].toObject().keys(), QStringList{"lastName"});
        }
    }
    EXPECT_EQ(decisions, QStringList{R"({"note":null})"});
    EXPECT_EQ(queries, (QStringList{"?familyId=fam", ""})); // no empty "familyId"
}

TEST_F(TreeAPITest, AFamilyIdStaysOnePathSegment)
{
    EXPECT_EQ(TreeAPI::treePath(QStringLiteral("a/../b?x")), QStringLiteral("/families/a%2F..%2Fb%3Fx/tree"));
    // Percent-encoding leaves dots alone, so an id of two dots would still step up one path level.
    // It is refused instead, while savedTree just finds nothing.
    EXPECT_THROW(runTask(api.tree(QStringLiteral(".."))), ValidationError);
    EXPECT_FALSE(api.savedTree(QStringLiteral("..")));
}
