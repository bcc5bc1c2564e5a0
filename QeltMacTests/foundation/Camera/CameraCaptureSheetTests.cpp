/*
 * Runs the camera sheet against a fake camera, from the live preview through a take and its review
 * to handing the file over. The fake emits its signals inside the calls made on it, so the
 * preview, errors and finished movies can be checked at once, while photo files and their removal
 * need a wait. The first group of tests builds the sheet directly and acts as its presenter,
 * counting what it accepts and cancels. The last two go through presentCameraSheet(), which copies
 * the used take and ends the sheet. Takes live in the temporary media folder and must be gone once
 * their sheet is.
 */
#include "Camera/CameraCaptureSheet.h"
#include "ViewKit/ViewTheme.h"
#include "Media/TempMedia.h"
#include "VideoKit/VideoSurface.h"

#include "Harness/KitButtons.h"
#include "Harness/MediaBackend.h"
#include "Harness/TempHome.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSink.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// A single colour over the whole frame, so that one pixel is enough to tell which frame or photo
// is shown or saved.
QImage drawn(QColor colour)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A camera that answers at once with drawn frames and photos.
class FakeCamera final : public CameraBackend {
public:
    // The tests set these two before open(), because the sheet asks for the camera while it is
    // being opened.
    bool present = true;
    bool failStart = false;
    // Set by start() and by nothing else in the fake, so a non-null value shows that the camera
    // was started.
    VideoSink* sink = nullptr;
    QStringList recordings;
    int stops = 0;
    // Photos asked for and not delivered yet, when the camera is slow to answer.
    bool slowPhotos = false;
    // Counts requests even when slowPhotos holds back the answer; the test then emits photoTaken
    // itself.
    int photosAsked = 0;

    bool hasCamera() const override { return present; }
    // Notes the sink before it may fail, so a failed start still counts as a start. The frame is
    // delivered before ready(), so a picture is already there when the sheet learns that the
    // camera works.
    void start(VideoSink* preview) override
    {
        sink = preview;
        if (failStart)
            return Q_EMIT failed(QStringLiteral("Не удалось включить камеру. Закройте окно и попробуйте снова."));
        sink->setVideoFrame(drawn(Qt::cyan));
        Q_EMIT ready();
    }
    void stop() override { ++stops; }
    void takePhoto() override
    {
        ++photosAsked;
        if (!slowPhotos)
            Q_EMIT photoTaken(drawn(Qt::magenta));
    }
    // Keeps the path only; the file is first written by stopRecording().
    void startRecording(const QString& path) override { recordings << path; }
    // Needs an earlier startRecording(), since last() must not be called on an empty list.
    void stopRecording() override
    {
        QFile file(recordings.last());
        if (file.open(QIODevice::WriteOnly))
            file.write("....ftypqt  ");
        // Closed before the signal, because a receiver may open the file while recorded() is still
        // being emitted.
        file.close();
        Q_EMIT recorded(recordings.last());
    }
    void switchCamera() override {}
};

// The sheet keeps using the camera and the callbacks write to the fixture's members, so the sheet
// is declared last and destroyed first.
struct CameraSheet : ::testing::Test {
    test::TempHome home;
    FakeCamera camera;
    bool callGoingOn = false;
    QStringList accepted;
    int cancelled = 0;
    std::unique_ptr<CameraCaptureSheet> sheet;

    // The call state is passed as a function, so the sheet reads the value callGoingOn has when it
    // asks, not the one it had at construction.
    void open()
    {
        sheet = std::make_unique<CameraCaptureSheet>(
            camera, [this] { return callGoingOn; }, [this](QString file) { accepted << file; },
            [this] { ++cancelled; });
        sheet->show();
    }
    // Hidden files are listed too, so a leftover whose name starts with a dot would also be
    // noticed. A folder that does not exist gives an empty list.
    QStringList tempFiles() const
    {
        return QDir(tempMediaPath()).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

// A second press while the camera is still taking the first photo asks for another one:
// the last photo is the one reviewed, and both files go when the sheet closes.
TEST_F(CameraSheet, PressesOnThePhotoButtonAreNotMergedWhileAPhotoIsUnderWay)
{
    open();
    // Set after open(), since it changes only how takePhoto() answers.
    camera.slowPhotos = true;
    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    EXPECT_EQ(camera.photosAsked, 2);
    // Red is delivered first and blue second, so a blue picture under review shows that the later
    // photo has replaced the earlier one.
    Q_EMIT camera.photoTaken(drawn(Qt::red));
    Q_EMIT camera.photoTaken(drawn(Qt::blue));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->showsReview() && tempFiles().size() == 2; }, 5000));
    // The second file can be on the disk a moment before its write's answer reaches the sheet.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QImage(*sheet->capture().captured()).pixelColor(10, 10).blue() > 240; }, 5000));
    sheet->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tempFiles().isEmpty(); }, 5000));
}

