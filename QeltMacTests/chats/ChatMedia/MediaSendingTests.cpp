/*
 * Takes ChatMediaController through whole sends: pick() stages files into a draft, sendDraft()
 * closes it and works in the background, and the tests then read the room's log, the toast or
 * alert, and the disk. SendingRoom and ScriptedPreparation share that log, so its lines show the
 * order of pauses, preparations and messages. Disk checks have to wait until sending() is back to
 * 0 and the media worker has drained, as temporary files are removed along the way.
 */
#include "ChatMedia/ChatMediaController.h"

#include "../../foundation/Media/GIFFixture.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "MediaSendFakes.h"
#include "Media/TempMedia.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class MediaSending : public TempHomeTest {
protected:
    MediaSending()
    {
        // The preparation logs into the room's own list, which puts both sides' steps in one
        // sequence.
        preparation = std::make_shared<ScriptedPreparation>(&room.log);
        media.setPreparation(preparation);
        media.setModel(&room);
    }

    // Writes a real image, in the format of the name's suffix, because photos not set to fail are
    // really decoded.
    QString picture(const QString& name, QSize size = {40, 30})
    {
        const QString path = home.path() + "/Фото/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The content can be anything for videos and documents: the kind comes from the name, and the
    // video steps are scripted.
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = home.path() + "/Файлы/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    void pick(const QStringList& paths, bool bypass = false)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        runTask(media.add(urls, bypass));
    }
    void sendAndWait()
    {
        media.sendDraft();
        // The predicate is checked against the counter, as several sends may finish one by one. A
        // timeout here leaves this helper but not the calling test.
        ASSERT_TRUE(waitUntil(&media, &ChatMediaController::sendsFinished, [&] { return media.sending() == 0; }));
        chatMediaWorker().drain();
    }
    // Call it between the pick and the send: once the draft is gone the list is empty, and a loop
    // over it would check nothing.
    QStringList stagedSources() const
    {
        QStringList out;
        if (!media.draft())
            return out;
        for (const EditorPhoto& p : media.draft()->session().photos())
            out << p.source.toLocalFile();
        return out;
    }

    // Members are destroyed in reverse, so the controller goes first and the room last; the
    // preparation points into room.log and the controller into the room.
    SendingRoom room;
    std::shared_ptr<ScriptedPreparation> preparation;
    ChatMediaController media;
};

} // namespace

TEST_F(MediaSending, AnAlbumThenEachVideoAfterAPauseThenTheFiles)
{
    pick({picture("a.jpg"), picture("b.jpg"), file("clip.mp4"), file("Договор.pdf")});
    const QStringList sources = stagedSources();
    // The video and the document are draft items but not photos of the editor's session.
    ASSERT_EQ(sources.size(), 2);
    media.sendDraft();
    EXPECT_FALSE(media.draft()); // the preview closes at once
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::sendsFinished, [&] { return media.sending() == 0; }));
    chatMediaWorker().drain();

    ASSERT_EQ(room.log.size(), 5) << room.log.join("\n").toStdString();
    EXPECT_TRUE(room.log[0].startsWith("media image_")) << room.log[0].toStdString();
    // Counts files of kind image in a single message: the first is followed by the comma that
    // joins files, the last by the space before "text=".
    EXPECT_EQ(room.log[0].count(QRegularExpression(QStringLiteral("\\|image[, ]"))), 2);
    EXPECT_TRUE(room.log[0].endsWith(" text=-"));
    EXPECT_EQ(room.log[1], "pause 350");
    // The limit is 23 * 1,048,576 = 24,117,248 bytes. The fake cuts the owner down to "chat", so
    // the part after the prefix doesn't matter here.
    EXPECT_EQ(room.log[2], "prepare clip.mp4 limit=24117248 owner=chat");
    // The size and duration are the fake's default info, not read from the file, which holds just
    // a few bytes of text.
    EXPECT_EQ(room.log[3], "video clip.mp4 name=clip.mp4 640x360 4200ms");
    EXPECT_EQ(room.log[4], "file Договор.pdf name=Договор.pdf");
    ASSERT_EQ(room.media.size(), 1u);
    EXPECT_EQ(room.media[0].files[0].width, 40);
    EXPECT_EQ(room.media[0].files[0].height, 30);
    for (const QString& source : sources)
        EXPECT_FALSE(QFileInfo::exists(source));
    // The prepared copies nobody names any more are gone; the user's video is untouched.
    EXPECT_TRUE(QDir(tempMediaPath()).entryList({"image_*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/Файлы/clip.mp4"));
}

