#include "MediaViewer/ProtectedStoryMediaMac.h"

#include "CallEngine/FakeCallClock.h"
#include "Harness/MediaBackend.h"
#include "MediaViewer/MacStatusVideoPlayer.h"
#include "VideoKit/VideoSurface.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "VideoKit/MediaPlayer.h"
#include "ViewKit/ViewTheme.h"

#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

namespace qelt {

namespace {

QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class FakeLoader final : public StoryMediaLoader114 {
public:
    QImage thumbnailValue;
    QImage imageValue;
    bool failedValue = false;
    std::optional<bool> admittedValue;

    QImage thumbnail() const override { return thumbnailValue; }
    QImage image() const override { return imageValue; }
    bool failed() const override { return failedValue; }
    std::optional<bool> admitted() const override { return admittedValue; }

    void publishThumbnail(QImage value)
    {
        thumbnailValue = std::move(value);
        Q_EMIT thumbnailChanged();
    }
    void publishImage(QImage value)
    {
        imageValue = std::move(value);
        Q_EMIT imageChanged();
    }
    void admit(std::optional<bool> value)
    {
        admittedValue = value;
        Q_EMIT admissionChanged();
    }
    void publishFailed(bool value)
    {
        failedValue = value;
        Q_EMIT failedChanged();
    }
};

class FakeVideo final : public MacStatusVideoPlayer {
public:
    MediaPlayer* media = new MediaPlayer(this);
    MediaPlayer* player() const override { return media; }
};

// A real gate on a virtual clock, with every call the view makes recorded in order:
// an accepted photoReady assigns isReady, every videoFailed assigns hasFailed.
struct Recording {
    std::shared_ptr<test::FakeCallClock> clock = std::make_shared<test::FakeCallClock>();
    std::unique_ptr<StatusPlaybackGate> gate;
    QStringList heard;

    explicit Recording(const QString& kind = QStringLiteral("photo"))
    {
        StatusItem item;
        item.id = QStringLiteral("story");
        item.kind = kind;
        gate = std::make_unique<StatusPlaybackGate>(item, [] { return 5; }, clock, true);
        QObject::connect(gate.get(), &StatusPlaybackGate::isReadyChanged, [this] { heard << QStringLiteral("photoReady"); });
        QObject::connect(gate.get(), &StatusPlaybackGate::hasFailedChanged, [this] { heard << QStringLiteral("videoFailed"); });
    }
    qsizetype count(const char* call) const { return heard.count(QString::fromLatin1(call)); }
};

struct Rig {
    FakeLoader loader;
    Recording gate;
    std::unique_ptr<ProtectedStoryMediaMac> view;

