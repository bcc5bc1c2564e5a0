/*
 * Drives the send preview as a user would and checks what it shows, what it writes into the draft
 * and what reaches the room. The fixture puts a fake room behind a media controller and lets a
 * binder open the sheet; a test stages items through the controller, acts on the sheet's widgets
 * and reads the draft or the pixels back. Pictures are decoded and staged files deleted on a
 * shared media worker, so tests wait for an image or drain the worker first. The text scale
 * belongs to one theme object shared by the tests, which makes the order of scaling, staging and
 * measuring matter.
 */
#include "ChatMedia/SendPreviewSheet.h"

#include "ChatMedia/ChatMediaBinder.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/DropZone.h"
#include "ChatMedia/PhotoPreviewCache.h"
#include "ChatMedia/PhotoStageView.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/SendPreviewPhotoTools.h"
#include "ChatMedia/SendPreviewStrip.h"
#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/InkHeight.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Media/TempMedia.h"
#include "MediaSendFakes.h"
#include "../../foundation/Media/VideoFixture.h"
#include "VideoKit/LocalVideoPlayer.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "VideoKit/MediaPlayer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

class SendPreview : public TempHomeTest {
protected:
    SendPreview()
    {
        // The controller gets a plain pointer to the room. The room is declared before it and so
        // is destroyed after it.
        media.setModel(&room);
        binder.setRecipient("Бабушка");
        pane.resize(700, 500);
        // A child widget counts as visible only while its ancestors are shown. The drop zone is a
        // child of this pane, so its visibility check needs the pane on screen.
        pane.show();
    }
    // Writes a real 40 by 30 picture, so that it decodes, into the temporary media folder, where a
    // draft's staged photos are deleted with it. The name must be new within a test, as a second
    // photo of the same name would overwrite the first.
    QUrl photo(const QString& name)
    {
        const QString path = tempMediaDirectory() + "/" + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
    // Only describes a file: nothing is written to disk. Tests that need a poster or real bytes
    // write them to the url themselves, and an empty size stands for one that is not known.
    PickedFile file(const QString& name, std::optional<qint64> size)
    {
        PickedFile f;
        f.url = QUrl::fromLocalFile(home.path() + "/" + name);
        f.name = name;
        f.size = size;
        return f;
    }
    // Turns null once the draft is gone and the sheet's deferred delete has run. Ask for it again
    // after staging instead of keeping the pointer.
    SendPreviewSheet* sheet() const { return binder.previewSheet(); }
    // Looks the button up by its accessible name, as the sheet has other icon buttons. The result
    // is null when none matches, so callers assert it first; the sheet itself must exist.
    IconButton* closeButton() const
    {
        for (IconButton* button : sheet()->findChildren<IconButton*>())
            if (button->accessibleName() == SendPreviewSheet::closeTip)
                return button;
        return nullptr;
    }
    // The box's buttons by text, in no order (the platform orders them).
    static QStringList buttons(QMessageBox* box)
    {
        QStringList out;
        for (QAbstractButton* b : box->buttons())
            out << b->text();
        // Sorting goes by character code, so expected lists have to be written in that order:
        // "Отменить отправку" comes before "Продолжить" because О comes before П.
        out.sort();
        return out;
    }
    // Leaves at the first match without touching the box again, since the click can close it. A
    // text that no button carries fails the test instead of passing as a click that did nothing.
    static void click(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    SendingRoom room;
    QWidget pane;
    ChatMediaController media;
    // Declared last on purpose: it is built from the pane and the controller, and members are
    // destroyed in reverse order, so both outlive it.
    ChatMediaBinder binder{pane, media, {}};
};

TEST_F(SendPreview, AVideoAloneHasNoPhotoControlsAndCtrlReturnSendsIt)
{
    media.stage({}, {file("clip.mp4", 1000)}, {});
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(sheet()->recipientLabel()->text(), "Кому: Бабушка");
    EXPECT_FALSE(sheet()->hdSwitch()->isVisible());
    EXPECT_FALSE(sheet()->captionField()->isVisible());
    // A single item gives the bare word; a count is added from two items on.
    EXPECT_EQ(sheet()->sendButton()->text(), "Отправить");
    EXPECT_EQ(sheet()->stage()->lines(), (QStringList{"clip.mp4", "1000 Б"}));
    EXPECT_FALSE(sheet()->photoTools()->isVisible());
    QTest::keyClick(sheet(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(media.draft());
    // No event loop runs between these lines, so the pending deferred delete is delivered by hand
    // before the sheet is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet());
}

TEST_F(SendPreview, AVideoShowsItsPosterAndOneThatDoesNotDecodeItsPlainTile)
{
    PickedFile clip = file("clip.mp4", std::nullopt);
    makeTestVideo(clip.url.toLocalFile(), {320, 240, 30, 0.3, false, 0});
    // The size is read only after the clip has been written, as the encoded length isn't known
    // beforehand.
    clip.size = QFileInfo(clip.url.toLocalFile()).size();
    PickedFile broken = file("broken.mp4", 5);
    QFile bytes(broken.url.toLocalFile());
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("hello");
    bytes.close();

    // The worker waits until the plain tile was seen, however fast it would decode.
    std::promise<void> release;
    // The future is shared because a shared future can be copied, which keeps the task itself
    // copyable.
    chatMediaWorker().submit([held = release.get_future().share()] { held.wait(); });
    media.stage({}, {clip, broken}, {});
    ASSERT_TRUE(sheet());
    // Decoded off the main thread: the plain tile first, then the poster.
    EXPECT_FALSE(sheet()->stage()->showsImage());
    release.set_value();
    // Waiting this way runs the event loop, which lets a poster decoded on the worker reach the
    // sheet on the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->stage()->showsImage(); }, 5000));
    EXPECT_EQ(sheet()->stage()->image().size(), QSize(320, 240));
    EXPECT_EQ(sheet()->stage()->lines().value(0), "clip.mp4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet()->strip()->tiles()[0].image.isNull(); }, 5000));
    ASSERT_EQ(sheet()->strip()->tiles().size(), 2u);
    EXPECT_TRUE(sheet()->strip()->tiles()[1].image.isNull());
    // One poster each, whatever redraws asked.
    EXPECT_EQ(sheet()->previews()->posterDecodes(), 2);

    // The broken one keeps the video's plain tile: its name and size, nothing pending.
    sheet()->selectTile(1);
    EXPECT_FALSE(sheet()->stage()->showsImage());
    EXPECT_EQ(sheet()->stage()->lines(), (QStringList{"broken.mp4", "5 Б"}));
    // Draining and then processing events lets a late result arrive, so the check after it means
    // that no picture came, not that it had not come yet.
    chatMediaWorker().drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet()->stage()->showsImage());
    sheet()->selectTile(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->stage()->showsImage(); }, 5000));
}

TEST_F(SendPreview, AVideoPlaysInPlaceKeepsItsPlayerOnRedrawsAndStopsWhenAnotherItemIsShown)
{
    PickedFile first = file("first.mp4", std::nullopt);
    makeTestVideo(first.url.toLocalFile(), {320, 240, 30, 0.5, false, 0});
    PickedFile second = file("second.mp4", std::nullopt);
    makeTestVideo(second.url.toLocalFile(), {320, 240, 30, 0.5, false, 0});
    // The strip puts photos before videos before files: tile 0 is the photo, 1 and 2 are the
    // videos and 3 is the text file.
    media.stage({photo("a.png")}, {first, second}, {file("notes.txt", 10)});
    ASSERT_TRUE(sheet());
    LocalVideoPlayer* player = sheet()->stage()->videoPlayer();
    EXPECT_FALSE(player->isVisible());
    sheet()->selectTile(1);
    ASSERT_TRUE(player->isVisible());
    // A guarded pointer turns null when its player is deleted. With a raw pointer, a new player
    // allocated at the old address would compare equal further down and look like the same one.
    QPointer<MediaPlayer> playing = player->player();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->source(), first.url);
    // Paused at its start: the sheet never starts it.
    EXPECT_NE(playing->playbackState(), MediaPlayer::PlayingState);
    EXPECT_TRUE(sheet()->stage()->videoPlace().contains(player->geometry()));
    // A redraw (an HD switch, a caption elsewhere) keeps the player.
    media.draft()->session().setHD(true);
    EXPECT_EQ(player->player(), playing.data());
    // Another video: a new player; the old one is let go.
    sheet()->selectTile(2);
    ASSERT_TRUE(player->player());
    EXPECT_NE(player->player(), playing.data());
    EXPECT_EQ(player->player()->source(), second.url);
    // A file or a photo on the stage: the player is gone, nothing sounds on.
    sheet()->selectTile(3);
    EXPECT_FALSE(player->isVisible());
    EXPECT_FALSE(player->player());
    // The video is brought back so that leaving it for a photo is tried too; the step before
    // covered leaving it for a file.
    sheet()->selectTile(2);
    ASSERT_TRUE(player->player());
    sheet()->selectTile(0);
    EXPECT_FALSE(player->player());
}

TEST_F(SendPreview, TheRecipientLineIsInTheHeadlineStyleAtTheUsersTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    media.stage({}, {}, {file("Счёт.pdf", 20)});
    ASSERT_TRUE(sheet());
    const QFont shown = sheet()->recipientLabel()->font();
    const QFont headline = theme.styleFont(KitTextStyle::headline);
    // Both fonts are copied before the scale goes back, so the comparison below is between values
    // taken at 1.5.
    theme.setTextScale(before);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), headline.pointSizeF());
    EXPECT_EQ(shown.weight(), headline.weight());
}

