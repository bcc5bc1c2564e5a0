// The camera over the multimedia module: without the module the sheet's capture tells why,
// in Russian, and never starts.

#include "Camera/CameraCapture.h"
#include "Camera/QtCameraBackend.h"

#include "Harness/TempHome.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(QtCameraBackend, WithoutTheModuleTheCaptureSaysWhyAndNeverStarts)
{
    test::TempHome home;
    QtCameraBackend backend(nullptr, []() -> const MultimediaModule::Loaded& {
        static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
        return loaded;
    });
    EXPECT_FALSE(backend.hasCamera());
    CameraCapture capture(backend, {});
    capture.start(nullptr);
    ASSERT_TRUE(capture.error());
    EXPECT_EQ(*capture.error(), QStringLiteral("Камера недоступна: не найден модуль мультимедиа "
                                               "libqelt-multimedia-missing.so, переустановите приложение."));
    EXPECT_FALSE(capture.ready());
    capture.takePhoto();
    capture.close();
    EXPECT_TRUE(capture.files().isEmpty());
}
