// Local attachments and media sending from the open chat, against the test server.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatMessageRows.h"

#include "Media/MediaProbe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <atomic>
#include <cstdio>
#include <functional>
#include <numeric>
#include <thread>

namespace qelt::test {
namespace {

// Tests how files picked by a user become attachments and messages, run through a real room model
// against a test server that can delay, fail or drop uploads. A send goes through three stages:
// the file is admitted and copied to the outbox, a local message appears in the room and the
// store, and delivery uploads the copy and swaps the local message for the server's. The tests
// look at each stage separately: the outbox directory, the room's messages and effects, the stored
// rows, and the server's counters and page. The helpers create source files in a folder of their
// own, so a test can tell the user's file from the outbox copy. Most sends end with settle(),
// which has to run before the final state is read.
class RoomMediaTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines after it already use api, store and folder.
        SignedInRoomTest::SetUp();
        // The outbox directory is the one upload folder handed over. The picked folder is not
        // listed, so uploads here depend on the copy made in the outbox.
        api->frame.setUploadFolders({store->outbox().directory()});
        picked = folder.filePath(QStringLiteral("picked"));
        QDir().mkpath(picked);
    }
    // A model with a small attachment limit, so size tests need no large files.
    test::TestRoom& limitedModel(qint64 limit)
    {
        // The limit is changed in a copy of the dependencies before the room is built, so rooms
        // made by other helpers keep their own limit.
        ChatRoomDependencies d = deps();
        d.attachmentLimitBytes = limit;
        auto model = std::make_unique<test::TestRoom>(
            ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct")),
            d, persist);
        model->setSleep(clock.sleep());
        runTask(model->prepare());
        // The fixture takes ownership and keeps earlier rooms too. The returned reference stays
        // good when more rooms are added, because the list holds pointers and the room itself does
        // not move.
        models.push_back(std::move(model));
        return *models.back();
    }
    // Writes the given number of 'x' bytes, whatever the extension says, so a file named "n.png"
    // made here is not a readable image. Opening for writing truncates, so a reused name gets
    // fresh content of the new size. The bytes are on disk by the time the caller has the path,
    // since the QFile closes as the function returns.
    QString file(const QString& name, qint64 bytes = 10)
    {
        const QString path = picked + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }
    // Writes a real PNG of the given size. The format is passed explicitly, so the name's
    // extension does not decide it, and the fill is needed because a new QImage holds
    // uninitialised pixels.
    QString image(const QString& name, int width, int height)
    {
        const QString path = picked + u'/' + name;
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // Reads the directory anew on each call. An empty list shows either that nothing was copied or
    // that delivery has cleaned up, depending on when the test asks.
    QStringList outboxFiles() const { return QDir(store->outbox().directory()).entryList(QDir::Files); }
    QJsonObject stats() { return server->control("GET", QStringLiteral("/api/__roommedia/stats")); }
    // Sets the server's upload faults. With every = 2 the second upload is answered 500; dropAt
    // picks an upload that loses its connection instead, and the tests that leave it at 0 count on
    // no drop.
    void failUploads(int every, int dropAt = 0)
    {
        server->control("POST", QStringLiteral("/api/__roommedia/uploads"),
                        QJsonObject{{"failEvery", every}, {"dropAt", dropAt}});
    }
    const ChatMessage* find(const QString& id) const
    {
        for (const ChatMessage& m : models.back()->messages())
            if (m.id == id)
                return &m;
        return nullptr;
    }
    // Reads the chat from the server through the API, so a test can compare what was really posted
    // with the room's window and the stored rows.
    std::vector<ChatMessage> serverPage()
    {
        return runTask(api->messages.messages(QStringLiteral("c1")));
    }
    // Counts the effects that report an oversized file. If bytes is given it receives the size
    // from the last such effect and is left untouched when there is none, so callers set it
    // beforehand.
    static int fileTooLarge(const RoomSignals& seen, qint64* bytes = nullptr)
    {
        int n = 0;
        for (const ChatRoomEffect& e : seen.effects) {
            if (const auto* f = e.as<ChatRoomEffect::FileTooLarge>()) {
                ++n;
                if (bytes)
                    *bytes = f->bytes;
            }
        }
        return n;
    }
    // Counts by equality with the "sent" sound effect, so toasts, size reports and other sounds
    // are not included.
    static int sounds(const RoomSignals& seen)
    {
        return int(std::count(seen.effects.begin(), seen.effects.end(), ChatRoomEffect::sound(ChatSound::sent)));
    }
    static OutgoingMedia::File photo(QString path, std::optional<QString> name)
    {
        OutgoingMedia::File f;
        f.path = std::move(path);
        f.name = std::move(name);
        return f;
    }
    // Stands for the user's own folder. Files here must survive a send, while their outbox copies
    // go away after delivery.
    QString picked;
};

// A voice recording is already written into the outbox, so admission must use the file in place.
// The address has to point at the very same path, and the size is measured from the file: "abc"
// gives 3.
TEST_F(RoomMediaTest, AFileAlreadyInTheOutboxIsNotCopiedAgain)
{
    test::TestRoom& room = makeModel();
    const QString recorded = store->outbox().directory() + QStringLiteral("/voice_1.m4a");
    QFile f(recorded);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing flushes the buffered bytes; without it the size could be read as 0 instead of 3.
    f.close();
    const Attachment a = runTask(room.mediaAdmission().localAttachment(recorded, QStringLiteral("audio"), QStringLiteral("voice.m4a"), 1200,
                                                      std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(a.url, QStringLiteral("file://") + recorded);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.durationMs, 1200);
    EXPECT_EQ(a.waveform, (std::vector<double>{0.5, 1.0}));
    // A second copy would show up here as another file beside voice_1.m4a.
    EXPECT_EQ(outboxFiles(), QStringList{QStringLiteral("voice_1.m4a")});
}

TEST_F(RoomMediaTest, ACopyKeepsTheCallersNameAndItsAddressReadsBackAsTheSameFile)
{
    test::TestRoom& room = makeModel();
    struct Case {
        QString name;
        bool plain; // the address is "file://" and the path, letter for letter
    } cases[] = {
        {QStringLiteral("мой отчёт.pdf"), true},
        {QStringLiteral("a b.txt"), true},
        {QStringLiteral("100%.txt"), false},
        {QStringLiteral("a#b?.txt"), false},
        {QStringLiteral("x%20y.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString source = file(c.name);
        const Attachment a = runTask(room.mediaAdmission().localAttachment(source, QStringLiteral("file"), c.name));
        EXPECT_EQ(a.name, c.name);
        ASSERT_TRUE(a.localPath());
        const QString stored = *a.localPath();
        EXPECT_TRUE(stored.startsWith(store->outbox().directory() + u'/'));
        // The stored name must differ from the user's, so the readable name can come from a.name
        // and not from the path.
        EXPECT_NE(QFileInfo(stored).fileName(), c.name);
        EXPECT_TRUE(QFileInfo::exists(stored));
        // Any URL reader finds the same file.
        EXPECT_EQ(QUrl(a.url).toLocalFile(), stored);
        if (c.plain) {
            EXPECT_EQ(a.url, QStringLiteral("file://") + stored);
        }
        // The user's own file stays where it was.
        EXPECT_TRUE(QFileInfo::exists(source));
    }
    // A path with spaces keeps them; one with a percent sign is escaped.
    EXPECT_EQ(Attachment::localFileURL(QStringLiteral("/a b/c")), QStringLiteral("file:///a b/c"));
    // The percent sign itself becomes %25, so "%20" in a real file name turns into "%2520"; '#'
    // becomes %23 and '?' becomes %3F.
    EXPECT_EQ(Attachment::localFileURL(QStringLiteral("/a%20b#?")), QStringLiteral("file:///a%2520b%23%3F"));
    // Reading back undoes exactly one level: "%2520" gives "%20", not a space, which would name a
    // different file.
    EXPECT_EQ(Attachment::localPathOf(QStringLiteral("file:///a%2520b%23%3F")), QStringLiteral("/a%20b#?"));
    // Addresses stored before the escaping read back as they were.
    EXPECT_EQ(Attachment::localPathOf(QStringLiteral("file:///old%20name")), QStringLiteral("/old%20name"));
}

// The kind decides whether the file is opened for its size, and an image is probed as soon as one
// side is missing. A successful probe replaces both sides, so a given width of 7 becomes 30 for
// the 30 by 20 picture; a failed one leaves the 7 and no height.
TEST_F(RoomMediaTest, PixelSizesAreProbedForImagesOnlyAndKeptWithinRange)
{
    test::TestRoom& room = makeModel();
    const QString png = image(QStringLiteral("p.png"), 30, 20);
    // Holds ten 'x' bytes under an image name, so the probe fails on it.
    const QString notImage = file(QStringLiteral("n.png"));
    struct Case {
        const char* name;
        QString path;
        QString kind;
        std::optional<qint64> width, height;
        // The accepted range is 1 to 100000, ends included, and each side is judged alone: 100001
        // by 2 loses its width and keeps the height of 2.
        std::optional<qint64> wantWidth, wantHeight;
    } cases[] = {
        {"image with a width only is probed", png, QStringLiteral("image"), 7, std::nullopt, 30, 20},
        {"image without sizes is probed", png, QStringLiteral("image"), std::nullopt, std::nullopt, 30, 20},
        {"an unreadable image keeps what was given", notImage, QStringLiteral("image"), 7, std::nullopt, 7, std::nullopt},
        {"an image with both sizes is not probed", png, QStringLiteral("image"), 5, 6, 5, 6},
        {"a video is never probed", png, QStringLiteral("video"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a video keeps its given sizes", png, QStringLiteral("video"), 640, 360, 640, 360},
        {"zero is none", notImage, QStringLiteral("video"), 0, 1, std::nullopt, 1},
        {"negative is none", notImage, QStringLiteral("video"), -5, 100000, std::nullopt, 100000},
        {"above the range is none", notImage, QStringLiteral("video"), 100001, 2, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Attachment a = runTask(room.mediaAdmission().localAttachment(c.path, c.kind, std::nullopt, std::nullopt, std::nullopt,
                                                          c.width, c.height));
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.width, c.wantWidth);
        EXPECT_EQ(a.height, c.wantHeight);
    }
}

// An image that is stored lying down but marked as turned by 90 degrees must be reported the way
// it is shown. The pixels are 40 by 10, so the expected size is 10 by 40; without the swap the
// chat would reserve a box of the wrong shape.
TEST_F(RoomMediaTest, TheProbeReadsTheHeaderAndTurnsQuarterRotatedImages)
{
    const QString path = picked + QStringLiteral("/turned.jpg");
    QImageWriter writer(path, "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "this Qt writes no orientation";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QImage img(40, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(writer.write(img));
    EXPECT_EQ(MediaProbe::imageSize(path), (std::pair<qint64, qint64>{10, 40}));
    // A file that is no image and a file that does not exist both give no size rather than 0 by 0.
    EXPECT_EQ(MediaProbe::imageSize(file(QStringLiteral("plain.txt"))), std::nullopt);
    EXPECT_EQ(MediaProbe::imageSize(picked + QStringLiteral("/missing.png")), std::nullopt);
}

// The contact is read from the file's text when it is sent as a file. The same path sent as an
// image yields no name and no phones, so the kind decides and not the .vcf extension.
TEST_F(RoomMediaTest, AVCardSentAsAFileCarriesItsContact)
{
    test::TestRoom& room = makeModel();
    const QString path = picked + QStringLiteral("/card.vcf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name and the first phone are folded over two lines. Unfolding removes the line break and
    // one leading space; the second space belongs to the value, which is why "Анна" and "Иванова"
    // end up separated. The display name from FN is expected, not the parts in N, and TEL counts
    // with or without parameters.
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванова;Анна;;;\r\nFN:Анна\r\n  Иванова\r\nTEL;TYPE=CELL:+7 900 000\r\n  00 00\r\n"
            "TEL:8 (800) 1\r\nEND:VCARD\r\n");
    f.close();
    const Attachment card = runTask(room.mediaAdmission().localAttachment(path, QStringLiteral("file"), QStringLiteral("card.vcf")));
    EXPECT_EQ(card.contactName, QStringLiteral("Анна Иванова"));
    EXPECT_EQ(card.contactPhones, (QStringList{QStringLiteral("+7 900 000 00 00"), QStringLiteral("8 (800) 1")}));
    const Attachment image = runTask(room.mediaAdmission().localAttachment(path, QStringLiteral("image"), QStringLiteral("card.vcf")));
    EXPECT_FALSE(image.contactName);
    EXPECT_FALSE(image.contactPhones);
}

// Three reasons to queue nothing are tried in turn: an empty list, a chat that is read-only for
// the user, and an ended sign-in. In the first and last the chosen reply must stay, so the user
// does not lose it over a send that did not happen.
TEST_F(RoomMediaTest, NothingIsQueuedWithoutAttachmentsRightOrSessionAndTheReplyIsKept)
{
    test::TestRoom& room = makeModel();
    const ChatMessage quoted = serverMessage(QStringLiteral("q1"), 5);
    room.startReply(quoted);
    runTask(room.sending().queueAttachments({}));
    ChatRoute readOnly = room.config();
    readOnly.readOnly = true;
    test::TestRoom& closedToMe = makeModel(readOnly);
    // A chat the user may not write to takes no reply either.
    closedToMe.startReply(quoted);
    Attachment a;
    a.kind = QStringLiteral("file");
    a.url = Attachment::localFileURL(file(QStringLiteral("f.txt")));
    runTask(closedToMe.sending().queueAttachments({a}));
    EXPECT_TRUE(closedToMe.messages().empty());
    EXPECT_FALSE(closedToMe.replyTo());
    // Without the right to write, admission returns an attachment with no size and makes no copy;
    // the last check of the test would find one in the outbox.
    const Attachment bare = runTask(closedToMe.mediaAdmission().localAttachment(file(QStringLiteral("g.txt")), QStringLiteral("file")));
    EXPECT_EQ(bare.url, QString());
    EXPECT_FALSE(bare.size);
    // The sign-out comes after the reply was set and after the read-only checks, so the next call
    // fails for this reason alone.
    signOutNow();
    runTask(room.sending().queueAttachments({a}));
    EXPECT_TRUE(room.messages().empty());
    EXPECT_EQ(room.replyTo(), quoted);
    EXPECT_TRUE(outboxFiles().isEmpty());
}

// Follows one file through its whole life. The local message is checked as it first appeared, then
// the room after settling, where the server's message has taken its place.
TEST_F(RoomMediaTest, AQueuedMessageCarriesTheReplyIsShownSavedSoundedAndSent)
{
    test::TestRoom& room = makeModel();
    room.open();
    RoomSignals seen(room);
    ChatMessage quoted = serverMessage(QStringLiteral("q1"), 5);
    Attachment photo;
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("https://x/1.jpg");
    quoted.attachments = {photo};
    room.startReply(quoted);
    const QString source = file(QStringLiteral("doc.txt"));
    std::optional<ChatMessage> shown;
    // The first non-empty window is copied inside the signal, because by the time the send
    // finishes the local message may already have been replaced by the server's.
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] {
        if (!shown && !room.messages().empty())
            shown = room.messages().front();
    });
    runTask(room.sendFile(source, QStringLiteral("doc.txt")));
    ASSERT_TRUE(shown);
    const ChatMessage local = *shown;
    EXPECT_TRUE(local.isLocal());
    EXPECT_EQ(local.type, QStringLiteral("media"));
    EXPECT_EQ(local.status, ChatMessage::Status::sending);
    EXPECT_EQ(local.replyToId, QStringLiteral("q1"));
    ASSERT_TRUE(local.replyAttachment);
    // The quoted message's attachment travels with the local one, so the reply can be drawn
    // without looking the original up.
    EXPECT_EQ(local.replyAttachment->attachment, photo);
    EXPECT_EQ(local.senderName, QStringLiteral("Алиса"));
    EXPECT_EQ(local.createdAt, clockNow);
    ASSERT_EQ(local.attachments.size(), 1u);
    EXPECT_EQ(local.attachments[0].name, QStringLiteral("doc.txt"));
    EXPECT_FALSE(room.replyTo());
    EXPECT_EQ(sounds(seen), 1);
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_FALSE(room.messages().front().isLocal());
    // The server's message carries the local id as its client id. That link lets the room replace
    // the local message instead of showing the file twice.
    EXPECT_EQ(room.messages().front().clientId, local.id);
    EXPECT_EQ(stats()[QStringLiteral("uploads")].toInt(), 1);
    // Once delivered, the outbox copy is gone, while the picked file must remain.
    EXPECT_TRUE(outboxFiles().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(source));
}

// Runs each way of sending with 101 bytes and then 100 bytes against a limit of 100. The first
// must leave nothing behind, neither a message nor a copy, and the second must arrive.
TEST_F(RoomMediaTest, TheSizeLimitHoldsForEveryKindBeforeAnythingIsCopied)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(test::TestRoom&, const QString&)> send;
    };
    const std::vector<Case> cases{
        {"file", [](test::TestRoom& r, const QString& p) { return r.sendFile(p, QStringLiteral("f")); }},
        {"voice", [](test::TestRoom& r, const QString& p) { return r.sendVoice(p, 100); }},
        {"video", [](test::TestRoom& r, const QString& p) { return r.sendVideo(p, QStringLiteral("v.mp4"), 4, 4, 100); }},
        {"images", [](test::TestRoom& r, const QString& p) {
             return r.sending().sendImages({{p, QStringLiteral("a.jpg")}});
         }},
        {"album", [this](test::TestRoom& r, const QString& p) {
             OutgoingMedia item;
             // The small file comes first and fits, yet the whole album is refused. As the outbox
             // must stay empty, the sizes of all files have to be checked before the first copy is
             // made.
             item.files = {photo(file(QStringLiteral("small.jpg"), 5), QStringLiteral("s.jpg")), photo(p, QStringLiteral("b.jpg"))};
             return r.sendMedia({item});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestRoom& room = limitedModel(100);
        room.open();
        RoomSignals seen(room);
        runTask(c.send(room, file(QStringLiteral("big"), 101)));
        runTask(room.settle());
        qint64 bytes = 0;
        EXPECT_EQ(fileTooLarge(seen, &bytes), 1);
        EXPECT_EQ(bytes, 101);
        EXPECT_TRUE(room.messages().empty());
        EXPECT_TRUE(outboxFiles().isEmpty());
        // Exactly the limit passes.
        runTask(c.send(room, file(QStringLiteral("edge"), 100)));
        runTask(room.settle());
        // The count is still 1 from the 101-byte file, so the second send raised no new report.
        EXPECT_EQ(fileTooLarge(seen), 1);
        ASSERT_EQ(room.messages().size(), 1u);
        EXPECT_FALSE(room.messages().front().isLocal());
        server->clearRequests();
        // The next case prepares a new room on the same chat and expects it to be empty after the
        // refused send, so this case's rows have to go.
        runTask(store->messageRows().deleteMessages(QStringLiteral("c1")));
    }
}

// A missing file gives one toast and no message. After a sign-out the same call adds no effect at
// all, so the count stays at 1.
TEST_F(RoomMediaTest, AFileThatCannotBeReadIsReportedAndNotSent)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    runTask(room.sendFile(picked + QStringLiteral("/missing.txt")));
    runTask(room.settle());
    ASSERT_EQ(seen.effects.size(), 1u);
    EXPECT_EQ(seen.effects[0], ChatRoomEffect::toast(ChatRoomMediaAdmission::unreadableFileText, false));
    EXPECT_TRUE(room.messages().empty());
    // Once the sign-in ended nobody is told.
    signOutNow();
    runTask(room.sendFile(picked + QStringLiteral("/missing.txt")));
    EXPECT_EQ(seen.effects.size(), 1u);
}

// Checks what each kind of send fills in. A voice message is named voice.m4a whatever the
// recording was called, and several images given together form one message.
TEST_F(RoomMediaTest, VoiceVideoAndImagesMakeTheirAttachments)
{
    test::TestRoom& room = makeModel();
    runTask(room.sendVoice(file(QStringLiteral("rec-123.ogg")), 900, std::vector<double>{0.1}));
    runTask(room.sendVideo(file(QStringLiteral("clip.mp4")), QStringLiteral("clip.mp4"), 1280, 720, 5000));
    runTask(room.sending().sendImages({{image(QStringLiteral("1.png"), 10, 20), QStringLiteral("1.png")},
                             {image(QStringLiteral("2.png"), 30, 40), std::nullopt},
                             {image(QStringLiteral("3.png"), 50, 60), QStringLiteral("3.png")}}));
    // An empty list must add no message, which is why three are expected below and not four.
    runTask(room.sending().sendImages({}));
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 3u);
    const Attachment& voice = room.messages()[0].attachments.at(0);
    EXPECT_EQ(voice.kind, QStringLiteral("audio"));
    EXPECT_EQ(voice.name, QStringLiteral("voice.m4a"));
    EXPECT_EQ(voice.durationMs, 900);
    const Attachment& video = room.messages()[1].attachments.at(0);
    EXPECT_EQ(video.kind, QStringLiteral("video"));
    EXPECT_EQ(video.durationMs, 5000);
    const std::vector<Attachment>& images = room.messages()[2].attachments;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].name, QStringLiteral("1.png"));
    EXPECT_EQ(images[2].name, QStringLiteral("3.png"));
    for (const Attachment& a : images)
        EXPECT_EQ(a.kind, QStringLiteral("image"));
    // What the server got, in the order given.
    const QJsonArray uploads = server->control("GET", QStringLiteral("/api/__chats/uploads"))[QStringLiteral("uploads")].toArray();
    // One voice file, one video and three images make five uploads.
    EXPECT_EQ(uploads.size(), 5);
}

// Covers a batch of three items of which one has no files. Captions are trimmed, the item without
// files makes no message, and the batch as a whole plays one sound and uses up the reply once.
TEST_F(RoomMediaTest, AnAlbumBatchAppearsAtOnceInOrderWithTheReplyOnTheFirstOnly)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    const ChatMessage quoted = serverMessage(QStringLiteral("q1"), 5);
    room.startReply(quoted);
    OutgoingMedia first;
    first.files = {photo(file(QStringLiteral("a.jpg")), QStringLiteral("a.jpg")),
                   photo(file(QStringLiteral("b.jpg")), QStringLiteral("b.jpg")),
                   photo(file(QStringLiteral("c.jpg")), QStringLiteral("c.jpg"))};
    first.text = QStringLiteral("  слово \n");
    OutgoingMedia captionOnly;
    captionOnly.text = QStringLiteral("без файла");
    OutgoingMedia second;
    second.files = {photo(file(QStringLiteral("d.jpg")), QStringLiteral("d.jpg"))};
    // Besides ordinary blanks this holds a no-break space, an ideographic space and U+FEFF, which
    // QChar does not count as a space. A caption made of nothing else must become no text at all,
    // not an empty string.
    second.text = QString::fromUtf8(" \t\n\u00A0\u3000\uFEFF ");
    quint64 revisions = 0;
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] {
        // Later signals come from delivery, so the check is made on the first one.
        if (revisions++ == 0) {
            // Both messages enter together.
            EXPECT_EQ(room.messages().size(), 2u);
        }
    });
    runTask(room.sendMedia({first, captionOnly, second}));
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 2u);
    EXPECT_EQ(sounds(seen), 1);
    EXPECT_FALSE(room.replyTo());
    const std::vector<ChatMessage> page = serverPage();
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].text, QStringLiteral("слово"));
    EXPECT_EQ(page[0].attachments.size(), 3u);
    EXPECT_EQ(page[0].replyToId, QStringLiteral("q1"));
    EXPECT_EQ(page[1].text, std::nullopt);
    EXPECT_EQ(page[1].replyToId, std::nullopt);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(RoomMediaTest, TheLocalBatchIsOneMillisecondApartAndOnlyTheFirstRepliesBeforeItIsSent)
{
    test::TestRoom& room = makeModel();
    room.startReply(serverMessage(QStringLiteral("q1"), 5));
    std::optional<std::vector<ChatMessage>> firstWindow;
    // The first window is copied, since delivery later replaces these local messages and their
    // times and ids could no longer be compared.
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] {
        if (!firstWindow)
            firstWindow.emplace(room.messages().begin(), room.messages().end());
    });
    OutgoingMedia a;
    a.files = {photo(file(QStringLiteral("a.jpg")), std::nullopt)};
    // Both items use the same source file, so the different ids checked below cannot come from the
    // files.
    OutgoingMedia b = a;
    runTask(room.sendMedia({a, b}));
    ASSERT_TRUE(firstWindow);
    ASSERT_EQ(firstWindow->size(), 2u);
    const ChatMessage& first = (*firstWindow)[0];
    const ChatMessage& second = (*firstWindow)[1];
    EXPECT_TRUE(first.isLocal());
    EXPECT_EQ(first.createdAt, clockNow);
    // The times are in microseconds, so 1000 is one millisecond. The step gives messages queued at
    // the same moment distinct times in the order of the batch.
    EXPECT_EQ(second.createdAt.microsecondsSinceEpoch, clockNow.microsecondsSinceEpoch + 1000);
    EXPECT_EQ(first.replyToId, QStringLiteral("q1"));
    EXPECT_FALSE(second.replyToId);
    EXPECT_NE(first.id, second.id);
}