TEST_F(SendPreview, TheCloseSymbolFollowsTheTextScaleInItsFixedCircle)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // A failed ASSERT returns from the test at once. The guard puts the scale back on that path
    // too, so that later tests don't measure at 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    media.stage({}, {}, {file("Счёт.pdf", 20)});
    ASSERT_TRUE(sheet());
    IconButton* close = closeButton();
    ASSERT_TRUE(close);
    theme.setTextScale(1.0);
    const double plain = close->symbolBox();
    theme.setTextScale(1.5);
    // The symbol's size of 14 becomes 21 at this scale and its box grows to match, while the
    // button keeps its 30 by 30.
    EXPECT_DOUBLE_EQ(close->symbolBox(), KitIcons::boxFor(14 * 1.5));
    EXPECT_GT(close->symbolBox(), plain);
    EXPECT_EQ(close->sizeHint(), QSize(30, 30));
}

TEST_F(SendPreview, TheCloseButtonIsPlainWhiteOnItsCircleAlsoUnderThePointer)
{
    media.stage({}, {}, {file("Счёт.pdf", 20)});
    ASSERT_TRUE(sheet());
    IconButton* close = closeButton();
    ASSERT_TRUE(close);
    close->resize(close->sizeHint());
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
    // The enter event is sent straight to the button, so the hover state does not depend on where
    // the real pointer is.
    QCoreApplication::sendEvent(close, &enter);
    ASSERT_TRUE(close->isHovered());
    QImage image(close->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Rendering with DrawChildren alone leaves out the window background. Whatever the button does
    // not paint stays black, which the corner check below relies on.
    close->render(&image, {}, {}, QWidget::DrawChildren);
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, image.pixelColor(x, y).red());
    // The symbol's ink is the sheet's white, not a softened one.
    EXPECT_GE(brightest, 235);
    // Outside the circle nothing is drawn: no hover plate in the corners.
    for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, 1), QPoint(1, image.height() - 2),
                                QPoint(image.width() - 2, image.height() - 2)})
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
}

TEST_F(SendPreview, TheSendButtonsLabelAndTheAddMoreSymbolFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    media.stage({}, {}, {file("Счёт.pdf", 20), file("Отчёт.pdf", 30)});
    ASSERT_TRUE(sheet());
    sheet()->resize(900, 700);
    // The plus's ink inside the tile's frame (its outline left out).
    const auto plusWidth = [&] {
        const QImage shot = sheet()->strip()->grab().toImage();
        const QRect inside = sheet()->strip()->addMoreRect().adjusted(4, 4, -4, -4);
        // Left starts at the right edge and right at the left edge, so the first light pixel sets
        // both. With none found, a frame w wide gives 2 - w, which the check on the plain width
        // below catches.
        int left = inside.right(), right = inside.left();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixelColor(x * shot.width() / sheet()->strip()->width(),
                                    y * shot.height() / sheet()->strip()->height()).lightness() > 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    const int plain = plusWidth();
    theme.setTextScale(1.5);
    QCoreApplication::processEvents();
    const QFont shown = sheet()->sendButton()->font();
    const QFont headline = theme.styleFont(KitTextStyle::headline);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), headline.pointSizeF());
    EXPECT_EQ(shown.weight(), headline.weight());
    EXPECT_EQ(sheet()->sendButton()->iconSize(), QSize(24, 24));
    ASSERT_GT(plain, 0);
    // The exact factor would be 1.5; 1.3 leaves room for rounding to whole pixels. A plus of 10
    // would have to reach 13 and should come near 15.
    EXPECT_GE(plusWidth(), plain * 1.3);
}

TEST_F(SendPreview, ALongRecipientStaysOnOneLineEndingInAnEllipsis)
{
    // Six repeats make a title of 227 characters, far more than a sheet 900 wide can show on one
    // line.
    const QString title = QStringLiteral("Очень длинное название семейного чата ").repeated(6).trimmed();
    binder.setRecipient(title);
    media.stage({}, {}, {file("Счёт.pdf", 20)});
    ASSERT_TRUE(sheet());
    sheet()->resize(900, 700);
    QCoreApplication::processEvents();
    const QLabel* line = sheet()->recipientLabel();
    // The long label must not force the sheet wider; if it did, the title would fit and nothing
    // would be cut.
    EXPECT_EQ(sheet()->width(), 900);
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_LE(line->geometry().right(), sheet()->width() - 16);
    // The shown text is cut, so the accessible name has to carry the whole title for a screen
    // reader.
    EXPECT_EQ(line->accessibleName(), "Кому: " + title);
    EXPECT_FALSE(line->wordWrap());
}

