/*
 * Tests the writer that changes a signed-in user's settings: it applies a caller's function to the
 * current settings, sends the result with PATCH and installs the user from the answer in the
 * session. Updates wait for one another, so a later function sees what an earlier one saved. The
 * first argument asks for the user to be reloaded before the function runs. Several tests hold an
 * update's task while the session changes, to prove that it ends with an error and sends nothing
 * once its account is leaving or gone.
 */
#include "AccountFixture.h"

#include "Account/CommunityError.h"
#include "Account/UserSettingsWriter.h"

#include <QCoro/QCoroTimer>

using namespace qelt;
using namespace qelt::test;

namespace {

class UserSettingsWriterTest : public AccountTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on Alice being
    // signed in.
    void SetUp() override { ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))); }
    // Gives one member of the session user's settings, or a null value when the settings or the
    // member are missing. Someone must be signed in, as the optional user is dereferenced
    // unchecked.
    JSONValue setting(QStringView key) const
    {
        // A local copy, so that the reference taken below stays valid until the return.
        const std::optional<User> user = session->user();
        const auto& settings = user->settings;
        return settings && settings->find(key) ? *settings->find(key) : JSONValue();
    }
    // Built together with the fixture, before SetUp(), so the base class must already have created
    // client and session in its own construction.
    UserSettingsWriter writer{*client, *session};
};

TEST_F(UserSettingsWriterTest, SendsTheWholeChangedObjectAndInstallsTheAnswer)
{
    // setting() returns the changed object, so the function has to assign it back to the
    // reference; without that the update would send the settings unchanged.
    runTask(writer.update(false, [](JSONObject& settings) {
        settings = settings.setting(QStringLiteral("kinTree"), JSONValue::object({{QStringLiteral("v"), 1}}));
    }));
    EXPECT_EQ(setting(u"kinTree")[u"v"].intValue(), 1);
    EXPECT_EQ(setting(u"appearance")[u"mode"].stringValue(), QStringLiteral("dark")); // other members stay
    // The answer must land in the stored copy of the user too, or the next start would bring back
    // the old settings.
    EXPECT_EQ(User::fromStoredJSON(*tokens.cachedUserJSON())->settings, session->user()->settings);
    // Asks the server again, to show that the change was saved there and not just in the session.
    const JSONValue me = runTask(client->get(QStringLiteral("/users/me")));
    EXPECT_EQ(me[u"settings"][u"kinTree"][u"v"].intValue(), 1);
}

TEST_F(UserSettingsWriterTest, UpdatesRunOneAfterAnotherOnTheLatestSettings)
{
    server->force(QStringLiteral("/api/users/me/settings"),
                  TestServer::Answer(200, {}, {}, 200, QStringLiteral("GET"))); // never matches a PATCH
    std::vector<int> order;
    auto first = writer.update(false, [&](JSONObject& s) {
        order.push_back(1);
        s = s.setting(QStringLiteral("a"), 1);
    });
    auto second = writer.update(false, [&](JSONObject& s) {
        order.push_back(2);
        EXPECT_TRUE(s.contains(u"a")); // sees what the first one saved
        s = s.setting(QStringLiteral("b"), 2);
    });
    // The first function runs as soon as update() is called, the second is held back until the
    // first update has ended.
    EXPECT_EQ(order, std::vector<int>{1});
    // The second task is waited for first on purpose: the order of the updates comes from the
    // calls, not from who waits.
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(setting(u"a").intValue(), 1);
    EXPECT_EQ(setting(u"b").intValue(), 2);
}

TEST_F(UserSettingsWriterTest, AFailedUpdateKeepsTheOldSettingsAndDoesNotStopTheNext)
{
    const auto before = session->user()->settings;
    server->force(QStringLiteral("/api/users/me/settings"), answer(500, R"({"message": "сбой"})"));
    auto failing = writer.update(false, [](JSONObject& s) { s = s.setting(QStringLiteral("x"), true); });
    // Queued while the first update is still under way, so it has to survive that one's failure.
    auto next = writer.update(false, [](JSONObject& s) { s = s.setting(QStringLiteral("y"), true); });
    EXPECT_NE(failureOf(std::move(failing)), nullptr);
    EXPECT_EQ(session->user()->settings, before);
    runTask(std::move(next));
    EXPECT_TRUE(setting(u"y").isTrue());
    // The function for x worked on settings that were never installed, so the next update started
    // without x.
    EXPECT_TRUE(setting(u"x").isNull());

    // Status 200, but the object has no id and cannot be decoded as a user; that counts as a
    // failure and installs nothing.
    server->force(QStringLiteral("/api/users/me/settings"), answer(200, R"({"notAUser": true})"));
    EXPECT_NE(failureOf(writer.update(false, [](JSONObject& s) { s = s.setting(QStringLiteral("z"), 1); })), nullptr);
    EXPECT_TRUE(setting(u"z").isNull());
}

