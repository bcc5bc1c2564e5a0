// What the media controller sends reaches the server through the real chat model, once
// each, in order, with the right kinds.

#include "ChatMedia/ChatMediaController.h"

#include "../../foundation/Media/FakeVoiceInput.h"
#include "../../foundation/Media/GIFFixture.h"
#include "../../foundation/Media/VideoFixture.h"
#include "ChatRoom/RoomFixture.h"
#include "Harness/SignalWait.h"
#include "MediaSendFakes.h"
#include "Media/TempMedia.h"
#include "Media/VoiceRecorder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

namespace qelt::test {
namespace {

// Each test drives a ChatMediaController over a room made by the base fixture, then reads the
// messages back through the API, so the checks are on what arrived and not on the room's own list.
// Picked files and the cache lie under the test's folder.
class MediaServerTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        // The base goes first: the lines below already use its api, store and folder.
        SignedInRoomTest::SetUp();
        api->frame.setUploadFolders({store->outbox().directory()});
        // Cyrillic letters and a space in the folder name make the paths from file() and picture()
        // go through URL and file-name encoding in every test that uses them.
        picked = folder.filePath(QStringLiteral("Мои файлы"));
        QDir().mkpath(picked);
        // The environment belongs to the whole process, so the old value is kept for TearDown to
        // put back.
        savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    }
    void TearDown() override
    {
        // Drained while the test's cache path and the base fixture still stand; in another order,
        // work left in the worker could meet the restored path or files already torn down.
        chatMediaWorker().drain();
        qputenv("XDG_CACHE_HOME", savedCache);
        SignedInRoomTest::TearDown();
    }

    // The bytes are flushed when f is destroyed on return, so the caller gets the URL of a
    // complete file. The default content is no real video or PDF, yet clip.mp4 is expected to
    // arrive as a video: such a test file is told apart by its name.
    QUrl file(const QString& name, const QByteArray& bytes = "data")
    {
        QFile f(picked + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }
    // A real picture, since photos are decoded on their way out; QImage::save picks the format
    // from the name's suffix.
    QUrl picture(const QString& name)
    {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = picked + u'/' + name;
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path);
    }
    // Returns once no send is out and the room has settled, so the server can be read right after.
    // A wait of 20 seconds without the signal is a fatal failure, but it leaves only this helper:
    // the calling test goes on to its own checks.
    void sendDraft(ChatMediaController& media, TestRoom& room)
    {
        media.sendDraft();
        QSignalSpy finished(&media, &ChatMediaController::sendsFinished);
        while (media.sending() > 0)
            ASSERT_TRUE(finished.wait(20000));
        runTask(room.settle());
    }
    std::vector<ChatMessage> serverPage() { return runTask(api->messages.messages(QStringLiteral("c1"))); }
    // Gives one string per message: each attachment as kind:name, joined by commas, then a space
    // and the text if there is any. Two pictures a.png and b.png with the caption Hi read
    // "image:a.png,image:b.png Hi"; an attachment without a name shows "-".
    QStringList kinds()
    {
        QStringList out;
        for (const ChatMessage& m : serverPage()) {
            QStringList parts;
            for (const Attachment& a : m.attachments)
                parts << a.kind + ":" + a.name.value_or("-");
            out << parts.join(",") + (m.text ? " " + *m.text : QString());
        }
        return out;
    }

    QString picked;
    QByteArray savedCache;
};

