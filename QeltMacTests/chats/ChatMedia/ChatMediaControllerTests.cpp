/*
 * Feeds a chat's media intake by picker, clipboard, drag, camera and sticker, and compares the
 * resulting SendDraft with what should be in it. Calls that hand back a task are run to their end
 * with runTask; paste, drop and the panels return early, so those tests wait for draftChanged or
 * itemsChanged. Copies and removals go through the one chat media worker, which some tests block
 * to see the state before a copy and drain before checking that a file is gone. The draft is read
 * through kindsOf, and the temporary media folder through stagedFiles.
 */
#include "ChatMedia/ChatMediaController.h"

#include "ChatMedia/ChatMediaBinder.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Harness/WorkerHold.h"
#include "MediaSendFakes.h"
#include "Media/TempMedia.h"
#include "../../foundation/ViewKit/FilePanelDriver.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <semaphore>
#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Makes the parent folder first, so a test can name a file in a folder that does not exist yet.
// The file is closed when the function returns, so its bytes are on disk before the caller uses
// the path. A failed open marks the test as failed, but the path still comes back.
QString write(const QString& path, const QByteArray& bytes = "bytes")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty bytes, so a copy that was not made fails the
// comparison with its expected content instead of needing a check of its own.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }

// The staged files of the temporary media folder, in no order.
QStringList stagedFiles()
{
    QStringList files;
    const QDir root(tempMediaPath());
    // Looks one folder deep: a file right in the root is listed by its name, one in a subfolder as
    // "folder/name", and anything deeper is left out. A root that does not exist yet gives an
    // empty list, so the helper can be called before anything was staged.
    for (const QFileInfo& entry : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            for (const QString& name : QDir(entry.filePath()).entryList(QDir::Files))
                files << entry.fileName() + "/" + name;
        } else {
            files << entry.fileName();
        }
    }
    return files;
}

// Photos are kept by bare file name because their copies lie at a path the test cannot foretell.
// Videos and files are kept by full path, which is what tells a reference to the user's own file
// from a copy of it.
struct Kinds {
    QStringList photos; // file names of the staged photos
    QStringList videos;
    QStringList files;
};

Kinds kindsOf(const SendDraft& draft)
{
    Kinds kinds;
    for (const SendDraft::Item& item : draft.items()) {
        if (const auto* photo = item.as<SendDraft::Photo>()) {
            // A photo item holds just an id; its file belongs to the photo of the same id in the
            // draft's editing session. An item whose id is not found there adds nothing, so the
            // list comes out shorter and the comparison fails.
            for (const EditorPhoto& p : draft.session().photos()) {
                if (p.id == photo->photoId)
                    kinds.photos << QFileInfo(p.source.toLocalFile()).fileName();
            }
        } else if (const auto* video = item.as<SendDraft::Video>()) {
            kinds.videos << video->file.url.toLocalFile();
        } else {
            // Reached when the item is neither a photo nor a video, and relies on a file being the
            // one kind left, since the result is used without a check.
            kinds.files << item.as<SendDraft::File>()->file.url.toLocalFile();
        }
    }
    return kinds;
}

class MediaIntake : public TempHomeTest {
protected:
    // The folder name has a space and Cyrillic letters, so the paths made here also test that
    // names survive the way through urls and the file system.
    QString mine(const QString& name, const QByteArray& bytes = "bytes") { return write(home.path() + "/Мои файлы/" + name, bytes); }
    // A member of the derived fixture is destroyed before its base, so the controller goes while
    // the temporary home still stands.
    ChatMediaController media;
};

} // namespace