    void make()
    {
        view = std::make_unique<ProtectedStoryMediaMac>(&loader, gate.gate.get());
        view->resize(400, 300);
    }
    void show()
    {
        if (!view)
            make();
        view->show();
    }
};

using Shows = ProtectedStoryMediaMac::Shows;

TEST(ProtectedStoryMedia, ShowsWhatTheLoaderAdmits)
{
    struct Case {
        const char* name;
        std::optional<bool> admitted;
        bool image;
        bool thumbnail;
        bool failed;
        bool video;
        Shows shows;
        bool spinner;
        qsizetype photoReady;
    };
    const Case cases[] = {
        {"no check, picture held", std::nullopt, true, true, false, true, Shows::spinner, true, 0},
        {"no check, failed", std::nullopt, true, false, true, false, Shows::failure, false, 0},
        {"not admitted", false, true, true, false, true, Shows::spinner, true, 0},
        {"not admitted, failed", false, false, true, true, false, Shows::failure, false, 0},
        {"picture and video", true, true, true, false, true, Shows::picture, false, 1},
        {"video", true, false, true, false, true, Shows::video, false, 0},
        {"thumbnail", true, false, true, false, false, Shows::thumbnail, true, 0},
        {"nothing yet", true, false, false, false, false, Shows::spinner, true, 0},
        {"failed after admission, thumbnail", true, false, true, true, false, Shows::failure, false, 0},
        {"failed after admission, nothing", true, false, false, true, false, Shows::failure, false, 0},
        {"failed after admission, picture", true, true, false, true, false, Shows::picture, false, 1},
        {"failed after admission, video", true, false, false, true, true, Shows::video, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loader.admittedValue = c.admitted;
        if (c.image)
            rig.loader.imageValue = picture({1000, 500}, Qt::red);
        if (c.thumbnail)
            rig.loader.thumbnailValue = picture({100, 50}, Qt::blue);
        rig.loader.failedValue = c.failed;
        FakeVideo video;
        rig.make();
        if (c.video)
            rig.view->setVideo(&video);
        rig.show();
        EXPECT_EQ(rig.view->shows(), c.shows);
        EXPECT_EQ(rig.view->spinnerShown(), c.spinner);
        EXPECT_EQ(rig.view->videoSurface()->isVisible(), c.shows == Shows::video);
        EXPECT_EQ(video.media->videoSink() == rig.view->videoSurface()->sink(), c.shows == Shows::video);
        EXPECT_EQ(rig.gate.count("photoReady"), c.photoReady);
        // A failure already there when the view came on screen is not told by the view.
        EXPECT_EQ(rig.gate.count("videoFailed"), 0);
        rig.view.reset(); // before the video it refers to
    }
}

TEST(ProtectedStoryMedia, ThePictureReplacesTheThumbnailAndTellsTheGateAtOnce)
{
    Rig rig;
    rig.loader.admittedValue = true;
    rig.show();
    EXPECT_EQ(rig.view->shows(), Shows::spinner);
    rig.loader.publishThumbnail(picture({100, 50}, Qt::blue));
    EXPECT_EQ(rig.view->shows(), Shows::thumbnail);
    EXPECT_TRUE(rig.view->spinnerShown());
    EXPECT_TRUE(rig.gate.heard.isEmpty());

    rig.loader.publishImage(picture({1000, 500}, Qt::red));
    EXPECT_EQ(rig.view->shows(), Shows::picture);
    EXPECT_FALSE(rig.view->spinnerShown());
    EXPECT_EQ(rig.gate.heard, QStringList{QStringLiteral("photoReady")});
    EXPECT_TRUE(rig.gate.gate->isReady());
    // Fitted with its aspect kept, centred.
    EXPECT_EQ(rig.view->pictureRect(), QRect(0, 50, 400, 200));
    const QImage shot = rig.view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(200, 20), QColor(Qt::red));
}

TEST(ProtectedStoryMedia, FollowsTheAdmission)
{
    Rig rig;
    rig.loader.imageValue = picture({300, 300}, Qt::red);
    rig.show();
    EXPECT_EQ(rig.view->shows(), Shows::spinner);
    EXPECT_TRUE(rig.gate.heard.isEmpty());
    rig.loader.admit(true);
    EXPECT_EQ(rig.view->shows(), Shows::picture);
    EXPECT_EQ(rig.gate.count("photoReady"), 1);
    rig.loader.admit(std::nullopt); // a reset drops the check
    EXPECT_EQ(rig.view->shows(), Shows::spinner);
    rig.loader.admit(true);
    EXPECT_EQ(rig.gate.count("photoReady"), 2);
}

TEST(ProtectedStoryMedia, ThePictureIsToldEachTimeItComesOnScreen)
{
    Rig rig;
    rig.loader.admittedValue = true;
    rig.loader.imageValue = picture({300, 300}, Qt::red);
    rig.make();
    EXPECT_TRUE(rig.gate.heard.isEmpty()); // not on screen yet
    rig.view->show();
    EXPECT_EQ(rig.gate.count("photoReady"), 1);
    rig.view->hide();
    rig.view->show();
    EXPECT_EQ(rig.gate.count("photoReady"), 2);
    // Other changes while the picture stays on screen do not bring it on screen again.
    rig.loader.publishThumbnail(picture({30, 30}, Qt::blue));
    rig.loader.publishFailed(false);
    rig.view->resize(500, 200);
    EXPECT_EQ(rig.gate.count("photoReady"), 2);

    // Away from the picture and back.
    rig.loader.publishImage({});
    EXPECT_EQ(rig.view->shows(), Shows::thumbnail);
    rig.loader.publishImage(picture({300, 300}, Qt::green));
    EXPECT_EQ(rig.gate.count("photoReady"), 3);
}

TEST(ProtectedStoryMedia, EachChangeOfFailureToTrueWhileShownIsToldOnce)
{
    for (const bool admitted : {false, true}) {
        for (const char* kind : {"photo", "video"}) {
            SCOPED_TRACE(std::string(kind) + (admitted ? " admitted" : " not admitted"));
            FakeLoader loader;
            loader.admittedValue = admitted;
            Recording gate{QString::fromLatin1(kind)};
            ProtectedStoryMediaMac view(&loader, gate.gate.get());
            view.resize(300, 300);
            view.show();
            loader.publishFailed(true);
            EXPECT_EQ(gate.count("videoFailed"), 1);
            EXPECT_EQ(view.shows(), Shows::failure);
            EXPECT_FALSE(view.spinnerShown());
            loader.publishFailed(true); // a signal without a change
            EXPECT_EQ(gate.count("videoFailed"), 1);
            loader.publishFailed(false);
            loader.publishFailed(true);
            EXPECT_EQ(gate.count("videoFailed"), 2);
            EXPECT_TRUE(gate.gate->hasFailed());
        }
    }
}

TEST(ProtectedStoryMedia, AFailureWhileHiddenIsNotToldLater)
{
    Rig rig;
    rig.make();
    rig.loader.publishFailed(true);
    rig.view->show();
    EXPECT_EQ(rig.view->shows(), Shows::failure);
    EXPECT_TRUE(rig.gate.heard.isEmpty());
    EXPECT_EQ(rig.view->grab().toImage().isNull(), false);
}

// The rows of the white text's ink on black.
int inkHeight(QWidget& view)
{
    const QImage shot = view.grab().toImage();
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST(ProtectedStoryMedia, TheFailureTextFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    Rig rig;
    rig.loader.failedValue = true;
    rig.make();
    QPalette black = rig.view->palette();
    black.setColor(QPalette::Window, Qt::black);
    rig.view->setPalette(black);
    rig.view->setAutoFillBackground(true);
    rig.show();
    ASSERT_EQ(rig.view->shows(), Shows::failure);
    const int usual = inkHeight(*rig.view);
    ASSERT_GT(usual, 0);
    theme.setTextScale(2.0);
    const int doubled = inkHeight(*rig.view);
    EXPECT_GT(doubled, usual * 1.6);
    EXPECT_LT(doubled, usual * 2.4);
}

TEST(ProtectedStoryMedia, TheVideoGivesWayToThePictureAndLetsGoOfThePlayer)
{
    Rig rig;
    rig.loader.admittedValue = true;
    FakeVideo video;
    rig.make();
    rig.view->setVideo(&video);
    rig.show();
    EXPECT_EQ(rig.view->shows(), Shows::video);
    EXPECT_EQ(video.media->videoSink(), rig.view->videoSurface()->sink());

    rig.loader.publishImage(picture({200, 100}, Qt::red));
    EXPECT_EQ(rig.view->shows(), Shows::picture);
    EXPECT_EQ(video.media->videoSink(), nullptr);
    EXPECT_FALSE(rig.view->videoSurface()->isVisible());
    EXPECT_EQ(rig.gate.count("photoReady"), 1);

    rig.loader.publishImage({});
    rig.view->setVideo(nullptr);
    EXPECT_EQ(rig.view->shows(), Shows::spinner);
    EXPECT_EQ(video.media->videoSink(), nullptr);
}

} // namespace

} // namespace qelt
