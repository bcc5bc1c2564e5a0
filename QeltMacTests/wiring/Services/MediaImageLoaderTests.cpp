/*
 * Tests how pictures and received files travel from an attachment address to the screen or the
 * disk, with real HTTP over loopback. A small server in the test's own thread holds fixed answers
 * and logs the requests, so a test can prove what was sent and also that nothing was sent. The
 * loaders and openers run over one media service with a temporary cache and a fixed token. Because
 * server and client share one event loop, results come only while a test waits, and request counts
 * are read after such a wait. The remaining tests check the plain functions that choose addresses,
 * attach the bearer, clean file names and recognise kinds that may run.
 */
#include "ChatAttachments/AttachmentFileOpener.h"
#include "ChatAttachments/MediaImageRequest.h"
#include "ChatInfo/ChatGallery.h"

#include "Api/AppConfig.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FixedChatRoom.h"
#include "Harness/TestTask.h"
#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"
#include "../../foundation/Media/VideoFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// A loopback HTTP server with fixed answers per path; it records each request's path
// and its "Authorization" field. 127.0.0.1 and localhost are two origins on one port.
class RouteServer : public QTcpServer {
public:
    // `headers` is pasted raw between the status line and Content-Length, so each field in it must
    // end with its own "\r\n"; without that it would run into the next field.
    struct Answer {
        QByteArray status = "200 OK";
        QByteArray headers;
        QByteArray body;
    };
    struct Seen {
        QByteArray path;
        QByteArray host;
        QByteArray authorization;
    };
    // The server listens as soon as it is built, so `home()` has its port at once. Tests still
    // assert `isListening()` first, because a failed listen would leave port 0 in the addresses.
    RouteServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained each time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // A request may arrive in several pieces. The buffer is shared by the calls of the
                // socket's readyRead handler and goes away with that connection.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // The answer waits for the blank line that ends the header. A request body is
                    // not waited for or parsed, so this fits requests such as GET.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    Seen seen;
                    // Splitting at '\n' leaves a '\r' on each line, which `trimmed()` removes
                    // below. From "GET /uploads/p.png HTTP/1.1" the second word, "/uploads/p.png",
                    // becomes the path; `value()` gives an empty array where a malformed line has
                    // no such word.
                    const QList<QByteArray> lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
                    seen.path = lines.value(0).split(' ').value(1);
                    for (const QByteArray& line : lines.mid(1)) {
                        // Header names do not depend on case in HTTP, so they are compared in
                        // lower case.
                        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
                        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
                        if (name == "authorization")
                            seen.authorization = value;
                        if (name == "host")
                            seen.host = value.left(value.indexOf(':'));
                    }
                    // Recorded before the hook and the answer, so a client that has its answer can
                    // rely on its request being in the list.
                    requests.push_back(seen);
                    if (onRequest)
                        onRequest(seen.path);
                    // A path without a route gets an empty 404, which is how tests ask for a
                    // missing file.
                    const Answer answer = routes.value(seen.path, Answer{"404 Not Found", {}, {}});
                    socket->write("HTTP/1.1 " + answer.status + "\r\n" + answer.headers + "Content-Length: "
                                  + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
                    // Closes only after the pending bytes are written, so the answer is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                // Without this the sockets, being children of the server, would pile up until it
                // is destroyed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl home() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    QUrl at(const QString& path) const { return QUrl(home().toString() + path); }
    // The same server and port under another host name. An origin is compared by scheme, host and
    // port, so this counts as foreign although a request sent here would still reach this server
    // and be logged.
    QUrl elsewhere(const QString& path) const
    {
        return QUrl(QStringLiteral("http://localhost:%1%2").arg(serverPort()).arg(path));
    }
    QHash<QByteArray, Answer> routes;
    std::vector<Seen> requests;
    // Runs between a request and its answer.
    std::function<void(const QByteArray& path)> onRequest;
};

// The 40 by 30 size is what the loader tests look for to know that this picture was really
// decoded. The buffer must be open for writing before `save`, which fills `bytes` through it.
QByteArray png()
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QCoro::Task<std::optional<QString>> tokenTask()
{
    co_return QStringLiteral("secret-token");
}

// Each call starts a new coroutine, so one source can serve many requests.
MediaFileService::TokenSource token()
{
    return [] { return tokenTask(); };
}

// The media files over a private cache, the bearer for `server`'s origin only.
struct Files {
    // Member order matters: `service` holds on to the network manager and the cache folder, so it
    // is declared last and destroyed first.
    QTemporaryDir folder;
    QNetworkAccessManager network;
    std::unique_ptr<MediaFileService> service;
    explicit Files(const QUrl& server)
    {
        MediaFileService::Options options;
        options.server = server;
        service = std::make_unique<MediaFileService>(
            network, std::make_shared<MediaFileCache>(folder.filePath(QStringLiteral("cache")), 64 * 1024 * 1024),
            token(), options);
    }
};

} // namespace