TEST_F(MediaIntake, PicturesAreCopiedWhileVideosFilesGIFsAndOurStickersAreReferenced)
{
    const QString photo = mine("Отпуск 1.JPG", "jpeg bytes");
    const QString video = mine("clip.mov");
    const QString pdf = mine("Договор.pdf");
    const QString svg = mine("logo.svg");
    const QString gif = mine("кот.GIF");
    const QString sticker = ChatStickers116::pngFile(ChatSticker116::heart).url.toLocalFile();
    // A user's file that only carries the sticker prefix is a picture like any other.
    const QString impostor = mine("vamo-sticker116-heart.png", pngBytes());
    const QString missing = home.path() + "/нет такого.jpg";
    const QString folder = home.path() + "/Мои файлы";

    // Nine urls in one call: two cannot be taken, the absent picture and the folder, and they
    // stand before and between good ones, so an intake that stopped at a failure would lose the
    // rest. The other seven become two photos, one video and four files, each list in the order
    // given.
    runTask(media.add({url(missing), url(photo), url(video), url(folder), url(pdf), url(svg), url(gif), url(sticker),
                       url(impostor)},
                      false));

    ASSERT_TRUE(media.draft());
    const Kinds kinds = kindsOf(*media.draft());
    EXPECT_EQ(kinds.photos, (QStringList{"Отпуск 1.JPG", "vamo-sticker116-heart.png"}));
    EXPECT_EQ(kinds.videos, QStringList{video});
    EXPECT_EQ(kinds.files, (QStringList{pdf, svg, gif, sticker}));
    // One notice covers both failures, and it is raised although seven items were taken.
    EXPECT_EQ(media.toast(), ChatMediaController::openFailedText);
    // The selection falls on the first picture of the batch, not on the last item added. A later
    // add moves it to its own picture, as the "p2" of the repeated picture below shows.
    EXPECT_EQ(media.draft()->selectedId(), "p1");

    // The photos are private copies; the user's own files are untouched.
    for (const EditorPhoto& p : media.draft()->session().photos()) {
        EXPECT_TRUE(isInTempMedia(p.source.toLocalFile()));
        // Starts zeroed, so if stat fails the mode stays 0 and the permission check below fails
        // rather than reading leftover memory.
        struct stat info {};
        ::stat(QFile::encodeName(p.source.toLocalFile()).constData(), &info);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for the group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(read(media.draft()->session().photos().front().source.toLocalFile()), "jpeg bytes");
    EXPECT_EQ(read(photo), "jpeg bytes");
}

// With the second argument true the kinds are not told apart: a picture and a video that would
// otherwise become a photo and a video both land as files, under the user's own paths.
TEST_F(MediaIntake, BypassingThePreviewCopiesNothing)
{
    const QString photo = mine("a.png", pngBytes());
    const QString video = mine("b.mp4");
    // Taken before the call and compared afterwards, so the check is about what this call adds and
    // does not depend on the folder being empty.
    const QStringList before = stagedFiles();
    runTask(media.add({url(photo), url(video)}, true));
    ASSERT_TRUE(media.draft());
    const Kinds kinds = kindsOf(*media.draft());
    EXPECT_TRUE(kinds.photos.isEmpty());
    EXPECT_EQ(kinds.files, (QStringList{photo, video}));
    EXPECT_EQ(stagedFiles(), before);
    EXPECT_FALSE(media.toast());
}

TEST_F(MediaIntake, NothingGivenChangesNothingAndAllFailedKeepsTheDraft)
{
    // Attached before the first call, so the count also proves that an empty list raises no
    // notice.
    QSignalSpy toasts(&media, &ChatMediaController::toastChanged);
    runTask(media.add({}, false));
    EXPECT_FALSE(media.draft());
    EXPECT_EQ(toasts.count(), 0);

    runTask(media.add({url(mine("one.jpg"))}, false));
    SendDraft* draft = media.draft();
    ASSERT_TRUE(draft);
    // Two failures in one call bring the count from 0 to 1, so the notice belongs to the call and
    // not to the single item.
    runTask(media.add({url(home.path() + "/missing-a.jpg"), url(home.path() + "/missing-b.jpg")}, false));
    // The pointers are compared, not the contents: the draft must be the same object, since a
    // rebuilt one would lose what was edited in it.
    EXPECT_EQ(media.draft(), draft);
    EXPECT_EQ(draft->items().size(), 1u);
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(media.toast(), ChatMediaController::openFailedText);

    // The same picture again: a second photo with a copy of its own, appended and selected.
    runTask(media.add({url(home.path() + "/Мои файлы/one.jpg")}, false));
    EXPECT_EQ(media.draft(), draft);
    ASSERT_EQ(draft->session().photos().size(), 2u);
    // With a source of its own, each photo can be edited or removed without touching the other,
    // although both came from one file.
    EXPECT_NE(draft->session().photos()[0].source, draft->session().photos()[1].source);
    EXPECT_EQ(draft->selectedId(), "p2");
}

TEST_F(MediaIntake, TheCopiesRunOnTheWorkerWhileTheChatStaysResponsive)
{
    const QString photo = mine("big.jpg", QByteArray(1 << 20, 'j'));
    WorkerHold hold;
    // Occupies the worker. Waiting until the hook is really running makes sure that the copy
    // queued by add stays behind it, so the checks that follow see the moment before the copy and
    // do not depend on timing.
    chatMediaWorker().submit(hold.hook());
    hold.waitUntilHeld();
    auto adding = media.add({url(photo)}, false);
    // The intake returned at once: nothing was copied here, and the chat says it is busy.
    EXPECT_FALSE(media.draft());
    EXPECT_TRUE(media.busy());
    EXPECT_TRUE(stagedFiles().isEmpty());
    EXPECT_TRUE(hold.release());
    // With the worker free again the task can finish; the draft appears and the busy state ends
    // only on this side of the release.
    runTask(std::move(adding));
    ASSERT_TRUE(media.draft());
    EXPECT_FALSE(media.busy());
}

TEST_F(MediaIntake, AControllerGoneBeforeTheCopyEndsLeavesNoCopyBehind)
{
    const QString photo = mine("late.jpg");
    WorkerHold hold;
    chatMediaWorker().submit(hold.hook());
    hold.waitUntilHeld();
    // Made on the heap because it has to go in the middle of the test; the fixture's own
    // controller lives until the end.
    auto* gone = new ChatMediaController;
    auto adding = gone->add({url(photo)}, false);
    // The task outlives its controller here. It is still run to its end below, so it has to finish
    // without the object that started it.
    delete gone;
    hold.release();
    runTask(std::move(adding));
    // The task's end need not be the worker's end: what is still queued there, such as removing
    // the copy, has to be done before the folder is looked at.
    chatMediaWorker().drain();
    EXPECT_TRUE(stagedFiles().isEmpty());
}

TEST_F(MediaIntake, CameraStickersAndDiscarding)
{
    const QString capture = mine("capture.jpg");
    // The camera is marked open before both captures, so the test shows that a capture closes it
    // whether its file can be taken or not.
    media.setCameraOpen(true);
    runTask(media.cameraCaptured(url(capture)));
    EXPECT_FALSE(media.cameraOpen());
    ASSERT_TRUE(media.draft());
    EXPECT_EQ(kindsOf(*media.draft()).photos, QStringList{"capture.jpg"});

    media.setCameraOpen(true);
    runTask(media.cameraCaptured(url(home.path() + "/gone.jpg")));
    EXPECT_FALSE(media.cameraOpen());
    EXPECT_EQ(media.toast(), ChatMediaController::captureFailedText);

    runTask(media.addSticker(ChatSticker116::star));
    const Kinds kinds = kindsOf(*media.draft());
    // One file next to the photo of the first capture: the sticker goes in as a file, and the
    // failed capture has left nothing behind.
    ASSERT_EQ(kinds.files.size(), 1);
    EXPECT_TRUE(kinds.files.front().endsWith("/vamo-sticker116-star.png"));

    const QString video = mine("clip.mp4");
    runTask(media.add({url(video)}, false));
    // Read before the discard, because the session that knows the path goes with the draft.
    const QString stagedPhoto = media.draft()->session().photos().front().source.toLocalFile();
    media.discardDraft();
    // Discarding removes the private photo copy on the worker, so the queue must be empty before
    // its absence is checked. The sticker picture and the user's video were referenced and must
    // still be there.
    chatMediaWorker().drain();
    EXPECT_FALSE(media.draft());
    EXPECT_FALSE(QFileInfo::exists(stagedPhoto));
    EXPECT_TRUE(QFileInfo::exists(kinds.files.front()));
    EXPECT_TRUE(QFileInfo::exists(video));
    media.discardDraft(); // none: nothing happens
}

TEST_F(MediaIntake, AStickerThatCannotBeWrittenSaysSo)
{
    // The link below can be made only if its parent folder exists, and nothing has been staged in
    // this home yet.
    QDir().mkpath(home.cacheHome() + "/qelt");
    // Puts a symbolic link to the home where the temporary media folder belongs. The sticker then
    // has no proper folder to be written to, and the call must end in its own notice without
    // creating a draft.
    ASSERT_TRUE(QFile::link(home.path(), tempMediaPath()));
    runTask(media.addSticker(ChatSticker116::sun));
    EXPECT_EQ(media.toast(), ChatMediaController::stickerFailedText);
    EXPECT_FALSE(media.draft());
}

TEST_F(MediaIntake, PasteTakesFilesAndPicturesButLeavesTextToTheField)
{
    const QString file = mine("paste me.pdf");
    QImage image(5, 4, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::blue);

    QMimeData files;
    files.setUrls({url(file)});
    QMimeData textAndImage;
    textAndImage.setText("hello");
    textAndImage.setImageData(image);
    QMimeData other;
    other.setData("application/x-unknown", "x");
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/a.png")});

    // False means that the paste is left to the text field. Text wins over a picture beside it, an
    // unknown format and a remote url are not media to paste, and a null pointer is answered like
    // nothing to take.
    EXPECT_FALSE(media.paste(&textAndImage));
    EXPECT_FALSE(media.paste(&other));
    EXPECT_FALSE(media.paste(&remote));
    EXPECT_FALSE(media.paste(nullptr));
    EXPECT_FALSE(media.draft());

    EXPECT_TRUE(media.paste(&files));
    // paste answers before the draft exists, so the result has to be awaited.
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::draftChanged, [&] { return media.draft() != nullptr; }));
    EXPECT_EQ(kindsOf(*media.draft()).files, QStringList{file});

    QMimeData screenshot;
    screenshot.setData("image/png", pngBytes());
    EXPECT_TRUE(media.paste(&screenshot));
    QMimeData picture;
    // This one carries a decoded image, the one before it encoded PNG bytes. Both routes must end
    // in a PNG file named as pasted.
    picture.setImageData(image);
    EXPECT_TRUE(media.paste(&picture));
    SendDraft* draft = media.draft();
    // Two pastes are under way at once; waiting for both photos keeps the loop below from passing
    // on the first alone.
    ASSERT_TRUE(waitUntil(draft, &SendDraft::itemsChanged, [&] { return draft->session().photos().size() == 2; }));
    for (const EditorPhoto& p : draft->session().photos()) {
        const QFileInfo info(p.source.toLocalFile());
        EXPECT_TRUE(info.fileName().startsWith("pasted_")) << info.fileName().toStdString();
        EXPECT_EQ(info.suffix(), "png");
        // Ids follow the order of pasting: photo 1 is the 3 × 2 sample from the PNG bytes and
        // photo 2 the 5 × 4 image, so neither was swapped or resized.
        EXPECT_EQ(QImage(info.filePath()).size(), p.id == 1 ? QSize(3, 2) : QSize(5, 4));
    }
}

