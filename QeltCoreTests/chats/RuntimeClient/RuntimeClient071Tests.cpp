// The runtime client's rules: the checks of a server's upload answer, chunk reads and
// fingerprints, the features answer, the spool's clean-up at an account change, and
// the guards of an upload: a record describing another file, a sign-out between a
// request and its answer, chunks that never touch the disk.

#include "RuntimeFixture.h"

#include "Api/APIError.h"
#include "ChatsApi/MultipartFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtCore/QJsonArray>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>


using namespace qelt;
using namespace qelt::test;

namespace {

std::optional<QString> transportText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (const auto* t = e.as<APIError::Transport>())
            return t->description;
    } catch (...) {
    }
    return std::nullopt;
}

JSONValue answerOf(const char* json)
{
    return JSONValue::fromData(QByteArray(json));
}

} // namespace

TEST(RuntimeRecords, ASessionAnswerIsTakenOnlyWhenEveryMemberHolds)
{
    struct Case {
        const char* name;
        const char* answer;
        std::optional<const char*> fault; // none: accepted
        qint64 offset = 0;
    };
    const std::vector<Case> cases{
        {"a chunk boundary", R"({"id":"u-1","offset":262144,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})",
         std::nullopt, 262144},
        {"the whole size, off a boundary",
         R"({"id":"u-1","offset":1048577,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})", std::nullopt,
         1048577},
        {"off a boundary", R"({"id":"u-1","offset":262145,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})",
         "upload session"},
        {"past the size", R"({"id":"u-1","offset":2097152,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})",
         "upload session"},
        {"no chunk size", R"({"id":"u-1","offset":0,"expiresAt":"2030-01-01T00:00:00Z"})", "upload session"},
        {"chunk size as text", R"({"id":"u-1","offset":0,"chunkSize":"262144","expiresAt":"2030-01-01T00:00:00Z"})",
         "upload session"},
        {"an id with a space", R"({"id":"u 1","offset":0,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})",
         "upload session"},
        {"an id with a slash", R"({"id":"../x","offset":0,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})",
         "upload session"},
        {"no date", R"({"id":"u-1","offset":0,"chunkSize":262144,"expiresAt":"soon"})", "upload session"},
        {"a result without an address",
         R"({"id":"u-1","offset":1048577,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z","result":{"name":"x"}})",
         "upload result", 1048577},
        {"an address that is a number",
         R"({"id":"u-1","offset":1048577,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z","result":{"url":5}})",
         "upload result", 1048577},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeClient071::Record record;
        record.size = 1048577;
        std::exception_ptr error;
        try {
            RuntimeClient071::applySessionAnswer(answerOf(c.answer), record);
        } catch (...) {
            error = std::current_exception();
        }
        if (!c.fault) {
            EXPECT_FALSE(error);
            EXPECT_EQ(record.id, QStringLiteral("u-1"));
            EXPECT_EQ(record.offset, c.offset);
        } else {
            EXPECT_EQ(transportText(error), QString::fromLatin1(*c.fault));
            // A bad result still leaves the state it came with taken over.
            EXPECT_EQ(record.offset, c.offset);
        }
    }
    RuntimeClient071::Record other;
    other.size = 10;
    other.id = QStringLiteral("mine");
    EXPECT_THROW(RuntimeClient071::applySessionAnswer(
                     answerOf(R"({"id":"yours","offset":0,"chunkSize":262144,"expiresAt":"2030-01-01T00:00:00Z"})"),
                     other),
                 APIError);
}