TEST(MediaImageRequest, ForeignAddressesAreNeverAskedFor)
{
    // Server paths such as "/uploads/a.jpg" are expected to come back joined to this base;
    // absolute addresses pass only if they belong to it.
    const QString base = AppConfig::apiBaseURL();
    Attachment foreign;
    foreign.url = u"https://tracker.example/a.jpg"_qs;
    EXPECT_FALSE(mediaImageRequest(foreign, {}));
    // A foreign full picture with the server's preview: the preview.
    foreign.thumbUrl = u"/uploads/a-thumb.jpg"_qs;
    // The callback says true for whatever address it is given, and the foreign full picture is
    // still not chosen.
    EXPECT_EQ(mediaImageRequest(foreign, [](const QUrl&) { return true; }), QUrl(base + "/uploads/a-thumb.jpg"));
    Attachment foreignPreview;
    foreignPreview.url = u"/uploads/a.jpg"_qs;
    foreignPreview.thumbUrl = u"http://tracker.example/t.jpg"_qs;
    // The mirror case: a foreign preview is passed over and the server's full picture is asked
    // for.
    EXPECT_EQ(mediaImageRequest(foreignPreview, {}), QUrl(base + "/uploads/a.jpg"));
    Attachment absolute;
    absolute.url = base + u"/uploads/b.jpg"_qs;
    EXPECT_EQ(mediaImageRequest(absolute, {}), QUrl(base + "/uploads/b.jpg"));
    Attachment local;
    // The space and the Cyrillic letters must survive the trip from path to stored address and
    // back to a file URL.
    local.url = Attachment::localFileURL(u"/tmp/фото 1.jpg"_qs);
    EXPECT_EQ(mediaImageRequest(local, {}), QUrl::fromLocalFile(u"/tmp/фото 1.jpg"_qs));
}

TEST(MediaImageRequest, TheBearerGoesOnlyToTheServersOrigin)
{
    const QUrl server(u"https://qelt.test"_qs);
    const std::optional<QString> t = u"tok"_qs;
    // The second row matches because host names ignore case and 443 is the default https port. The
    // "evil.example" row begins with the server's whole address as text, so a mere prefix
    // comparison would wrongly accept it. An empty token counts as no token.
    const std::vector<std::tuple<QString, std::optional<QString>, bool>> cases{
        {u"https://qelt.test/uploads/a.jpg"_qs, t, true},
        {u"https://QELT.test:443/uploads/a.jpg"_qs, t, true},
        {u"https://qelt.test:8443/uploads/a.jpg"_qs, t, false}, // another port
        {u"http://qelt.test/uploads/a.jpg"_qs, t, false},       // another scheme
        {u"https://cdn.qelt.test/a.jpg"_qs, t, false},          // another host
        {u"https://qelt.test.evil.example/a.jpg"_qs, t, false},
        {u"https://qelt.test/uploads/a.jpg"_qs, std::nullopt, false},
        {u"https://qelt.test/uploads/a.jpg"_qs, u""_qs, false},
    };
    for (const auto& [url, token_, carries] : cases) {
        const auto value = mediaAuthorization(QUrl(url), token_, server);
        EXPECT_EQ(value.has_value(), carries) << url.toStdString();
        if (carries) {
            EXPECT_EQ(*value, QByteArray("Bearer tok"));
        }
    }
    // Plain http carries it only on this machine.
    EXPECT_TRUE(mediaAuthorization(QUrl(u"http://127.0.0.1:8080/a"_qs), t, QUrl(u"http://127.0.0.1:8080"_qs)));
    // The address and the server match here, so the refusal comes from plain http to a host that
    // is not loopback.
    EXPECT_FALSE(mediaAuthorization(QUrl(u"http://10.0.0.2:8080/a"_qs), t, QUrl(u"http://10.0.0.2:8080"_qs)));
}