TEST_F(MediaIntake, DropsTakeTheirFilesOrTheirDataAndRefuseText)
{
    QMimeData text;
    text.setText("just words");
    EXPECT_FALSE(ChatMediaController::accepts(&text));
    EXPECT_FALSE(media.drop(&text));

    // A picture dragged from a browser: its data under the page's name, never fetched.
    QMimeData browser;
    browser.setUrls({QUrl("https://example.org/images/закат.jpeg?size=big")});
    browser.setData("image/png", pngBytes());
    browser.setData("video/mp4", QByteArray("mp4 data"));
    // The name is the last part of the page's url without its query, and its suffix gives way to
    // that of the data taken: "закат.jpeg?size=big" with the mp4 data becomes "закат.mp4".
    const ChatMediaController::Dropped dropped = ChatMediaController::readDrop(&browser);
    EXPECT_EQ(dropped.name, "закат.mp4"); // a video before a picture
    EXPECT_EQ(dropped.bytes, "mp4 data");

    QMimeData image;
    image.setData("image/png", pngBytes());
    // Without a url there is no name to borrow, so the picture gets the stock name "dropped.png".
    EXPECT_TRUE(media.drop(&image));
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::draftChanged, [&] { return media.draft() != nullptr; }));
    EXPECT_EQ(kindsOf(*media.draft()).photos, QStringList{"dropped.png"});

    QSignalSpy toasts(&media, &ChatMediaController::toastChanged);
    runTask(media.loadDropped(ChatMediaController::Dropped{}));
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(media.toast(), ChatMediaController::openFailedText);
}

