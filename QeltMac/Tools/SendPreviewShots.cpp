// Renders the send preview to PNG files, light and dark: a video with its poster, a
// video whose poster did not decode, a file over the size limit, several items in the
// strip with the pointer over one, a photo that does not open, and a photo with its
// editing tools (viewing, filters, drawing, cropping), at the sheet's narrowest width and
// wide: SendPreviewShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/PhotoPreviewCache.h"
#include "ChatMedia/PhotoStageView.h"
#include "ChatMedia/SendPreviewPhotoTools.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/SendPreviewSheet.h"
#include "ChatMedia/SendPreviewStrip.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

using namespace qelt;

// A summer evening over a field, as a first picture of a video would be.
QImage drawnPoster()
{
    // A new QImage holds undefined pixels. The two fills below cover it whole, the sky 460 rows
    // high and the field 260, 460 + 260 = 720, so nothing undefined reaches the picture.
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    // The gradient ends at y 460, where the field begins, so the sky has its warmest colour at the
    // horizon.
    QLinearGradient sky(0, 0, 0, 460);
    sky.setColorAt(0, QColor(70, 110, 190));
    sky.setColorAt(1, QColor(245, 180, 120));
    p.fillRect(0, 0, 1280, 460, sky);
    p.fillRect(0, 460, 1280, 260, QColor(70, 120, 60));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 150));
    // With its centre at y 400 and a radius of 70 the sun reaches down to y 470, so its last 10
    // rows lie over the field. It is drawn last for that reason.
    p.drawEllipse(QPointF(900, 400), 70, 70);
    return image;
}

// A file over the limit, and the strip with photos, a video and the file, the pointer
// over the second tile; and a photo that does not open.
bool shootOthers(const QDir& folder, const QString& photo, QSize size, const QString& suffix)
{
    // Turns false at the first shot that is not written and stays so, while the remaining shots
    // are still tried.
    bool ok = true;
    // Runs the pending events, then grabs the sheet as it stands; the caller must have shown it
    // and waited for its content. The name "strip" with the suffix "wide-dark" gives
    // "send-preview-strip-wide-dark.png".
    const auto save = [&](SendPreviewSheet& sheet, const QString& name) {
        QCoreApplication::processEvents();
        const QString path = folder.filePath(QStringLiteral("send-preview-%1-%2.png").arg(name, suffix));
        const bool saved = sheet.grab().save(path);
        if (saved)
            std::printf("%s\n", qPrintable(path));
        ok &= saved;
    };
    {
        // The controller and the draft are declared before the sheet built from them. Locals are
        // destroyed in reverse order, so both outlive it.
        ChatMediaController media;
        SendDraft draft;
        PickedFile file;
        // No such file has to exist: the name and the size are filled in by hand rather than read
        // from the disk.
        file.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Отчёт за год.pdf"));
        file.name = QStringLiteral("Отчёт за год.pdf");
        file.size = 31'500'000;
        // The three lists are photos, videos and files, in that order, and an empty one adds
        // nothing.
        draft.append({}, {}, {file});
        SendPreviewSheet sheet(draft, QStringLiteral("Бабушка"), media);
        sheet.resize(size);
        sheet.show();
        save(sheet, QStringLiteral("file"));
    }
    {
        // A name longer than two lines.
        ChatMediaController media;
        SendDraft draft;
        PickedFile file;
        file.name = QStringLiteral("Протокол общего собрания садового товарищества «Рассвет» за 2025 год, "
                                   "с приложениями, сметой и списком членов товарищества (окончательная редакция, копия "
                                   "для правления после замечаний ревизионной комиссии).pdf");
        // The name is set first here because the address is built from it, which keeps the two in
        // step.
        file.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + file.name);
        file.size = 2'400'000;
        draft.append({}, {}, {file});
        SendPreviewSheet sheet(draft, QStringLiteral("Бабушка"), media);
        sheet.resize(size);
        sheet.show();
        save(sheet, QStringLiteral("file-long-name"));
    }
    {
        ChatMediaController media;
        SendDraft draft;
        PickedFile video;
        video.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Дача, июль.mp4"));
        video.name = QStringLiteral("Дача, июль.mp4");
        video.size = 18'400'000;
        PickedFile file;
        file.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Список.txt"));
        file.name = QStringLiteral("Список.txt");
        file.size = 2'300;
        // The same picture is passed twice, followed by one video and one file, so a single photo
        // on the disk is enough for a strip of mixed items.
        draft.append({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(photo)}, {video}, {file});
        SendPreviewSheet sheet(draft, QStringLiteral("Семья"), media);
        sheet.resize(size);
        sheet.show();
        // The tiles get their pictures some time after the sheet is shown, so this runs events
        // until the second one has its own, for 5 seconds at most. The result is not used: after a
        // timeout the shot is taken with the tile as it is.
        QTest::qWaitFor([&] { return !sheet.strip()->tiles()[1].image.isNull(); }, 5000);
        // The tile's rectangle is in the strip's own coordinates, so the move is sent to the strip
        // and not to the sheet. Index 1 is the same tile that was waited for.
        QTest::mouseMove(sheet.strip(), sheet.strip()->tileRect(1).center());
        save(sheet, QStringLiteral("strip"));
    }
    {
        ChatMediaController media;
        SendDraft draft;
        // The suffix makes a path beside the real photo at which this program writes nothing, so
        // opening it fails.
        draft.append({QUrl::fromLocalFile(photo + QStringLiteral(".missing"))}, {}, {});
        SendPreviewSheet sheet(draft, QStringLiteral("Бабушка"), media);
        sheet.resize(size);
        sheet.show();
        // The failure is reported later than show(), so the shot waits until the previews list
        // one; a grab made at once could show the photo as still loading.
        QTest::qWaitFor([&] { return !sheet.previews()->failed().empty(); }, 5000);
        save(sheet, QStringLiteral("broken"));
    }
    return ok;
}