TEST_F(MediaSending, CaptionsDecideBetweenOneAlbumAndSingles)
{
    // A caption on the first photo alone becomes the album's text. A caption on a later photo
    // splits the pick into one message per photo, so that it stays with its own. Captions of
    // nothing but white space count as none, which gives one album without text.
    const struct {
        QStringList captions;
        QStringList texts; // one per message
    } cases[] = {
        {{"Море", "", ""}, {"Море"}},
        {{"", "Второе", ""}, {"-", "Второе", "-"}},
        {{"  \n", " ", ""}, {"-"}},
    };
    for (const auto& c : cases) {
        // The room is shared by the cases, so the messages of the previous one must go first.
        room.media.clear();
        room.log.clear();
        pick({picture("1.jpg"), picture("2.jpg"), picture("3.jpg")});
        PhotoEditorSession& session = media.draft()->session();
        for (int i = 0; i < 3; ++i)
            session.setCaption(session.photos()[size_t(i)].id, c.captions[i]);
        sendAndWait();
        QStringList texts;
        for (const OutgoingMedia& m : room.media)
            texts << m.text.value_or("-");
        EXPECT_EQ(texts, c.texts) << c.captions.join("|").toStdString();
    }
}

TEST_F(MediaSending, FailedPhotosAreLeftOutWithOneToastAndEverySourceDeleted)
{
    pick({picture("1.jpg"), picture("2.jpg"), picture("3.jpg")});
    const QStringList sources = stagedSources();
    // Photo ids count from 1 within a draft, so this fails the first and the last of the three.
    preparation->failing = {1, 3};
    media.draft()->session().setHD(true);
    // Created after the pick, so it counts the toasts of the send: two failures must give one.
    QSignalSpy toasts(&media, &ChatMediaController::toastChanged);
    sendAndWait();
    ASSERT_EQ(room.media.size(), 1u);
    EXPECT_EQ(room.media[0].files.size(), 1u);
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(media.toast(), ChatMediaController::photoFailedText);
    // Three entries, as the fake notes the quality before it fails a photo.
    EXPECT_EQ(preparation->hdSeen, (QList<bool>{true, true, true}));
    for (const QString& source : sources)
        EXPECT_FALSE(QFileInfo::exists(source));

    room.log.clear();
    pick({picture("4.jpg")});
    // The new draft numbers its photos from 1 again, so this is its single photo.
    preparation->failing = {1};
    sendAndWait();
    EXPECT_TRUE(room.log.isEmpty()); // nothing left to send
}

TEST_F(MediaSending, GIFsAndOurStickersGoAsPicturesOtherFilesAsFiles)
{
    // The local variable hides the function of the same name even in its own initialiser, hence
    // the qualified call.
    const QByteArray gif = qelt::test::gif(6, 5, {GIFFrame{6, 5, 10, 1}});
    const QString loud = file("КОТ.GIF", gif);
    const QString prefixedGif = file("vamo-sticker116-heart.gif", gif);
    const QString sticker = ChatStickers116::pngFile(ChatSticker116::heart).url.toLocalFile();
    const QString broken = ChatStickers116::pngFile(ChatSticker116::star).url.toLocalFile();
    {
        // Overwrites a sticker file in place, so its name and path still make it one of ours but
        // it no longer decodes. The block closes the file, which flushes the bytes before the
        // pick.
        QFile garbage(broken);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("not a picture");
    }
    // Named like a sticker but not one of ours: a plain file.
    const QString impostor = file("vamo-sticker116-sun.png", "png?");
    pick({loud, prefixedGif, sticker, broken, impostor}, true);
    sendAndWait();

    // Five files give four lines: the broken sticker sends nothing and shows up as the toast
    // checked at the end.
    ASSERT_EQ(room.log.size(), 4) << room.log.join("\n").toStdString();
    // GIFs leave as staged copies named gif_, while the name shown in the chat stays the user's.
    EXPECT_TRUE(room.log[0].startsWith("media gif_")) << room.log[0].toStdString();
    EXPECT_TRUE(room.log[0].contains("|КОТ.GIF|image"));
    EXPECT_TRUE(room.log[1].startsWith("media gif_"));
    EXPECT_EQ(room.log[2], "media vamo-sticker116-heart.png|vamo-sticker116-heart.png|image text=-");
    EXPECT_EQ(room.log[3], "file vamo-sticker116-sun.png name=vamo-sticker116-sun.png");
    EXPECT_EQ(room.media[0].files[0].width, 6);
    // A sticker is sent from the very file it was drawn to, without another copy.
    EXPECT_EQ(room.media[2].files[0].path, sticker);
    EXPECT_EQ(room.media[2].files[0].width, 256);
    EXPECT_EQ(media.toast(), ChatMediaController::gifSendFailedText);
}

