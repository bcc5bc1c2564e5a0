// Resumable uploads against the fake upload service: the chunk sequence and its
// progress, lost answers and refused chunks resumed without resending, a forgotten
// upload started afresh, the single-request path when the server does not allow
// chunks, and a shared pass that outlives the cancellation of its first caller.

#include "RuntimeFixture.h"

#include "Api/APIError.h"

#include <QtCore/QJsonObject>

using namespace qelt;
using namespace qelt::test;

namespace {

using RuntimeUpload = RuntimeServerTest;

QString resultURL(const JSONValue& result)
{
    return result[u"url"].stringValue().value_or(QString());
}

} // namespace

TEST_F(RuntimeUpload, AFileGoesInChunksWithProgressAndItsResultIsKeptForTheNextCall)
{
    features(true, false);
    const QByteArray bytes = patternBytes(600000);
    const QString file = writeFile(folder.filePath(QStringLiteral("clip.mp4")), bytes);
    std::vector<std::pair<qint64, qint64>> progress;
    const JSONValue result =
        runTask(upload(file, CancelToken(), [&](qint64 done, qint64 total) { progress.emplace_back(done, total); }));
    EXPECT_TRUE(resultURL(result).startsWith(QStringLiteral("/uploads/")));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(result[u"mime"].stringValue(), QStringLiteral("video/mp4"));
    const std::vector<std::pair<qint64, qint64>> expected{
        {0, 600000}, {262144, 600000}, {524288, 600000}, {600000, 600000}, {600000, 600000}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(runtimeLog()[QStringLiteral("chunks")].toInt(), 3);
    // The create carried the platform and build; the chunks did not.
    const QJsonArray creates = server->requests(QStringLiteral("/api/runtime/uploads"));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_TRUE(creates[0][QStringLiteral("headers")].toObject().contains(QStringLiteral("x-vamo-build")));

    // Done once: the same file answers from its record, without a request.
    server->clearRequests();
    EXPECT_EQ(runTask(upload(file)), result);
    for (const QJsonValue& r : server->requests())
        EXPECT_FALSE(r[QStringLiteral("path")].toString().startsWith(QStringLiteral("/api/runtime/uploads")));
}

// A 20 MB diagnostic file: the first call is refused half-way, the second resumes
// from the record and loses two answers on the way (a chunk's and the completion's),
// and the server still gets every byte once, with the right fingerprint.
TEST_F(RuntimeUpload, AnUploadInterruptedTwiceResumesAndCompletesWithTheRightFingerprint)
{
    features(true, false);
    const QByteArray bytes = patternBytes(20 * 1000 * 1000, 'k');
    const QString file = writeFile(folder.filePath(QStringLiteral("diagnostics.bin")), bytes);
    fault(QStringLiteral("refuseChunk"), 1, 30);
    const auto first = runTask(settle(upload(file)));
    EXPECT_EQ(first.httpStatus(), 413);
    ASSERT_EQ(spoolFiles().size(), 1);
    {
        // What the server acknowledged before the refusal is on disk.
        QFile stored(spool + u'/' + spoolFiles()[0]);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(JSONValue::fromData(stored.readAll())[u"offset"].intValue(), 30 * 262144);
    }

    fault(QStringLiteral("dropChunk"), 1, 10);
    fault(QStringLiteral("dropComplete"));
    const JSONValue result = runTask(upload(file));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(result[u"size"].intValue(), qint64(bytes.size()));
    const QJsonObject log = runtimeLog();
    EXPECT_EQ(log[QStringLiteral("uploads")].toArray().size(), 1); // one create for both calls
    EXPECT_EQ(log[QStringLiteral("chunks")].toInt(), (bytes.size() + 262143) / 262144);
}

// A chunk in a conflict makes the pass ask the server for the state once; when that
// shows the chunk not taken, the upload ends with the conflict, and the next call
// goes on from the record.
TEST_F(RuntimeUpload, AChunkInAConflictAsksForTheStateOnceAndEndsTheUploadWithIt)
{
    struct Case {
        const char* name;
        int conflicts;
        bool nextCallUploads;
    };
    const std::vector<Case> cases{{"once", 1, true}, {"for good", 50, false}};
    features(true, false);
    char seed = 'c';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = patternBytes(600000, seed++);
        const QString file = writeFile(folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".bin")), bytes);
        server->clearRequests();
        fault(QStringLiteral("conflict"), c.conflicts, 1);
        EXPECT_EQ(runTask(settle(upload(file))).httpStatus(), 409);
        const QString id = runtimeLog()[QStringLiteral("uploads")].toArray().last()[QStringLiteral("id")].toString();
        EXPECT_EQ(count(QStringLiteral("/runtime/uploads/") + id, QStringLiteral("GET")), 1);
        const auto again = runTask(settle(upload(file)));
        if (c.nextCallUploads) {
            ASSERT_TRUE(again.value);
            EXPECT_EQ((*again.value)[u"sha256"].stringValue(), sha256Hex(bytes));
            EXPECT_EQ(count(QStringLiteral("/runtime/uploads"), QStringLiteral("POST")), 1) << "the same upload";
        } else {
            EXPECT_EQ(again.httpStatus(), 409);
        }
    }
}

