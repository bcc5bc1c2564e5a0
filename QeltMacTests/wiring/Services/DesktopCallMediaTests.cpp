// The desktop's call ports of an account make nothing of the WebRTC engine at the sign-in:
// the first call takes it, and the devices are listed then.

#include "../../calls/CallMedia/CallMediaHarness.h"

#include "CallMedia/MacCallDevices.h"
#include "CallsDesktop/DesktopCallMedia.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(DesktopCallMedia, TheFirstCallTakesTheEngineOnceAndListsTheDevices)
{
    Harness harness;
    UserDefaults defaults{UserDefaults::inMemory};
    int taken = 0;
    const auto media = WebRTCMedia::madeAtFirstUse([&] {
        ++taken;
        return harness.engine;
    });
    const CallCenterMedia ports = desktopCallMedia(defaults, media);
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(media->hasEngine());
    EXPECT_TRUE(ports.devices->cameras().isEmpty());

    const std::shared_ptr<CallLocalStream> stream = runTask(media->makeLocalStream(false));
    ASSERT_TRUE(stream);
    EXPECT_EQ(taken, 1);
    ASSERT_EQ(ports.devices->cameras().size(), 1);
    EXPECT_EQ(ports.devices->cameras()[0].id, QStringLiteral("cam-1"));
    media->makePeerConnection({});
    EXPECT_EQ(taken, 1);
    stream->stop();
}
