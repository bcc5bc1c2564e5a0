// The publish sheet: which files it takes, the caption's limit, cancelling, preparing a
// photo and a video into the temporary media folder, and a long or unreadable video
// refused before anything is copied.

#include "Appearance/Palette.h"
#include "Harness/InkHeight.h"
#include "Harness/TempHome.h"
#include "StatusViewFixture.h"

#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "Statuses/StatusTexts.h"
#include "StatusesPane/StatusPublishSheet.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace qelt {
namespace {

class StatusPublishSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = files.filePath(QStringLiteral("IMG_0001.JPG"));
        QImage image(3200, 1800, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(photo, "JPEG"));
        video = files.filePath(QStringLiteral("clip.MOV"));
        QFile clip(video);
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(4096, 'v'));
        clip.close();
        pdf = files.filePath(QStringLiteral("doc.pdf"));
        QFile doc(pdf);
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write("%PDF-1.4");
    }
    void makeSheet(std::optional<QString> file = std::nullopt)
    {
        sheet = std::make_unique<StatusPublishSheet>(
            QStringLiteral("Покажется 5 секунд"),
            [this](std::optional<StatusPublishRequest> request) {
                ++doneCalls;
                handed = std::move(request);
            },
            std::move(file));
        sheet->show();
    }
    // Files in the temporary media folder now.
    static int stagedFiles()
    {
        int count = 0;
        const QString folder = tempMediaPath();
        if (folder.isEmpty())
            return 0;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++count;
        return count;
    }

    test::TempHome home;
    QTemporaryDir files;
    QString photo, video, pdf;
    std::unique_ptr<StatusPublishSheet> sheet;
    int doneCalls = 0;
    std::optional<StatusPublishRequest> handed;
};

// The sheet left open while the theme switches takes the new theme's background and the
// publish button's fill, and those of the first theme when it switches back.
TEST_F(StatusPublishSheetTest, TheSheetTakesTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    makeSheet();
    QPushButton* publish = sheet->publishButton();
    // The disabled button's fill, primary at 0.4, lies over the sheet's background.
    const auto fill = [&](const KitColors& colors) {
        if (publish->isEnabled())
            return colors.primary;
        const double a = 0.4 * colors.primary.alphaF();
        const auto mix = [a](double top, double under) { return a * top + (1 - a) * under; };
        return QColor::fromRgbF(float(mix(colors.primary.redF(), colors.background.redF())),
                                float(mix(colors.primary.greenF(), colors.background.greenF())),
                                float(mix(colors.primary.blueF(), colors.background.blueF())));
    };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        const KitColors& colors = theme.colors();
        SCOPED_TRACE(palette->isDark() ? "dark" : "light");
        EXPECT_EQ(sheet->palette().color(QPalette::Window), colors.background);
        const QImage drawn = sheet->grab().toImage();
        const QColor seen = drawn.pixelColor(publish->mapTo(sheet.get(), QPoint(5, publish->height() / 2)));
        const QColor expected = fill(colors);
        EXPECT_NEAR(seen.red(), expected.red(), 3);
        EXPECT_NEAR(seen.green(), expected.green(), 3);
        EXPECT_NEAR(seen.blue(), expected.blue(), 3);
    }
    theme.setColors(before);
}

TEST_F(StatusPublishSheetTest, ItTakesPhotosAndVideosOnlyAndKeepsTheEarlierFile)
{
    makeSheet();
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
    EXPECT_TRUE(sheet->dropZone()->isDashed());
    EXPECT_EQ(sheet->captionTitle()->text(), StatusTexts::captionTitle(true));
    EXPECT_EQ(sheet->captionField()->accessibleName(), StatusTexts::captionTitle(true));

    sheet->accept(video);
    EXPECT_EQ(sheet->kind(), StatusFileKind::video);
    EXPECT_FALSE(sheet->dropZone()->isDashed());
    EXPECT_EQ(sheet->captionTitle()->text(), StatusTexts::captionTitle(false));
    // A screen reader hears the caption field by its heading, as it reads now.
    EXPECT_EQ(sheet->captionField()->accessibleName(), StatusTexts::captionTitle(false));
    EXPECT_EQ(sheet->fileName()->text(), "clip.MOV");
    EXPECT_TRUE(sheet->publishButton()->isEnabled());

    sheet->accept(pdf);
    EXPECT_EQ(sheet->error(), StatusPublishTexts::wrongFile);
    EXPECT_EQ(sheet->file(), video);
    sheet->accept(photo);
    EXPECT_EQ(sheet->error(), std::nullopt);
    EXPECT_EQ(sheet->kind(), StatusFileKind::photo);
}

