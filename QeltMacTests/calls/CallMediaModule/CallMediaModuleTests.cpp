// The call media module as the program loads it, in a test program that links no WebRTC
// (as the program does not): the real module beside the program gives a media that makes a
// peer connection and an offer; a missing module and one of another version are refused
// with a Russian reason, and a call over a missing module ends with that reason, no crash.

#include "CallMedia/CallMediaModule.h"
#include "CallMedia/CallVideoView.h"

#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallTexts.h"
#include "Harness/TestTask.h"
#include "Shell/ProgramModule.h"

#include <QtCore/QSemaphore>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>

using namespace qelt;

namespace {

const QString missingReason =
    QStringLiteral("не найден модуль звонков libqelt-callmedia-missing.so, переустановите приложение");

// A video view of the module: it draws the track's last frame, a colour here.
struct FrameView final : CallVideoView {
    explicit FrameView(QWidget* parent) : CallVideoView(parent) {}
    CallVideoTrack track;
    std::optional<bool> mirror;
    QColor frame;
    void setTrack(const CallVideoTrack& next) override { track = next; }
    void setFill(bool) override {}
    void setMirror(bool next) override { mirror = next; }
    void setCornerRadius(double) override {}
    void paintEvent(QPaintEvent*) override
    {
        if (track && frame.isValid())
            QPainter(this).fillRect(rect(), frame);
    }
};

struct FrameViews final : CallVideoViews {
    std::vector<QPointer<FrameView>> made;
    CallVideoView* makeView(QWidget* parent) override
    {
        auto* view = new FrameView(parent);
        made.emplace_back(view);
        return view;
    }
};

struct FrameMedia final : CallDesktopMedia {
    FrameViews views;
    QCoro::Task<bool> requestMediaAccess(bool) override { co_return true; }
    QCoro::Task<CallCameraAccess> requestCameraAccess() override { co_return CallCameraAccess::granted; }
    void openAccessSettings() override {}
    bool isApplicationActive070() const override { return true; }
    bool isCameraAvailable070() const override { return true; }
    QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool) override
    {
        co_return std::make_shared<test::RigStream>();
    }
    std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>&) override { return nullptr; }
    CallCameraAccess cameraAccess() const override { return CallCameraAccess::granted; }
    std::shared_ptr<CallDesktopStream> current() const override { return nullptr; }
    CallMediaDevices* devices() override { return nullptr; }
    CallVideoViews* videoViews() override { return &views; }
};

struct FrameEntry final : CallMediaModuleEntry {
    std::shared_ptr<FrameMedia> media = std::make_shared<FrameMedia>();
    std::shared_ptr<CallDesktopMedia> makeMedia() override { return media; }
    std::vector<ScreenSource> shareableContent() override { return {}; }
};

// A module whose load on the worker waits until the test lets it end; without an entry it fails.
struct SlowModule {
    FrameEntry* entry = nullptr;
    QSemaphore go;
    std::once_flag once;
    CallMediaModule::Loaded loaded;
    const CallMediaModule::Loaded& get()
    {
        std::call_once(once, [this] {
            go.acquire();
            loaded = entry ? CallMediaModule::Loaded{entry, {}} : CallMediaModule::Loaded{nullptr, missingReason};
        });
        return loaded;
    }
    // Asked on the module's worker, as the program's module is.
    CallMediaModule::Loader loader()
    {
        return SharedModule<CallMediaModule::Loaded>::onWorker([this]() -> const CallMediaModule::Loaded& {
            return get();
        });
    }
};

// The window a view is shown in: its placeholder is green.
struct Tile final : QWidget {
    Tile() { resize(40, 40); }
    void paintEvent(QPaintEvent*) override
    {
        if (!view || view->property(CallMediaModule::standInProperty).toBool())
            QPainter(this).fillRect(rect(), Qt::green);
    }
    CallVideoView* view = nullptr;
};

QColor middle(QWidget& widget)
{
    return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

} // namespace

// A view asked for while the module loads on its worker does not wait for it: it stands in,
// showing the window's placeholder, and takes the module's view with what was asked of it
// meanwhile once the load ends; a frame of the track after that shows.
TEST(CallMediaModule, AViewAskedForDuringTheLoadShowsTheTracksFramesOnceItEnds)
{
    FrameEntry entry;
    SlowModule module;
    module.entry = &entry;
    const std::shared_ptr<CallDesktopMedia> media =
        CallMediaModule::mediaAtFirstUse(module.loader());
    std::shared_ptr<CallLocalStream> stream;
    startDetached([&]() -> QCoro::Task<void> { stream = co_await media->makeLocalStream(false); });

    CallVideoViews* views = media->videoViews();
    ASSERT_NE(views, nullptr);
    EXPECT_NE(views, &entry.media->views) << "the module's views only after the load";
    Tile tile;
    tile.view = views->makeView(&tile);
    tile.view->setGeometry(tile.rect());
    const CallVideoTrack track(std::make_shared<int>(1));
    tile.view->setTrack(track);
    tile.view->setMirror(true);
    EXPECT_EQ(middle(tile), QColor(Qt::green)) << "the placeholder shows meanwhile";

    module.go.release();
    ASSERT_TRUE(test::waitUntil([&] { return stream != nullptr; }));
    ASSERT_EQ(entry.media->views.made.size(), 1u);
    FrameView* real = entry.media->views.made[0];
    ASSERT_TRUE(real);
    EXPECT_EQ(real->parentWidget(), tile.view);
    EXPECT_EQ(real->geometry(), tile.view->rect());
    EXPECT_EQ(real->track, track);
    EXPECT_EQ(real->mirror, true);
    EXPECT_FALSE(tile.view->property(CallMediaModule::standInProperty).toBool());
    real->frame = Qt::red;
    EXPECT_EQ(middle(tile), QColor(Qt::red));
    // What the window asks later reaches the module's view, and new views are the module's own.
    tile.view->setTrack(CallVideoTrack());
    EXPECT_FALSE(real->track);
    EXPECT_EQ(media->videoViews(), &entry.media->views);
}