TEST_F(CameraSheet, ShowsTheCameraTakesAPhotoReviewsItAndHandsTheFileOver)
{
    open();
    // No wait is needed: the fake emits ready() inside start(), which runs while the sheet opens.
    EXPECT_TRUE(sheet->capture().ready());
    EXPECT_EQ(sheet->preview()->frame().pixelColor(0, 0), QColor(Qt::cyan));
    EXPECT_TRUE(sheet->photoButton()->isEnabled());
    EXPECT_TRUE(sheet->recordButton()->isEnabled());
    EXPECT_EQ(test::systemStyledButtons(*sheet), QStringList{});

    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    // The review appears only after the photo has been written as a file, which happens later than
    // the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->showsReview(); }, 5000));
    const QString file = *sheet->capture().captured();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("camera_")));
    EXPECT_TRUE(file.endsWith(QLatin1String(".jpg")));
    EXPECT_EQ(QImage(file).pixelColor(10, 10).red(), 255);
    // The photo is private: neither the group nor other users may read it.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(sheet->reviewPlayer(), nullptr);
    // isVisibleTo() asks whether the widget would show with its sheet, so the answer does not
    // depend on the window being on the screen.
    EXPECT_FALSE(sheet->reviewVideo()->isVisibleTo(sheet.get()));

    // Retaking goes back to the live picture; the first take stays until the sheet goes.
    QTest::mouseClick(sheet->retakeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->showsReview());
    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->showsReview(); }, 5000));
    QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
    // The sheet hands over the path of its current take itself; making a copy is the presenter's
    // work.
    EXPECT_EQ(accepted, QStringList{*sheet->capture().captured()});
    // Both takes are still there: neither retaking nor using one deletes a file.
    EXPECT_EQ(tempFiles().size(), 2);

    // The presenter copied the file and closes the sheet: every take goes with it.
    sheet->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tempFiles().isEmpty(); }, 5000)) << tempFiles().join(", ").toStdString();
    EXPECT_GE(camera.stops, 1);
}

TEST_F(CameraSheet, TheTitleIsAHeadlineAndThePartsStand12Apart)
{
    open();
    // Lets the pending layout run, as the positions read below are not final before it.
    QApplication::processEvents();
    const QLabel* title = sheet->findChild<QLabel*>("cameraTitle");
    ASSERT_TRUE(title);
    const QFont headline = ViewTheme::current().styleFont(KitTextStyle::headline);
    EXPECT_EQ(title->font().weight(), headline.weight());
    // QFontInfo gives the size of the font really used, so the comparison holds whether a font was
    // set in points or in pixels.
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), QFontInfo(headline).pixelSize());
    const QWidget* preview = sheet->preview();
    const QWidget* photo = sheet->photoButton();
    // Maps the point just below the preview's last row into the sheet, so the difference is the
    // bare gap: a preview ending at 300 wants the button at 312.
    const int previewBottom = preview->mapTo(sheet.get(), QPoint(0, preview->height())).y();
    EXPECT_EQ(photo->mapTo(sheet.get(), QPoint(0, 0)).y() - previewBottom, 12);
}

TEST_F(CameraSheet, RecordsAMovieAndStopsWithTheSameButton)
{
    open();
    QTest::mouseClick(sheet->recordButton(), Qt::LeftButton);
    // The path reaching the fake marks the start of the recording; the button states below are
    // those of a recording under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !camera.recordings.isEmpty(); }, 5000));
    EXPECT_EQ(sheet->recordButton()->text(), "Остановить запись");
    EXPECT_FALSE(sheet->photoButton()->isEnabled());
    EXPECT_FALSE(sheet->switchButton()->isEnabled());
    EXPECT_TRUE(sheet->recordButton()->isEnabled());
    QTest::mouseClick(sheet->recordButton(), Qt::LeftButton);
    // Checked without a wait: the second click makes the fake write the file and emit recorded()
    // before the click returns.
    ASSERT_TRUE(sheet->showsReview());
    const QString movie = *sheet->capture().captured();
    EXPECT_TRUE(movie.endsWith(QLatin1String(".mov")));
    // The movie waits in its player for "Воспроизвести".
    EXPECT_TRUE(sheet->reviewVideo()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->review()->isVisibleTo(sheet.get()));
    ASSERT_NE(sheet->reviewPlayer(), nullptr);
    EXPECT_EQ(sheet->reviewPlayer()->source(), QUrl::fromLocalFile(movie));
    // The source is loaded but playback waits for the play button.
    EXPECT_NE(sheet->reviewPlayer()->playbackState(), MediaPlayer::PlayingState);
    EXPECT_EQ(sheet->playButton()->text(), "Воспроизвести");
    // Taking it again lets go of the file, which goes with the sheet.
    QTest::mouseClick(sheet->retakeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->showsReview());
    EXPECT_TRUE(sheet->reviewPlayer()->source().isEmpty());
}

