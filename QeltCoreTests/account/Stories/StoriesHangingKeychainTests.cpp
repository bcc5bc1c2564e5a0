/*
 * Starts a story read while the fixture's keychain hangs, and expects the main loop to keep
 * running, the call to end as keychainLocked and no request to go out.
 */
#include "Api/HangingKeychainFixture.h"

#include "Stories/StoryEndpoints114.h"

using namespace qelt;
using namespace qelt::test;

TEST_F(HangingKeychainTest, StoryReadsNeverBlockTheMainLoop)
{
    expectEachAnswersWhileTheMainLoopRuns({
        {"read",
         [&] {
             return answeredBy(
                 StoryEndpoints114(*client).storiesJSONRead114(QStringLiteral("/statuses/stories"), {},
                                                               client->requestSession()));
         },
         CallOutcome::keychainLocked},
    });
    EXPECT_EQ(requestCount(QStringLiteral("/api/statuses/stories")), 0);
}
