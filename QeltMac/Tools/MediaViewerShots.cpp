// Renders the media viewer to PNG files: a photo at fit, the same zoomed in, one with its
// caption, the arrows and the context menu, a picture that could not be loaded, and a
// video frame on the video surface; a protected story's media (spinner, thumbnail under
// its spinner, picture, failure); and the camera sheet (live, review and without a
// camera), the avatar crop sheet and the storage settings page (narrow and wide), light
// and dark: MediaViewerShots <folder>.
// The viewer is dark in either theme, so it has one set. Pictures are drawn
// here, nothing is fetched. Runs under any platform; QT_QPA_PLATFORM=offscreen is set
// when none is given.

#include "Camera/AvatarCropSheet.h"
#include "Camera/CameraCaptureSheet.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloadSettings.h"
#include "MediaViewer/MediaDownloads.h"
#include "MediaViewer/MediaViewerView.h"
#include "MediaViewer/ProtectedStoryMediaMac.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSink.h"
#include "VideoKit/VideoSurface.h"
#include "MediaViewer/ZoomImageView.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace qelt;

QImage drawn(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 140, 240));
    // Wrapped round the colour circle: hue 330 ends at 20.
    g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 220, 120));
    p.fillRect(image.rect(), g);
    // The line width follows the picture's width, 16 px at 3200 and 4 px at 800, so the lines look
    // alike once the pictures are scaled to the same size.
    p.setPen(QPen(QColor(255, 255, 255, 160), size.width() / 200.0));
    for (int i = 1; i < 8; ++i)
        p.drawLine(0, size.height() * i / 8, size.width(), size.height() * i / 8);
    return image;
}

// Stands in for the file store: addresses are resolved as usual, pictures are drawn on demand, and
// whole files are refused as if the network had failed.
class DrawnFiles final : public MediaFiles {
public:
    std::optional<QUrl> address(const QString& text) const override
    {
        return MediaAddress::resolve(text, QUrl(QStringLiteral("https://qelt.example")), {});
    }
    // There is no co_return here, so this is a plain function and the error leaves the call
    // itself. In image() below, which is a coroutine, it comes out when the task is awaited.
    QCoro::Task<QString> file(QUrl) override { throw MediaFileError(MediaFileError::Case::network); }
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl address, int) override
    {
        // Any address with "gone" in its path fails with 404; that is how the failure picture is
        // brought about.
        if (address.path().contains(QLatin1String("gone")))
            throw MediaFileError(MediaFileError::Case::notFound, 404);
        co_return drawn({3200, 2400}, 20);
    }
    QCoro::Task<QImage> localImage(QString, int) override { co_return drawn({800, 600}, 200); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
};

// A camera that shows a drawn picture and takes it as the photo.
class DrawnCamera final : public CameraBackend {
public:
    // Read again at each hasCamera call, so it has to be changed before the sheet that should find
    // no camera is built.
    bool present = true;
    bool hasCamera() const override { return present; }
    // The frame is in the sink before ready goes out, and both happen within this call, so a
    // listener has to be connected before start.
    void start(VideoSink* preview) override
    {
        preview->setVideoFrame(drawn({1280, 720}, 190));
        Q_EMIT ready();
    }
    void stop() override {}
    // The photo has another hue than the live frame, 30 against 190, so the review picture cannot
    // be mistaken for the preview.
    void takePhoto() override { Q_EMIT photoTaken(drawn({1280, 720}, 30)); }
    void startRecording(const QString&) override {}
    void stopRecording() override {}
    void switchCamera() override {}
};

// The address doubles as the id, so items shown together need different addresses. The message is
// always set, which the caption line in main relies on.
ViewerItem item(const QString& kind, const QString& url)
{
    ViewerItem out;
    out.id = url;
    out.attachment.kind = kind;
    out.attachment.url = url;
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderName = QStringLiteral("Ольга");
    // A fixed moment in UTC. The viewer is given UTC as well, so the time it shows does not depend
    // on the machine.
    message.createdAt = Date::fromMilliseconds(QDateTime(QDate(2026, 6, 14), QTime(18, 40), QTimeZone::utc()).toMSecsSinceEpoch());
    out.message = message;
    return out;
}