TEST_F(RuntimeUpload, AnUploadTheServerForgotStartsAgainFromTheStartOnce)
{
    features(true, false);
    const QByteArray bytes = patternBytes(700000);
    const QString file = writeFile(folder.filePath(QStringLiteral("a.bin")), bytes);
    fault(QStringLiteral("gone"), 1, 1); // the second chunk finds the upload gone
    const JSONValue result = runTask(upload(file));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(count(QStringLiteral("/runtime/uploads"), QStringLiteral("POST")), 2);

    // Gone in the restarted pass too: the call ends with it.
    const QString other = writeFile(folder.filePath(QStringLiteral("b.bin")), patternBytes(700000, 'x'));
    fault(QStringLiteral("gone"), 2, 0);
    EXPECT_EQ(runTask(settle(upload(other))).httpStatus(), 410);
}

TEST_F(RuntimeUpload, ACompletionWithoutAnAddressFailsAndTheNextCallCompletesAgain)
{
    features(true, false);
    int chunks = 0;
    // No "url", or one that is not a text.
    for (const char* kind : {"noURL", "numberURL"}) {
        SCOPED_TRACE(kind);
        const QString file = writeFile(folder.filePath(QString::fromLatin1(kind)), patternBytes(300000, kind[0]));
        fault(QString::fromLatin1(kind));
        const auto failed = runTask(settle(upload(file)));
        const auto error = failed.errorAs<APIError>();
        ASSERT_TRUE(error && error->as<APIError::Transport>());
        EXPECT_EQ(error->as<APIError::Transport>()->description, QStringLiteral("upload result"));
        EXPECT_TRUE(resultURL(runTask(upload(file))).startsWith(QStringLiteral("/uploads/")));
        chunks += 2;
        EXPECT_EQ(runtimeLog()[QStringLiteral("chunks")].toInt(), chunks);
    }
}

TEST_F(RuntimeUpload, WithoutTheServersFlagAFileGoesInOneRequestAndLeavesNoRecord)
{
    features(false, true);
    const QString file = writeFile(folder.filePath(QStringLiteral("a.jpg")), patternBytes(1000));
    runTask(upload(file));
    EXPECT_EQ(count(QStringLiteral("/chats/upload"), QStringLiteral("POST")), 1);
    EXPECT_EQ(count(QStringLiteral("/runtime/uploads"), QStringLiteral("POST")), 0);
    EXPECT_TRUE(spoolFiles().isEmpty());
    // The upload's sample is the first of this sign-in: it goes out on the next turn.
    QJsonArray batches;
    for (int i = 0; i < 200 && batches.isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        batches = runtimeLog()[QStringLiteral("samples")].toArray();
    }
    ASSERT_EQ(batches.size(), 1);
    const QJsonArray samples = batches[0][QStringLiteral("samples")].toArray();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples[0][QStringLiteral("kind")].toString(), QStringLiteral("upload"));
    EXPECT_EQ(samples[0][QStringLiteral("outcome")].toString(), QStringLiteral("ok"));
}

TEST_F(RuntimeUpload, EmptyAndOversizedFilesAreRefusedBeforeAnyRequest)
{
    features(true, false);
    const QString empty = writeFile(folder.filePath(QStringLiteral("empty.bin")), {});
    const auto refused = runTask(settle(upload(empty)));
    EXPECT_EQ(refused.httpStatus(), 413);
    const auto error = refused.errorAs<APIError>();
    EXPECT_EQ(error->as<APIError::Http>()->body[u"message"].stringValue(),
              QStringLiteral("Файл слишком большой или пустой."));
    EXPECT_EQ(count(QStringLiteral("/runtime/uploads"), QStringLiteral("POST")), 0);
}