TEST(MediaImageLoader, SendsTheBearerHomeAndNeverAlongARedirectToAnotherOrigin)
{
    RouteServer server;
    ASSERT_TRUE(server.isListening());
    server.routes.insert("/uploads/p.png", {"200 OK", "Content-Type: image/png\r\n", png()});
    // The target exists on this server under the other host name, so following the redirect would
    // succeed and show up in `requests` instead of just failing.
    server.routes.insert("/uploads/moved.png",
                         {"302 Found", "Location: " + server.elsewhere(u"/cdn/p.png"_qs).toEncoded() + "\r\n", {}});
    server.routes.insert("/uploads/hop.png", {"302 Found", "Location: /uploads/p.png\r\n", {}});
    server.routes.insert("/cdn/p.png", {"200 OK", "Content-Type: image/png\r\n", png()});
    Files files(server.home());
    MediaImageLoader loader(*files.service);
    QObject context;
    QList<QImage> images;
    const auto deliver = [&](const QImage& image) { images << image; };

    loader.load(server.at(u"/uploads/p.png"_qs), &context, deliver);
    // The wait runs the event loop, which both the server and the loader need; a blocking wait
    // would let neither of them move.
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 1, 20000);
    EXPECT_EQ(images[0].size(), QSize(40, 30));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].authorization, QByteArray("Bearer secret-token"));

    // A redirect at home keeps it; one to another origin (plain http, not a media host)
    // is not followed, so nothing goes there.
    loader.load(server.at(u"/uploads/hop.png"_qs), &context, deliver);
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 2, 20000);
    EXPECT_FALSE(images[1].isNull());
    loader.load(server.at(u"/uploads/moved.png"_qs), &context, deliver);
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 3, 20000);
    EXPECT_TRUE(images[2].isNull());
    // One request for p.png, two for hop.png and the p.png it leads to, one for moved.png: four. A
    // followed redirect to the other origin would make it five.
    ASSERT_EQ(server.requests.size(), 4u);
    EXPECT_EQ(server.requests[1].authorization, QByteArray("Bearer secret-token"));
    EXPECT_EQ(server.requests[2].authorization, QByteArray("Bearer secret-token"));
    EXPECT_EQ(server.requests[3].path, QByteArray("/uploads/moved.png"));
    for (const auto& seen : server.requests)
        EXPECT_NE(seen.host, QByteArray("localhost"));

    // An address of another origin is not fetched at all.
    loader.load(server.elsewhere(u"/cdn/p.png"_qs), &context, deliver);
    // A refused load still calls back, with a null image, so the count of deliveries grows even
    // though the count of requests does not.
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 4, 20000);
    EXPECT_TRUE(images[3].isNull());
    EXPECT_EQ(server.requests.size(), 4u);

    // A picture already on disk is decoded again without a request.
    QObject other;
    // A second loader over the same service: whatever the first one holds in memory cannot answer
    // for it, while the files in the cache can.
    MediaImageLoader again(*files.service);
    again.load(server.at(u"/uploads/p.png"_qs), &other, deliver);
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 5, 20000);
    EXPECT_EQ(images[4].size(), QSize(40, 30));
    EXPECT_EQ(server.requests.size(), 4u);
}

TEST(MediaImageLoader, AVideoNotYetSentShowsItsFirstPicture)
{
    QTemporaryDir folder;
    const QString clip = folder.filePath(u"видео.mp4"_qs);
    // The first two values are the frame size, which the delivered picture must match.
    test::makeTestVideo(clip, {320, 180, 30, 0.3, false, 0});
    Files files(QUrl(u"https://example.test"_qs));
    MediaImageLoader loader(*files.service);
    QObject context;
    QList<QImage> images;
    loader.load(QUrl::fromLocalFile(clip), &context, [&](const QImage& image) { images << image; });
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 1, 20000);
    EXPECT_EQ(images[0].size(), QSize(320, 180));
    // A file named as a video that holds none gives the tile, not an error.
    QFile fake(folder.filePath(u"пусто.mp4"_qs));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("no video here");
    // Closed before the load so that the text has reached the disk and the decoder sees a full but
    // unreadable file.
    fake.close();
    loader.load(QUrl::fromLocalFile(fake.fileName()), &context, [&](const QImage& image) { images << image; });
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 2, 20000);
    EXPECT_TRUE(images[1].isNull());
}