TEST_F(MediaIntake, ADropOnThePaneStagesTheDroppedFileNotTheClipboards)
{
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* field = new QLineEdit(&pane);
    layout->addWidget(field);
    QStringList toasts;
    ChatMediaBinder binder(pane, media, [&](const QString& text) { toasts << text; });
    binder.watchDrags(field);
    pane.show();

    const QString onClipboard = mine("clipboard.pdf");
    const QString dragged = mine("dragged.pdf");
    // On the heap because the clipboard takes ownership of it. The dragged data below can live on
    // the stack, as the events merely point to it.
    auto* clip = new QMimeData;
    clip->setUrls({url(onClipboard)});
    QGuiApplication::clipboard()->setMimeData(clip);

    QMimeData data;
    data.setUrls({url(dragged)});
    // The same url also as text: the text alone would be refused, but beside a file it must not
    // spoil the drop.
    data.setText(url(dragged).toString());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the highlight can be checked right away; staging
    // the file takes longer and is awaited after the drop.
    QApplication::sendEvent(&pane, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(media.dropTargeted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(media.dropTargeted());
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::draftChanged, [&] { return media.draft() != nullptr; }));
    EXPECT_EQ(kindsOf(*media.draft()).photos.size(), 0);
    EXPECT_EQ(kindsOf(*media.draft()).files, QStringList{dragged});

    // A widget that takes its drops itself: the highlight follows, the drop stays its own.
    QDragEnterEvent overField(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &overField);
    EXPECT_TRUE(media.dropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(field, &leave);
    EXPECT_FALSE(media.dropTargeted());
    QMimeData words;
    words.setText("слова");
    QDragEnterEvent textOverField(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &textOverField);
    EXPECT_FALSE(media.dropTargeted()) << "a text is no media";
    EXPECT_EQ(media.draft()->items().size(), 1u);

    // Toasts reach the pane.
    media.setToast(QStringLiteral("что-то"));
    EXPECT_EQ(toasts, QStringList{"что-то"});

    // An alert shows until it is closed, which clears it; the same texts raised again show again.
    for (int round = 0; round < 2; ++round) {
        // The fresh id makes the second round a new alert although its texts are the same.
        media.setAlert(MediaAlert{QUuid::createUuid(), ChatMediaController::videoTooLargeTitle, "Большое", std::nullopt});
        QMessageBox* box = binder.alertBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), ChatMediaController::videoTooLargeTitle);
        EXPECT_EQ(box->informativeText(), "Большое");
        EXPECT_EQ(box->windowTitle(), ChatMediaController::videoTooLargeTitle);
        box->accept();
        EXPECT_FALSE(media.alert());
    }
}

