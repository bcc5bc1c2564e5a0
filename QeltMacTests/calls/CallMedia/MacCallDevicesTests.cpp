/*
 * Checks how the call's device settings, the running camera and the stored defaults stay in step,
 * and what the desktop's audio and system-call classes answer when there is nothing to manage.
 * Tests of the devices build a harness with a made-up camera list and an in-memory defaults store,
 * then put a devices object on top of the harness's media. A choice goes through the devices
 * object to the store and on to a running stream, and a switch made in the stream comes back the
 * same way. Several tests end the devices object's scope early, because its lifetime changes what
 * the next step sees.
 */
#include "CallMediaHarness.h"

#include "CallMedia/MacCallAudio.h"
#include "CallMedia/MacCallDevices.h"
#include "CallWebRTC/WebRTCLocalStream.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(MacCallDevices, AFreshInstallationFollowsTheSystemAndAnEmptyCameraIsNone)
{
    Harness harness;
    UserDefaults defaults{UserDefaults::inMemory};
    {
        MacCallDevices devices(harness.media, defaults);
        EXPECT_EQ(devices.inputId(), QString());
        EXPECT_EQ(devices.outputId(), QString());
        EXPECT_EQ(devices.cameraId(), std::nullopt);
        EXPECT_EQ(devices.preferredOutputId(), std::nullopt);
        EXPECT_EQ(devices.effectiveCameraId(), std::nullopt); // nothing listed yet
    }
    // The first devices object is gone by now, so the one built below has to read these values
    // from the store. An empty camera string counts as no choice, and its key is dropped rather
    // than kept.
    defaults.set(MacCallDevices::cameraKey, QString());
    defaults.set(MacCallDevices::outputKey, QStringLiteral("qelt_headset"));
    MacCallDevices devices(harness.media, defaults);
    EXPECT_EQ(devices.cameraId(), std::nullopt);
    EXPECT_FALSE(defaults.string(MacCallDevices::cameraKey).has_value());
    EXPECT_EQ(devices.preferredOutputId(), QStringLiteral("qelt_headset"));
}

TEST(MacCallDevices, TheCameraShownIsTheChosenOneWhenListedElseTheFirst)
{
    Harness harness({{"cam-1", "Первая"}, {"cam-2", "Вторая"}});
    UserDefaults defaults{UserDefaults::inMemory};
    MacCallDevices devices(harness.media, defaults);
    devices.refresh();
    ASSERT_EQ(devices.cameras().size(), 2);
    EXPECT_EQ(devices.cameras()[1], (MacCallDevices::Device{QStringLiteral("cam-2"), QStringLiteral("Вторая")}));
    EXPECT_EQ(devices.effectiveCameraId(), QStringLiteral("cam-1"));
    devices.setCameraId(QStringLiteral("cam-2"));
    EXPECT_EQ(devices.effectiveCameraId(), QStringLiteral("cam-2"));
    EXPECT_EQ(defaults.string(MacCallDevices::cameraKey), QStringLiteral("cam-2"));
    // An id that is not listed is accepted as the choice, but the effective camera falls back to
    // the first one listed, cam-1.
    devices.setCameraId(QStringLiteral("unplugged"));
    EXPECT_EQ(devices.effectiveCameraId(), QStringLiteral("cam-1"));
    // No choice is stored as a missing key, not as an empty string.
    devices.setCameraId(std::nullopt);
    EXPECT_FALSE(defaults.string(MacCallDevices::cameraKey).has_value());
}

TEST(MacCallDevices, ANewCameraChoiceMovesTheRunningCameraAndTheSameOneDoesNot)
{
    Harness harness({{"cam-1", "Первая"}, {"cam-2", "Вторая"}});
    UserDefaults defaults{UserDefaults::inMemory};
    MacCallDevices devices(harness.media, defaults);
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    EXPECT_EQ(stream->cameraId(), std::optional<std::string>("cam-1"));
    devices.setCameraId(QStringLiteral("cam-2"));
    ASSERT_TRUE(spinUntil([&] { return stream->cameraRunning() && stream->cameraId() == "cam-2"; }, 3000));
    // One start for cam-1 when the stream was made and one for cam-2 after the choice.
    EXPECT_EQ(harness.camera->started, 2);
    devices.setCameraId(QStringLiteral("cam-2"));
    // The condition is never true, so this spins the event loop for the full 200 ms and gives an
    // unwanted restart time to show in the count.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(harness.camera->started, 2);
    // A switch in the call is a new choice, remembered.
    stream->switchCamera();
    // Checked without spinning: the choice is remembered during the switch itself, while the
    // camera's own restart is waited for below.
    EXPECT_EQ(devices.cameraId(), QStringLiteral("cam-1"));
    ASSERT_TRUE(spinUntil([&] { return stream->cameraRunning() && stream->cameraId() == "cam-1"; }, 3000));
    // The starts add up over the test, but one camera runs at the end, so each switch released the
    // camera before it.
    EXPECT_EQ(harness.camera->running, 1);
}

