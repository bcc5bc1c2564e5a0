// The multimedia module as the program loads it: the real one beside the program makes
// every port, a missing one is refused with a Russian reason, and a wait for the module on
// a worker answers on the main thread, never after its context has gone, and a program that
// quits during the backend's load still ends. Its player, let go while its decoder still
// works through the file, ends once the decoder is done, and plays on while the main thread
// is slow to take its frames; so does its camera, which, failing, says whether the camera or
// the recording failed.

#include "Shell/MultimediaModule.h"
#include "Shell/ProgramModule.h"

#include "Harness/QuitLaunch.h"
#include "Harness/TempHome.h"
#include "../Media/VideoFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>

using namespace qelt;

TEST(MultimediaModule, AMissingModuleIsRefusedWithTheReason)
{
    const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    EXPECT_EQ(loaded.ports, nullptr);
    EXPECT_EQ(loaded.error,
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение"));
}

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The shared libraries mapped into this process, by path.
std::set<QString> mappedLibraries()
{
    std::set<QString> libraries;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.contains(".so"))
            libraries.insert(QString::fromLocal8Bit(line.mid(path)));
    }
    return libraries;
}

// The module with Qt Multimedia's backend, once loaded on its worker; none if it took too long.
const MultimediaModule::Loaded* backendLoaded()
{
    const MultimediaModule::Loaded* loaded = nullptr;
    QObject context;
    MultimediaModule::withBackend().whenLoaded(&context,
                                               [&](const MultimediaModule::Loaded& answer) { loaded = &answer; });
    // The first load of a fresh cache also builds GStreamer's registry.
    (void)QTest::qWaitFor([&] { return loaded != nullptr; }, 60'000);
    return loaded;
}

} // namespace

TEST(MultimediaModule, TheProgramsModuleMakesEveryPortAndIsWaitedForOnTheMainThread)
{
    // Run alone (as the suite runs each test), nothing has loaded it yet.
    const bool loadedBefore = MultimediaModule::module().done();
    if (!loadedBefore) {
        EXPECT_FALSE(mapped("libQt6Multimedia")) << "this program links none of Qt Multimedia";
        EXPECT_FALSE(mapped("libpulse"));
    }
    QObject gone;
    bool reachedGone = false;
    {
        auto* context = new QObject;
        MultimediaModule::module().whenLoaded(context, [&](const MultimediaModule::Loaded&) { reachedGone = true; });
        delete context;
    }
    const MultimediaModule::Loaded* answered = nullptr;
    QThread* answeredOn = nullptr;
    MultimediaModule::module().whenLoaded(&gone, [&](const MultimediaModule::Loaded& loaded) {
        answered = &loaded;
        answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered != nullptr; }, 10'000));
    EXPECT_EQ(answeredOn, QThread::currentThread());
    if (!loadedBefore) {
        EXPECT_FALSE(reachedGone) << "a context gone before the module came hears nothing";
    }
    ASSERT_NE(answered->ports, nullptr) << answered->error.toStdString();
    if (!loadedBefore) {
        EXPECT_FALSE(mapped("libgstreamer")) << "Qt's backend is the players' and cameras' load: a sound never waits for it";
    }
    EXPECT_EQ(answered, &MultimediaModule::module().shared());
    EXPECT_TRUE(MultimediaModule::module().done());

    // Qt Multimedia came with the module.
    EXPECT_TRUE(mapped("libQt6Multimedia"));

    MultimediaPorts& ports = *answered->ports;
    for (const bool made : {ports.newSoundEffect() != nullptr, ports.newAudioCapture() != nullptr,
                            ports.newAudioPlayback() != nullptr, ports.newMediaPlayer() != nullptr,
                            ports.newCamera() != nullptr})
        EXPECT_TRUE(made);
    const std::unique_ptr<SoundEffectPort> sound = ports.newSoundEffect();
    int changes = 0;
    sound->statusChanged = [&] { ++changes; };
    static int runs = 0;
    sound->setSource(QUrl(QStringLiteral("file:///nonexistent/qelt-sound-%1.wav").arg(++runs)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sound->status() == SoundEffectPort::Status::error; }, 5000));
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(sound->isPlaying());
}

