/*
 * Exercises OwnerRequests against the test server through a client that is signed in and out. A
 * snapshot captures the owner ID, the broker's session generation and the cache scope's
 * generation; a version report carries it back and is cancelled once the session has moved on. The
 * optional runtime request is tied to a session only through the TaskContext passed in, while
 * device retirement takes an explicit bearer and swallows its failures. Tests sign in first and
 * snapshot afterwards, because a later sign-out or token save makes the snapshot stale.
 */
#include "Push/EndpointFixture.h"

#include "Push/OwnerRequests.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class OwnerRequestsTest : public EndpointTest {
protected:
    // Takes a fresh snapshot, so it must follow signIn. A missing one is recorded as a test
    // failure, and the empty session returned in its place lets the test run on without reading an
    // empty optional.
    ClientVersionSession068 owner()
    {
        const auto s = runTask(OwnerRequests(*client).ownerSessionSnapshot());
        EXPECT_TRUE(s.has_value());
        return s.value_or(ClientVersionSession068{});
    }
    const ClientVersion068 version{"2.4.1", 310};
};

template<typename T>
bool apiCancelled(const Settled<T>& settled)
{
    return settled.cancelled();
}

// Gives a Task<void> a value, so that a test has something to check: true means the call
// completed, while an exception leaves through co_await and true is never returned.
QCoro::Task<bool> done(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

TEST_F(OwnerRequestsTest, SnapshotNeedsAnOwnerAndAToken)
{
    EXPECT_FALSE(runTask(OwnerRequests(*client).ownerSessionSnapshot()));
    signIn(QStringLiteral("u1"));
    const ClientVersionSession068 s = owner();
    EXPECT_EQ(s.ownerID, "u1");
    EXPECT_EQ(s.authenticationRevision, client->broker().sessionGeneration());
    EXPECT_EQ(s.ownershipRevision, cache->scope().generation);
    signOut();
    EXPECT_FALSE(runTask(OwnerRequests(*client).ownerSessionSnapshot()));
    // The snapshot from before the sign-out is still a complete value. The report compares it with
    // the present state and cancels, and the zero count below shows that this happens before
    // anything is sent.
    const auto stale = runTask(settle(done(OwnerRequests(*client).reportClientVersion(version, s))));
    EXPECT_TRUE(apiCancelled(stale));
    EXPECT_EQ(requestCount("/api/app/client-version"), 0);
}

TEST_F(OwnerRequestsTest, ClientVersionReportsThisDesktopClient)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).reportClientVersion(version, owner()))));
    const QJsonArray log = featureLog("client-version");
    ASSERT_EQ(log.size(), 1);
    const QJsonObject body = log[0].toObject()["body"].toObject();
    EXPECT_EQ(body["platform"].toString(), "macos");
    EXPECT_EQ(body["channel"].toString(), "site");
    EXPECT_EQ(body["versionName"].toString(), "2.4.1");
    // The code travels as a JSON number, not as the text "310"; Qt's isDouble holds for whole
    // numbers too.
    EXPECT_TRUE(body["versionCode"].isDouble());
    EXPECT_EQ(body["versionCode"].toInt(), 310);
    const QJsonObject headers = server->requests("/api/app/client-version")[0].toObject()["headers"].toObject();
    EXPECT_EQ(headers["authorization"].toString(), "Bearer " + access);
}

TEST_F(OwnerRequestsTest, ClientVersionStatuses)
{
    signIn(QStringLiteral("u1"));
    server->force("/api/app/client-version", answer(409, R"({"message":"old"})"));
    const auto conflict = runTask(settle(done(OwnerRequests(*client).reportClientVersion(version, owner()))));
    ASSERT_EQ(conflict.httpStatus(), 409);
    // The parsed error body stays available to the caller. One that is not JSON, as in the next
    // case, becomes null without changing the reported status.
    EXPECT_EQ(conflict.errorAs<APIError>()->as<APIError::Http>()->body, JSONValue::object({{"message", "old"}}));

    server->force("/api/app/client-version", answer(500, "<html>down</html>"));
    const auto down = runTask(settle(done(OwnerRequests(*client).reportClientVersion(version, owner()))));
    ASSERT_EQ(down.httpStatus(), 500);
    EXPECT_TRUE(down.errorAs<APIError>()->as<APIError::Http>()->body.isNull());

    // 401 is reported, never refreshed.
    server->force("/api/app/client-version", answer(401, R"({"message":"Unauthorized"})"));
    EXPECT_EQ(runTask(settle(done(OwnerRequests(*client).reportClientVersion(version, owner())))).httpStatus(), 401);
    EXPECT_EQ(requestCount("/api/auth/refresh"), 0);
}