TEST(ReceivedFiles, NamesAreOneCleanFileName)
{
    using ReceivedFiles::sanitizedName;
    // Builds an attachment whose address ends in "1.bin", so a result of "1.bin" shows that the
    // name was taken from the address.
    const auto named = [](std::optional<QString> name, QString url = u"/uploads/x/1.bin"_qs) {
        Attachment a;
        a.url = std::move(url);
        a.name = std::move(name);
        return sanitizedName(a);
    };
    EXPECT_EQ(named(u"Отчёт.pdf"_qs), u"Отчёт.pdf"_qs);
    // Only the part after the last separator stays, and the backslash counts as one too. This
    // keeps the saved file inside its folder.
    EXPECT_EQ(named(u"../../.config/autostart/evil.desktop"_qs), u"evil.desktop"_qs);
    EXPECT_EQ(named(u"..\\..\\win.ini"_qs), u"win.ini"_qs);
    // Leading dots go, so a received file cannot become a hidden one; ".." and "/" leave nothing
    // and take the fallback name.
    EXPECT_EQ(named(u".bashrc"_qs), u"bashrc"_qs);
    EXPECT_EQ(named(u".."_qs), ReceivedFiles::fallbackName);
    EXPECT_EQ(named(u"/"_qs), ReceivedFiles::fallbackName);
    // Trailing dots and spaces are removed in whatever mix they come, so the real extension "sh"
    // ends the name.
    EXPECT_EQ(named(u"photo.jpg.sh. . "_qs), u"photo.jpg.sh"_qs);
    // A right-to-left override would show "...gpj.exe" as "...exe.jpg".
    EXPECT_EQ(named(QStringLiteral("invoice\u202Egpj.exe")), u"invoicegpj.exe"_qs);
    // Line break, tab and NUL are dropped, not replaced: five characters before the extension's
    // dot, not counting the NUL, shrink to "abc".
    EXPECT_EQ(named(QStringLiteral("a\nb\tc\u0000.txt")), u"abc.txt"_qs);
    EXPECT_EQ(named(std::nullopt), u"1.bin"_qs);
    // A blank name counts as none, and an address that ends in a slash has no last part to offer
    // either, so only the fallback is left.
    EXPECT_EQ(named(u"   "_qs, u"/uploads/"_qs), ReceivedFiles::fallbackName);
    // 304 characters go in. The cut is taken from the stem, so the extension that decides how the
    // file opens remains.
    const QString longName = named(QString(300, u'я') + u".pdf"_qs);
    EXPECT_EQ(longName.size(), ReceivedFiles::maxNameLength);
    EXPECT_TRUE(longName.endsWith(u".pdf"_qs));
    // Never half of a surrogate pair.
    const QString emoji = named(QString(u"😀"_qs).repeated(100));
    EXPECT_LE(emoji.size(), ReceivedFiles::maxNameLength);
    EXPECT_FALSE(emoji.back().isHighSurrogate());
}

TEST(ReceivedFiles, KindsThatMayRunAreKnownByExtensionOrType)
{
    using ReceivedFiles::mayRunWhenOpened;
    // "setup.EXE" shows that the case of the extension does not matter.
    for (const char* name : {"evil.desktop", "run.sh", "App.AppImage", "setup.EXE", "tool.jar", "a.py", "pkg.deb",
                             "x.flatpakref", "lib.so"})
        EXPECT_TRUE(mayRunWhenOpened(QString::fromLatin1(name), std::nullopt)) << name;
    // "desktop.png" and "sh" hold listed words, but not as an extension, so they do not count.
    for (const char* name : {"report.pdf", "photo.jpg", "notes.txt", "archive.zip", "desktop.png", "sh"})
        EXPECT_FALSE(mayRunWhenOpened(QString::fromLatin1(name), std::nullopt)) << name;
    EXPECT_TRUE(mayRunWhenOpened(u"readme"_qs, u"application/x-desktop"_qs));
    // The type decides where the name has no extension, and parameters after the semicolon are
    // ignored.
    EXPECT_TRUE(mayRunWhenOpened(u"data"_qs, u"application/x-executable; charset=binary"_qs));
    EXPECT_TRUE(mayRunWhenOpened(u"data"_qs, u"text/x-shellscript"_qs));
    EXPECT_FALSE(mayRunWhenOpened(u"data"_qs, u"application/pdf"_qs));
}