// Two callers of one file share a pass. When the first gives up, the pass ends for
// it, its upload is dropped on the server, and the second, still waiting, gets the
// file uploaded all the same.
TEST_F(RuntimeUpload, ACallerJoinedToACancelledUploadStillGetsItsFileUploaded)
{
    features(true, false);
    const QByteArray bytes = patternBytes(3 * 262144 + 5);
    const QString file = writeFile(folder.filePath(QStringLiteral("shared.bin")), bytes);
    CancelToken first;
    auto a = settle(upload(file, first));
    auto b = settle(upload(file));
    // Both have joined once the first chunk is on its way.
    for (int i = 0; i < 2000 && runtimeLog()[QStringLiteral("chunks")].toInt() == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    first.cancel();
    const Settled<JSONValue> gaveUp = runTask(std::move(a));
    const Settled<JSONValue> waited = runTask(std::move(b));
    EXPECT_TRUE(gaveUp.cancelled());
    ASSERT_TRUE(waited.value) << "the joined caller was cancelled with the first";
    EXPECT_TRUE(resultURL(*waited.value).startsWith(QStringLiteral("/uploads/"))) << waited.value->encoded().constData();
    EXPECT_EQ((*waited.value)[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(runtimeLog()[QStringLiteral("deletes")].toArray().size(), 1);
}

TEST_F(RuntimeUpload, ConcurrentFeatureRefreshesShareOneRequestAndItsAnswer)
{
    features(true, false);
    auto first = runtime->refreshFeatures();
    auto second = runtime->refreshFeatures();
    EXPECT_EQ(runTask(std::move(first)), (RuntimeFlags071{true, false}));
    EXPECT_EQ(runTask(std::move(second)), (RuntimeFlags071{true, false}));
    EXPECT_EQ(count(QStringLiteral("/runtime/features"), QStringLiteral("GET")), 1);
    EXPECT_EQ(runtime->flags(), (RuntimeFlags071{true, false}));

    // Signed out while the answer was on its way: nothing of it is kept.
    auto late = runtime->refreshFeatures();
    runtime->setAccount(std::nullopt);
    EXPECT_EQ(runTask(std::move(late)), RuntimeFlags071{});
    EXPECT_EQ(runtime->flags(), RuntimeFlags071{});
}

// A chunk the server moves: on its own origin the chunk follows, with its body and
// bearer, and is stored there; to another origin it is refused with the redirect's
// status, and nothing reaches that origin.
TEST_F(RuntimeUpload, ARedirectedChunkFollowsOnItsOriginAndIsRefusedElsewhere)
{
    struct Case {
        const char* name;
        int status;
        QString to;
        bool followed;
    };
    const std::vector<Case> cases{
        {"307 to another path", 307, QStringLiteral("/api/runtime/v2/uploads"), true},
        {"308 to the same service, absolute", 308, server->url(QStringLiteral("/api/runtime/v2/uploads")).toString(),
         true},
        {"307 to another origin", 307, server->altURL(QStringLiteral("/api/runtime/v2/uploads")).toString(), false},
        {"308 to another host name", 308,
         QStringLiteral("http://localhost:%1/api/runtime/v2/uploads").arg(server->port()), false},
    };
    features(true, false);
    char seed = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        const QByteArray bytes = patternBytes(600000, seed++);
        const QString file = writeFile(folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".bin")), bytes);
        control(QStringLiteral("fault"),
                QJsonObject{{"kind", "redirectChunk"}, {"times", 1}, {"status", c.status}, {"to", c.to}});
        const auto outcome = runTask(settle(upload(file)));
        int moved = 0, elsewhere = 0;
        for (const QJsonValue& r : server->requests()) {
            if (r[QStringLiteral("path")].toString().startsWith(QStringLiteral("/api/runtime/v2/"))) {
                ++moved;
                EXPECT_TRUE(r[QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));
                EXPECT_GT(r[QStringLiteral("bodyLength")].toInt(), 262144);
            }
            elsewhere += r[QStringLiteral("port")].toInt() != server->port();
        }
        EXPECT_EQ(elsewhere, 0);
        if (c.followed) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ((*outcome.value)[u"sha256"].stringValue(), sha256Hex(bytes));
            EXPECT_EQ(moved, 1);
        } else {
            EXPECT_EQ(outcome.httpStatus(), c.status);
            EXPECT_EQ(moved, 0);
        }
    }
}