// Six items make five messages: the two photos travel together, while the video, the document, the
// GIF and the sticker each go alone.
TEST_F(MediaServerTest, EveryKindOfTheDraftArrivesOnceInOrder)
{
    TestRoom& room = makeModel();
    ChatMediaController media;
    media.setModel(&room);
    runTask(media.add({picture("море 1.jpg"), picture("море 2.jpg"), file("clip.mp4"), file("Счёт.pdf"),
                       file("smile.gif", gif(4, 4, {GIFFrame{4, 4, 10, 1}}))},
                      false));
    runTask(media.addSticker(ChatSticker116::sun));
    PhotoEditorSession& session = media.draft()->session();
    // The caption is set on the first photo and is expected as the text of the message that
    // carries both.
    session.setCaption(session.photos().front().id, QStringLiteral("Море"));
    sendDraft(media, room);

    const QStringList arrived = kinds();
    ASSERT_EQ(arrived.size(), 5) << arrived.join("\n").toStdString();
    // The photos arrive under a new image_ name, not as "море 1.jpg", while the GIF below keeps
    // its own.
    EXPECT_TRUE(arrived[0].startsWith("image:image_")) << arrived[0].toStdString();
    EXPECT_EQ(arrived[0].count("image:"), 2);
    EXPECT_TRUE(arrived[0].endsWith(" Море"));
    EXPECT_EQ(arrived[1], "video:clip.mp4");
    EXPECT_EQ(arrived[2], "file:Счёт.pdf");
    EXPECT_EQ(arrived[3], "image:smile.gif");
    EXPECT_EQ(arrived[4], "image:vamo-sticker116-sun.png");
    for (const ChatMessage& m : serverPage()) {
        for (const Attachment& a : m.attachments)
            EXPECT_FALSE(a.url.isEmpty() || a.isLocal()) << a.url.toStdString();
    }
    // Counted apart from the messages, since a file uploaded twice would not show in them: 2
    // photos + video + document + GIF + sticker = 6.
    EXPECT_EQ(server->control("GET", QStringLiteral("/api/__chats/uploads"))[QStringLiteral("uploads")].toArray().size(), 6);
}

// The picture is pasted after the files were dropped, yet it is expected as the first message,
// with the files behind it in the order of the drop, one message each.
TEST_F(MediaServerTest, ThreeDroppedFilesAndAPastedPictureAreSent)
{
    TestRoom& room = makeModel();
    ChatMediaController media;
    media.setModel(&room);
    QMimeData dropped;
    dropped.setUrls({file("a.txt"), file("b.zip"), file("c.pdf")});
    // The spies come first: an intake whose copies end before the call returns
    // announces its draft from inside the call.
    QSignalSpy draftChanged(&media, &ChatMediaController::draftChanged);
    ASSERT_TRUE(media.drop(&dropped));
    ASSERT_TRUE(!draftChanged.isEmpty() || draftChanged.wait(10000));
    const QByteArray png = pngBytes({20, 10});
    QMimeData pasted;
    pasted.setData("image/png", png);
    // This spy needs the draft, so it can be made only after the wait above, but still before the
    // paste that it watches.
    QSignalSpy items(media.draft(), &SendDraft::itemsChanged);
    ASSERT_TRUE(media.paste(&pasted));
    ASSERT_TRUE(!items.isEmpty() || items.wait(10000));
    sendDraft(media, room);

    const QStringList arrived = kinds();
    ASSERT_EQ(arrived.size(), 4) << arrived.join("\n").toStdString();
    EXPECT_TRUE(arrived[0].startsWith("image:image_"));
    EXPECT_EQ(arrived.mid(1), (QStringList{"file:a.txt", "file:b.zip", "file:c.pdf"}));
    // Nothing is left behind in the temporary media folder but empty folders.
    QStringList left;
    for (const QString& name : QDir(tempMediaPath()).entryList(QDir::Files))
        left << name;
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
}

TEST_F(MediaServerTest, ARecordedVoiceMessageArrivesOnceWithItsLengthAndWaveform)
{
    TestRoom& room = makeModel();
    // Open, as a chat the user records in is: its bubble turns sent from the list's change list.
    room.open();
    // The recorder owns the input through the unique_ptr; the raw pointer is kept to play sound
    // and holds only while the recorder lives. The recorder is declared before the controller,
    // which is given its address, and so is destroyed after it.
    auto* input = new FakeVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    ChatMediaController media;
    media.setModel(&room);
    media.setVoiceRecorder(&recorder);
    media.startRecording();
    ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::stateChanged,
                          [&] { return recorder.state() == VoiceRecorder::State::recording; }));
    input->play(2000, 0.5);
    media.stopRecordingAndSend();
    // A voice message does not pass through the draft, so sendDraft() is no help here; the wait is
    // for the room's last message to turn sent.
    ASSERT_TRUE(waitUntil(&room, &ChatPaneRoom::messagesChanged, [&] {
        return !room.messages().empty() && room.messages().back().status == ChatMessage::Status::sent;
    }));
    runTask(room.settle());

    const std::vector<ChatMessage> page = serverPage();
    ASSERT_EQ(page.size(), 1u);
    ASSERT_EQ(page[0].attachments.size(), 1u);
    const Attachment& voice = page[0].attachments[0];
    EXPECT_EQ(voice.kind, "audio");
    EXPECT_EQ(voice.name, "voice.m4a");
    EXPECT_EQ(voice.durationMs, 2000);
    // 2000 / 120 is 16.67, and the unfinished last step gives no level, hence the 16 below.
    ASSERT_TRUE(voice.waveform);
    // One level per 120 ms of the two seconds, as the server keeps it.
    EXPECT_EQ(voice.waveform->size(), 16u);
    EXPECT_FALSE(voice.isLocal());
    const QJsonArray uploads =
        server->control("GET", QStringLiteral("/api/__chats/uploads"))[QStringLiteral("uploads")].toArray();
    EXPECT_EQ(uploads.size(), 1);
}

