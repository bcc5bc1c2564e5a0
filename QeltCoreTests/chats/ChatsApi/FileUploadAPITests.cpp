/*
 * Checks which way FileUploadAPI sends a file: through an attached runtime client or as a
 * multipart body to the fake server. FakeRuntime takes the first way and keeps what it was given,
 * while uploads() counts what the server received, so a test can tell the routes apart by
 * comparing the two. The account is changed from inside the runtime's answer to see that a result
 * for a session that has ended is dropped as a cancellation. The last test goes on to download an
 * uploaded file from the addresses the server answered with.
 */
#include "ChatsFixture.h"

#include "ChatsApi/FileUploadAPI.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <chrono>
#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// A runtime client with an upload route: it records each call and answers after
// one turn of the event loop, running `beforeAnswer` in between.
class FakeRuntime final : public RuntimeSampleRecorder071, public RuntimeUploader071 {
public:
    struct Call {
        QString path;
        QString file;
        std::optional<QString> fileName;
        std::optional<QString> mime;
        bool hasProgress = false;
        std::optional<APIRequestSession> session;
    };

    std::vector<Call> calls;
    JSONValue answer = JSONValue::object({{QStringLiteral("url"), QStringLiteral("/uploads/chat/runtime.jpg")}});
    // Empty unless a test sets it; it is how a test signs out or switches accounts while an upload
    // is still in flight.
    std::function<void()> beforeAnswer;
    bool fails = false;

    void record(const RuntimeSample071&, const std::optional<QString>&, std::optional<quint64>) override {}

    // The arguments are taken by value, so the coroutine frame owns them and they outlive the
    // suspension below.
    QCoro::Task<JSONValue> upload(QString path, QString file, std::optional<QString> fileName,
                                  std::optional<QString> mime, APIRequest::Progress progress, TaskContext ctx) override
    {
        // Recorded before the first suspension, so a call counts even when its answer is later
        // dropped or replaced by an error.
        calls.push_back({path, file, fileName, mime, bool(progress), ctx.session});
        // Without a real suspension the hook would run inside the caller's own call, and no test
        // would see the session change during a wait.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (beforeAnswer)
            beforeAnswer();
        if (fails)
            throw APIError::transport(URLErrorCode::networkConnectionLost, QStringLiteral("lost"));
        JSONValue out = answer; // a copy: the answer stays for the test to compare
        co_return out;
    }
};

// Holds one fake runtime and one 1000-byte source file per test. The runtime starts detached, so
// an upload takes the multipart route until attachRuntime() is called.
class FileUploadTest : public ChatsTest {
protected:
    FileUploadTest()
    {
        file = writeFile(outbox, QStringLiteral("photo.jpg"), QByteArray(1000, 'p'));
    }

    // The same object is passed twice because it fills both roles, the sample recorder and the
    // uploader.
    void attachRuntime() { alice->client.runtimeHooks071().attach(runtime, runtime); }
    FileUploadAPI uploader() { return FileUploadAPI(alice->client); }
    // The folder of multipart body files, made by the first body built.
    bool anyBodyWasBuilt() const
    {
        // Looks at the folder and not at its contents, so a body file that has since been deleted
        // still counts. Once true it stays true for the test, so a check for false has to come
        // first.
        return QFileInfo::exists(QDir(home.cacheHome()).filePath(QStringLiteral("qelt/upload-tmp")));
    }

    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
    QString file;
};

} // namespace