TEST_F(MediaIntake, ThePanelsOfferTheirKindsAndHandTheChoiceToTheIntake)
{
    QWidget window;
    window.show();
    const QString photo = mine("p.jpg");
    const QString video = mine("v.mp4");
    const QString gif = mine("fun.gif");

    // Each way a user confirms the panel: what was chosen reaches the draft.
    for (const PanelChoice how :
         {PanelChoice::typedPathAndEnter, PanelChoice::clickedAndConfirmed, PanelChoice::doubleClicked}) {
        SCOPED_TRACE(name(how));
        // Empties the draft for each round; otherwise the wait for a draft would be satisfied by
        // the one from the round before.
        media.discardDraft();
        media.pickFiles(true, &window);
        // A guarded pointer, because the panel may delete itself once it closes; the check for
        // closing accepts a deleted panel as well as a hidden one.
        QPointer<QFileDialog> dialog = openPanel(window);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), ChatMediaController::mediaPanelTitle);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), ChatMediaController::choosePrompt);
        // A filter reads like "Name (*.jpg *.mp4)". Splitting at spaces and brackets gives whole
        // patterns, so a longer suffix that merely begins alike cannot match.
        const QStringList globs = dialog->nameFilters().front().split(QRegularExpression("[ ()]"), Qt::SkipEmptyParts);
        EXPECT_TRUE(globs.contains("*.mp4"));
        EXPECT_TRUE(globs.contains("*.jpg"));
        EXPECT_FALSE(globs.contains("*.svg"));
        EXPECT_FALSE(globs.contains("*.pdf"));
        // A double click confirms the one entry it hits, so that round chooses the photo alone and
        // expects no video.
        const QStringList chosen = how == PanelChoice::doubleClicked ? QStringList{photo} : QStringList{photo, video};
        chooseInPanel(*dialog.data(), chosen, how);
        ASSERT_TRUE(waitUntil(&media, &ChatMediaController::draftChanged, [&] { return media.draft() != nullptr; }));
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the panel closed";
        EXPECT_EQ(kindsOf(*media.draft()).photos, QStringList{"p.jpg"});
        EXPECT_EQ(kindsOf(*media.draft()).videos, how == PanelChoice::doubleClicked ? QStringList{} : QStringList{video});
        // Deletes the closed panel now, so that the next openPanel cannot come upon it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    media.pickGIF(&window);
    QPointer<QFileDialog> dialog = openPanel(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), ChatMediaController::chooseGIFPrompt);
    // Free-standing: the window behind it takes input meanwhile.
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QApplication::activeModalWidget());
    const std::size_t before = media.draft()->items().size();
    chooseInPanel(*dialog.data(), {gif}, PanelChoice::typedPathAndEnter);
    SendDraft* draft = media.draft();
    ASSERT_TRUE(waitUntil(draft, &SendDraft::itemsChanged, [&] { return draft->items().size() == before + 1; }));
    // A GIF chosen in its own panel is copied into the temporary folder, unlike one handed to add,
    // which stays a reference to the user's file.
    const QString staged = kindsOf(*draft).files.back();
    EXPECT_TRUE(isInTempMedia(staged));
    EXPECT_TRUE(staged.endsWith("/fun.gif"));

    // Cancelling adds nothing and says nothing.
    media.pickFiles(false, &window);
    dialog = openPanel(window);
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the panel closed";
    EXPECT_EQ(media.draft()->items().size(), before + 1);
    EXPECT_FALSE(media.toast());

    runTask(media.stageGIF(url(home.path() + "/no.gif")));
    EXPECT_EQ(media.toast(), ChatMediaController::gifOpenFailedText);
}