TEST_F(UserSettingsWriterTest, FreshReloadsTheUserFirst)
{
    // Another device changed the settings meanwhile.
    const JSONValue elsewhere = runTask(client->patch(
        QStringLiteral("/users/me/settings"),
        JSONValue::object({{QStringLiteral("settings"), JSONValue::object({{QStringLiteral("fromPhone"), true}})}})));
    ASSERT_TRUE(elsewhere[u"settings"][u"fromPhone"].isTrue());
    // The direct PATCH went past the session, which therefore still holds the old settings.
    ASSERT_TRUE(setting(u"fromPhone").isNull());

    // With true the writer reloads before it calls the function, so fromPhone is merged with desk
    // instead of being overwritten by the stale copy.
    runTask(writer.update(true, [](JSONObject& s) { s = s.setting(QStringLiteral("desk"), true); }));
    EXPECT_TRUE(setting(u"fromPhone").isTrue());
    EXPECT_TRUE(setting(u"desk").isTrue());

    // A failed reload is ignored.
    server->force(QStringLiteral("/api/users/me"), answer(503, {}, QStringLiteral("GET")));
    // The function then works on the settings the session already has.
    runTask(writer.update(true, [](JSONObject& s) { s = s.setting(QStringLiteral("more"), 1); }));
    EXPECT_EQ(setting(u"more").intValue(), 1);
}

TEST_F(UserSettingsWriterTest, AnUpdateNeverReachesTheAccountSignedInWhileItWaited)
{
    // Alice's update waits for its fresh reload; meanwhile she signs out and Vera signs in.
    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(503, {}, {}, 1500, QStringLiteral("GET")));
    bool mutated = false;
    auto alices = writer.update(true, [&](JSONObject& s) {
        mutated = true;
        s = s.setting(QStringLiteral("appearance"), JSONValue::object({{QStringLiteral("mode"), QStringLiteral("light")}}));
    });
    runTask(session->logout());
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    // Taken after the sign-in, so that any later difference could come only from Alice's update.
    const auto verasBefore = session->user()->settings;

    const std::exception_ptr failure = failureOf(std::move(alices));
    ASSERT_NE(failure, nullptr);
    // The update stops before the function is called, so Alice's change is not even computed on
    // Vera's settings.
    EXPECT_FALSE(mutated);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/settings"), QStringLiteral("PATCH")), 0);
    EXPECT_EQ(session->user()->settings, verasBefore);

    // Vera's own updates go through.
    runTask(writer.update(false, [](JSONObject& s) { s = s.setting(QStringLiteral("mine"), true); }));
    EXPECT_TRUE(setting(u"mine").isTrue());
}

TEST_F(UserSettingsWriterTest, AnUpdateWhoseReloadEndsWhileItsAccountSignsOutIsNeverSent)
{
    // Alice's sign-out is begun and held before her tokens go, so she is still the user
    // and her token still good when the update's reload fails.
    server->force(QStringLiteral("/api/users/me"), answer(503, {}, QStringLiteral("GET")));
    bool mutated = false;
    auto alices = writer.update(true, [&](JSONObject& s) {
        mutated = true;
        s = s.setting(QStringLiteral("late"), true);
    });
    // Begins the sign-out without finishing it; the check below confirms that the user is still
    // there, so looking for a missing user would not be enough to stop the update.
    auto leaving = session->beginLogout();
    ASSERT_TRUE(session->user());

    const std::exception_ptr failure = failureOf(std::move(alices));
    ASSERT_NE(failure, nullptr);
    // A failed reload alone is ignored, as the test of fresh updates shows; here the sign-out in
    // progress turns it into a cancellation.
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    EXPECT_FALSE(mutated);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/settings"), QStringLiteral("PATCH")), 0);
    const std::optional<AuthSession::Leaving> left = runTask(std::move(leaving));
    ASSERT_TRUE(left);
    // The sign-out is completed in its order: the result of beginLogout() goes to forgetTokens(),
    // and what that gives goes to finishLogout(), after which the user is gone.
    session->finishLogout(runTask(session->forgetTokens(*left)));
    EXPECT_FALSE(session->user());
}

TEST_F(UserSettingsWriterTest, WithoutASignedInUserItFailsAsNotSignedIn)
{
    runTask(session->logout());
    bool mutated = false;
    // Asks for a fresh reload, yet the missing user is noticed before the function runs or any
    // settings request is made.
    const std::exception_ptr failure = failureOf(writer.update(true, [&](JSONObject&) { mutated = true; }));
    ASSERT_NE(failure, nullptr);
    // Thrown again so that both the type and the text can be checked; any other type ends in the
    // last handler.
    try {
        std::rethrow_exception(failure);
    } catch (const CommunityError& e) {
        EXPECT_EQ(e, CommunityError::notSignedIn());
        EXPECT_EQ(e.text(), QStringLiteral("Нет данных пользователя"));
    } catch (...) {
        ADD_FAILURE() << "another failure";
    }
    EXPECT_FALSE(mutated);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/settings")), 0);
    EXPECT_EQ(CommunityError::notFound().text(), QStringLiteral("Запись не найдена"));
}

} // namespace