TEST(AttachmentFileOpener, ConfirmsKindsThatMayRunAndSavesCleanNamesNeverExecutable)
{
    RouteServer server;
    ASSERT_TRUE(server.isListening());
    server.routes.insert("/uploads/f/1", {"200 OK", "Content-Type: application/octet-stream\r\n", "[Desktop Entry]\n"});
    server.routes.insert("/uploads/f/2", {"200 OK", {}, "%PDF-1.4"});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList asked;
    bool agree = false;
    std::vector<QUrl> launched;
    AttachmentFileOpener::Hooks hooks;
    // `agree` is captured by reference and read when the question is asked, so the test can change
    // the answer between two opens of one opener.
    hooks.confirm = [&](QString name) -> QCoro::Task<bool> {
        asked << name;
        co_return agree;
    };
    hooks.launch = [&](const QUrl& file) {
        launched.push_back(file);
        return true;
    };
    Files files(server.home());
    AttachmentFileOpener opener(*files.service, hooks, folder.path() + u"/received"_qs);
    QStringList toasts;
    const auto toast = [&](QString text) { toasts << text; };
    ChatMessage message;
    message.id = u"m1"_qs;
    Attachment entry;
    entry.url = server.at(u"/uploads/f/1"_qs).toString();
    entry.name = u"../../.local/share/applications/evil.desktop"_qs;

    // Declined: nothing is fetched, saved or opened.
    EXPECT_FALSE(test::runTask(opener.open(message, entry, toast)));
    // The question shows the cleaned name, the same one the file is saved under, not the path the
    // sender gave.
    EXPECT_EQ(asked, QStringList{u"evil.desktop"_qs});
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(launched.empty());

    agree = true;
    EXPECT_TRUE(test::runTask(opener.open(message, entry, toast)));
    ASSERT_EQ(launched.size(), 1u);
    const QString path = launched[0].toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), u"evil.desktop"_qs);
    EXPECT_TRUE(path.startsWith(folder.path() + u"/received/"_qs)) << path.toStdString();
    // Qt reports the owner's rights twice, as Owner and as User, when the process owns the file,
    // so both are listed. The comparison is exact: rw-r--r--, and a single execute bit would fail
    // it.
    const QFileDevice::Permissions rw_r__r__ = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    EXPECT_EQ(QFile::permissions(path), rw_r__r__);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("[Desktop Entry]\n"));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].authorization, QByteArray("Bearer secret-token"));

    // A document opens without a question.
    Attachment pdf;
    pdf.url = u"/uploads/f/2"_qs;
    pdf.name = u"Договор.pdf"_qs;
    pdf.url = server.at(pdf.url).toString();
    EXPECT_TRUE(test::runTask(opener.open(message, pdf, toast)));
    // Still the two questions about evil.desktop, the declined and the agreed one; the PDF added
    // none.
    EXPECT_EQ(asked.size(), 2);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(QFileInfo(launched[1].toLocalFile()).fileName(), u"Договор.pdf"_qs);

    // Another origin is not fetched; a missing file is told as every failure is.
    Attachment foreign = pdf;
    foreign.url = server.elsewhere(u"/uploads/f/2"_qs).toString();
    EXPECT_FALSE(test::runTask(opener.open(message, foreign, toast)));
    Attachment missing = pdf;
    missing.url = server.at(u"/uploads/none"_qs).toString();
    EXPECT_FALSE(test::runTask(opener.open(message, missing, toast)));
    // One toast for the foreign address and one for the 404, with the same text.
    EXPECT_EQ(toasts, (QStringList{ChatGallery::Texts::shareFailed, ChatGallery::Texts::shareFailed}));
    // The first file, the PDF and the missing file make three; the foreign address adds no
    // request.
    EXPECT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(launched.size(), 2u);
}