TEST_F(FileUploadTest, TheMediaPathsGoToTheAttachedRuntimeClientAndEveryOtherPathAsAMultipartBody)
{
    const QString avatar = QStringLiteral("/chats/%1/avatar").arg(makeGroup());
    // `attached` is the setup and `viaRuntime` the expected route. They differ in the avatar row,
    // where a client is attached but the path is not one it takes.
    struct Case {
        const char* name;
        QString path;
        bool attached;
        bool viaRuntime;
    };
    const Case cases[] = {
        {"chat media, runtime attached", QStringLiteral("/chats/upload"), true, true},
        {"status media, runtime attached", QStringLiteral("/statuses/upload"), true, true},
        {"group avatar, runtime attached", avatar, true, false},
        {"chat media, no runtime client", QStringLiteral("/chats/upload"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is shared by the rows. Without clearing, the second row would find two calls
        // instead of one, and without detaching, the last row would still have the client of the
        // row before.
        runtime->calls.clear();
        alice->client.runtimeHooks071().detach();
        if (c.attached)
            attachRuntime();
        // The server's list grows over the rows, so each is measured from its own start: the
        // avatar row adds one upload, and the next row begins at that higher count.
        const int before = uploads().size();

        // A non-Latin name with an upper-case extension shows that the name arrives as given, and
        // the missing type shows that none is filled in on the way to the runtime.
        const JSONValue answer =
            runTask(uploader().upload(c.path, file, QStringLiteral("снимок.JPG"), std::nullopt, [](qint64, qint64) {}));

        if (c.viaRuntime) {
            // An assertion that stops the test, since calls[0] below would be out of range on an
            // empty list.
            ASSERT_EQ(runtime->calls.size(), 1u);
            const FakeRuntime::Call& call = runtime->calls[0];
            EXPECT_EQ(call.path, c.path);
            EXPECT_EQ(call.file, file);
            EXPECT_EQ(call.fileName, QStringLiteral("снимок.JPG"));
            EXPECT_EQ(call.mime, std::nullopt);
            EXPECT_TRUE(call.hasProgress);
            EXPECT_EQ(answer, runtime->answer);
            EXPECT_EQ(uploads().size(), before);
        } else {
            EXPECT_TRUE(runtime->calls.empty());
            EXPECT_EQ(uploads().size(), before + 1);
        }
    }
}

TEST_F(FileUploadTest, TheRuntimeRouteBuildsNoMultipartBody)
{
    // The runtime upload goes first because the folder stays once it is made. The second upload
    // proves that the check can turn true at all.
    attachRuntime();
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file));
    EXPECT_FALSE(anyBodyWasBuilt());
    alice->client.runtimeHooks071().detach();
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file));
    EXPECT_TRUE(anyBodyWasBuilt());
}

TEST_F(FileUploadTest, TheRuntimeRouteIsBoundToTheResolvedSession)
{
    attachRuntime();
    // The three uploads name their session in different ways: not at all, by binding a context to
    // it, and by a context built with it. Each has to reach the runtime with this same session.
    const APIRequestSession current = alice->client.requestSession();
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file));
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file, std::nullopt, std::nullopt, {},
                              TaskContext().binding(current)));
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file, std::nullopt, std::nullopt, {},
                              TaskContext(current, CancelToken())));
    ASSERT_EQ(runtime->calls.size(), 3u);
    for (const FakeRuntime::Call& call : runtime->calls)
        EXPECT_EQ(call.session, std::optional<APIRequestSession>(current));
}

TEST_F(FileUploadTest, AnAnswerAfterASignOutEndsInCancellation)
{
    attachRuntime();
    runtime->beforeAnswer = [&] { signOut(*alice); };
    const auto late = attempt(uploader().upload(QStringLiteral("/chats/upload"), file));
    // The upload did reach the runtime; it is the answer that must not come back to the caller.
    EXPECT_EQ(runtime->calls.size(), 1u);
    EXPECT_TRUE(isCancellation(late.error));
    EXPECT_FALSE(late.value);
}

TEST_F(FileUploadTest, AnAnswerAfterAnotherSignInEndsInCancellation)
{
    attachRuntime();
    // Someone is signed in again when the answer arrives, so finding any session is not enough: it
    // has to be the one the upload began with.
    runtime->beforeAnswer = [&] {
        signOut(*alice);
        signIn(*alice, QStringLiteral("u2"));
    };
    EXPECT_TRUE(isCancellation(attempt(uploader().upload(QStringLiteral("/chats/upload"), file)).error));
}