// Takes one picture of a sheet holding a single video, with a drawn poster or with what the stage
// shows by itself for a file that is not there. It prints nothing; the caller reports the path or
// counts the failure.
bool shoot(const QString& path, bool poster)
{
    ChatMediaController media;
    SendDraft draft;
    PickedFile video;
    video.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Дача, июль.mp4"));
    video.name = QStringLiteral("Дача, июль.mp4");
    video.size = 18'400'000;
    draft.append({}, {video}, {});
    SendPreviewSheet sheet(draft, QStringLiteral("Бабушка"), media);
    sheet.resize(900, 700);
    sheet.show();
    // Lets the sheet finish its own first work on the video before the poster is put in and the
    // stage's lines are read.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    if (poster) {
        // The stage's present lines are read and handed back with the poster, so the picture
        // changes and the text stays. value() gives an empty string where a line is missing, so a
        // shorter list does no harm.
        const QStringList lines = sheet.stage()->lines();
        sheet.stage()->showVideo(video.url, drawnPoster(), lines.value(0), lines.value(1));
    }
    QCoreApplication::processEvents();
    return sheet.grab().save(path);
}

// The photo's sheet in each of its tools, at one size; false when a shot was not saved.
bool shootPhoto(const QDir& folder, const QString& photo, QSize size, const QString& suffix)
{
    // One sheet goes through all four shots in turn, so each begins from what the steps before it
    // left. Moving or dropping a step changes the pictures after it.
    ChatMediaController media;
    SendDraft draft;
    draft.append({QUrl::fromLocalFile(photo)}, {}, {});
    SendPreviewSheet sheet(draft, QStringLiteral("Бабушка"), media);
    sheet.resize(size);
    sheet.show();
    PhotoStageView* stage = sheet.stage()->photoStage();
    // The photo is loaded after the sheet is shown, and stageFit() holds no value until the stage
    // has placed it. The drawing step below takes the photo's frame from the same fit.
    QTest::qWaitFor([&] { return stage->stageFit().has_value(); }, 5000);
    SendPreviewPhotoTools* tools = sheet.photoTools();
    bool ok = true;
    // Works as the lambda in shootOthers does, but for this one sheet and with "photo" in the file
    // name, as in "send-preview-photo-draw-narrow-light.png".
    const auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        const QString path = folder.filePath(QStringLiteral("send-preview-photo-%1-%2.png").arg(name, suffix));
        const bool saved = sheet.grab().save(path);
        if (saved)
            std::printf("%s\n", qPrintable(path));
        ok &= saved;
    };
    save(QStringLiteral("view"));
    tools->toggleFilters();
    tools->chooseFilter(PhotoFilter::sepia);
    save(QStringLiteral("filters"));
    tools->startDrawing();
    // Read after drawing has started, so the stroke is placed by the fit in force in this tool and
    // not by an earlier one.
    const QRectF frame = stage->stageFit()->frame;
    QTest::mousePress(stage, Qt::LeftButton, {}, frame.center().toPoint());
    // Eight moves draw a curve that steepens to the lower right of the photo's centre: step 1 is
    // at (12, 2), step 4 at (48, 32) and step 8 at (96, 128). The release below repeats the last
    // point, so the stroke ends where the moves did.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(stage, (frame.center() + QPointF(step * 12, step * step * 2)).toPoint());
    QTest::mouseRelease(stage, Qt::LeftButton, {}, (frame.center() + QPointF(96, 128)).toPoint());
    save(QStringLiteral("draw"));
    // Drawing is left before cropping begins. The quarter turn is made before the shot, so the
    // crop picture shows the photo rotated.
    tools->leaveTool();
    tools->startCrop();
    tools->rotateCropLeft();
    save(QStringLiteral("crop"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // The platform is read when QApplication is constructed, so this cannot move below it.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "SendPreviewShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        // Two looks, each with and without a poster, give four video pictures, all at the one size
        // that shoot() sets.
        for (const bool poster : {true, false}) {
            const QString path = shots.dir.filePath(QStringLiteral("send-preview-video-%1-%2.png")
                                                        .arg(poster ? u"poster"_qs : u"plain"_qs,
                                                             dark ? u"dark"_qs : u"light"_qs));
            if (shoot(path, poster))
                std::printf("%s\n", qPrintable(path));
            else
                ++failures;
        }
    }
    // Holds the photo that the sheets below load from the disk. The folder is deleted with this
    // object, so it has to live until the last of them is done.
    QTemporaryDir pictures;
    const QString photo = pictures.filePath(QStringLiteral("Поле.jpg"));
    // The folder is checked before anything is written to it. Without the photo none of the shots
    // below can be made, so the run ends with 1; the video pictures already written stay.
    if (!pictures.isValid() || !drawnPoster().save(photo, "JPG"))
        return 1;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? u"dark"_qs : u"light"_qs;
        // The chain stops at the first call that returns false, so the later sizes of that look
        // are skipped and the look counts as one failure. When all succeed, each call writes four
        // files: 4 calls for 2 looks give 32, besides the four of the video.
        if (!shootPhoto(shots.dir, photo, {900, 700}, u"wide-"_qs + look)
            || !shootPhoto(shots.dir, photo, {760, 600}, u"narrow-"_qs + look)
            || !shootOthers(shots.dir, photo, {900, 700}, u"wide-"_qs + look)
            || !shootOthers(shots.dir, photo, {760, 600}, u"narrow-"_qs + look))
            ++failures;
    }
    // The count itself is not passed on: one failure or several give the same exit code 1.
    return failures == 0 ? 0 : 1;
}