// Each of the four messages has one upload. The first succeeds, the second is answered 500, and
// the last two are marked failed without being tried, so the server counts 2 uploads and the store
// holds 3 failed rows. None carries a note, as a server error is no refusal of the content.
TEST_F(RoomMediaTest, WhenDeliverySaysStopTheRestOfTheBatchFailsWithoutANote)
{
    test::TestRoom& room = makeModel();
    failUploads(2); // the second message's only upload is answered 500
    std::vector<OutgoingMedia> batch;
    for (int i = 0; i < 4; ++i) {
        OutgoingMedia item;
        item.files = {photo(file(QStringLiteral("p%1.jpg").arg(i)), std::nullopt)};
        batch.push_back(item);
    }
    runTask(room.sendMedia(batch));
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 4u);
    EXPECT_FALSE(room.messages()[0].isLocal());
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(room.messages()[size_t(i)].status, ChatMessage::Status::failed);
        EXPECT_FALSE(room.messages()[size_t(i)].localFailureNote);
    }
    EXPECT_EQ(stats()[QStringLiteral("uploads")].toInt(), 2);
    const std::vector<ChatMessage> rows = stored();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const ChatMessage& m) { return m.status == ChatMessage::Status::failed; }),
              3);
}

TEST_F(RoomMediaTest, ABatchStoppedByASignOutLeavesTheRestAsItWas)
{
    test::TestRoom& room = makeModel();
    // The answer is held back for 300 ms to leave time for signing out while the first upload is
    // under way.
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", "/api/chats/upload"}, {"method", "POST"}, {"ms", 300}});
    std::vector<OutgoingMedia> batch;
    for (int i = 0; i < 3; ++i) {
        OutgoingMedia item;
        item.files = {photo(file(QStringLiteral("s%1.jpg").arg(i)), std::nullopt)};
        batch.push_back(item);
    }
    auto sending = room.sendMedia(batch);
    // The sign-out must come after the request has reached the server; earlier, the batch would
    // stop before delivery and another path would be tested.
    ASSERT_TRUE(waitUntil([&] { return !server->requests(QStringLiteral("/api/chats/upload")).isEmpty(); }));
    signOutNow();
    runTask(std::move(sending));
    ASSERT_EQ(room.messages().size(), 3u);
    // Another sign-in's window is not marked on the old one's behalf.
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(room.messages()[size_t(i)].status, ChatMessage::Status::sending);
    }
}