// The call's media asks the devices whether a camera can be opened; a camera plugged in
// alone (no sound device came with it, so nothing refreshed) is listed when asked.
TEST(MacCallDevices, TheMediaAsksTheDevicesForACameraAndAnEmptyListIsReadAnew)
{
    Harness harness(std::vector<CallCameraDevice>{});
    UserDefaults defaults{UserDefaults::inMemory};
    const CallForegroundMediaPort070& port = *harness.media;
    {
        MacCallDevices devices(harness.media, defaults);
        devices.refresh();
        int changes = 0;
        QObject::connect(&devices, &MacCallDevices::devicesChanged, [&] { ++changes; });
        EXPECT_FALSE(port.isCameraAvailable070());
        // Asking again and still finding nothing is not a change, so the menus are not told.
        EXPECT_EQ(changes, 0);

        harness.camera->setDevices({{"cam-1", "Камера 1"}});
        EXPECT_TRUE(port.isCameraAvailable070());
        ASSERT_EQ(devices.cameras().size(), 1);
        EXPECT_EQ(devices.effectiveCameraId(), QStringLiteral("cam-1"));
        EXPECT_EQ(changes, 1) << "the menus list the new camera";

        // A listed camera is not read again until the next refresh.
        harness.camera->setDevices({});
        // True although the camera is gone: the list still holds cam-1, and a list with something
        // in it answers without a new read. The refresh below empties it.
        EXPECT_TRUE(port.isCameraAvailable070());
        devices.refresh();
        EXPECT_FALSE(port.isCameraAvailable070());
        // Plugged in after the refresh that found nothing, and not asked about while the devices
        // object lives, so the answer after this scope has to come from the media's own read.
        harness.camera->setDevices({{"cam-2", "Камера 2"}});
    }
    EXPECT_TRUE(port.isCameraAvailable070()) << "without the devices the media reads the cameras itself";
    harness.camera->setDevices({});
    // Without the devices object no earlier list is kept, so the removal shows at once.
    EXPECT_FALSE(port.isCameraAvailable070());
}

TEST(MacCallAudio, TheDesktopHasNoRoutesAndNoSystemCalls)
{
    Harness harness;
    UserDefaults defaults{UserDefaults::inMemory};
    MacCallDevices devices(harness.media, defaults);
    MacCallAudio audio(&devices);
    // No route, an empty list and a refused selection, even with a devices object attached: the
    // output is chosen through MacCallDevices instead.
    EXPECT_EQ(runTask(audio.currentRoute()), std::nullopt);
    EXPECT_TRUE(runTask(audio.devices()).isEmpty());
    EXPECT_FALSE(runTask(audio.selectDevice(QStringLiteral("qelt_test"))));

    MacVoIP voip;
    EXPECT_EQ(runTask(voip.startOutgoing(QUuid::createUuid(), QStringLiteral("dm-1"), false, QStringLiteral("Борис"))),
              OutgoingCallStart::unmanaged);
    const WaitingCall waiting = WaitingCall::make(QStringLiteral("dm-2"), QStringLiteral("c-2"), QStringLiteral("Вера"), false);
    const Date expiry = Date::fromMilliseconds(1'700'000'045'000);
    // The expiry comes back unchanged, and the claim and the two tasks below succeed at once, so a
    // waiting call is not held up by a system that does not manage it.
    EXPECT_EQ(voip.retainWaitingCall(waiting, expiry), expiry);
    EXPECT_TRUE(voip.claimWaitingAnswer(waiting, expiry));
    EXPECT_TRUE(runTask(voip.presentWaitingAsIncoming(waiting, expiry)));
    EXPECT_TRUE(runTask(voip.answerWaitingCall(waiting)));
}