TEST(RuntimeRecords, ChunksAreReadExactlyAndFilesFingerprintedUpToThirtyMebibytes)
{
    QTemporaryDir dir;
    const QByteArray bytes = patternBytes(1000);
    const QString file = writeFile(dir.filePath(QStringLiteral("f")), bytes);
    EXPECT_EQ(RuntimeClient071::readChunk(file, 100, 50), bytes.mid(100, 50));
    EXPECT_EQ(RuntimeClient071::readChunk(file, 1000, 0), QByteArray());
    try {
        RuntimeClient071::readChunk(file, 900, 262144);
        ADD_FAILURE() << "a short chunk was read";
    } catch (...) {
        EXPECT_EQ(transportText(std::current_exception()), QStringLiteral("upload file changed"));
    }

    EXPECT_EQ(RuntimeClient071::hashFile(file), std::pair(qint64(1000), sha256Hex(bytes)));
    const QString empty = writeFile(dir.filePath(QStringLiteral("e")), {});
    EXPECT_EQ(RuntimeClient071::hashFile(empty).second, sha256Hex({}));
    for (const qint64 size : {RuntimeClient071::hashLimit, RuntimeClient071::hashLimit + 1}) {
        QFile big(dir.filePath(QStringLiteral("big")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(size));
        big.close();
        if (size == RuntimeClient071::hashLimit) {
            EXPECT_EQ(RuntimeClient071::hashFile(big.fileName()).first, size);
        } else {
            try {
                RuntimeClient071::hashFile(big.fileName());
                ADD_FAILURE() << "a file over the limit was hashed";
            } catch (const APIError& e) {
                ASSERT_TRUE(e.as<APIError::Http>());
                EXPECT_EQ(e.as<APIError::Http>()->status, 413);
            }
        }
    }
    EXPECT_EQ(RuntimeClient071::recordKey({QStringLiteral("a"), QStringLiteral("b")}).size(), 64);
    EXPECT_NE(RuntimeClient071::recordKey({QStringLiteral("a"), QStringLiteral("b")}),
              RuntimeClient071::recordKey({QStringLiteral("ab")}));
}

// The fingerprints are SHA-256 as the server and the stored records know it: fixed digests, a
// file over several read chunks among them, so that another hashing stays byte for byte the same.
TEST(RuntimeRecords, FingerprintsAndRecordKeysAreTheirKnownSHA256Digests)
{
    QTemporaryDir dir;
    QByteArray spanning(int(RuntimeClient071::chunkSize * 2 + 5), Qt::Uninitialized);
    for (int i = 0; i < spanning.size(); ++i)
        spanning[i] = char((i * 7 + 3) % 251);
    const struct {
        QByteArray bytes;
        const char* digest;
    } files[] = {
        {QByteArrayLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {spanning, "64ed9d458e0115bec5164af42b3e0f57ed958f641a0a6270b37f0d054dd30de6"},
    };
    for (const auto& file : files) {
        const QString path = writeFile(dir.filePath(QStringLiteral("f")), file.bytes);
        EXPECT_EQ(RuntimeClient071::hashFile(path), std::pair(qint64(file.bytes.size()), QString::fromLatin1(file.digest)));
    }
    // The digest of the parts' JSON array, ["a","b"].
    EXPECT_EQ(RuntimeClient071::recordKey({QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("0473ef2dc0d324ab659d3580c1134e9d812035905c4781fdd6d529b0c6860e13"));
}

TEST(RuntimeFlags, OnlyTheExactFeaturesAnswerSwitchesFeaturesOn)
{
    const std::vector<std::pair<const char*, RuntimeFlags071>> cases{
        {R"({"schema":1,"flags":{"resumable_upload_v1":true,"diagnostics_v1":false}})", {true, false}},
        {R"({"schema":1,"flags":{"resumable_upload_v1":true,"diagnostics_v1":true}})", {true, true}},
        {R"({"schema":2,"flags":{"resumable_upload_v1":true,"diagnostics_v1":true}})", {}},
        {R"({"schema":1,"flags":{"resumable_upload_v1":true}})", {}},
        {R"({"schema":1,"flags":{"resumable_upload_v1":true,"diagnostics_v1":"true"}})", {}},
        {R"([1])", {}},
    };
    for (const auto& [json, flags] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(RuntimeFlags071::fromJSON(answerOf(json)), flags);
    }
}

namespace {

RuntimeClient071::Record recordOf(const QString& account)
{
    return RuntimeClient071::Record{QStringLiteral("k"), account, QStringLiteral("/f"), QStringLiteral("f"),
                                    QStringLiteral("image/jpeg"), 10, QString(64, u'0'), QStringLiteral("chat"),
                                    std::nullopt, 0, std::nullopt};
}

} // namespace

// What an account change leaves in the spool. A large file is not a record and is
// never read, whatever it holds.
TEST(RuntimeSpool, AnAccountChangeRemovesTheFormerAccountsRecordsAndReadsNoLargeFile)
{
    QTemporaryDir dir;
    const QString spool = dir.filePath(QStringLiteral("spool"));
    QDir().mkpath(spool);
    const auto put = [&](const QString& name, const QByteArray& bytes) { writeFile(spool + u'/' + name, bytes); };
    put(QStringLiteral("a1.json"), recordOf(QStringLiteral("a")).toJSON().encoded());
    put(QStringLiteral("a2.rec"), recordOf(QStringLiteral("a")).toJSON().encoded());
    put(QStringLiteral("broken.json"), "{");
    put(QStringLiteral("notes.txt"), "hello");
    put(QStringLiteral("huge.bin"), recordOf(QStringLiteral("a")).toJSON().encoded() + QByteArray(100 * 1024, ' '));

    std::optional<QString> owner = QStringLiteral("a");
    RuntimeClient071::Ports ports;
    ports.owner = [&] { return owner; };
    ports.ownershipRevision = [] { return quint64(1); };
    {
        RuntimeClient071 runtime(ports, spool, 7, [] { return 0.0; });
        runtime.setAccount(QStringLiteral("a"));
        runtime.drainFiles();
        put(QStringLiteral("b1.json"), recordOf(QStringLiteral("b")).toJSON().encoded());
        owner = QStringLiteral("b");
        runtime.setAccount(QStringLiteral("b"));
    } // the worker finishes its queue before the client goes
    QStringList left = QDir(spool).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("b1.json"), QStringLiteral("huge.bin"), QStringLiteral("notes.txt")}));

    {
        RuntimeClient071 runtime(ports, spool, 7, [] { return 0.0; });
        runtime.setAccount(QStringLiteral("b"));
        runtime.logout();
    }
    left = QDir(spool).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("huge.bin"), QStringLiteral("notes.txt")}));
}