// A server with one document and an opener that records what it would launch.
struct ReceivedFileOpening : ::testing::Test {
    RouteServer server;
    QTemporaryDir folder;
    std::vector<QUrl> launched;
    AttachmentFileOpener::Hooks hooks;
    std::unique_ptr<Files> files;
    // A failed assertion here skips the test body. `hooks.confirm` stays unset, so the tests on
    // this fixture open a PDF, a kind that needs no question.
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        server.routes.insert("/uploads/f/2", {"200 OK", {}, "%PDF-1.4"});
        hooks.launch = [this](const QUrl& file) {
            launched.push_back(file);
            return true;
        };
        files = std::make_unique<Files>(server.home());
    }
};

TEST_F(ReceivedFileOpening, TakesTheFilesAFeedAsksToOpen)
{
    AttachmentFileOpener opener(*files->service, hooks, folder.path());
    FixedChatRoom room;
    ChatMessage m;
    m.id = u"m"_qs;
    m.chatId = u"c"_qs;
    m.senderId = u"peer"_qs;
    Attachment pdf;
    pdf.url = server.at(u"/uploads/f/2"_qs).toString();
    pdf.name = u"a.pdf"_qs;
    m.attachments = {pdf};
    room.setMessages({m});
    ChatFeedView feed(&room);
    QStringList toasts;
    openFilesOf(feed, opener, [&](QString t) { toasts << t; });
    Q_EMIT feed.fileOpenRequested(m, 0);
    Q_EMIT feed.fileOpenRequested(m, 5); // no such attachment
    // The launch comes last, after the download and the save, so once it is seen the request count
    // below is settled for this file.
    QTRY_COMPARE_WITH_TIMEOUT(launched.size(), std::size_t(1), 20000);
    EXPECT_EQ(QFileInfo(launched[0].toLocalFile()).fileName(), u"a.pdf"_qs);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(ReceivedFileOpening, ASignOutBetweenTheRequestAndItsAnswerCopiesAndOpensNothing)
{
    AttachmentFileOpener opener(*files->service, hooks, folder.filePath(u"received"_qs));
    AccountLifetime::Owner account;
    opener.followAccount(account.lifetime());
    // Ends the account inside the server's handler, after the request is logged and before the
    // answer is written. The bytes therefore arrive when the account is already over, which is the
    // moment under test.
    server.onRequest = [&](const QByteArray&) { account.end(); };
    ChatMessage message;
    message.id = u"m1"_qs;
    Attachment pdf;
    pdf.url = server.at(u"/uploads/f/2"_qs).toString();
    pdf.name = u"a.pdf"_qs;
    QStringList toasts;
    EXPECT_FALSE(test::runTask(opener.open(message, pdf, [&](QString t) { toasts << t; })));
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(launched.empty());
    // Unlike a failed download, an open stopped by a sign-out returns false without a toast. Even
    // the target folder must not appear.
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(u"received"_qs)));
}


// The sender's own photo shows from her file under its server addresses while the
// server's copy is not in yet: a load already waiting gets it at once, a later one too.
TEST(MediaImageLoader, ShowsTheSendersOwnCopyUntilTheServersArrives)
{
    QTemporaryDir dir;
    const QString sent = dir.filePath(u"sent.png"_qs);
    QImage picture(QSize(50, 20), QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(sent, "PNG"));
    // A server that takes the request and never answers: its copy is not there yet.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl home(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    Files files(home);
    MediaImageLoader loader(*files.service);
    QObject context;
    QList<QImage> images;
    const auto deliver = [&](const QImage& image) { images << image; };
    // The two addresses differ in name and type, yet one local file is to stand in for both.
    const QUrl preview(home.toString() + u"/uploads/chat/f1-thumb.jpg"_qs);
    const QUrl full(home.toString() + u"/uploads/chat/f1.png"_qs);

    loader.load(preview, &context, deliver);
    // Gives the load time to start and shows that nothing is delivered before the local copy is
    // offered.
    QTest::qWait(50);
    EXPECT_TRUE(images.isEmpty());
    loader.showSentCopy(sent, {preview, full});
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 1, 20000);
    EXPECT_EQ(images[0].size(), QSize(50, 20));

    // This address had no load waiting when the copy was offered, so it covers the later case.
    loader.load(full, &context, deliver);
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 2, 20000);
    EXPECT_EQ(images[1].size(), QSize(50, 20));
}

} // namespace qelt