TEST(CallMediaModule, AFailedLoadLeavesAViewAskedForMeanwhileOnThePlaceholderAndTheStreamItsReason)
{
    SlowModule module;
    const std::shared_ptr<CallDesktopMedia> media =
        CallMediaModule::mediaAtFirstUse(module.loader());
    // The call's start: its stream, whose failure is the call's error line.
    std::optional<QString> error;
    startDetached([&]() -> QCoro::Task<void> {
        try {
            co_await media->makeLocalStream(true);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    });

    CallVideoViews* views = media->videoViews();
    ASSERT_NE(views, nullptr);
    Tile tile;
    tile.view = views->makeView(&tile);
    tile.view->setGeometry(tile.rect());
    tile.view->setTrack(CallVideoTrack(std::make_shared<int>(1)));
    module.go.release();
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, missingReason);
    EXPECT_TRUE(tile.view->property(CallMediaModule::standInProperty).toBool());
    EXPECT_EQ(middle(tile), QColor(Qt::green));
    EXPECT_EQ(media->videoViews(), nullptr) << "later views are placeholders from the start";
}

TEST(CallMediaModule, LoadingTellsWhyAModuleIsRefused)
{
    struct Row {
        const char* file;
        QString error;
    };
    const std::vector<Row> rows{
        {"libqelt-callmedia-missing.so", missingReason},
        {"libqelt-callmedia-other-version.so",
         QStringLiteral("модуль звонков libqelt-callmedia-other-version.so другой версии (999, нужна 1), "
                        "переустановите приложение")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const CallMediaModule::Loaded loaded = CallMediaModule::load(row.file);
        EXPECT_EQ(loaded.entry, nullptr);
        EXPECT_EQ(loaded.error, row.error);
    }
}

TEST(CallMediaModule, TheProgramsModuleGivesAMediaThatMakesAnOffer)
{
    // The test program itself has none of the library: it all comes with the module.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN6webrtc13TaskQueueBase7CurrentEv"), nullptr);
    const CallMediaModule::Loaded& loaded = CallMediaModule::module().shared();
    ASSERT_NE(loaded.entry, nullptr) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.error.isEmpty());

    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse();
    int taken = 0;
    media->engineTaken = [&] { ++taken; };
    const std::shared_ptr<CallPeerConnection> peer = media->makePeerConnection({});
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(taken, 1) << "the first connection makes the engine";
    EXPECT_NE(dynamic_cast<CallDesktopPeer*>(peer.get()), nullptr) << "its peers are the program's kind";
    const CallSessionDescription offer = test::runTask(peer->createOffer());
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("m=audio"))) << offer.sdp.toStdString();
    EXPECT_NE(media->videoViews(), nullptr);
    peer->close();
}

// A call's first need is its stream: the module loads on a worker, awaited, and its
// media starts the microphone (silence where no sound server runs).
TEST(CallMediaModule, ACallsFirstStreamLoadsTheModuleOnAWorker)
{
    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse();
    int taken = 0;
    media->engineTaken = [&] { ++taken; };
    const std::shared_ptr<CallLocalStream> stream = test::runTask(media->makeLocalStream(false));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->hasAudio());
    EXPECT_FALSE(stream->hasVideo());
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(media->current().get(), dynamic_cast<CallDesktopStream*>(stream.get()));
    ASSERT_NE(media->devices(), nullptr);
    for (const CallMediaDevice& input : media->devices()->audioInputs())
        EXPECT_FALSE(input.id.empty());
    stream->stop();
    test::runTask(stream->waitForStop());
}

TEST(CallMediaModule, ACallOverAMissingModuleEndsWithTheReasonAndNothingElse)
{
    const auto missing = [] () -> const CallMediaModule::Loaded& {
        static const CallMediaModule::Loaded loaded = CallMediaModule::load("libqelt-callmedia-missing.so");
        return loaded;
    };
    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse(missing);
    test::EngineRig rig(QStringLiteral("u1"));
    CallEngine::Ports ports = rig.ports();
    ports.media = media;
    const std::shared_ptr<CallEngine> engine = CallEngine::create(ports);

    engine->join(QStringLiteral("room-1"), true, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, false,
                 QStringLiteral("u2"));
    ASSERT_TRUE(test::waitUntil([&] { return engine->lastError().has_value(); }));
    EXPECT_EQ(*engine->lastError(), CallTexts::deviceFailed(missingReason));
    EXPECT_FALSE(engine->active());
    EXPECT_TRUE(test::waitUntil([&] { return engine->inFlight() == 0; }));
    // The rest of the media reads as none: no devices to list, placeholders for video.
    EXPECT_EQ(media->devices(), nullptr);
    EXPECT_EQ(media->videoViews(), nullptr);
    EXPECT_EQ(media->cameraAccess(), CallCameraAccess::blocked);
    EXPECT_EQ(media->current(), nullptr);
}