namespace {

class RuntimeGuards : public RuntimeServerTest {
protected:
    // The live ports, with hooks that see each request as it is sent and each answer
    // before the client does; a chunk may be held back that long before it is sent.
    void wrap(std::function<void(const APIRequest&)> beforeAnswer,
              std::function<void(const APIRequest&)> beforeSend = [](const APIRequest&) {},
              std::chrono::milliseconds chunkDelay = std::chrono::milliseconds(0))
    {
        RuntimeClient071::Ports ports = RuntimeClient071::livePorts(*client);
        const auto watched = [beforeAnswer, beforeSend](auto live, std::chrono::milliseconds delay) {
            // `more`: what else the port takes (a chunk's body bytes), passed on as it came.
            return [live, beforeAnswer, beforeSend, delay](APIRequest request, auto... more) -> QCoro::Task<JSONValue> {
                const APIRequest seen = request;
                beforeSend(seen);
                if (delay.count() > 0)
                    co_await QCoro::sleepFor(delay);
                JSONValue answer = co_await live(std::move(request), std::move(more)...);
                beforeAnswer(seen);
                co_return answer;
            };
        };
        ports.request = watched(ports.request, std::chrono::milliseconds(0));
        ports.chunk = watched(ports.chunk, chunkDelay);
        runtime = std::make_unique<RuntimeClient071>(ports, spool, 7, [this] { return clock; });
        runtime->setAccount(QStringLiteral("u1"));
    }
};

} // namespace