// The gallery's import: one item after another into private copies, a failed item said and
// skipped, the others handed to the intake in their order once all are in; the progress is
// up meanwhile, and a second choice meanwhile is not taken.
TEST_F(MediaIntake, TheGalleryImportsItsItemsOneAfterAnotherWithItsProgress)
{
    const QString first = mine("a.mp4", "first");
    const QString missing = home.path() + "/нет.mp4";
    const QString third = mine("c.mp4", "third");
    std::binary_semaphore gate{0};
    // The semaphore starts at 0, so this job blocks the worker until the release below and the
    // import cannot get past its first copy.
    chatMediaWorker().submit([&gate] { gate.acquire(); });
    QSignalSpy progress(&media, &ChatMediaController::importingPhotosChanged);

    auto importing = media.importPickedPhotos({url(first), url(missing), url(third)});
    EXPECT_TRUE(media.importingPhotos());
    EXPECT_EQ(progress.count(), 1);
    // Finishes while the worker is still blocked, which shows that the second choice is turned
    // away at once and not queued.
    runTask(media.importPickedPhotos({url(first)}));
    gate.release();
    runTask(std::move(importing));

    EXPECT_FALSE(media.importingPhotos());
    // Two signals in all: progress up at the start and down at the end, none for the single items.
    EXPECT_EQ(progress.count(), 2);
    EXPECT_EQ(media.toast(), ChatMediaController::importFailedText);
    ASSERT_TRUE(media.draft());
    const QStringList videos = kindsOf(*media.draft()).videos;
    ASSERT_EQ(videos.size(), 2) << "the choice made meanwhile was taken";
    EXPECT_EQ(read(videos[0]), "first");
    EXPECT_EQ(read(videos[1]), "third");
    for (const QString& copy : videos) {
        EXPECT_TRUE(isInTempMedia(copy)) << copy.toStdString();
        // The contents are plain words, so it is the kept suffix that lets the intake see a video.
        EXPECT_TRUE(copy.endsWith(u".mp4"));
    }
    // The user's own files stay where they were.
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(third));

    // Every item failing adds nothing and ends the progress.
    media.discardDraft();
    // Cleared so that the notice checked below must come from this call and not from the import
    // before.
    media.setToast(std::nullopt);
    runTask(media.importPickedPhotos({url(missing)}));
    EXPECT_FALSE(media.draft());
    EXPECT_FALSE(media.importingPhotos());
    EXPECT_EQ(media.toast(), ChatMediaController::importFailedText);
}

// "Галерея" opens the photo and video panel; what is chosen there goes through the import.
TEST_F(MediaIntake, TheGalleryPanelHandsItsChoiceToTheImport)
{
    QWidget window;
    window.show();
    const QString clip = mine("clip.mp4", "clip");
    media.pickPhotos(&window);
    QPointer<QFileDialog> dialog = openPanel(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), ChatMediaController::mediaPanelTitle);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    chooseInPanel(*dialog.data(), {clip}, PanelChoice::clickedAndConfirmed);
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::draftChanged, [&] { return media.draft() != nullptr; }));
    // A video chosen through pickFiles stays at the user's path; through the gallery it comes as a
    // copy, hence the comparison of both path and content.
    const QStringList videos = kindsOf(*media.draft()).videos;
    ASSERT_EQ(videos.size(), 1);
    EXPECT_NE(videos[0], clip) << "the gallery hands a private copy";
    EXPECT_EQ(read(videos[0]), "clip");
}