// A file's name takes at most two lines under its icon, the second ending with «…».
TEST_F(SendPreview, AFilesNameTakesTwoLinesAtMostAndEndsACutNameWithAnEllipsis)
{
    const struct {
        const char* name;
        QString file;
        int lines;
    } cases[] = {
        {"short", QStringLiteral("Счёт.pdf"), 1},
        {"words", QStringLiteral("Годовой отчёт семьи за прошлый год ").repeated(8) + QStringLiteral(".pdf"), 2},
        {"unbroken", QStringLiteral("Отчёт_").repeated(60) + QStringLiteral(".pdf"), 2},
    };
    // Widths are measured in the headline font, so this must stay the style the name is drawn in.
    const QFontMetrics headline(ViewTheme::current().styleFont(KitTextStyle::headline));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media.stage({}, {}, {file(c.file, 20)});
        ASSERT_TRUE(sheet());
        sheet()->resize(900, 700);
        QCoreApplication::processEvents();
        const SendPreviewStage* stage = sheet()->stage();
        const QStringList lines = stage->nameLines();
        ASSERT_EQ(lines.size(), c.lines);
        for (const QString& line : lines)
            EXPECT_LE(headline.horizontalAdvance(line), stage->width() - 48) << line.toStdString();
        if (c.lines == 1) {
            EXPECT_EQ(lines[0], c.file);
        } else {
            // The beginning shown as it is, the end of the second line cut.
            EXPECT_TRUE(c.file.startsWith(lines[0])) << lines[0].toStdString();
            EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
        }
        // Discarding between rounds gives each case a draft of its own file alone, otherwise the
        // next name could meet a sheet that is still open.
        media.discardDraft();
        QCoreApplication::processEvents();
    }
}

// The tools' text and done buttons are plain buttons: held down, each looks as it does at rest.
TEST_F(SendPreview, TheToolsHeldDownButtonsLookAsTheyDoAtRest)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    // The search also returns hidden buttons, so the buttons of both tools are covered without
    // opening either.
    const QList<QPushButton*> buttons = sheet()->photoTools()->findChildren<QPushButton*>();
    ASSERT_GE(buttons.size(), 6);
    for (QPushButton* button : buttons) {
        // Those of the other mode are hidden: given their size, they draw as when shown.
        if (button->size().isEmpty() || !button->isVisible())
            button->resize(button->sizeHint());
        const QImage rest = button->grab().toImage();
        // Setting the down state changes only the look: no click is emitted, so no tool opens or
        // closes while the buttons are compared.
        button->setDown(true);
        EXPECT_EQ(button->grab().toImage(), rest) << button->text().toStdString();
        button->setDown(false);
    }
}

TEST_F(SendPreview, TheToolsTextButtonsAreInTheCalloutStyleAtTheUsersTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    // The reset button is hidden while the photo has no edits, but its font is set all the same
    // and can be read.
    const QFont shown = sheet()->photoTools()->viewResetButton()->font();
    const QFont callout = theme.styleFont(KitTextStyle::callout, QFont::Medium);
    theme.setTextScale(before);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), callout.pointSizeF());
    EXPECT_EQ(shown.weight(), QFont::Medium);
}

// At a larger text scale the tools' bars, the filter strip and the done buttons grow with
// their texts: no tile's name and no button's text is cut.
TEST_F(SendPreview, ThePhotoToolsGrowWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.3);
    media.stage({photo("a.png")}, {}, {});
    // The sheet is built at 1.3 and measured after the scale has gone back, so the heights checked
    // below are those it took when it was built.
    theme.setTextScale(before);
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->toggleFilters();
    QCoreApplication::processEvents();
    QWidget* strip = tools->filterStrip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_GT(strip->height(), 100);
    // The tiles' row is padded 8 above and below.
    for (QAbstractButton* tile : tools->filterTiles())
        EXPECT_LE(tile->height() + 16, strip->height()) << tile->text().toStdString();
    // The reset button sits in a bar, and the bar's parent holds the tools' bars. Another layer of
    // layout widgets between them would make this measure the wrong widget.
    QWidget* bars = tools->viewResetButton()->parentWidget()->parentWidget();
    EXPECT_GT(bars->height(), 50);
    int dones = 0;
    for (QPushButton* button : tools->findChildren<QPushButton*>())
        if (button->text() == PhotoEditorTexts::done) {
            ++dones;
            EXPECT_GT(button->height(), 32);
            EXPECT_LE(button->height(), bars->height());
            // The button needs its text's full line height and 12 more, measured with the font it
            // really uses.
            EXPECT_GE(button->height(), QFontMetrics(button->font()).height() + 12);
        }
    // Counting the matches keeps the loop from passing without having checked a single button.
    // Hidden ones are found too, so both are seen with no tool open.
    EXPECT_EQ(dones, 2);
}

TEST_F(SendPreview, ManyItemsShowTheirCountAndTheStripFollowsTheDraft)
{
    media.stage({photo("a.png")}, {file("clip.mp4", 10)}, {file("Счёт.pdf", 20)});
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->sendButton()->text(), "Отправить  3");
    EXPECT_TRUE(sheet()->hdSwitch()->isVisible());
    EXPECT_EQ(sheet()->hdSwitch()->toolTip(), "Обычное качество");
    sheet()->hdSwitch()->click();
    EXPECT_TRUE(media.draft()->session().hd());
    EXPECT_EQ(sheet()->hdSwitch()->toolTip(), "Качество HD включено");
    ASSERT_EQ(sheet()->strip()->tiles().size(), 3u);
    sheet()->selectTile(2);
    // The item is read as a file here because tile 2 holds one; the photo and the video take the
    // places before it.
    EXPECT_EQ(media.draft()->selectedItem()->as<SendDraft::File>()->file.name, "Счёт.pdf");
    EXPECT_TRUE(sheet()->strip()->tiles()[2].selected);
    EXPECT_FALSE(sheet()->strip()->tiles()[0].selected);
    EXPECT_FALSE(sheet()->captionField()->isVisible());
    // A file shows its icon, name and size.
    EXPECT_TRUE(sheet()->stage()->showsIcon());
    EXPECT_EQ(sheet()->stage()->lines(), (QStringList{"Счёт.pdf", "20 Б"}));
    // Removing everything, one by one from the strip's buttons, lets the draft go.
    for (int i = 0; i < 3; ++i) {
        // The strip is fetched anew in each run, as every removal changes the draft. Tile 0 is the
        // one removed each time because the rest move up into its place.
        SendPreviewStrip* strip = sheet()->strip();
        const QPoint over = strip->tileRect(0).center();
        // A move to where the pointer already is makes no event: the last run may
        // have left it there.
        QTest::mouseMove(strip, over + QPoint(0, 1));
        QTest::mouseMove(strip, over);
        // The hover is asserted before the click, so a failure tells a pointer that never arrived
        // from a remove button that did not answer.
        ASSERT_EQ(strip->hovered(), 0);
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->removeRect(0).center() + QPoint(0, 3));
    }
    EXPECT_FALSE(media.draft());
}

