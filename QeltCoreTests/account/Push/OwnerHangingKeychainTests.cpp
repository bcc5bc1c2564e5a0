/*
 * Starts five owner-bound calls from OwnerRequests and InstallationAPI077 under the
 * hanging-keychain fixture, each paired with the outcome it must reach while the main loop keeps
 * running. The two session reads end with no value; the other three fail as a locked keychain or
 * as a cancellation, depending on the call.
 */
#include "Api/HangingKeychainFixture.h"

#include "Push/InstallationAPI077.h"
#include "Push/OwnerRequests.h"

using namespace qelt;
using namespace qelt::test;

// The owner-bound requests read a token the broker does not hold without blocking
// the main loop: with the keychain hanging they end after its time-out, unsent.
TEST_F(HangingKeychainTest, OwnerBoundRequestsNeverBlockTheMainLoop)
{
    // Put together by hand from the current generations of the broker and the cache, since
    // ownerSessionSnapshot itself yields nothing while the token cannot be read.
    const ClientVersionSession068 owner{QStringLiteral("u1"), client->broker().sessionGeneration(),
                                        cache->scope().generation};
    const ClientVersion068 version{"2.4.1", 310};
    APIRequest runtime(HTTPMethod::Post, QStringLiteral("/app/runtime"), {}, APIRequest::Body::none(), true,
                       std::nullopt, 5);
    expectEachAnswersWhileTheMainLoopRuns({
        {"client version session", [&] { return outcomeOf(OwnerRequests(*client).ownerSessionSnapshot()); },
         CallOutcome::none},
        {"client version report",
         [&] { return answeredBy(OwnerRequests(*client).reportClientVersion(version, owner)); },
         CallOutcome::keychainLocked},
        {"runtime request", [&] { return answeredBy(OwnerRequests(*client).optionalRuntimeRequest071(runtime)); },
         CallOutcome::cancelled},
        {"installation session", [&] { return outcomeOf(InstallationAPI077(*client).installationSession077()); },
         CallOutcome::none},
        {"installation credentials",
         [&] { return answeredBy(InstallationAPI077(*client).installationCredentials077(std::nullopt)); },
         CallOutcome::keychainLocked},
    });
    // The counts show that these calls ended before sending, not that their answers were dropped.
    EXPECT_EQ(requestCount(QStringLiteral("/api/app/client-version")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("/api/app/runtime")), 0);
}