TEST_F(MediaServerTest, AVideoNotFitForSendingIsCompressedWhileTheJobIsShownThenSent)
{
    TestRoom& room = makeModel();
    ChatMediaController media;
    media.setModel(&room);
    const QString source = picked + "/ролик с дачи.mp4";
    makeTestVideo(source, {640, 480, 60, 1.0, true, 0});
    runTask(media.add({QUrl::fromLocalFile(source)}, false));
    QList<bool> jobs;
    // Connected after add(), so the list holds only what the send does. The exact match with
    // {true, false} further down means one job that began and ended, with no second one.
    QObject::connect(&media, &ChatMediaController::videoJobChanged, [&] { jobs << bool(media.videoJob()); });
    sendDraft(media, room);

    EXPECT_EQ(jobs, (QList<bool>{true, false}));
    const std::vector<ChatMessage> page = serverPage();
    ASSERT_EQ(page.size(), 1u);
    ASSERT_EQ(page[0].attachments.size(), 1u);
    const Attachment& video = page[0].attachments[0];
    EXPECT_EQ(video.kind, "video");
    // The new name shows that the compressed copy was sent: clip.mp4, which goes out as it is in
    // the first test, keeps its own name.
    EXPECT_EQ(video.name, "video.mp4");
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 480);
    ASSERT_TRUE(video.durationMs);
    // Encoding again may shift the length a little, so a tenth of a second either way is allowed.
    EXPECT_NEAR(double(*video.durationMs), 1000, 100);
    // The user's own file must outlive the send; only the temporary copy may go.
    EXPECT_TRUE(QFileInfo::exists(source));
    // The compressed copy went with the send.
    EXPECT_TRUE(QDir(tempMediaPath()).entryList({"video_*"}, QDir::Files).isEmpty());
}

// An upload answered without an address is no sent message: nothing is posted, the
// message stays unsent with its file, and a retry once uploads work sends it once.
TEST_F(MediaServerTest, AnUploadAnswerWithoutAnAddressFailsTheSend)
{
    TestRoom& room = makeModel();
    ChatMediaController media;
    media.setModel(&room);
    // Set before the file is added, so that the very first upload already meets it; failEvery 0
    // below turns it off again.
    server->control("POST", QStringLiteral("/api/__roommedia/uploads"),
                    QJsonObject{{"failEvery", 1}, {"noAddress", true}});
    runTask(media.add({file("Отчёт за май.pdf")}, true));
    sendDraft(media, room);
    EXPECT_TRUE(serverPage().empty());
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage& local = room.messages().front();
    EXPECT_NE(local.status, ChatMessage::Status::sent);
    ASSERT_EQ(local.attachments.size(), 1u);
    EXPECT_TRUE(local.attachments.front().isLocal());
    // The retry uploads from this file, so a failed send must leave it on disk.
    EXPECT_TRUE(QFile::exists(*local.attachments.front().localPath()));

    server->control("POST", QStringLiteral("/api/__roommedia/uploads"), QJsonObject{{"failEvery", 0}});
    room.requestRetry();
    runTask(room.settle());
    const std::vector<ChatMessage> page = serverPage();
    // One message, not two: the retry sends the waiting message itself, under the name the file
    // had at first.
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page.front().attachments.front().name, QStringLiteral("Отчёт за май.pdf"));
    EXPECT_FALSE(page.front().attachments.front().url.isEmpty());
}

} // namespace
} // namespace qelt::test