TEST_F(SendPreview, TheCloseAndToolSymbolsAreSemibold)
{
    // The close "xmark" (14) and the tools' symbols (15) are semibold: more white than the
    // regular symbol in the same place.
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    // Counts pixels with all three channels above 200. The comparison throws an int of 0 or 1 for
    // each pixel, which is added up.
    const auto white = [](const QImage& image) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        return hits;
    };
    const auto shot = [](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    IconButton* close = closeButton();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->weight(), KitIcons::Weight::semibold);
    const int semibold = white(shot(*close));
    // The same button is drawn again in the regular weight, so place, size and circle are equal
    // and only the thickness of the strokes can change the count.
    close->setWeight(KitIcons::Weight::regular);
    EXPECT_GT(semibold, white(shot(*close)));

    QAbstractButton* crop = nullptr;
    for (QAbstractButton* button : sheet()->findChildren<QAbstractButton*>())
        if (button->accessibleName() == PhotoEditorTexts::crop)
            crop = button;
    ASSERT_TRUE(crop);
    // The button is drawn enabled whatever state the sheet left it in, so that the comparison is
    // with a symbol in its full white.
    crop->setEnabled(true);
    const QImage drawn = shot(*crop);
    QImage regular(crop->size(), QImage::Format_ARGB32_Premultiplied);
    regular.fill(Qt::black);
    {
        QPainter painter(&regular);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // White at an alpha of 36 over black comes out as a grey of 36, far below the limit of
        // 200, so the circle adds nothing to the count and only the symbol does.
        painter.setBrush(QColor(255, 255, 255, crop->isChecked() ? 255 : 36));
        painter.drawEllipse(QRectF(crop->rect()));
        const double box = KitIcons::boxFor(15);
        KitIcons::paint(painter, QStringLiteral("crop.rotate"),
                        QRectF(QRectF(crop->rect()).center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                        crop->isChecked() ? QColor(Qt::black) : QColor(Qt::white));
    }
    // Were the tool checked, its circle would be solid white and its symbol black, and counting
    // white pixels would measure the circle instead.
    ASSERT_FALSE(crop->isChecked());
    EXPECT_GT(white(drawn), white(regular));
}

TEST_F(SendPreview, AScreenReaderReadsEveryControlOfThePreview)
{
    media.stage({photo("a.png")}, {file("clip.mp4", 10)}, {});
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(sheet()->captionField()->isVisible());
    test::expectReadable(sheet());
    EXPECT_FALSE(sheet()->captionField()->accessibleName().isEmpty());
}

TEST_F(SendPreview, ACaptionTypedRedrawsNoStripTileAndAnEditRedrawsOnlyItsPhotos)
{
    media.stage({photo("a.png"), photo("b.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewStrip* strip = sheet()->strip();
    // An image's cache key changes when the image is replaced or painted on, so equal keys mean
    // that a tile was left alone.
    const auto tiles = [&] {
        std::vector<qint64> keys;
        for (const StripTile& tile : strip->tiles())
            keys.push_back(tile.image.cacheKey());
        return keys;
    };
    // Both tiles must have their pictures before the keys are noted, as a first decode that came
    // in later would look like a redraw.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return strip->tiles().size() == 2 && !strip->tiles()[0].image.isNull() && !strip->tiles()[1].image.isNull();
    }, 5000));
    const std::vector<qint64> before = tiles();

    QTest::keyClicks(sheet()->captionField(), "More");
    EXPECT_EQ(media.draft()->session().photos().front().caption, "More");
    EXPECT_EQ(tiles(), before);

    sheet()->photoTools()->chooseFilter(PhotoFilter::sepia);
    // Read without waiting: the filtered tile has to be in place by the time the filter call
    // returns.
    const std::vector<qint64> after = tiles();
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

TEST_F(SendPreview, ClosingAsksOnlyWhenAPhotoCarriesACaptionOrEditsAndTheBoxPutsTheQuestionFirst)
{
    const QUrl staged = photo("море.png");
    media.stage({staged}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewSheet* shown = sheet();
    ASSERT_TRUE(shown->captionField()->isVisible());
    QTest::keyClicks(shown->captionField(), "   ");
    QTest::keyClick(shown, Qt::Key_Escape);
    // Blank captions are no change: discarded at once, with the staged copy.
    EXPECT_FALSE(media.draft());
    // The staged copy is deleted on the worker, so the queue has to be empty before the file is
    // looked for.
    chatMediaWorker().drain();
    EXPECT_FALSE(QFileInfo::exists(staged.toLocalFile()));

    media.stage({photo("лес.png")}, {}, {});
    ASSERT_TRUE(sheet());
    QTest::keyClicks(sheet()->captionField(), "Les");
    EXPECT_EQ(media.draft()->session().photos().front().caption, "Les");
    // The question is asked without blocking: this returns with the box open, which lets the test
    // read its texts and press its buttons.
    sheet()->requestClose();
    QMessageBox* confirm = sheet()->discardBox();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Отменить отправку?");
    EXPECT_EQ(confirm->informativeText(), "Правки и подписи не сохранятся.");
    EXPECT_EQ(buttons(confirm), (QStringList{"Отменить отправку", "Продолжить"}));
    click(confirm, "Продолжить");
    EXPECT_TRUE(media.draft());
    // Choosing to go on must leave the sheet able to ask again, so closing is requested a second
    // time.
    sheet()->requestClose();
    ASSERT_TRUE(sheet()->discardBox());
    click(sheet()->discardBox(), "Отменить отправку");
    EXPECT_FALSE(media.draft());
}

TEST_F(SendPreview, ReturnInTheCaptionSendsTheAlbum)
{
    media.stage({photo("a.png"), photo("b.png")}, {}, {});
    ASSERT_TRUE(sheet());
    QTest::keyClicks(sheet()->captionField(), "Dacha");
    QTest::keyClick(sheet()->captionField(), Qt::Key_Return);
    // The draft goes as soon as sending starts, while the photos may still be in preparation. Its
    // absence therefore says nothing about whether they were sent.
    EXPECT_FALSE(media.draft());
    // The photos are prepared on the media worker into this home's cache: the test
    // ends only once they are sent.
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::sendsFinished, [&] { return media.sending() == 0; }));
    // Two photos make one entry in the log, not two: they travel as one album, and the pattern
    // below finds an image part for each of them.
    ASSERT_EQ(room.log.size(), 1) << room.log.join("\n").toStdString();
    EXPECT_TRUE(room.log[0].startsWith("media image_")) << room.log[0].toStdString();
    EXPECT_EQ(room.log[0].count(QRegularExpression(QStringLiteral("\\|image[, ]"))), 2);
    EXPECT_TRUE(room.log[0].contains("Dacha")) << room.log[0].toStdString();
}

TEST_F(SendPreview, TheCropToolTurnsAndCropsOnlyWhenDoneAndReturnFinishesItInsteadOfSending)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    ASSERT_TRUE(tools->isVisible());
    // Reads the stored edits afresh at each call and returns a copy. While a tool is open they can
    // differ from the crop being changed, which the tools hold.
    const auto edits = [&] { return media.draft()->session().photos().front().edits; };
    tools->startCrop();
    EXPECT_EQ(sheet()->stage()->photoStage()->mode(), StageMode::crop);
    EXPECT_FALSE(tools->cropResetButton()->isEnabled());
    tools->rotateCropLeft();
    // Turns are counted from 0 to 3, so one turn to the left from 0 gives 3. Three more go through
    // 2 and 1 back to 0, which is no change at all.
    EXPECT_EQ(tools->cropGeometry().quarterTurns, 3);
    EXPECT_TRUE(tools->cropResetButton()->isEnabled());
    for (int i = 0; i < 3; ++i)
        tools->rotateCropLeft();
    EXPECT_TRUE(tools->cropGeometry().isIdentity());
    EXPECT_FALSE(tools->cropResetButton()->isEnabled());
    // Cancel drops the crop being changed.
    tools->rotateCropLeft();
    tools->leaveTool();
    // An empty result shows that the turn was held only by the tool and never reached the draft.
    EXPECT_TRUE(edits().isEmpty());
    EXPECT_FALSE(tools->viewResetButton()->isVisible());

    // Return while cropping stores the crop and sends nothing.
    tools->startCrop();
    tools->rotateCropLeft();
    EXPECT_FALSE(sheet()->captionField()->isEnabled());
    // The same key sends when pressed in the caption. With a crop open it goes to the tool first,
    // and the draft has to survive it.
    QTest::keyClick(sheet(), Qt::Key_Return);
    ASSERT_TRUE(media.draft());
    EXPECT_EQ(edits().geometry.quarterTurns, 3);
    EXPECT_EQ(tools->mode(), StageMode::view);
    EXPECT_TRUE(tools->viewResetButton()->isVisible());
    tools->viewResetButton()->click();
    EXPECT_TRUE(edits().isEmpty());
    EXPECT_FALSE(tools->viewResetButton()->isVisible());
}