TEST_F(StatusPublishSheetTest, AHandedInFileThatIsNeitherShowsItsNameAndCannotBePublished)
{
    makeSheet(pdf);
    EXPECT_EQ(sheet->fileName()->text(), "doc.pdf");
    EXPECT_EQ(sheet->error(), std::nullopt);
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
}

// A long file name stays on one line beside «Выбрать файл…» and ends in «…» inside the sheet.
TEST_F(StatusPublishSheetTest, ALongFileNameIsCutOnOneLineInsideTheSheet)
{
    const QString name = QStringLiteral("Отпуск на море с детьми и бабушкой, день третий, вечер у маяка.mov");
    makeSheet(files.filePath(name));
    QCoreApplication::processEvents();
    QLabel* label = sheet->fileName();
    const QWidget& window = *sheet;
    EXPECT_EQ(window.width(), 520);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->accessibleName(), name);
    EXPECT_LE(label->mapTo(sheet.get(), QPoint(label->width(), 0)).x(), window.width() - 20);
}

TEST_F(StatusPublishSheetTest, ThePhotosPreviewIsBoundedAndShownWithoutABadge)
{
    makeSheet(photo);
    ASSERT_TRUE(test::settled([&] { return !sheet->isLoadingPreview(); }));
    const QImage preview = sheet->dropZone()->preview();
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(std::max(preview.width(), preview.height()), 900);
    EXPECT_FALSE(sheet->dropZone()->showsVideoBadge());
}

// The zone's painted lines reach a screen reader too: the limits without a preview, the
// badge over a video's, nothing more over a photo's.
TEST_F(StatusPublishSheetTest, TheDropZoneTellsAReaderWhatItPaints)
{
    makeSheet();
    StatusDropZone* zone = sheet->dropZone();
    EXPECT_EQ(zone->accessibleName(), StatusPublishTexts::dropHere);
    EXPECT_EQ(zone->accessibleDescription(), "Ролик — до 30 секунд · фото: покажется 5 секунд");
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    zone->setPreview(frame, true);
    EXPECT_EQ(zone->accessibleDescription(), StatusPublishTexts::videoBadge);
    zone->setPreview(frame, false);
    EXPECT_EQ(zone->accessibleDescription(), QString());
    zone->setPreview(QImage(), false);
    EXPECT_EQ(zone->accessibleDescription(), StatusPublishTexts::limits(QStringLiteral("Покажется 5 секунд")));
}

// The video badge's symbol is set in its caption font and grows with the text scale; the
// empty zone's 36-point symbol keeps its size.
TEST(StatusDropZoneTest, TheBadgeSymbolFollowsTheTextScaleAndTheEmptyZonesSymbolDoesNot)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    QImage frame(300, 150, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const auto measure = [&](double scale, int& badgeSymbol, int& emptySymbol) {
        theme.setTextScale(scale);
        StatusDropZone zone(QStringLiteral("Покажется 5 секунд"));
        zone.resize(400, StatusDropZone::height);
        zone.show();
        const KitColors& colors = theme.colors();
        const QColor& surface = colors.surface;
        const QColor& primary = colors.primary;
        const QColor mark(qRound(primary.red() * 0.7 + surface.red() * 0.3),
                          qRound(primary.green() * 0.7 + surface.green() * 0.3),
                          qRound(primary.blue() * 0.7 + surface.blue() * 0.3));
        QImage empty = zone.grab().toImage().convertToFormat(QImage::Format_RGB32);
        emptySymbol = test::inkHeight(empty, QRect(150, 0, 100, StatusDropZone::height / 2 + 20), mark, 30);
        zone.setPreview(frame, true);
        const QImage shot = zone.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The badge's first white column is its symbol's left edge. The wide frame fills the
        // zone's width and lies 191 high around its middle: the lower half of it, inside.
        const QRect lower(14, StatusDropZone::height / 2, 200, 90);
        int left = -1;
        for (int x = lower.left(); x <= lower.right() && left < 0; ++x)
            for (int y = lower.top(); y <= lower.bottom(); ++y)
                if (test::nearColour(shot.pixelColor(x, y), Qt::white)) {
                    left = x;
                    break;
                }
        ASSERT_GE(left, 0);
        badgeSymbol = test::inkHeight(shot, QRect(left, lower.top(), 5, lower.height()), Qt::white);
    };
    int plainBadge = 0, largeBadge = 0, plainEmpty = 0, largeEmpty = 0;
    measure(1.0, plainBadge, plainEmpty);
    measure(1.5, largeBadge, largeEmpty);
    ASSERT_GT(plainBadge, 4);
    EXPECT_GE(largeBadge, plainBadge * 1.3) << plainBadge << " -> " << largeBadge;
    ASSERT_GT(plainEmpty, 20);
    EXPECT_EQ(largeEmpty, plainEmpty);
}