// The chunk's answer arrives after the sign-out: nothing of it is stored, nothing
// more is sent, and no sample is taken.
TEST_F(RuntimeGuards, ASignOutBetweenAChunkAndItsAnswerEndsTheUploadWithoutStoringTheAnswer)
{
    features(true, true);
    runTask(runtime->refreshFeatures());
    const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), patternBytes(600000));
    bool signedOut = false;
    int sentAfterSignOut = 0;
    wrap(
        [&](const APIRequest& request) {
            if (request.path.endsWith(u"/chunk") && !signedOut) {
                signedOut = true;
                cache->setUser(std::nullopt);
            }
        },
        [&](const APIRequest&) { sentAfterSignOut += signedOut; });
    features(true, true);
    const auto outcome = runTask(settle(upload(file)));
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(sentAfterSignOut, 0);
    EXPECT_EQ(runtimeLog()[QStringLiteral("chunks")].toInt(), 1);
    // The record still says what was stored before the chunk: offset 0.
    const QStringList files = spoolFiles();
    ASSERT_EQ(files.size(), 1);
    QFile stored(spool + u'/' + files[0]);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(JSONValue::fromData(stored.readAll())[u"offset"].intValue(), 0);
    EXPECT_TRUE(runtime->bufferedSamples().empty());
}

// The spool and the chunk bodies stay private: records are 0600 in a 0700 folder and
// a chunk's bytes go out from memory, never through a temporary file.
TEST_F(RuntimeGuards, ChunkFilesAndRecordsArePrivate)
{
    features(true, false);
    const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), patternBytes(300000));
    int chunks = 0;
    wrap([&](const APIRequest& request) {
        if (!request.path.endsWith(u"/chunk"))
            return;
        ++chunks;
        const auto* body = request.body.as<APIRequest::Body::File>();
        ASSERT_TRUE(body);
        EXPECT_EQ(QFileInfo(body->path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("runtime071-*.part")}, QDir::Files).isEmpty())
            << "nothing of the user's file in the shared temporary folder";
    });
    runTask(upload(file));
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(QFileInfo(spool).permissions() & 0x0FFF & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              0);
    for (const QString& name : spoolFiles())
        EXPECT_EQ(QFileInfo(spool + u'/' + name).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// One chunk at a time: each goes out alone, only once the record on disk holds the
// offset it starts at, with a body file made from a file of exactly its bytes; both
// files are gone once the upload is done.
TEST_F(RuntimeGuards, EachChunkGoesAloneFromItsOwnFileOnceTheRecordHoldsItsOffset)
{
    features(true, false);
    runTask(runtime->refreshFeatures());
    const QByteArray bytes = patternBytes(3 * 262144 + 77);
    const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), bytes);
    const QString bodies = MultipartFile::bodyFolder();
    int inFlight = 0, most = 0, chunks = 0;
    QStringList used;
    wrap(
        [&](const APIRequest& request) { inFlight -= request.path.endsWith(u"/chunk"); },
        [&](const APIRequest& request) {
            if (!request.path.endsWith(u"/chunk"))
                return;
            most = std::max(most, ++inFlight);
            ++chunks;
            const qint64 from = request.query.value(QStringLiteral("offset")).toLongLong();
            const QStringList records = spoolFiles();
            ASSERT_EQ(records.size(), 1);
            QFile stored(spool + u'/' + records[0]);
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(JSONValue::fromData(stored.readAll())[u"offset"].intValue(), from);
            const auto* body = request.body.as<APIRequest::Body::File>();
            ASSERT_TRUE(body) << "the chunk's body is a file";
            ASSERT_TRUE(QFile::exists(body->path));
            used << body->path;
            // Other tests may upload beside this one: ours is the part holding our bytes.
            const QByteArray expected = bytes.mid(from, 262144);
            QString ours;
            for (const QString& name : QDir(bodies).entryList({QStringLiteral("runtime071-*.part")}, QDir::Files)) {
                QFile part(QDir(bodies).filePath(name));
                if (part.open(QIODevice::ReadOnly) && part.readAll() == expected)
                    ours = part.fileName();
            }
            EXPECT_FALSE(ours.isEmpty()) << "a file of exactly the chunk's bytes at " << from;
            used << ours;
        });
    const JSONValue result = runTask(upload(file));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(chunks, 4);
    EXPECT_EQ(most, 1) << "never two chunks outstanding";
    // Removed on the files worker, the last of them maybe just after the answer.
    for (const QString& path : used)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(path); }, 5000)) << path.toStdString();
}