TEST_F(SendPreview, ACropDragRepaintsNoBrushButtonAndABrushChangeRepaintsThem)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    PhotoStageView* stage = sheet()->stage()->photoStage();
    // The crop frame's place is known only once the photo is on the stage, so the drag below has
    // nothing to aim at before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage->cropFit().has_value(); }, 5000));
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    // The palette's swatches and the widths, by their tooltips.
    QStringList names(PhotoEditorTexts::colorNames.begin(), PhotoEditorTexts::colorNames.end());
    names.append(QStringList(PhotoEditorTexts::brushNames.begin(), PhotoEditorTexts::brushNames.end()));
    const auto icons = [&] {
        std::vector<qint64> keys;
        for (QToolButton* b : tools->findChildren<QToolButton*>())
            if (names.contains(b->toolTip()))
                keys.push_back(b->icon().cacheKey());
        return keys;
    };
    const std::vector<qint64> before = icons();
    // Each name must be found exactly once. A missing button would otherwise drop out of both
    // lists unnoticed.
    ASSERT_EQ(before.size(), std::size_t(names.size()));

    tools->startCrop();
    const QPoint corner = stage->cropFit()->frame.topLeft().toPoint();
    QTest::mousePress(stage, Qt::LeftButton, {}, corner);
    // The pointer goes in from the top left corner by (4, 3), (8, 6) and (12, 9), the same 4 to 3
    // as the 40 by 30 photo.
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(stage, corner + QPoint(step * 4, step * 3));
    QTest::mouseRelease(stage, Qt::LeftButton, {}, corner + QPoint(12, 9));
    // Confirms that the drag really changed the crop; icons that stayed the same after a drag that
    // did nothing would prove nothing.
    ASSERT_FALSE(tools->cropGeometry().isIdentity());
    EXPECT_EQ(icons(), before);

    // The brush starts with another colour of the palette. Choosing the colour already in use
    // might redraw nothing.
    tools->setBrushColor(PhotoEditorPalette::colors[0]);
    const std::vector<qint64> after = icons();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << i;
}

// The colours and the widths are parted by a faint hairline, 22 high: white at 30 % over
// the bar's dark, not a full white line.
TEST_F(SendPreview, TheBrushsColoursAndWidthsArePartedByAFaintHairline)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    QCoreApplication::processEvents();
    auto* divider = tools->findChild<QWidget*>(QStringLiteral("brushDivider"));
    ASSERT_TRUE(divider);
    ASSERT_TRUE(divider->isVisible());
    EXPECT_EQ(divider->height(), 22);
    const QImage shot = sheet()->grab().toImage();
    // Halfway down a divider 22 high. The neighbour 3 to the right is past the hairline and gives
    // the bar's own shade.
    const QPoint middle = divider->mapTo(sheet(), QPoint(0, 11));
    const int line = qGray(shot.pixel(middle));
    const int beside = qGray(shot.pixel(middle + QPoint(3, 0)));
    EXPECT_GT(line, beside + 30) << "lighter than the bar";
    // White at 30 % over black is about 77 of 255, so 150 leaves room for a bar that is not quite
    // black while a full white line still fails.
    EXPECT_LT(line, 150) << "but far from white";
}

// The swatches are circles of 26 (the brush's colour) and 22 with their ring on the edge,
// the widths white dots of 4 + the width: measured across the middle of each icon.
TEST_F(SendPreview, TheBrushsSwatchesAndWidthDotsHaveTheirFullDiameters)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    const auto button = [&](const QString& tip) -> QToolButton* {
        for (QToolButton* b : tools->findChildren<QToolButton*>())
            if (b->toolTip() == tip)
                return b;
        return nullptr;
    };
    // Pixels across the middle row: all that is mostly opaque, and those of the fill colour.
    const auto across = [](QToolButton* b, const QColor& fill) {
        // Asking for the pixmap at a ratio of 1 makes one pixel one point, so the counts below are
        // diameters in points. The conversion gives plain colours not multiplied by alpha, as the
        // fill is compared by channel.
        const QImage image = b->icon().pixmap(b->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0, filled = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, image.height() / 2);
            // A pixel at least half covered counts towards the outer width. The fill is stricter,
            // nearly opaque and within 20 on each channel, which leaves out the ring and the
            // blended edge.
            opaque += c.alpha() >= 128;
            filled += c.alpha() >= 250 && std::abs(c.red() - fill.red()) < 20 && std::abs(c.green() - fill.green()) < 20
                      && std::abs(c.blue() - fill.blue()) < 20;
        }
        return std::pair{opaque, filled};
    };
    // The sizes expected below hold only while this colour is the chosen one: the chosen swatch is
    // larger and has the thick ring.
    ASSERT_EQ(tools->brushColor(), PhotoEditorPalette::colors[2]);
    struct Case {
        int index;
        int outer;
        int fill;
    };
    // The chosen red: 26 with a ring of 3 centred on its edge, 29 across and 23 of red
    // inside; the blue: 22 with a faint hairline over its edge.
    for (const Case& c : {Case{2, 29, 23}, Case{5, 22, 21}}) {
        SCOPED_TRACE(c.index);
        QToolButton* swatch = button(PhotoEditorTexts::colorNames[c.index]);
        ASSERT_TRUE(swatch);
        const auto [outer, fill] = across(swatch, QColor::fromRgba(PhotoEditorPalette::colors[c.index]));
        EXPECT_NEAR(outer, c.outer, 1);
        EXPECT_NEAR(fill, c.fill, 1);
    }
    for (std::size_t i = 0; i < PhotoEditorPalette::brushWidths.size(); ++i) {
        SCOPED_TRACE(i);
        QToolButton* width = button(PhotoEditorTexts::brushNames[i]);
        ASSERT_TRUE(width);
        // Only the opaque width is used here. A dot for a width of 6, for example, would have to
        // measure 10, give or take one for its soft edge.
        EXPECT_NEAR(across(width, Qt::white).first, 4 + PhotoEditorPalette::brushWidths[i], 1);
    }
}