TEST_F(RoomMediaTest, AClosedChatStoresTheBatchAsPendingWithoutSendingIt)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", "/api/chats/upload"}, {"method", "POST"}, {"ms", 10}});
    OutgoingMedia item;
    item.files = {photo(file(QStringLiteral("a.jpg")), std::nullopt)};
    // Close while the copy waits behind a busy lane.
    std::atomic<bool> release{false};
    persist.run([&release] {
        while (!release)
            std::this_thread::yield();
    });
    auto sending = room.sendMedia({item});
    room.close();
    release = true;
    runTask(std::move(sending));
    // The batch is stored but stays local and pending: no upload and no sound, just one row for a
    // later delivery to pick up.
    runTask(room.settle());
    EXPECT_EQ(sounds(seen), 0);
    EXPECT_EQ(stats()[QStringLiteral("uploads")].toInt(), 0);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isLocal());
    EXPECT_EQ(rows[0].status, ChatMessage::Status::sending);
}

// A room its pane lets go of while a send is still being admitted and copied: the send
// takes it to the outbox as one pending message, the chat stays open to the outbox until
// then, and the room goes afterwards.
TEST_F(RoomMediaTest, ASendUnderWayWhenThePaneLetsGoStillQueuesItsMessageOnce)
{
    struct Case {
        const char* name;
        QString kind;
        // Takes the base model, which is enough for the sends tried here.
        std::function<QCoro::Task<void>(ChatRoomModel&, const QString&)> send;
    };
    const std::vector<Case> cases = {
        {"voice", QStringLiteral("audio"),
         [](ChatRoomModel& r, const QString& p) { return r.sendVoice(p, 1500, std::vector<double>{0.2, 0.9}); }},
        {"file", QStringLiteral("file"), [](ChatRoomModel& r, const QString& p) { return r.sendFile(p); }},
        {"photo", QStringLiteral("image"),
         [](ChatRoomModel& r, const QString& p) {
             OutgoingMedia item;
             item.files = {photo(p, QStringLiteral("a.jpg"))};
             return r.sendMedia({item});
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own chat, k1 to k3, so the single row expected at the end cannot come
        // from an earlier case.
        const QString chat = QStringLiteral("k%1").arg(++round);
        addChat(chat);
        // Held by a bare pointer and not by the fixture, because letGo() leaves the room to delete
        // itself; a second owner would free it twice.
        auto* room = new test::TestRoom(ChatRoute::make(chat, QStringLiteral("Чат"), QStringLiteral("u2"),
                                                        QStringLiteral("direct")),
                                        deps(), persist);
        runTask(room->prepare());
        room->open();
        ASSERT_TRUE(registry.isOpen(chat));
        // Turns null when the room is destroyed, so the test can ask whether it still exists
        // without touching freed memory.
        QPointer<test::TestRoom> alive(room);
        // The admission waits behind a busy lane while the pane goes.
        std::atomic<bool> release{false};
        persist.run([&release] {
            while (!release)
                std::this_thread::yield();
        });
        auto sending = c.send(*room, file(QStringLiteral("%1.bin").arg(c.name)));
        room->letGo();
        EXPECT_TRUE(alive);
        EXPECT_TRUE(registry.isOpen(chat)) << "the outbox leaves the message to the send";
        release = true;
        runTask(std::move(sending));
        // The room goes through a deferred delete, which a nested wait may not deliver, so each
        // check sends those events by hand.
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !alive;
        }));
        EXPECT_FALSE(registry.isOpen(chat));
        const std::vector<ChatMessage> rows = stored(chat);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].isLocal());
        EXPECT_EQ(rows[0].status, ChatMessage::Status::sending);
        ASSERT_EQ(rows[0].attachments.size(), 1u);
        EXPECT_EQ(rows[0].attachments[0].kind, c.kind);
        // The stored row must point at the outbox copy; a path in the picked folder would leave
        // the pending message depending on the user's file.
        EXPECT_TRUE(rows[0].attachments[0].url.startsWith(QStringLiteral("file://") + store->outbox().directory()));
    }
}