// The bytes handed to the chunk's sending are its body file's; without them the sending
// reads the file itself, and the upload arrives whole either way.
TEST_F(RuntimeGuards, AChunkIsSentWithItsBodyFilesBytesReadBesideOrFromTheFile)
{
    features(true, false);
    runTask(runtime->refreshFeatures());
    for (const bool handOver : {true, false}) {
        const QByteArray bytes = patternBytes(2 * 262144 + 5 + int(handOver));
        const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), bytes);
        RuntimeClient071::Ports ports = RuntimeClient071::livePorts(*client);
        int handed = 0, sent = 0;
        const auto live = ports.chunk;
        ports.chunk = [live, handOver, &handed, &sent](APIRequest request, std::optional<QByteArray> bodyBytes) {
            ++sent;
            const auto* body = request.body.as<APIRequest::Body::File>();
            QFile stored(body ? body->path : QString());
            if (bodyBytes && stored.open(QIODevice::ReadOnly) && stored.readAll() == *bodyBytes)
                ++handed;
            return live(std::move(request), handOver ? std::move(bodyBytes) : std::nullopt);
        };
        runtime = std::make_unique<RuntimeClient071>(ports, spool, 7, [this] { return clock; });
        runtime->setAccount(QStringLiteral("u1"));
        const JSONValue result = runTask(upload(file));
        EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes)) << handOver;
        EXPECT_EQ(sent, 3) << handOver;
        EXPECT_EQ(handed, 3) << "each chunk's bytes read beside are its body file's";
    }
}