// A width button is a 30-point frame: the chosen width's faint circle fills it, no wider.
TEST_F(SendPreview, TheChosenWidthSitsOnAFaintCircleOfItsThirtyPointFrame)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    QToolButton* chosen = nullptr;
    for (QToolButton* b : tools->findChildren<QToolButton*>())
        if (b->toolTip() == PhotoEditorTexts::brushNames[1])
            chosen = b;
    ASSERT_TRUE(chosen);
    // The second width must be the brush's current one, as the circle is drawn behind the chosen
    // width only.
    ASSERT_EQ(tools->brushWidth(), PhotoEditorPalette::brushWidths[1]);
    EXPECT_EQ(chosen->size(), QSize(30, 30));
    const QImage shot = sheet()->grab().toImage();
    const QRect frame(chosen->mapTo(sheet(), QPoint(0, 0)), chosen->size());
    // The bar's shade is taken 4 to the left of the frame, outside the circle, and serves as the
    // ground to compare with.
    const int bar = qGray(shot.pixel(frame.left() - 4, frame.center().y()));
    // Across the middle row, beyond the white dot: every pixel lighter than the bar is the circle's.
    int lit = 0;
    // The scan goes 4 beyond the frame on each side, so a circle that is too wide is caught: it
    // could count up to 38. The white dot in the middle is counted too, as it lies on the circle.
    for (int x = frame.left() - 4; x <= frame.right() + 4; ++x)
        lit += qGray(shot.pixel(x, frame.center().y())) > bar + 20;
    EXPECT_NEAR(lit, 30, 1);
}

TEST_F(SendPreview, TheBrushsSwatchesAndWidthsReachedByTabAreOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    // Tab moves the focus only in an active window, so the test waits for the sheet to become one.
    sheet()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet()));
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    QStringList names(PhotoEditorTexts::colorNames.begin(), PhotoEditorTexts::colorNames.end());
    names.append(QStringList(PhotoEditorTexts::brushNames.begin(), PhotoEditorTexts::brushNames.end()));
    int seen = 0;
    for (QToolButton* button : tools->findChildren<QToolButton*>()) {
        if (!names.contains(button->toolTip()))
            continue;
        SCOPED_TRACE(button->toolTip().toStdString());
        ++seen;
        ASSERT_TRUE(button->isVisible());
        EXPECT_TRUE(outlinedOnceTabbedTo(button, ViewTheme::current().colors().primary));
    }
    // Without this count, tooltips that no longer match would let the loop skip each button and
    // pass.
    EXPECT_EQ(seen, names.size());
}

TEST_F(SendPreview, StrokesDrawnOnTheStageLandOnTheirPhotoAndUndoTakesThemBackNewestFirst)
{
    media.stage({photo("a.png"), photo("b.png")}, {}, {});
    ASSERT_TRUE(sheet());
    PhotoStageView* stage = sheet()->stage()->photoStage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage->stageFit().has_value(); }, 5000));
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->setBrushColor(PhotoEditorPalette::colors[5]);
    tools->startDrawing();
    EXPECT_FALSE(tools->undoButton()->isEnabled());
    const QPoint middle = stage->stageFit()->frame.center().toPoint();
    for (int i = 0; i < 2; ++i) {
        // A press and release with no move between them still makes a stroke, so two clicks 10
        // apart leave two overlays.
        QTest::mousePress(stage, Qt::LeftButton, {}, middle + QPoint(i * 10, 0));
        QTest::mouseRelease(stage, Qt::LeftButton, {}, middle + QPoint(i * 10, 0));
    }
    const auto overlays = [&] { return media.draft()->session().photos().front().edits.overlays; };
    ASSERT_EQ(overlays().size(), 2u);
    // The newest stroke's id is kept to show which one undo takes: a count falling from 2 to 1
    // would look the same if the older one had gone.
    const qint64 newest = overlays().back().id();
    EXPECT_EQ(std::get<StrokeOverlay>(overlays()[0].value).color, PhotoEditorPalette::colors[5]);
    EXPECT_TRUE(tools->undoButton()->isEnabled());
    tools->undoButton()->click();
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_NE(overlays().front().id(), newest);
    tools->undoButton()->click();
    EXPECT_TRUE(overlays().empty());
    EXPECT_FALSE(tools->undoButton()->isEnabled());
    EXPECT_TRUE(tools->done());
    EXPECT_EQ(tools->mode(), StageMode::view);
    // Done answers whether there was a tool to finish: true while drawing, false once the stage is
    // back in its plain view.
    EXPECT_FALSE(tools->done());

    // The second photo keeps the brush, and its edits stay its own.
    sheet()->selectTile(1);
    EXPECT_EQ(tools->brushColor(), PhotoEditorPalette::colors[5]);
    EXPECT_TRUE(media.draft()->session().photos()[1].edits.isEmpty());
}

TEST_F(SendPreview, AFilterTileSetsThePhotosFilterAndTheStripStaysOpen)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->toggleFilters();
    ASSERT_TRUE(tools->filterStrip()->isVisible());
    ASSERT_EQ(tools->filterTiles().size(), 7u);
    tools->filterTiles()[4]->click();
    EXPECT_EQ(media.draft()->session().photos().front().edits.filter, PhotoFilter::sepia);
    // A second click on the chosen filter keeps it. The tiles choose one of a set and do not
    // switch off.
    tools->filterTiles()[4]->click();
    EXPECT_EQ(media.draft()->session().photos().front().edits.filter, PhotoFilter::sepia);
    EXPECT_TRUE(tools->filterStrip()->isVisible());
    EXPECT_EQ(tools->filterTiles()[4]->toolTip(), u"Фильтр «Сепия», выбран"_qs);
    EXPECT_EQ(sheet()->stage()->photoStage()->edits().filter, PhotoFilter::sepia);
    // Drawing and the filter strip are not shown together, so starting the brush closes the strip.
    tools->startDrawing();
    EXPECT_FALSE(tools->filterStrip()->isVisible());
}

TEST_F(SendPreview, AScreenReaderHearsTheBrushsControlsByNameAndThePhotosFilterAsASelectedButton)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    QCoreApplication::processEvents();
    test::expectReadable(sheet());
    // Drawing is left first, as the filter strip is closed while the brush is in use.
    tools->leaveTool();
    tools->toggleFilters();
    tools->chooseFilter(PhotoFilter::sepia);
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < tools->filterTiles().size(); ++i) {
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(tools->filterTiles()[i]);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->role(), QAccessible::Button) << i;
        // Tile 4 is the sepia one. The others must say that they are not selected, or the choice
        // could not be heard.
        EXPECT_EQ(tile->state().selected, i == 4) << i;
    }
}