TEST_F(OwnerRequestsTest, OwnerOrGenerationMovingOnCancelsTheReport)
{
    signIn(QStringLiteral("u1"));
    const ClientVersionSession068 captured = owner();
    server->force("/api/app/client-version", answer(200, "{}", 400));
    auto reporting = settle(done(OwnerRequests(*client).reportClientVersion(version, captured)));
    // Waiting for the request to arrive puts the sign-out after the sending, so the cancellation
    // hits a report already in flight. Signing out earlier would only repeat the unsent case.
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/app/client-version") == 1; }));
    signOut();
    EXPECT_TRUE(apiCancelled(runTask(std::move(reporting))));

    signIn(QStringLiteral("u1"));
    const ClientVersionSession068 before = owner();
    // Saving the very same access token is enough to move the broker's generation, so the older
    // snapshot goes stale although the owner is still u1.
    EXPECT_TRUE(runTask(client->didSaveTokens(tokens.accessToken().value_or(QString()))));
    // Cleared so that the zero count below covers the stale report alone and not the one sent in
    // the first half.
    server->clearRequests();
    EXPECT_NE(owner().authenticationRevision, before.authenticationRevision);
    EXPECT_TRUE(apiCancelled(runTask(settle(done(OwnerRequests(*client).reportClientVersion(version, before))))));
    EXPECT_EQ(requestCount("/api/app/client-version"), 0);
}

TEST_F(OwnerRequestsTest, OptionalRuntimeRequestFollowsTheBoundSession)
{
    signIn(QStringLiteral("u1"));
    const APIRequest request(HTTPMethod::Get, QStringLiteral("/echo/runtime"));
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).optionalRuntimeRequest071(request))));
    // The binding is captured while u1 is signed in. After u2 signs in, the request with this
    // context is cancelled unsent, while the last call, which passes no context, goes out and
    // returns its 404.
    TaskContext bound = TaskContext{}.binding(client->requestSession());
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).optionalRuntimeRequest071(request, bound))));
    signIn(QStringLiteral("u2"));
    server->clearRequests();
    EXPECT_TRUE(apiCancelled(runTask(settle(done(OwnerRequests(*client).optionalRuntimeRequest071(request, bound))))));
    EXPECT_EQ(server->requests().size(), 0);
    server->force("/api/echo/runtime", answer(404, R"({"message":"no"})"));
    EXPECT_EQ(runTask(settle(done(OwnerRequests(*client).optionalRuntimeRequest071(request)))).httpStatus(), 404);
}

TEST_F(OwnerRequestsTest, DeviceRetirementSendsAndDropsTheAnswer)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).retireDeviceRegistration("fcm-1", access))));
    const QJsonArray log = featureLog("devices");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject()["body"].toObject(), (QJsonObject{{"fcmToken", "fcm-1"}}));
    EXPECT_EQ(log[0].toObject()["user"].toString(), "u1");

    // No session check: it is sent after sign-out with the bearer it was given.
    signOut();
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).retireDeviceRegistration("fcm-1", access))));
    EXPECT_EQ(featureLog("devices").size(), 2);

    // A refusal, a rejected bearer and an unreachable server all complete normally.
    server->force("/api/devices", answer(500, "<html>down</html>"));
    // Earlier retirements already count on this path, so the check is on the difference.
    const int before = requestCount("/api/devices");
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).retireDeviceRegistration("fcm-1", access))));
    EXPECT_TRUE(runTask(done(OwnerRequests(*client).retireDeviceRegistration("fcm-1", "not-a-token"))));
    // Both calls reached the server, so their normal completion comes from dropping a failed
    // answer and not from skipping the request.
    EXPECT_EQ(requestCount("/api/devices"), before + 2);
    // Port 1 on the loopback address normally has no listener, so the connection fails without
    // leaving the machine.
    APIClient unreachable(QUrl("http://127.0.0.1:1/api"), tokens, nullptr, *cache);
    const auto settled = runTask(settle(done(OwnerRequests(unreachable).retireDeviceRegistration("fcm-1", access))));
    EXPECT_FALSE(settled.error);
    EXPECT_EQ(settled.value, true);
}