// Let go with nothing being sent, the room goes at once and the chat closes with it;
// a kept room whose account signs out meanwhile writes nothing of its send.
TEST_F(RoomMediaTest, ALetGoRoomWithoutASendGoesAtOnceAndAKeptOneWritesNothingAfterASignOut)
{
    const ChatRoute route =
        ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct"));
    auto* idle = new test::TestRoom(route, deps(), persist);
    runTask(idle->prepare());
    idle->open();
    QPointer<test::TestRoom> idleAlive(idle);
    idle->letGo();
    // Checked without waiting for events: a room with no send under way is destroyed inside
    // letGo() itself.
    EXPECT_FALSE(idleAlive);
    EXPECT_FALSE(registry.isOpen(QStringLiteral("c1")));

    auto* room = new test::TestRoom(route, deps(), persist);
    runTask(room->prepare());
    room->open();
    QPointer<test::TestRoom> alive(room);
    std::atomic<bool> release{false};
    persist.run([&release] {
        while (!release)
            std::this_thread::yield();
    });
    auto sending = room->sendVoice(file(QStringLiteral("late.m4a")), 900);
    room->letGo();
    // The result is kept in a variable and asserted only after release is set. A failed ASSERT
    // returns from the test at once, and returning earlier would leave the lane's job spinning on
    // a local variable that no longer exists.
    const bool kept = !alive.isNull();
    // Signing out before the lane is released means the waiting send resumes to find its account
    // gone; it must then write no row and upload nothing.
    signOutNow();
    release = true;
    ASSERT_TRUE(kept);
    runTask(std::move(sending));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !alive;
    }));
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(stats()[QStringLiteral("uploads")].toInt(), 0);
}