TEST_F(SendPreview, TheChosenFilterIsRingedInWhiteOverItsWhiteNameAndTheOpenFiltersButtonTurnsWhite)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    QAbstractButton* filtersButton = tools->filtersButton();
    EXPECT_EQ(filtersButton->toolTip(), PhotoEditorTexts::filters);
    // Reads the button 6 in from its left edge at half its height: inside the circle and beside
    // the symbol, so the shade is that of the circle.
    const auto middle = [&](const QImage& shot) {
        return qGray(shot.pixel(filtersButton->mapTo(sheet(), QPoint(6, filtersButton->height() / 2))));
    };
    EXPECT_LT(middle(sheet()->grab().toImage()), 100) << "a faint circle while closed";
    filtersButton->click();
    ASSERT_TRUE(tools->showsFilters());
    tools->chooseFilter(PhotoFilter::sepia);
    ASSERT_TRUE(filtersButton->isChecked());
    ASSERT_TRUE(tools->filterTiles()[4]->isChecked());
    // The whole sheet, as its panels are translucent over the sheet's own dark ground.
    const QImage shot = sheet()->grab().toImage();
    EXPECT_GT(middle(shot), 200) << "white while open";
    // A tile's 64-point picture is centred at its top, its name under it.
    const auto ringAt = [&](QWidget* tile) {
        // The picture is 64 wide and centred, so its left edge is half the spare width; one
        // further in lies on the ring. In a tile 72 wide that is 4 + 1 = 5, and 32 is half the
        // picture's height.
        const QPoint edge((tile->width() - 64) / 2 + 1, 32);
        return qGray(shot.pixel(tile->mapTo(sheet(), edge)));
    };
    EXPECT_GT(ringAt(tools->filterTiles()[4]), 220) << "the photo's filter is ringed";
    EXPECT_LT(ringAt(tools->filterTiles()[0]), 200) << "the others are not";
    for (QAbstractButton* tile : tools->filterTiles()) {
        ASSERT_GE(tile->height(), 64 + 4 + 8);
        int most = 0;
        // The search begins below the picture's 64 and a gap of 4, so the white ring cannot pass
        // for a white name. The assertion above leaves it at least 8 rows to look through.
        for (int y = 68; y < tile->height(); ++y)
            for (int x = 0; x < tile->width(); ++x)
                most = std::max(most, qGray(shot.pixel(tile->mapTo(sheet(), QPoint(x, y)))));
        EXPECT_GT(most, 200) << tile->text().toStdString() << ": a white name on the dark";
    }
    filtersButton->click();
    EXPECT_FALSE(filtersButton->isChecked());
    EXPECT_FALSE(tools->showsFilters());
}

// The tools' symbols are set in the system font: they grow with the text scale inside
// circles that keep their size.
TEST_F(SendPreview, TheToolSymbolsFollowTheTextScale)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    QAbstractButton* filtersButton = sheet()->photoTools()->filtersButton();
    filtersButton->click();
    ASSERT_TRUE(filtersButton->isChecked());
    // Open: a black symbol on a white circle.
    const auto symbolHeight = [&] {
        QCoreApplication::processEvents();
        const QImage shot = filtersButton->grab().toImage();
        return test::inkHeight(shot, shot.rect().adjusted(4, 4, -4, -4), Qt::black);
    };
    ViewTheme::current().setTextScale(1.0);
    const int base = symbolHeight();
    ViewTheme::current().setTextScale(1.5);
    const int grown = symbolHeight();
    // The size is taken while the scale is still 1.5, since the point is that the circle does not
    // grow with its symbol.
    const QSize side = filtersButton->size();
    ViewTheme::current().setTextScale(1.0);
    ASSERT_GT(base, 4);
    // A tolerance of 3 allows for rounding in both drawings: a symbol 12 high may come out between
    // 15 and 21.
    EXPECT_NEAR(grown, base * 1.5, 3) << base << " -> " << grown;
    EXPECT_EQ(side, QSize(34, 34));
}

// "Готово" is a capsule also where the text scale makes it taller: a corner rounded by
// 16 only would leave green where the capsule's end curves away.
TEST_F(SendPreview, TheDoneButtonStaysACapsuleAtALargeTextScale)
{
    ViewTheme::current().setTextScale(2.0);
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    sheet()->photoTools()->startDrawing();
    QCoreApplication::processEvents();
    QPushButton* done = nullptr;
    for (QPushButton* button : sheet()->photoTools()->findChildren<QPushButton*>())
        if (button->text() == PhotoEditorTexts::done && button->isVisible())
            done = button;
    ASSERT_TRUE(done);
    // The whole sheet: the button over what lies behind it.
    const QImage shot = sheet()->grab().toImage();
    const QPoint at = done->mapTo(sheet(), QPoint(0, 0));
    // The height is kept before the scale goes back, as the button could shrink again while the
    // shot still shows it large.
    const int height = done->height();
    ViewTheme::current().setTextScale(1.0);
    ASSERT_GE(height, 40);
    const auto green = [&](int x, int y) {
        return test::nearColour(shot.pixelColor(at + QPoint(x, y)), QColor(0x21, 0xC0, 0x63));
    };
    // Beside the title, and near the top left where only a corner of 16 would still be green.
    EXPECT_TRUE(green(10, height / 2));
    // With a corner of 16, this point lies about 14 from the corner's centre at (16, 16) and would
    // be green. In a capsule 50 high the end's radius is 25 and the point lies about 27 from (25,
    // 25), so the bar shows.
    EXPECT_FALSE(green(4, 8)) << "outside the capsule's rounded end";
}

TEST_F(SendPreview, TheQualitySwitchTakesAClickOnItsNameAndTheKeyboard)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    QAbstractButton* hd = sheet()->hdSwitch();
    EXPECT_EQ(hd->text(), "Качество HD");
    // The click lands 4 from the left edge, on the title and not on the track: the whole control
    // has to answer.
    QTest::mouseClick(hd, Qt::LeftButton, {}, QPoint(4, hd->height() / 2));
    EXPECT_TRUE(media.draft()->session().hd());
    hd->setFocus();
    // The click before turned HD on, so Space has to turn it off again.
    QTest::keyClick(hd, Qt::Key_Space);
    EXPECT_FALSE(media.draft()->session().hd());
    EXPECT_EQ(hd->toolTip(), "Обычное качество");
}

TEST_F(SendPreview, TheQualitySwitchsTitleFollowsTheTextScaleWhileTheSheetIsOpen)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    QAbstractButton* hd = sheet()->hdSwitch();
    const QSize plain = hd->sizeHint();
    theme.setTextScale(1.5);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(hd->font().pointSizeF(), theme.styleFont(KitTextStyle::callout).pointSizeF());
    EXPECT_GT(hd->sizeHint().width(), plain.width());
    // The 40 beyond the title's width is room for the track; without it the larger title would run
    // into the track or be cut.
    EXPECT_GE(hd->sizeHint().width(), QFontMetrics(hd->font()).horizontalAdvance(hd->text()) + 40)
        << "the track still fits beside the whole title";
}

TEST_F(SendPreview, AFileOverTheLimitIsWarnedOfButStillSendable)
{
    const struct {
        std::optional<qint64> size;
        int lines;
    } cases[] = {{24'117'248, 2}, {24'117'249, 3}, {std::nullopt, 1}};
    for (const auto& c : cases) {
        media.stage({}, {}, {file("big.bin", c.size)});
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->stage()->lines().size(), c.lines) << c.size.value_or(-1);
        if (c.lines == 3) {
            EXPECT_TRUE(sheet()->stage()->lines()[2].startsWith("Этот файл весит около 23 МБ"));
        }
        EXPECT_TRUE(sheet()->sendButton()->isEnabled());
        media.discardDraft();
    }
}

TEST_F(SendPreview, AMediaDragShowsTheDropZoneUnderTheToastAndLetsThePointerThrough)
{
    Toast toast(&pane);
    // The toast is registered before any zone exists, so the zone made later by a drag has to
    // place itself beneath it.
    binder.keepAbove(&toast);
    QMimeData text;
    text.setText("просто текст");
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &plain);
    // The zone is made by the first drag the pane takes, not before.
    EXPECT_FALSE(binder.dropZone());

    QMimeData files;
    // Only the url matters to the drag, so the file it names is never created.
    files.setUrls({QUrl::fromLocalFile(home.path() + "/a.pdf")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &enter);
    DropZone* zone = binder.dropZone();
    ASSERT_TRUE(zone);
    EXPECT_TRUE(zone->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(zone->shown());
    EXPECT_TRUE(zone->isVisible());
    EXPECT_EQ(zone->geometry(), pane.rect());
    // Its painted texts reach a screen reader too.
    EXPECT_EQ(zone->accessibleName(), DropZone::titleText);
    EXPECT_EQ(zone->accessibleDescription(), DropZone::subtitleText);
    // The toast lies above the zone.
    const QObjectList& children = pane.children();
    // Among siblings Qt paints later children over earlier ones, so a higher index means lying
    // above.
    EXPECT_GT(children.indexOf(&toast), children.indexOf(zone));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&pane, &leave);
    EXPECT_FALSE(zone->shown());
}

