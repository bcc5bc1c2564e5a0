/*
 * Runs the legal store against a test server to check its links, its terms prompt and its
 * acceptance call. The fixture supplies the client, server and session, and a test builds its own
 * store from them. Control runs from the metadata, through the user's profile, to a flag that says
 * whether the terms must be accepted; accepting sends the answer back and lowers the flag. Forced
 * answers put a chosen status and body at a path to reach the failure branches.
 */
#include "ProfileFixture.h"

#include "Account/LegalStore.h"
#include "Account/LegalTexts.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class LegalStoreTest : public ProfileTest {};

TEST_F(LegalStoreTest, LinksFallBackUntilTheMetadataIsLoaded)
{
    LegalStore store(*client, session);
    EXPECT_EQ(store.links(), LegalLinks::fallback(server->baseURL()));
    EXPECT_EQ(store.developerName(), LegalTexts::developerFallback);

    const auto meta = runTask(store.loadMeta());
    ASSERT_TRUE(meta);
    EXPECT_EQ(store.meta(), meta);
    EXPECT_EQ(meta->termsVersion, QStringLiteral("2024-05"));
    EXPECT_EQ(store.links().terms, QStringLiteral("https://legal.example/terms"));
    // Without the bearer.
    EXPECT_FALSE(server->requests(QStringLiteral("/api/legal/meta")).last().toObject()[u"headers"].toObject().contains(
        QStringLiteral("authorization")));
}

TEST_F(LegalStoreTest, AFailedOrUnreadableAnswerKeepsTheMetadata)
{
    LegalStore store(*client, session);
    ASSERT_TRUE(runTask(store.loadMeta()));
    // A 200 status is not enough: this body yields no metadata, so it ends like the 503 below,
    // with nullopt returned and the earlier value kept.
    server->force(QStringLiteral("/api/legal/meta"), answer(200, R"({"links": {}})"));
    EXPECT_EQ(runTask(store.loadMeta()), std::nullopt);
    server->force(QStringLiteral("/api/legal/meta"), answer(503, messageBody("down")));
    EXPECT_EQ(runTask(store.loadMeta()), std::nullopt);
    ASSERT_TRUE(store.meta());
    EXPECT_EQ(store.meta()->termsVersion, QStringLiteral("2024-05"));
}

TEST_F(LegalStoreTest, TermsAreAskedAcceptedAndNotAskedAgain)
{
    LegalStore store(*client, session);
    // No loadMeta call comes first, because checkTerms obtains the metadata it needs by itself.
    runTask(store.checkTerms(false));
    EXPECT_TRUE(store.termsRequired());
    EXPECT_EQ(session.installed.size(), 1u); // the profile went to the session

    EXPECT_TRUE(runTask(store.acceptTerms()));
    EXPECT_FALSE(store.termsRequired());
    EXPECT_FALSE(store.accepting());
    EXPECT_EQ(storedUser(QStringLiteral("u1"))[u"termsAcceptedVersion"].toString(), QStringLiteral("2024-05"));

    // Once per user unless forced; forced, the server's profile decides.
    const auto before = requestCount(QStringLiteral("/api/users/me"));
    runTask(store.checkTerms(false));
    // The count is compared with one taken after acceptance, so an equal number means the unforced
    // check sent no profile request.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), before);
    runTask(store.checkTerms(true));
    EXPECT_FALSE(store.termsRequired());

    // A new version of the rules asks again.
    server->control("PUT", QStringLiteral("/api/__profile/legal"),
                    QJsonObject{{QStringLiteral("termsVersion"), QStringLiteral("2025-01")}});
    // The check has to be forced, since this user was already checked. The profile still holds
    // 2024-05 while the rules are now at 2025-01, and the mismatch raises the flag.
    runTask(store.checkTerms(true));
    EXPECT_TRUE(store.termsRequired());
}

TEST_F(LegalStoreTest, AcceptingNeedsMetadataAndTakesAMissingCallAsDone)
{
    LegalStore store(*client, session);
    // Without metadata there is no version to accept, so the call returns false before any request
    // leaves.
    EXPECT_FALSE(runTask(store.acceptTerms()));
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/accept-terms")), 0);

    runTask(store.checkTerms(false));
    ASSERT_TRUE(store.termsRequired());
    server->force(QStringLiteral("/api/users/me/accept-terms"), answer(404, messageBody("Not found")));
    EXPECT_TRUE(runTask(store.acceptTerms()));
    EXPECT_FALSE(store.termsRequired());
    EXPECT_EQ(store.acceptError(), std::nullopt);
}

TEST_F(LegalStoreTest, AFailedAcceptanceSaysWhy)
{
    LegalStore store(*client, session);
    runTask(store.checkTerms(false));
    server->force(QStringLiteral("/api/users/me/accept-terms"), answer(500, messageBody("Сервер недоступен")));
    EXPECT_FALSE(runTask(store.acceptTerms()));
    // The text shown is a fixed prefix followed by the message from the server's body.
    EXPECT_EQ(store.acceptError(), QStringLiteral("Не получилось: Сервер недоступен"));
    EXPECT_TRUE(store.termsRequired());
    EXPECT_FALSE(store.accepting());

    server->force(QStringLiteral("/api/users/me/accept-terms"), answer(200, "{}", 300));
    // The task is kept rather than awaited, so the call is still open for the next checks.
    // Starting it also clears the error left by the failed attempt.
    auto first = store.acceptTerms();
    EXPECT_TRUE(store.accepting());
    EXPECT_EQ(store.acceptError(), std::nullopt);
    EXPECT_FALSE(runTask(store.acceptTerms())); // while one runs
    EXPECT_TRUE(runTask(std::move(first)));
}

TEST_F(LegalStoreTest, NoUserClearsTheStateAndAFailedProfileChangesNothing)
{
    LegalStore store(*client, session);
    runTask(store.checkTerms(false));
    ASSERT_TRUE(store.termsRequired());

    server->force(QStringLiteral("/api/users/me"), answer(500, messageBody("oops")));
    server->control("PUT", QStringLiteral("/api/__profile/legal"),
                    QJsonObject{{QStringLiteral("termsVersion"), QStringLiteral("")}});
    runTask(store.checkTerms(true));
    // The forced check could not read the profile, so the earlier decision stands.
    EXPECT_TRUE(store.termsRequired());

    session.current.reset();
    // With no current user even an unforced check lowers the flag.
    runTask(store.checkTerms(false));
    EXPECT_FALSE(store.termsRequired());

    store.reset();
    EXPECT_EQ(store.acceptError(), std::nullopt);
}

} // namespace