// Cancelling the first caller drops the upload on the server at once, while its chunk
// is still on the way, and the record goes with it.
TEST_F(RuntimeGuards, ACancelledUploadIsDroppedWhileItsChunkIsStillOnTheWay)
{
    features(true, false);
    runTask(runtime->refreshFeatures());
    const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), patternBytes(600000));
    CancelToken cancel;
    bool chunkAnswered = false;
    std::optional<bool> deletedBeforeTheAnswer;
    wrap(
        [&](const APIRequest& request) { chunkAnswered = chunkAnswered || request.path.endsWith(u"/chunk"); },
        [&](const APIRequest& request) {
            // The caller gives up while the pass waits for the chunk's answer.
            if (request.path.endsWith(u"/chunk"))
                QTimer::singleShot(100, [cancel] { cancel.cancel(); });
            if (request.method == HTTPMethod::Delete)
                deletedBeforeTheAnswer = !chunkAnswered;
        },
        std::chrono::milliseconds(400));
    const auto outcome = runTask(settle(upload(file, cancel)));
    EXPECT_TRUE(outcome.cancelled());
    for (int i = 0; i < 2000 && !(deletedBeforeTheAnswer && spoolFiles().isEmpty()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(deletedBeforeTheAnswer);
    EXPECT_TRUE(*deletedBeforeTheAnswer) << "the abandonment waited for the pass to end";
    EXPECT_EQ(runtimeLog()[QStringLiteral("deletes")].toArray().size(), 1);
    EXPECT_TRUE(spoolFiles().isEmpty());
}

// A record under the file's key that names another path (left behind, or planted to
// make the client read another file) is dropped; the file asked for is sent.
TEST_F(RuntimeGuards, ARecordOfAnotherPathIsNotResumed)
{
    features(true, false);
    const QByteArray bytes = patternBytes(300000);
    const QString file = writeFile(folder.filePath(QStringLiteral("photo.jpg")), bytes);
    const QString secret = writeFile(folder.filePath(QStringLiteral("secret.txt")), patternBytes(300000, 'S'));
    const QString key = RuntimeClient071::recordKey({QStringLiteral("u1"), QStringLiteral("chat"), file,
                                                     QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"),
                                                     QString::number(bytes.size()), sha256Hex(bytes)});
    RuntimeClient071::Record planted{QStringLiteral("k"), QStringLiteral("u1"), secret, QStringLiteral("photo.jpg"),
                                     QStringLiteral("image/jpeg"), bytes.size(), sha256Hex(bytes),
                                     QStringLiteral("chat"), std::nullopt, 0, std::nullopt};
    runtime->saveUploadRecordNow(planted, key);
    const JSONValue result = runTask(upload(file));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
}

// The single request is answered just as its caller gives up: the caller gets the
// cancellation, not the answer, and the one sample says so.
TEST_F(RuntimeGuards, ACallerCancelledAsItsSingleRequestIsAnsweredGetsTheCancellation)
{
    features(false, true);
    CancelToken cancel;
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    RuntimeClient071::Ports ports = RuntimeClient071::livePorts(*client);
    ports.legacy = [live = ports.legacy, cancel](QString path, QString file, std::optional<QString> name,
                                                 std::optional<QString> mime, APIRequest::Progress progress,
                                                 TaskContext ctx) -> QCoro::Task<JSONValue> {
        JSONValue answer = co_await live(path, file, name, mime, progress, ctx);
        cancel.cancel();
        co_return answer;
    };
    // The flush waits, so that the sample stays in the buffer to be seen.
    ports.wait = [held](double) -> QCoro::Task<void> {
        QFuture<void> future = held->future();
        co_await future;
    };
    runtime = std::make_unique<RuntimeClient071>(ports, spool, 7, [this] { return clock; });
    runtime->setAccount(QStringLiteral("u1"));
    ASSERT_TRUE(runTask(runtime->refreshFeatures()).diagnostics);
    const QString file = writeFile(folder.filePath(QStringLiteral("a.jpg")), patternBytes(1000));
    const auto outcome = runTask(settle(upload(file, cancel)));
    EXPECT_TRUE(outcome.cancelled());
    ASSERT_EQ(runtime->bufferedSamples().size(), 1u);
    EXPECT_EQ(runtime->bufferedSamples().front().outcome, RuntimeSample071::Outcome::cancelled);
    runtime.reset();
    held->finish();
    QCoreApplication::processEvents();
}

// The features request goes with the sign-in's own token: a refused one is not
// refreshed and retried, and an answer that would end the account's session leaves
// that to the account's own requests.
TEST_F(RuntimeGuards, ARefusedFeaturesRequestIsNeitherRefreshedNorEndsTheSession)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"token refused", 401, R"({"message":"Unauthorized"})"},
        {"account banned", 403, R"({"message":"Аккаунт заблокирован за нарушение правил"})"},
    };
    features(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 generation = client->broker().sessionGeneration();
        server->clearRequests();
        server->force(QStringLiteral("/api/runtime/features"), answer(c.status, c.body));
        EXPECT_EQ(runTask(runtime->refreshFeatures()), RuntimeFlags071{});
        EXPECT_EQ(requestCount(QStringLiteral("/api/runtime/features")), 1);
        EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 0);
        EXPECT_EQ(client->broker().sessionGeneration(), generation);
        EXPECT_TRUE(tokens.accessToken().has_value());
    }
    // The same request unrefused switches the features on.
    EXPECT_TRUE(runTask(runtime->refreshFeatures()).uploads);
}