TEST_F(RoomMediaTest, SettleWaitsForTheWritesHandedInBeforeIt)
{
    test::TestRoom& room = makeModel();
    std::atomic<bool> ran{false};
    persist.run([&ran] {
        // The delay makes the order visible: a settle() that did not wait for the lane would
        // return while ran is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ran = true;
    });
    runTask(room.settle());
    EXPECT_TRUE(ran);
}

// Fifty photos as twelve albums of three to five, while every third upload is answered
// 500 and one upload loses its connection: each round ends with every message sent or
// failed, the user's retries send the rest, every photo is uploaded once, and nothing
// is posted twice or left behind.
TEST_F(RoomMediaTest, FiftyPhotosInAlbumsThroughFailingUploadsArriveOnceEach)
{
    test::TestRoom& room = makeModel();
    room.open();
    // Every third upload fails and the eighth loses its connection. As 8 is no multiple of 3, the
    // two faults fall on different uploads and are counted apart.
    failUploads(3, 8);
    const std::vector<int> albumSizes{5, 4, 5, 3, 4, 5, 3, 4, 5, 3, 4, 5};
    ASSERT_EQ(std::accumulate(albumSizes.begin(), albumSizes.end(), 0), 50);
    const int albums = int(albumSizes.size());
    std::vector<OutgoingMedia> batch;
    QStringList sources;
    for (int album = 0; album < albums; ++album) {
        OutgoingMedia item;
        for (int k = 0; k < albumSizes[size_t(album)]; ++k) {
            // The sizes differ for each album and position, so no two of the fifty pictures are
            // the same, although all are sent under one name.
            const QString path = image(QStringLiteral("photo-%1-%2.png").arg(album).arg(k), 8 + k, 6 + album);
            sources << path;
            item.files.push_back(photo(path, QStringLiteral("photo.png")));
        }
        item.text = QStringLiteral("альбом %1").arg(album);
        batch.push_back(item);
    }
    runTask(room.sendMedia(batch), std::chrono::seconds(60));
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), size_t(albums));
    int rounds = 0;
    // Each round first checks that nothing is left in between, then stops if no local message
    // remains, and otherwise retries. The cap of 60 keeps a message that can never be sent from
    // looping for ever.
    for (; rounds < 60; ++rounds) {
        for (const ChatMessage& m : room.messages()) {
            EXPECT_NE(m.status, ChatMessage::Status::sending);
            if (m.status == ChatMessage::Status::failed) {
                EXPECT_FALSE(m.localFailureNote); // a 500 or a lost connection is no refusal
            }
        }
        if (std::none_of(room.messages().begin(), room.messages().end(), [](const ChatMessage& m) { return m.isLocal(); }))
            break;
        runTask(room.sending().retryPending(true), std::chrono::seconds(60));
        runTask(room.settle());
    }
    // Leaving through the break keeps rounds below 60; running out of rounds ends at exactly 60.
    EXPECT_LT(rounds, 60);
    const QJsonObject counts = stats();
    const int attempts = counts[QStringLiteral("uploads")].toInt();
    const int failed = counts[QStringLiteral("failedUploads")].toInt();
    const int dropped = counts[QStringLiteral("droppedUploads")].toInt();
    std::printf("albums=%d photos=50 rounds=%d uploads=%d failed=%d dropped=%d\n", albums, rounds, attempts, failed,
                dropped);
    EXPECT_GT(failed, 0);
    // The server's upload counter includes the attempts that went wrong, so they are subtracted.
    // For example, 76 attempts with 25 failed and 1 dropped leave the 50 photos; a photo uploaded
    // again after it had succeeded would push the result above 50.
    EXPECT_EQ(dropped, 1);
    // Every photo reached the server exactly once: a retry uploads only what is missing.
    EXPECT_EQ(attempts - failed - dropped, 50);
    const std::vector<ChatMessage> page = serverPage();
    ASSERT_EQ(page.size(), size_t(albums));
    // Sets drop repeats, so a message posted twice or two photos sharing an address would make the
    // sizes fall short of 12 and 50.
    QSet<QString> clientIds;
    QSet<QString> addresses;
    for (int i = 0; i < albums; ++i) {
        SCOPED_TRACE(i);
        // The page must follow the order of the batch even though albums needed different numbers
        // of retries.
        EXPECT_EQ(page[size_t(i)].text, QStringLiteral("альбом %1").arg(i));
        EXPECT_EQ(page[size_t(i)].attachments.size(), size_t(albumSizes[size_t(i)]));
        for (const Attachment& a : page[size_t(i)].attachments)
            addresses.insert(a.url);
        // Asserted first because the next line dereferences the optional.
        ASSERT_TRUE(page[size_t(i)].clientId);
        clientIds.insert(*page[size_t(i)].clientId);
    }
    EXPECT_EQ(clientIds.size(), albums);
    EXPECT_EQ(addresses.size(), 50);
    EXPECT_EQ(room.messages().size(), size_t(albums));
    EXPECT_TRUE(outboxFiles().isEmpty());
    for (const QString& source : sources)
        EXPECT_TRUE(QFileInfo::exists(source)) << source.toStdString();
    // The store must agree with the room and the server: one row per album and no local row left
    // over from a failed round.
    const std::vector<ChatMessage> rows = stored();
    EXPECT_EQ(rows.size(), size_t(albums));
    for (const ChatMessage& row : rows)
        EXPECT_FALSE(row.isLocal());
}

} // namespace
} // namespace qelt::test