TEST_F(FileUploadTest, AStaleSessionReachesNeitherRoute)
{
    // Taken before the sign-out, so it belongs to a sign-in that is over by the time it is used,
    // although the client has a valid session again.
    const APIRequestSession old = alice->client.requestSession();
    signOut(*alice);
    signIn(*alice, QStringLiteral("u1"));
    for (const bool attached : {true, false}) {
        SCOPED_TRACE(attached);
        alice->client.runtimeHooks071().detach();
        if (attached)
            attachRuntime();
        const int before = uploads().size();
        const auto stale =
            attempt(uploader().upload(QStringLiteral("/chats/upload"), file, std::nullopt, std::nullopt, {},
                                      TaskContext().binding(old)));
        EXPECT_TRUE(isCancellation(stale.error));
        EXPECT_EQ(uploads().size(), before);
    }
    // The list is not cleared between the two turns, so this covers both. The missing folder shows
    // that the refusal comes before a body is written, not just before it is sent.
    EXPECT_TRUE(runtime->calls.empty());
    EXPECT_FALSE(anyBodyWasBuilt());
}

TEST_F(FileUploadTest, TheRuntimeClientsFailureIsPassedOnUnchanged)
{
    attachRuntime();
    runtime->fails = true;
    const auto failed = attempt(uploader().upload(QStringLiteral("/statuses/upload"), file));
    const auto error = apiError(failed.error);
    // Both assertions guard the dereferences that follow. The kind and the code must be those the
    // fake threw, with no wrapping in a general upload error.
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->as<APIError::Transport>());
    EXPECT_EQ(error->as<APIError::Transport>()->code, URLErrorCode::networkConnectionLost);
}

TEST_F(FileUploadTest, ARuntimeClientThatIsGoneLeavesTheMultipartRoute)
{
    attachRuntime();
    // Drops the fixture's pointer without detaching, so the hooks still have a registration but no
    // living client behind it. The upload must then fall back to the server instead of failing.
    runtime.reset();
    const int before = uploads().size();
    runTask(uploader().upload(QStringLiteral("/chats/upload"), file));
    EXPECT_EQ(uploads().size(), before + 1);
}

// The fake server serves what was sent to it at the answered addresses, with the picture's
// own size; before, every uploaded file answered 404 and the sent photos stayed grey.
TEST_F(FileUploadTest, TheServerServesTheUploadedFileAtItsAddressAndPreview)
{
    // A PNG's signature and header chunk (37 x 21) are all the server reads of it.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000250000001508020000");
    // The filler is not picture data, so the width and height expected below have to come from the
    // header.
    png += QByteArray(300, 'p');
    const QString sent = writeFile(outbox, QStringLiteral("закат.png"), png);

    const JSONValue answer = runTask(uploader().upload(QStringLiteral("/chats/upload"), sent, QStringLiteral("закат.png"),
                                                       QStringLiteral("image/png"), [](qint64, qint64) {}));
    // A value that is not a string becomes an empty one, which the two assertions below report
    // before anything is downloaded.
    const auto address = [&](const char* key) { return answer.find(QString::fromLatin1(key))->stringValue().value_or(QString()); };
    EXPECT_EQ(answer.find(QStringLiteral("width"))->intValue(), 37);
    EXPECT_EQ(answer.find(QStringLiteral("height"))->intValue(), 21);
    ASSERT_TRUE(address("url").startsWith(u"/uploads/chat/"));
    ASSERT_FALSE(address("thumbUrl").isEmpty());

    // A plain manager that adds no token of the app, so the addresses must answer a request
    // without sign-in.
    QNetworkAccessManager network;
    for (const QString& path : {address("url"), address("thumbUrl")}) {
        SCOPED_TRACE(path.toStdString());
        QNetworkReply* reply = network.get(QNetworkRequest(server->url(path)));
        // The reply finishes through the event loop, so connecting after get() and before exec()
        // cannot miss the signal.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The preview is expected to be the same bytes as the original; this server makes no
        // smaller picture.
        EXPECT_EQ(reply->readAll(), png);
        EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        reply->deleteLater();
    }

    // A name whose extension is no plain word never reaches the address.
    const JSONValue odd = runTask(uploader().upload(QStringLiteral("/chats/upload"), sent, QStringLiteral("x.p/../g"),
                                                    QStringLiteral("image/png"), [](qint64, qint64) {}));
    // What follows the last dot of that name is "/g", which would add a path step to the address,
    // so the ending becomes .bin.
    EXPECT_TRUE(odd.find(QStringLiteral("url"))->stringValue().value_or(QString()).endsWith(u".bin"));
}