TEST_F(MediaSending, VideoOutcomes)
{
    const QString clip = file("clip.mov");
    const QString compressed = [&] {
        const QUrl url = tempMediaURL("video", "mp4");
        EXPECT_FALSE(tempMediaDirectory().isEmpty());
        EXPECT_TRUE(writePrivateFile(url.toLocalFile(), "mp4"));
        return url.toLocalFile();
    }();

    // Compressed: sent as "video.mp4", and the prepared file goes once nothing names it.
    preparation->video = {VideoProcessor::Outcome::Kind::ready, QUrl::fromLocalFile(compressed), true, 3};
    pick({clip});
    sendAndWait();
    EXPECT_EQ(room.log.last(), "video " + QFileInfo(compressed).fileName() + " name=video.mp4 640x360 4200ms");
    EXPECT_FALSE(QFileInfo::exists(compressed));

    // A prepared file a message still names is kept.
    ASSERT_TRUE(writePrivateFile(compressed, "mp4"));
    // The room adds the message inside sendVideo, before the clean-up looks for references.
    room.keepReferenced = compressed;
    pick({clip});
    sendAndWait();
    EXPECT_TRUE(QFileInfo::exists(compressed));
    room.keepReferenced.reset();

    // As it is: its own name, and the user's file is never touched.
    preparation->video = {VideoProcessor::Outcome::Kind::ready, {}, false, 3};
    // Missing info doesn't stop the send; it goes out with zeros.
    preparation->info.reset();
    pick({clip});
    sendAndWait();
    EXPECT_EQ(room.log.last(), "video clip.mov name=clip.mov 0x0 0ms");
    EXPECT_TRUE(QFileInfo::exists(clip));

    // 52,428,800 / 1,048,576 = 50, the number the alert shows.
    preparation->video = {VideoProcessor::Outcome::Kind::tooLarge, {}, false, 52'428'800};
    pick({clip});
    const int before = room.log.size();
    sendAndWait();
    ASSERT_TRUE(media.alert());
    EXPECT_EQ(media.alert()->title, ChatMediaController::videoTooLargeTitle);
    EXPECT_EQ(media.alert()->message, "Этот ролик весит около 50 МБ, а отправить можно примерно до 23 МБ.\n\n"
                                      "Снимите видео покороче — до минуты — и оно уйдёт.");
    EXPECT_EQ(room.log.size(), before + 2); // the pause and the preparation only

    preparation->video = {VideoProcessor::Outcome::Kind::cancelled, {}, false, 0};
    pick({clip});
    // Cleared first, so that the check below proves a cancelled video sets no toast. Unlike a busy
    // processor, cancelling doesn't bring the draft back either.
    media.setToast(std::nullopt);
    sendAndWait();
    EXPECT_FALSE(media.toast());
    EXPECT_FALSE(media.draft());
}

TEST_F(MediaSending, ABusyVideoProcessorKeepsThePick)
{
    const struct {
        VideoProcessor::Busy busy;
        QString toast;
    } cases[] = {
        {VideoProcessor::Busy::sameOwner, ChatMediaController::videoBusyHereText},
        {VideoProcessor::Busy::otherOwner, ChatMediaController::videoBusyElsewhereText},
    };
    for (const auto& c : cases) {
        preparation->video = {VideoProcessor::Outcome::Kind::busy, {}, false, 0, c.busy};
        const QString clip = file("clip.mp4");
        pick({clip, file("notes.txt")});
        sendAndWait();
        EXPECT_EQ(media.toast(), c.toast);
        // The draft closed on sending, so this one holds what came back: the video alone, with its
        // original path, ready to be sent again.
        ASSERT_TRUE(media.draft());
        ASSERT_EQ(media.draft()->items().size(), 1u);
        const auto* video = media.draft()->items().front().as<SendDraft::Video>();
        ASSERT_TRUE(video);
        EXPECT_EQ(video->file.url.toLocalFile(), clip);
        EXPECT_EQ(room.log.last(), "file notes.txt name=notes.txt"); // the rest still went
        // Empties the draft so that the next case's pick doesn't add to the returned video.
        media.discardDraft();
    }
}

TEST_F(MediaSending, WithoutAChatTheDraftStays)
{
    pick({picture("a.jpg")});
    SendDraft* draft = media.draft();
    media.setModel(nullptr);
    media.sendDraft();
    // Compares the pointer: the same draft object must remain with its edits, not a rebuilt one.
    EXPECT_EQ(media.draft(), draft);
    EXPECT_EQ(media.sending(), 0);
    media.setModel(&room);
    ChatMediaController empty;
    empty.setModel(&room);
    empty.sendDraft(); // no draft: nothing
    EXPECT_EQ(empty.sending(), 0);
}

TEST(MediaTexts, VideoSizeIsRoundedHalfUpToWholeMebibytes)
{
    // The first two sizes lie on either side of 1.5 MiB: 1,572,864 is exactly half way and rounds
    // up to 2, one byte less gives 1. The last is exactly 24 * 1,048,576.
    const struct {
        qint64 bytes;
        const char* n;
    } cases[] = {{1'572'863, "1"}, {1'572'864, "2"}, {25'165'824, "24"}};
    for (const auto& c : cases)
        EXPECT_TRUE(ChatMediaController::videoTooLargeText(c.bytes).startsWith(
            QStringLiteral("Этот ролик весит около %1 МБ").arg(c.n)))
            << c.bytes;
}