// A story's media as its loader would publish them, set by hand.
class DrawnStoryLoader final : public StoryMediaLoader114 {
public:
    // Set these fields first and call publish() afterwards: the signals carry no values, so
    // listeners have to read them back through the getters.
    QImage thumb;
    QImage full;
    bool failure = false;
    std::optional<bool> admission = true;
    QImage thumbnail() const override { return thumb; }
    QImage image() const override { return full; }
    bool failed() const override { return failure; }
    std::optional<bool> admitted() const override { return admission; }
    // Sends all four signals, whether or not the values behind them have changed.
    void publish()
    {
        Q_EMIT thumbnailChanged();
        Q_EMIT imageChanged();
        Q_EMIT failedChanged();
        Q_EMIT admissionChanged();
    }
};

// Expects a widget that is already in the wanted state; it does not show it. The 60 ms let pending
// layout and painting run. The path is printed only when the file was written.
bool save(QWidget& widget, const QDir& folder, const QString& name)
{
    QTest::qWait(60);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to run before QApplication, which chooses the platform as it is built.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder folder = shotFolder(argc, argv, "MediaViewerShots");
    if (folder.exitCode)
        return folder.exitCode;

    DrawnFiles files;
    ViewerState state;
    MediaViewerView view(state, files, [] {}, QTimeZone::utc());
    view.resize(1100, 720);
    view.show();
    // Results are gathered with &=, which still makes each call after a failure, so one bad file
    // does not stop the other pictures.
    bool ok = true;

    // Opens at index 1, the middle of three, so there is a neighbour on either side.
    state.show({item("image", "/uploads/a.jpg"), item("image", "/uploads/b.jpg"), item("image", "/uploads/gone.jpg")}, 1,
               QStringLiteral("me"), [](const QString&) {});
    // Waits for the picture to come in, for up to 3 s. On a timeout the run goes on and saves
    // whatever the view shows then.
    QTest::qWaitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }, 3000);
    ok &= save(view, folder.dir, QStringLiteral("viewer-photo"));

    ZoomImageView* picture = view.picture();
    const QPointF at(picture->width() * 0.3, picture->height() * 0.4);
    // One wheel turn of 8 notches, as Qt counts 120 for a notch, at 30% of the width and 40% of
    // the height. sendEvent delivers it before returning, so no wait for the event itself is
    // needed.
    QWheelEvent wheel(at, picture->mapToGlobal(at), {}, {0, 120 * 8}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picture, &wheel);
    ok &= save(view, folder.dir, QStringLiteral("viewer-photo-zoomed"));

    // With its caption, the file buttons, the arrows under the pointer and the menu open.
    MediaDownloads downloads(files, nullptr);
    view.setDownloads(&downloads);
    ViewerItem captioned = item("image", "/uploads/c.jpg");
    captioned.message->text = QStringLiteral("Закат над озером, последний вечер у бабушки. Завтра уезжаем, а пока "
                                             "сидим на веранде и смотрим, как гаснет небо.");
    state.show({item("image", "/uploads/a.jpg"), captioned, item("image", "/uploads/gone.jpg")}, 1,
               QStringLiteral("me"), [](const QString&) {});
    QTest::qWaitFor([&] { return view.shows() == MediaViewerView::Shows::picture; }, 3000);
    // No real pointer is over the window, so its arrival is made up, at the centre of the 1100 x
    // 720 view.
    QEnterEvent enter(QPointF(550, 360), QPointF(550, 360), view.mapToGlobal(QPointF(550, 360)));
    QApplication::sendEvent(&view, &enter);
    QTest::qWait(250);
    ok &= save(view, folder.dir, QStringLiteral("viewer-caption"));
    {
        // An opened menu is a window of its own and would be missing from the view's grab. So it
        // is styled and sized without being opened, then painted onto the view's picture.
        std::unique_ptr<QMenu> menu(view.makeMenu());
        menu->ensurePolished();
        menu->adjustSize();
        QTest::qWait(60);
        QImage shot = view.grab().toImage();
        QPainter painter(&shot);
        painter.drawPixmap(QPoint(520, 300), menu->grab());
        // Ends the painting before the image is saved.
        painter.end();
        const QString path = folder.dir.filePath(QStringLiteral("viewer-menu.png"));
        ok &= shot.save(path);
        std::printf("%s\n", qPrintable(path));
    }

    // From index 1 to 2, the "gone" address, whose load fails.
    state.step(1);
    QTest::qWaitFor([&] { return view.shows() == MediaViewerView::Shows::failure; }, 3000);
    ok &= save(view, folder.dir, QStringLiteral("viewer-failure"));
    view.resize(520, 420);
    ok &= save(view, folder.dir, QStringLiteral("viewer-failure-narrow"));
    view.resize(1100, 720);

    // A frame as the player would hand it; the controls are the ones a video shows.
    VideoSurface surface;
    surface.resize(640, 360);
    surface.setCornerRadius(16);
    // 1280 x 720 on a 640 x 360 surface: the same 16:9 shape at half the size.
    surface.sink()->setVideoFrame(drawn({1280, 720}, 140));
    ok &= save(surface, folder.dir, QStringLiteral("video-surface"));

    // A portrait story over the story viewer's black.
    {
        DrawnStoryLoader loader;
        StatusItem story;
        story.id = QStringLiteral("story");
        story.kind = QStringLiteral("photo");
        StatusPlaybackGate gate(story, [] { return 5; }, nullptr, true);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette black = host.palette();
        black.setColor(QPalette::Window, Qt::black);
        host.setPalette(black);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes host the owner of the new widget, so host deletes it. The loader and
        // the gate are declared earlier and so outlive it.
        layout->addWidget(new ProtectedStoryMediaMac(&loader, &gate));
        host.resize(360, 640);
        host.show();
        // Neither a thumbnail nor a picture has been set yet, so only the spinner can show.
        ok &= save(host, folder.dir, QStringLiteral("story-spinner"));
        // 72 x 128 has the same 9:16 shape as the 360 x 640 host.
        loader.thumb = drawn({72, 128}, 260);
        loader.publish();
        ok &= save(host, folder.dir, QStringLiteral("story-thumbnail"));
        loader.full = drawn({1600, 1200}, 20); // a landscape photo: fitted, its aspect kept
        loader.publish();
        ok &= save(host, folder.dir, QStringLiteral("story-picture"));
        // The picture is taken back and the admission made unknown along with the failure, then
        // all of it is published at once. The thumbnail stays set.
        loader.full = {};
        loader.admission = std::nullopt;
        loader.failure = true;
        loader.publish();
        ok &= save(host, folder.dir, QStringLiteral("story-failure"));
    }

    ShotTheme theme;
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        // A new camera for each look, so it starts out present again after the last round switched
        // it off.
        DrawnCamera camera;
        {
            CameraCaptureSheet sheet(camera, {}, [](QString) {}, [] {});
            sheet.show();
            ok &= save(sheet, folder.dir, QStringLiteral("camera-live-") + look);
            sheet.capture().takePhoto();
            // The review is waited for, as the sheet may need some turns of the event loop after
            // the shot.
            QTest::qWaitFor([&] { return sheet.showsReview(); }, 3000);
            ok &= save(sheet, folder.dir, QStringLiteral("camera-review-") + look);
        }
        camera.present = false;
        CameraCaptureSheet none(camera, {}, [](QString) {}, [] {});
        none.show();
        ok &= save(none, folder.dir, QStringLiteral("camera-none-") + look);
        AvatarCropSheet crop(drawn({3000, 2250}, 330), [](std::optional<QString>) {});
        crop.show();
        // Zoomed first, so the drag of 40 to the right and 30 up applies to the picture at 1.6
        // times its size.
        crop.setZoom(1.6);
        crop.drag({40, -30});
        ok &= save(crop, folder.dir, QStringLiteral("avatar-crop-") + look);
        // Settings held in memory and made anew, so the page shows its defaults and the user's own
        // settings are left alone.
        UserDefaults defaults(UserDefaults::inMemory);
        MediaAutoDownloadSettings090 downloadSettings(defaults);
        MediaDownloadSettings storage(downloadSettings);
        // One page resized in turn, 380 and then 720 wide, each width giving its own file, such as
        // storage-settings-narrow-dark.png.
        for (const auto& [width, name] : {std::pair{380, QStringLiteral("narrow")}, std::pair{720, QStringLiteral("wide")}}) {
            storage.resize(width, 900);
            storage.show();
            QTest::qWait(30);
            ok &= save(storage, folder.dir, QStringLiteral("storage-settings-%1-%2").arg(name, look));
        }
    }
    return ok ? 0 : 1;
}