// A program that quits while the backend still loads on its worker ends, with status 0: the
// load runs out before the libraries' globals go (its exit once waited on a lock the load
// held while the load waited on a lock of a Qt global already destroyed). The children quit
// at once and a little later, at different points of the load; at least one surely quits
// during it.
TEST(MultimediaModule, AProgramThatQuitsWhileTheBackendLoadsEndsWithStatusZero)
{
    int quitDuringTheLoad = 0;
    for (const int after : {0, 0, 10, 20, 40}) {
        SCOPED_TRACE("quits after " + std::to_string(after) + " ms");
        // The first load of a fresh cache also builds GStreamer's registry.
        const std::optional<QByteArray> printed =
            test::runToACleanExit(QStringLiteral(QELT_MULTIMEDIA_QUIT_LAUNCH), {QString::number(after)}, 60'000);
        ASSERT_TRUE(printed);
        const QByteArray said = printed->trimmed();
        EXPECT_TRUE(said == "loading" || said == "loaded") << said.constData();
        quitDuringTheLoad += said == "loading" ? 1 : 0;
    }
    EXPECT_GT(quitDuringTheLoad, 0) << "no child quit while the backend loaded";
}

// Qt Multimedia's backend and the GStreamer elements a player is made of load on a worker before
// the first player or camera has the module: the first player, camera list, sound and voice output
// made on the main thread after that map no library. Against the private sound server, as a
// desktop has one.
TEST(MultimediaBackend, TheMainThreadsFirstPortsMapNoLibraryOnceTheModuleIsLoaded)
{
    if (qgetenv("QELT_AUDIO_SINK").isEmpty())
        GTEST_SKIP() << "no private sound server: run it through scripts/audio-sink-test.sh";
    ASSERT_FALSE(MultimediaModule::module().done()) << "run alone: nothing has loaded the module yet";
    const MultimediaModule::Loaded* loaded = backendLoaded();
    ASSERT_NE(loaded, nullptr) << "the module with its backend did not load";
    ASSERT_NE(loaded->ports, nullptr) << loaded->error.toStdString();
    MultimediaPorts& ports = *loaded->ports;

    const std::set<QString> before = mappedLibraries();
    const std::unique_ptr<MediaPlayerPort> player = ports.newMediaPlayer();
    player->setFramesWanted(true);
    const std::unique_ptr<CameraPort> camera = ports.newCamera();
    camera->hasCamera();
    const std::unique_ptr<SoundEffectPort> sound = ports.newSoundEffect();
    sound->setSource(QUrl(QStringLiteral("file:///nonexistent/qelt-sound.wav")));
    const std::unique_ptr<AudioPlaybackPort> output = ports.newAudioPlayback();
    output->start(48'000, 9'600, {});
    const std::set<QString> after = mappedLibraries();

    QStringList added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_TRUE(added.isEmpty()) << added.join(QStringLiteral(", ")).toStdString();
    output->stop();
}

namespace {

// The backend's players alive in this process, the ended ones still held included.
int livePlayers()
{
    int count = 0;
    for (QObject* object : QCoreApplication::instance()->findChildren<QObject*>())
        count += object->inherits("QMediaPlayer") ? 1 : 0;
    return count;
}

} // namespace

// A player let go while its decoder still works through the file keeps its pipeline, muted,
// until the decoder is done, and only then ends it: taken down mid-load, or while the decoder
// drained the last frames of a short file, the decoder's threads crashed in GStreamer now and
// then. A short file's rest is played out to its end; one with nothing loading or a long rest
// ends at once.
TEST(MultimediaModule, APlayerLetGoWhileItsDecoderWorksEndsOnlyOnceItIsDone)
{
    const MultimediaModule::Loaded* loaded = backendLoaded();
    ASSERT_NE(loaded, nullptr) << "the module with its backend did not load";
    ASSERT_NE(loaded->ports, nullptr) << loaded->error.toStdString();
    test::TempHome home;
    const auto video = [&](const QString& name, double seconds) {
        const QString path = home.path() + QStringLiteral("/") + name;
        test::makeTestVideo(path, {320, 240, 30, seconds, false, 0});
        return QUrl::fromLocalFile(path);
    };
    const QUrl shortClip = video(QStringLiteral("short.mp4"), 0.3);
    const QUrl longClip = video(QStringLiteral("long.mp4"), 4.0);

    enum class Before { nothing, loading, loaded };
    const struct {
        const char* what;
        Before before;
        QUrl source;
        bool kept;
    } cases[] = {
        {"nothing asked", Before::nothing, {}, false},
        {"still loading", Before::loading, shortClip, true},
        {"loaded, its whole rest with the decoder", Before::loaded, shortClip, true},
        {"loaded, a long rest", Before::loaded, longClip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(livePlayers(), 0);
        std::unique_ptr<MediaPlayerPort> player = loaded->ports->newMediaPlayer();
        player->setFramesWanted(true);
        if (c.before != Before::nothing)
            player->setSource(c.source);
        if (c.before == Before::loaded) {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return player->status() == MediaPlayerPort::Status::loaded && player->duration() > 0;
            }, 10'000));
        }
        if (c.before == Before::loading) {
            ASSERT_EQ(player->status(), MediaPlayerPort::Status::loading);
        }
        player.reset();
        EXPECT_EQ(livePlayers(), c.kept ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([] { return livePlayers() == 0; }, 10'000)) << "kept after its decoder was done";
    }
}

// A video plays on while the main thread is slow to take its frames: the backend hands a frame
// over by waiting for the receiving thread, and a handover of more than 300 ms failed the whole
// pipeline at its first frame (Qt's first picture of a frame sets up its converter, which on a
// busy machine took that long). Here whoever takes the first picture holds the main thread for
// longer than that.
TEST(MultimediaModule, AVideoPlaysOnWhenItsFirstPictureIsTakenSlowly)
{
    const MultimediaModule::Loaded* loaded = backendLoaded();
    ASSERT_NE(loaded, nullptr) << "the module with its backend did not load";
    ASSERT_NE(loaded->ports, nullptr) << loaded->error.toStdString();
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/clip.mp4");
    test::makeTestVideo(path, {320, 240, 25, 2.0, false, 0});

    std::unique_ptr<MediaPlayerPort> player = loaded->ports->newMediaPlayer();
    QStringList failures;
    int pictures = 0;
    bool ended = false;
    MediaPlayerPort::Events events;
    events.failed = [&](int, const QString& text) { failures << text; };
    events.statusChanged = [&](MediaPlayerPort::Status status) { ended = ended || status == MediaPlayerPort::Status::end; };
    events.frame = [&](const QImage& picture) {
        EXPECT_FALSE(picture.isNull());
        if (pictures++ == 0)
            QThread::msleep(500);
    };
    player->listen(std::move(events));
    player->setFramesWanted(true);
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended || !failures.isEmpty(); }, 15'000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(ended);
    EXPECT_GT(pictures, 1);
    player->setFramesWanted(false);
}

namespace {

void* fakeCameraModule()
{
    static void* const module = dlopen(QELT_FAKE_CAMERA, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        ADD_FAILURE() << dlerror();
    return module;
}

// The tests' camera (a GStreamer device drawing its test pattern) in this process's GStreamer,
// before the backend lists the cameras.
bool registerFakeCamera()
{
    void* module = fakeCameraModule();
    const auto registerCamera =
        module ? reinterpret_cast<bool (*)()>(dlsym(module, "qelt_register_fake_camera")) : nullptr;
    return registerCamera && registerCamera();
}

// The tests' camera's next frame fails the pipeline.
void failFakeCamera()
{
    void* module = fakeCameraModule();
    const auto fail = module ? reinterpret_cast<void (*)()>(dlsym(module, "qelt_fail_fake_camera")) : nullptr;
    ASSERT_NE(fail, nullptr);
    fail();
}

// Qt Multimedia's backend with the tests' camera listed; null after a failure.
const MultimediaModule::Loaded* backendWithFakeCamera()
{
    if (!registerFakeCamera())
        return nullptr;
    const MultimediaModule::Loaded* loaded = backendLoaded();
    if (!loaded || !loaded->ports) {
        ADD_FAILURE() << "no backend: " << (loaded ? loaded->error.toStdString() : std::string());
        return nullptr;
    }
    return loaded;
}

} // namespace

// A camera shows on while the main thread is slow to take its frames: its sink hands a frame
// over as the player's does, and the first picture made of one sets up Qt's converter.
TEST(MultimediaModule, ACameraShowsOnWhenItsFirstPictureIsTakenSlowly)
{
    if (MultimediaModule::module().done())
        GTEST_SKIP() << "run alone (as the suite runs each test): the backend may have listed the cameras already";
    const MultimediaModule::Loaded* loaded = backendWithFakeCamera();
    ASSERT_NE(loaded, nullptr);

    const std::unique_ptr<CameraPort> camera = loaded->ports->newCamera();
    ASSERT_TRUE(camera->hasCamera());
    QStringList failures;
    int pictures = 0;
    CameraPort::Events events;
    events.failed = [&](const QString& text) { failures << text; };
    events.frame = [&](const QImage& picture) {
        EXPECT_EQ(picture.size(), QSize(320, 240));
        if (pictures++ == 0)
            QThread::msleep(500);
    };
    camera->start(std::move(events));
    (void)QTest::qWaitFor([&] { return pictures >= 10 || !failures.isEmpty(); }, 15'000);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_GE(pictures, 10);
    camera->stop();
}

// A camera whose pipeline fails says what failed: the camera while it only shows, the video
// while it records.
TEST(MultimediaModule, ACameraThatFailsSaysWhetherTheCameraOrTheVideoFailed)
{
    const struct {
        bool recording;
        QString text;
    } cases[] = {
        {false, QStringLiteral("Не удалось включить камеру. Закройте окно и попробуйте снова.")},
        {true, QStringLiteral("Не удалось записать видео.")},
    };
    if (MultimediaModule::module().done())
        GTEST_SKIP() << "run alone (as the suite runs each test): the backend may have listed the cameras already";
    const MultimediaModule::Loaded* loaded = backendWithFakeCamera();
    ASSERT_NE(loaded, nullptr);
    const QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording ? "recording" : "showing");
        const std::unique_ptr<CameraPort> camera = loaded->ports->newCamera();
        QStringList failures;
        int pictures = 0;
        CameraPort::Events events;
        events.failed = [&](const QString& text) { failures << text; };
        events.frame = [&](const QImage&) { ++pictures; };
        camera->start(std::move(events));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pictures >= 3 || !failures.isEmpty(); }, 15'000));
        ASSERT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
        if (c.recording) {
            // The recorder joins the running pipeline with its flow held for a moment; the
            // failing frame is only sent once frames pass again, so that it is the recording's.
            camera->startRecording(folder.filePath(QStringLiteral("video.mov")));
            const int before = pictures;
            ASSERT_TRUE(QTest::qWaitFor([&] { return pictures >= before + 3 || !failures.isEmpty(); }, 15'000))
                << "no frame since the recording started";
            ASSERT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
        }
        const int beforeFailure = pictures;
        failFakeCamera();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 15'000))
            << "no failure; frames since the failing one was asked: " << pictures - beforeFailure;
        QTest::qWait(200);
        EXPECT_EQ(failures, QStringList{c.text}) << failures.join(QStringLiteral("; ")).toStdString();
        camera->stop();
    }
}

TEST(CameraSwitch, MovesToTheFirstListedCameraThatIsNotTheCurrentOne)
{
    const QList<QByteArray> three{"A", "B", "C"};
    struct Case {
        const char* name;
        QList<QByteArray> ids;
        std::optional<QByteArray> current;
        int next;
    };
    const Case cases[] = {
        {"the last current: back to the first", three, "C", 0},
        {"the first current: the second", three, "A", 1},
        {"the second current: the first again", three, "B", 0},
        {"none current: the first", three, std::nullopt, 0},
        {"a lone camera stays", {"A"}, "A", -1},
        {"no cameras", {}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextCameraIndex(c.ids, c.current), c.next);
    }
}