TEST_F(StatusPublishSheetTest, TheCaptionKeepsThreeHundredUnitsOfWholeCharacters)
{
    makeSheet(photo);
    sheet->captionField()->insertPlainText(QString(400, u'я'));
    EXPECT_EQ(sheet->caption().size(), 300);
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QString::fromUtf8("🎣");
    sheet->setCaption(QString());
    sheet->captionField()->insertPlainText(emoji);
    EXPECT_EQ(sheet->caption().size(), 300);
    EXPECT_FALSE(sheet->caption().back().isHighSurrogate());
}

TEST_F(StatusPublishSheetTest, TheCaptionFieldGrowsFromOneLineToThree)
{
    makeSheet(photo);
    QPlainTextEdit* field = sheet->captionField();
    const int one = field->height();
    struct {
        const char* text;
        int lines;
    } cases[] = {{"а\nб", 2}, {"а\nб\nв", 3}, {"а\nб\nв\nг\nд", 3}, {"", 1}};
    const double line = QFontMetricsF(field->font()).lineSpacing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sheet->setCaption(QString::fromUtf8(c.text));
        QCoreApplication::processEvents();
        EXPECT_NEAR(field->height() - one, (c.lines - 1) * line, 1.5);
    }
}

// The file dialog closed, the keys are back in the sheet: on the caption once a file is
// taken, on "Выбрать файл…" again when it was cancelled or the file refused.
TEST_F(StatusPublishSheetTest, WhenTheFileDialogClosesTheKeysAreBackInTheSheet)
{
    makeSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    struct Case {
        const char* name;
        QString file; // none: cancelled
        bool taken;
    };
    const Case cases[] = {{"a document refused", pdf, false}, {"cancelled", QString(), false}, {"a photo", photo, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet->chooseButton()->setFocus();
        sheet->chooseFile();
        QPointer<QFileDialog> dialog;
        for (QFileDialog* open : sheet->findChildren<QFileDialog*>())
            if (open->isVisible())
                dialog = open;
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (c.file.isEmpty()) {
            dialog->reject();
        } else {
            // The path typed into its name field and Return, as with the keys alone.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setFocus();
            QTest::keyClicks(name, c.file);
            QTest::keyClick(name, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        // The sheet takes the keys back as the dialog goes and again shortly after; a busy
        // machine may deliver the window's activation in between.
        QWidget* const expected = c.taken ? static_cast<QWidget*>(sheet->captionField()) : sheet->chooseButton();
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 10000);
        EXPECT_EQ(QApplication::activeWindow(), sheet.get());
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_EQ(sheet->file().has_value(), c.taken);
    }
}

// Cancelled and opened again at once: the first dialog's late hand-overs of the keys leave the
// second its keys, and a photo picked in it puts them on the caption.
TEST_F(StatusPublishSheetTest, ADialogOpenedAgainAtOnceKeepsTheKeysFromTheFirstOnesHandOver)
{
    makeSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    const auto openDialog = [&]() -> QPointer<QFileDialog> {
        sheet->chooseFile();
        for (QFileDialog* open : sheet->findChildren<QFileDialog*>())
            if (open->isVisible())
                return open;
        return nullptr;
    };
    QPointer<QFileDialog> first = openDialog();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    first->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }));
    QPointer<QFileDialog> second = openDialog();
    ASSERT_TRUE(second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    auto* name = second->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    // Past the first dialog's last hand-over.
    QTest::qWait(800);
    EXPECT_EQ(QApplication::activeWindow(), second.data());
    EXPECT_EQ(QApplication::focusWidget(), name);
    QTest::keyClicks(name, photo);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == sheet->captionField(); }, 10000));
    EXPECT_EQ(QApplication::activeWindow(), sheet.get());
    EXPECT_EQ(sheet->file(), photo);
}