TEST_F(CameraSheet, SaysWhyTheCameraIsNotThereAndKeepsItsButtonsOff)
{
    struct Row {
        const char* name;
        bool present, failStart, call;
        QString text;
    };
    // The first two rows are refused before the camera is touched and show the sheet's own texts.
    // In the third the camera is started, and the text it sends with failed() is shown unchanged.
    const Row rows[] = {
        {"no camera", false, false, false, QStringLiteral("Не удалось включить камеру: камера не найдена.")},
        {"a call holds it", true, false, true, QStringLiteral("Камера занята звонком")},
        {"it does not start", true, true, false,
         QStringLiteral("Не удалось включить камеру. Закройте окно и попробуйте снова.")},
    };
    for (const Row& row : rows) {
        camera.present = row.present;
        camera.failStart = row.failStart;
        callGoingOn = row.call;
        // One camera serves all rows, so the sink of an earlier row has to be cleared for the
        // check below to mean anything.
        camera.sink = nullptr;
        open();
        EXPECT_EQ(sheet->errorLabel()->text(), row.text) << row.name;
        EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet.get())) << row.name;
        EXPECT_FALSE(sheet->photoButton()->isEnabled()) << row.name;
        EXPECT_FALSE(sheet->recordButton()->isEnabled()) << row.name;
        EXPECT_EQ(camera.sink != nullptr, row.failStart) << row.name; // the camera starts only when it may
        // Ends this row's sheet before the next row changes the camera under it.
        sheet.reset();
    }
}

// The error line is in the system red of the theme in force, also after the theme switches.
TEST_F(CameraSheet, TheErrorIsInTheSystemRed)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    // A missing camera is the simplest way to get an error line to look at.
    camera.present = false;
    open();
    const auto ink = [&] { return sheet->errorLabel()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(ink(), systemColor(SystemColor::red, false));
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    // The same sheet is still open, so the label has to take the new colour by itself. The flag of
    // systemColor() picks the dark variant.
    EXPECT_EQ(ink(), systemColor(SystemColor::red, true));
    theme.setColors(before);
}

TEST_F(CameraSheet, EscapeAsksThePresenterAndTheSheetNeverClosesItself)
{
    open();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CameraSheet, APhotoThatArrivesAfterTheSheetWentLeavesNoFile)
{
    open();
    sheet->hide();
    Q_EMIT camera.photoTaken(drawn(Qt::red)); // late: the capture has closed
    // The absence of a file cannot be waited for as a condition, so a late write is given 100 ms
    // to show itself.
    QTest::qWait(100);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_FALSE(sheet->capture().captured());
}

TEST(CameraPresenter, UseHandsOverACopyAndEndsTheSheetWithItsTakes)
{
    test::TempHome home;
    QStringList used;
    // The presenter takes over the camera and ends the sheet itself; the QPointer turns null when
    // the sheet is deleted, which is how the test sees it go.
    QPointer<CameraCaptureSheet> sheet = presentCameraSheet(
        nullptr, std::make_unique<FakeCamera>(), [] { return false; }, [&](std::optional<QString> file) {
            // Inside a lambda this leaves only the lambda; used would then stay empty and the size
            // check below would fail.
            ASSERT_TRUE(file);
            used << *file;
        });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->capture().ready(); }, 5000));
    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->showsReview(); }, 5000));
    // Copied out now, because the path is still needed after the sheet is gone.
    const QString take = *sheet->capture().captured();
    QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
    ASSERT_EQ(used.size(), 1);
    EXPECT_NE(used[0], take);
    EXPECT_TRUE(isInTempMedia(used[0]));
    EXPECT_EQ(QImage(used[0]).pixelColor(10, 10).red(), 255);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(take); }, 5000));

    // Escape ends it with nothing handed over.
    sheet = presentCameraSheet(nullptr, std::make_unique<FakeCamera>(), {},
                               [&](std::optional<QString> file) { used << file.value_or(QString()); });
    QTest::keyClick(sheet.data(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
    // Escape does not call back at all: a call with nothing would have added an empty string and
    // made the size 2.
    EXPECT_EQ(used.size(), 1);
}

TEST(CameraPresenter, ATakeThatCannotBeCopiedEndsTheSheetAndIsReportedAsNothing)
{
    test::TempHome home;
    std::vector<std::optional<QString>> used;
    QPointer<CameraCaptureSheet> sheet = presentCameraSheet(
        nullptr, std::make_unique<FakeCamera>(), [] { return false; },
        [&](std::optional<QString> file) { used.push_back(std::move(file)); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->capture().ready(); }, 5000));
    QTest::mouseClick(sheet->photoButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->showsReview(); }, 5000));
    // The take is gone before it is used: nothing to copy.
    ASSERT_TRUE(QFile::remove(*sheet->capture().captured()));
    QTest::mouseClick(sheet->useButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
    // Unlike Escape, a failed copy does call back, once and with nothing, so the caller can tell
    // it from a cancel.
    ASSERT_EQ(used.size(), 1u);
    EXPECT_FALSE(used[0]);
}

} // namespace qelt
