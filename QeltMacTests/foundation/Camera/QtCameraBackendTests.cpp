// The camera over the multimedia module: without the module the sheet's capture tells why,
// in Russian, and never starts; while the module loads on its worker the sheet waits for
// the camera's answers with its empty picture.

#include "Camera/MacCameraCapture.h"
#include "Camera/QtCameraBackend.h"

#include "Camera/CameraCaptureSheet.h"
#include "Harness/TempHome.h"
#include "Shell/ProgramModule.h"
#include "VideoKit/VideoSink.h"
#include "../Shell/HeldMultimediaModule.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;

// The whole path without a module: the capture reports the error at once, and photo and close
// calls made after it are harmless.
TEST(QtCameraBackend, WithoutTheModuleTheCaptureSaysWhyAndNeverStarts)
{
    test::TempHome home;
    QtCameraBackend backend(nullptr, []() -> const MultimediaModule::Loaded& {
        // The loader returns a reference, so the result must outlive the call. Being static it is
        // also made only once, however often the backend asks.
        static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
        return loaded;
    });
    EXPECT_FALSE(backend.hasCamera());
    MacCameraCapture capture(backend, {});
    // No preview is given, as the capture stops at the error before a frame could be shown.
    capture.start(nullptr);
    ASSERT_TRUE(capture.error());
    EXPECT_EQ(*capture.error(), QStringLiteral("Камера недоступна: не найден модуль мультимедиа "
                                               "libqelt-multimedia-missing.so, переустановите приложение."));
    EXPECT_FALSE(capture.ready());
    capture.takePhoto();
    capture.close();
    EXPECT_TRUE(capture.files().isEmpty());
}

// Holds the load back, checks the waiting state, then releases it and checks the end: ready, no
// camera or no module. The capture is started just once and goes on by itself when the answer
// comes.
TEST(QtCameraBackend, ACaptureStartedWhileTheModuleLoadsWaitsForTheCamerasListAndThenGoesOn)
{
    struct Case {
        const char* name;
        // What the held module will turn out to be once released. An empty error means that the
        // camera must start.
        bool module;
        bool camera;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"a camera", true, true, std::nullopt},
        {"no camera", true, false, CameraTexts::noCamera},
        {"no module", false, false,
         QStringLiteral("Камера недоступна: не найден модуль мультимедиа libqelt-multimedia.so, "
                        "переустановите приложение.")},
    };
    for (const Case& c : cases) {
        test::TempHome home;
        test::HeldMultimediaModule module(c.module, c.camera);
        QtCameraBackend backend(nullptr, module.loader());
        // Until the module is there nothing is known, and nothing is said to be missing.
        EXPECT_TRUE(backend.pending()) << c.name;
        EXPECT_FALSE(backend.hasCamera()) << c.name;
        EXPECT_TRUE(backend.unavailable().isEmpty()) << c.name;
        // The camera must not be refused yet: hasCamera() is false here merely because the answer
        // is not known, and pending() is what tells the two apart.
        MacCameraCapture capture(backend, {});
        VideoSink preview;
        capture.start(&preview);
        EXPECT_TRUE(capture.waiting()) << c.name;
        EXPECT_FALSE(capture.error()) << c.name;
        EXPECT_FALSE(capture.ready()) << c.name;

        module.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.pending(); }, 5000)) << c.name;
        EXPECT_EQ(backend.hasCamera(), c.camera) << c.name;
        // Waits for either end, so that a wrong one fails in the checks below and not by running
        // out of time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.ready() || capture.error(); }, 5000)) << c.name;
        EXPECT_FALSE(capture.waiting()) << c.name;
        EXPECT_EQ(capture.error(), c.error) << c.name;
        EXPECT_EQ(capture.ready(), !c.error) << c.name;
        // The module hears of a camera start exactly in the case without an error.
        EXPECT_EQ(module.told.contains(QStringLiteral("camera start")), !c.error) << c.name;
        EXPECT_EQ(module.loads(), 1) << c.name;
        EXPECT_EQ(module.loadsOnMainThread(), 0) << c.name << ": the module is loaded on its worker";
        // Closed while the preview still exists: it is declared after the capture and so destroyed
        // before it.
        capture.close();
    }
}

TEST(QtCameraBackend, TheSheetShowsItsEmptyPictureDuringTheLoadAndASheetClosedMeanwhileStartsNothing)
{
    test::TempHome home;
    test::HeldMultimediaModule module;
    // Outlives the first sheet, so that the late answer still finds a backend but no longer a
    // sheet that wants the camera.
    auto backend = std::make_unique<QtCameraBackend>(nullptr, module.loader());
    {
        CameraCaptureSheet sheet(*backend, {}, {}, {});
        sheet.show();
        // What it shows while a camera starts: the buttons off, no error.
        EXPECT_FALSE(sheet.photoButton()->isEnabled());
        EXPECT_FALSE(sheet.recordButton()->isEnabled());
        EXPECT_TRUE(sheet.errorLabel()->isHidden());
        EXPECT_TRUE(sheet.capture().waiting());
    }
    // Released only after the block has destroyed the sheet; a start asked for while waiting must
    // have been dropped with it.
    module.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend->pending(); }, 5000));
    EXPECT_FALSE(module.told.contains(QStringLiteral("camera start"))) << module.told.join(", ").toStdString();

    // The backend gone before the answer: the answer goes nowhere.
    test::HeldMultimediaModule later;
    QPointer<QtCameraBackend> gone = new QtCameraBackend(nullptr, later.loader());
    {
        CameraCaptureSheet sheet(*gone, {}, {}, {});
        sheet.show();
        // Deleted while the sheet is open and still refers to it, so the sheet's own closing at
        // the end of the block must cope with a backend that is gone.
        delete gone.data();
    }
    later.release();
    ASSERT_TRUE(later.settle());
    EXPECT_TRUE(later.told.isEmpty());
}

TEST(QtCameraBackend, TheProgramsCameraWaitsForTheModuleOnItsWorker)
{
    test::TempHome home;
    // Run alone (as the suite runs each test), nothing has loaded the module yet.
    const bool loadedBefore = MultimediaModule::module().done();
    // Without a loader argument the backend uses the module shared by the whole program, the one
    // checked through MultimediaModule::module().
    QtCameraBackend backend;
    if (!loadedBefore) {
        EXPECT_TRUE(backend.pending()) << "the module is not loaded on the main thread";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.pending(); }, 10'000));
    EXPECT_TRUE(MultimediaModule::module().done());
    // The real module has to be found for this to pass. Whether a camera exists is not checked, as
    // that depends on the machine.
    EXPECT_TRUE(backend.unavailable().isEmpty()) << backend.unavailable().toStdString();
}