// A busy window manager that leaves the keys nowhere for a while after the dialog went, past
// the sheet's first requests: the sheet still gets them, on the caption.
TEST_F(StatusPublishSheetTest, TheKeysComeBackEvenWhenTheWindowManagerIsLateToGiveThem)
{
    makeSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    sheet->chooseFile();
    QPointer<QFileDialog> dialog;
    for (QFileDialog* open : sheet->findChildren<QFileDialog*>())
        if (open->isVisible())
            dialog = open;
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // No window of the program: where such a manager leaves the keys.
    QWindow nowhere;
    nowhere.resize(10, 10);
    QElapsedTimer since;
    bool late = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &nowhere, [&](QWindow* window) {
        if (late && since.isValid() && window && window != &nowhere)
            nowhere.requestActivate();
    });
    QObject::connect(dialog, &QObject::destroyed, &nowhere, [&] {
        since.start();
        nowhere.show();
    });
    dialog->selectFile(photo);
    QMetaObject::invokeMethod(dialog.data(), "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return since.elapsed() > 800; }));
    late = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == sheet->captionField(); }, 10000));
    EXPECT_EQ(QApplication::activeWindow(), sheet.get());
    EXPECT_EQ(sheet->file(), photo);
}

TEST_F(StatusPublishSheetTest, CancelAndEscapeHandOverNothingOnce)
{
    makeSheet(photo);
    sheet->cancelButton()->click();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(handed);
    makeSheet(photo);
    doneCalls = 0;
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(stagedFiles(), 0);
}

TEST_F(StatusPublishSheetTest, APhotoIsPreparedAsAScaledJpegWithTheCaptionAsTyped)
{
    makeSheet(photo);
    sheet->setCaption(QStringLiteral("  Утро  "));
    sheet->audiencePicker()->setCurrentIndex(1);
    sheet->publish();
    EXPECT_TRUE(sheet->isBusy());
    ASSERT_TRUE(test::settled([&] { return doneCalls == 1; }));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->kind, StatusFileKind::photo);
    EXPECT_EQ(handed->caption, "  Утро  ");
    EXPECT_EQ(handed->audience, StoryContract114::Audience::public_);
    EXPECT_TRUE(isInTempMedia(handed->file));
    QImageReader reader(handed->file);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(1600, 900));
    // The picked file itself stays where it was.
    EXPECT_TRUE(QFileInfo::exists(photo));
    discardStatusMediaFile(handed->file);
    ASSERT_TRUE(test::settled([&] { return !QFileInfo::exists(handed->file); }));
}

TEST_F(StatusPublishSheetTest, AVideoIsCopiedWhateverItsLengthTheStoreJudgesThat)
{
    // A file no probe can read (and so of no known length) is copied and handed over too.
    makeSheet(video);
    sheet->publish();
    ASSERT_TRUE(test::settled([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(sheet->error(), std::nullopt);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->kind, StatusFileKind::video);
    EXPECT_TRUE(isInTempMedia(handed->file));
    EXPECT_EQ(QFileInfo(handed->file).size(), 4096);
    discardStatusMediaFile(handed->file);
    ASSERT_TRUE(test::settled([&] { return stagedFiles() == 0; }));
}

TEST_F(StatusPublishSheetTest, AVideoThatCannotBeCopiedSaysThePhotoDoesNotOpen)
{
    makeSheet(video);
    sheet->setCaption(QStringLiteral("Море"));
    ASSERT_TRUE(QFile::remove(video));
    sheet->publish();
    ASSERT_TRUE(test::settled([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(sheet->error(), StatusTexts::photoBroken);
    EXPECT_EQ(doneCalls, 0);
    // The sheet stays with what was typed, for another try.
    EXPECT_EQ(sheet->caption(), QStringLiteral("Море"));
    EXPECT_TRUE(sheet->publishButton()->isEnabled());
}

TEST(StatusFileKindTest, TheExtensionInAnyCaseDecides)
{
    const struct {
        const char* path;
        std::optional<StatusFileKind> kind;
    } cases[] = {
        {"/home/a/IMG_1.JPG", StatusFileKind::photo}, {"a.jpeg", StatusFileKind::photo},
        {"a.png", StatusFileKind::photo},            {"a.heic", StatusFileKind::photo},
        {"clip.MOV", StatusFileKind::video},          {"clip.mp4", StatusFileKind::video},
        {"clip.webm", StatusFileKind::video},         {"doc.pdf", std::nullopt},
        {"notes.txt", std::nullopt},                  {"noextension", std::nullopt},
        {"archive.tar.gz", std::nullopt},             {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(statusFileKind(QString::fromUtf8(c.path)), c.kind);
    }
}

TEST(StatusDropTest, TheFirstLocalFileOfADropCounts)
{
    QMimeData files;
    files.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.jpg")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/c.mov"))});
    EXPECT_EQ(droppedStatusFile(&files), "/tmp/b.jpg");
    QMimeData text;
    text.setText(QStringLiteral("/tmp/b.jpg"));
    EXPECT_EQ(droppedStatusFile(&text), std::nullopt);
    EXPECT_EQ(droppedStatusFile(nullptr), std::nullopt);
}

} // namespace
} // namespace qelt