TEST(DropZone, ItsTextsTakeTheKitsStylesAndFollowTheTextScale)
{
    // A font set in points reports a pixel size of -1, so the unit in use is chosen by which of
    // the two is positive.
    const auto size = [](const QFont& f) { return f.pixelSize() > 0 ? double(f.pixelSize()) : f.pointSizeF(); };
    EXPECT_EQ(DropZone::titleFont().weight(), QFont::DemiBold);
    // Title 3 is 16 and callout 13.5 in the kit, whatever the unit.
    const double title = size(DropZone::titleFont()), subtitle = size(DropZone::subtitleFont());
    // Dividing one size by the other cancels the unit. The ratio must be about 1.185 in points and
    // in pixels alike.
    EXPECT_NEAR(title / subtitle, 16 / 13.5, 0.01);
    ViewTheme::current().setTextScale(1.5);
    EXPECT_NEAR(size(DropZone::titleFont()), 1.5 * title, 0.01);
    EXPECT_NEAR(size(DropZone::subtitleFont()), 1.5 * subtitle, 0.01);
    ViewTheme::current().setTextScale(1.0);
}

// The symbol above the texts is set in points like them: its ink grows with the text scale.
TEST(DropZone, ItsSymbolFollowsTheTextScale)
{
    QWidget host;
    host.resize(600, 500);
    DropZone zone(&host);
    zone.resize(host.size());
    host.show();
    zone.setShown(true);
    QTest::qWait(300);
    const auto symbolHeight = [&] {
        const QColor ink = ViewTheme::current().colors().primary;
        QImage drawn(zone.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        zone.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // Inside the dashed frame, in the middle column: the symbol alone is in the primary colour.
        return test::inkHeight(drawn, QRect(drawn.width() / 2 - 60, 40, 120, drawn.height() - 80), ink);
    };
    ViewTheme::current().setTextScale(1.0);
    const int base = symbolHeight();
    ViewTheme::current().setTextScale(1.5);
    const int grown = symbolHeight();
    ViewTheme::current().setTextScale(1.0);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 3) << base << " -> " << grown;
}

TEST_F(SendPreview, AnAlertOffersTheSettingsOnlyWithALinkAndUnderstoodAlways)
{
    media.setAlert(MediaAlert{QUuid::createUuid(), "Файл слишком большой", "текст", std::nullopt});
    ASSERT_TRUE(binder.alertBox());
    EXPECT_EQ(buttons(binder.alertBox()), QStringList{"Понятно"});
    // A second alert arrives while the first box is still open; the binder must now show the new
    // one, with its extra button.
    media.setAlert(MediaAlert{QUuid::createUuid(), "Доступ", "текст", QUrl("https://example.invalid/settings")});
    ASSERT_TRUE(binder.alertBox());
    EXPECT_EQ(buttons(binder.alertBox()), (QStringList{"Открыть настройки", "Понятно"}));
    click(binder.alertBox(), "Понятно");
    // Closing the box has to clear the controller's alert too, not only hide the window.
    EXPECT_FALSE(media.alert());
}

} // namespace

TEST_F(SendPreview, ABrokenPhotoSaysSoAndStaysSendable)
{
    const QString path = tempMediaDirectory() + "/broken.png";
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("not a picture at all");
    bytes.close();
    // The broken photo is staged first so that it is selected and its message appears on the stage
    // without a click.
    media.stage({QUrl::fromLocalFile(path), photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->stage()->lines() == QStringList{"Не удалось открыть фото"}; },
                                5000));
    EXPECT_FALSE(sheet()->stage()->showsImage());
    // Its tile has no picture; the good one's has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet()->strip()->tiles()[1].image.isNull(); }, 5000));
    EXPECT_TRUE(sheet()->strip()->tiles()[0].image.isNull());
    EXPECT_TRUE(sheet()->photoTools()->isVisible());
    // The photo that cannot be shown is still counted and still sent; failing to decode it here
    // does not take it out of the draft.
    EXPECT_EQ(sheet()->sendButton()->text(), "Отправить  2");
    EXPECT_TRUE(sheet()->sendButton()->isEnabled());
}

TEST_F(SendPreview, EscapeInAToolLeavesTheToolAndAToolDisablesCaptionAndSend)
{
    media.stage({photo("a.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startDrawing();
    EXPECT_FALSE(sheet()->captionField()->isEnabled());
    EXPECT_FALSE(sheet()->sendButton()->isEnabled());
    // Send asked anyway (Ctrl+Return) does nothing while drawing.
    sheet()->send();
    ASSERT_TRUE(media.draft());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(media.draft());
    EXPECT_EQ(tools->mode(), StageMode::view);
    EXPECT_TRUE(sheet()->captionField()->isEnabled());
    EXPECT_TRUE(sheet()->sendButton()->isEnabled());
    // A second Escape closes: nothing was changed.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_FALSE(media.draft());
}

TEST_F(SendPreview, SelectingAnotherItemWhileCroppingDropsTheCrop)
{
    media.stage({photo("a.png"), photo("b.png")}, {}, {});
    ASSERT_TRUE(sheet());
    SendPreviewPhotoTools* tools = sheet()->photoTools();
    tools->startCrop();
    tools->rotateCropLeft();
    // The turn was made but not finished with Done, so moving to another photo must neither store
    // it on the first nor carry it over to the second.
    sheet()->selectTile(1);
    EXPECT_EQ(tools->mode(), StageMode::view);
    EXPECT_TRUE(media.draft()->session().photos()[0].edits.isEmpty());
    EXPECT_TRUE(sheet()->captionField()->isEnabled());
}

TEST_F(SendPreview, SteppingThroughManyPhotosKeepsAtMostFourStageImages)
{
    std::vector<QUrl> photos;
    for (int i = 0; i < 8; ++i)
        photos.push_back(photo(QStringLiteral("p%1.png").arg(i)));
    media.stage(photos, {}, {});
    ASSERT_TRUE(sheet());
    PhotoPreviewCache* cache = sheet()->previews();
    for (int i = 0; i < 8; ++i) {
        sheet()->selectTile(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->stage()->showsImage(); }, 5000)) << i;
        // Checked at every step, not only at the end, so that a cache that grows and is trimmed
        // later would fail as well.
        EXPECT_LE(cache->heldPreviews(), 4u) << i;
    }
    // Every tile has its picture, from one small decode each.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const StripTile& tile : sheet()->strip()->tiles())
            if (tile.image.isNull())
                return false;
        return true;
    }, 5000));
    // Eight photos give eight decodes. Letting go of a large stage image must not cause the
    // strip's small picture to be decoded again.
    EXPECT_EQ(cache->sourceDecodes(), 8);
}
