// A resumable upload of 64 MB to the fake server on loopback (256 KiB chunks over the
// runtime client's low-delay connection, each acknowledged and recorded in the spool,
// then completed)
// against its floor measured in the same run: one plain POST of the same bytes
// from the same file through a bare network manager. The two run back to back in each
// round, so that both meet the same load; the median of the rounds' ratios is reported
// (the bound is 1.3).
// A second figure is the same bytes as 256 KiB POSTs, one after another, through the
// bare manager: what chunks cost over Qt's HTTP stack, which keeps Nagle's delay.
// To show where the pass's time goes: the bare 256 KiB POSTs over the low-delay
// connection, one at a time and two in flight, from memory, without any record.

#include "Harness/SignedInClientWorld.h"

#include "Api/APIClient.h"
#include "RuntimeClient/LowDelayExchange.h"
#include "RuntimeClient/RuntimeClient071.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace qelt;

namespace {

constexpr qint64 fileBytes = 64 * 1024 * 1024;

struct World : test::SignedInClientWorld {
    std::unique_ptr<RuntimeClient071> runtime;
    QString file;
    std::pair<qint64, QString> fingerprint;

    World()
    {
        QElapsedTimer uptime;
        uptime.start();
        runtime = std::make_unique<RuntimeClient071>(RuntimeClient071::livePorts(*client),
                                                     folder.filePath(QStringLiteral("spool")), 7,
                                                     [uptime] { return double(uptime.nsecsElapsed()) / 1e9; });
        runtime->setAccount(QStringLiteral("u1"));
        file = folder.filePath(QStringLiteral("payload.bin"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + 7) % 251);
        for (qint64 written = 0; written < fileBytes; written += block.size())
            out.write(block);
        out.close();
        // Hashed outside the clock: the pass is measured, not the fingerprint.
        const QByteArray all = [&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();
        fingerprint = {all.size(), QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex())};
    }
};

World& world()
{
    static World w;
    return w;
}

QCoro::Task<bool> plainUpload(QNetworkAccessManager& manager, QUrl url, QString access, QString path)
{
    auto* body = new QFile(path);
    body->open(QIODevice::ReadOnly);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    QNetworkReply* reply = manager.post(request, body);
    body->setParent(reply);
    co_await qCoro(reply).waitForFinished();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    co_return ok;
}

QCoro::Task<bool> plainChunks(QNetworkAccessManager& manager, QUrl url, QString access, QString path)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    bool ok = true;
    for (;;) {
        const QByteArray chunk = in.read(RuntimeClient071::chunkSize);
        if (chunk.isEmpty())
            break;
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        QNetworkReply* reply = manager.post(request, chunk);
        co_await qCoro(reply).waitForFinished();
        ok = ok && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
    }
    co_return ok;
}

QCoro::Task<bool> lowDelayChunks(QUrl url, QString access, QByteArray all, bool behind)
{
    const auto request = [&](qint64 from) {
        LowDelayRequest r;
        r.url = url;
        r.method = "POST";
        r.headers = {{"Authorization", "Bearer " + access.toUtf8()}, {"Content-Type", "application/octet-stream"}};
        r.body = all.mid(from, RuntimeClient071::chunkSize);
        return r;
    };
    bool ok = true;
    std::optional<QCoro::Task<LowDelayAnswer>> ahead;
    for (qint64 from = 0; from < all.size(); from += RuntimeClient071::chunkSize) {
        std::optional<QCoro::Task<LowDelayAnswer>> current = std::move(ahead);
        ahead.reset();
        std::optional<QCoro::Task<LowDelayAnswer>> sending;
        if (!current)
            sending = lowDelayExchange(request(from));
        if (behind && from + RuntimeClient071::chunkSize < all.size())
            ahead = lowDelayBehind(request(from + RuntimeClient071::chunkSize));
        if (sending) {
            auto waiting = std::move(*sending);
            const LowDelayAnswer answer = co_await std::move(waiting);
            ok = ok && answer.status == 200;
        } else {
            auto waiting = std::move(*current);
            const LowDelayAnswer answer = co_await std::move(waiting);
            ok = ok && answer.status == 200;
        }
    }
    co_return ok;
}

QCoro::Task<bool> resumableUpload(World& w, RuntimeClient071& runtime, int round)
{
    RuntimeClient071::Record record{QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("u1"), w.file,
                                    QStringLiteral("payload.bin"), QStringLiteral("application/octet-stream"),
                                    w.fingerprint.first, w.fingerprint.second, QStringLiteral("chat"), std::nullopt, 0,
                                    std::nullopt};
    const QString key = RuntimeClient071::recordKey({QStringLiteral("bench"), QString::number(round)});
    const JSONValue result =
        co_await runtime.resumeUpload(record, key, runtime.generation(), {}, false, CancelToken());
    co_return result[u"sha256"].stringValue() == w.fingerprint.second;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void BM_ResumableUploadAgainstPlainPost(benchmark::State& bench)
{
    World& w = world();
    QNetworkAccessManager manager;
    const QUrl url = w.server.url(QStringLiteral("/api/upload"));
    std::vector<double> plain, chunked, resumable, bare, bareBehind;
    const QByteArray all = [&] {
        QFile in(w.file);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }();
    int round = 0;
    std::vector<double> ratios;
    for (auto _ : bench) {
        QElapsedTimer t;
        const auto timePlain = [&] {
            t.restart();
            if (!test::runTask(plainUpload(manager, url, w.access, w.file), std::chrono::minutes(5)))
                bench.SkipWithError("the plain upload failed");
            plain.push_back(double(t.nsecsElapsed()) / 1e6);
        };
        const auto timePass = [&] {
            t.restart();
            if (!test::runTask(resumableUpload(w, *w.runtime, ++round), std::chrono::minutes(5)))
                bench.SkipWithError("the resumable upload failed");
            resumable.push_back(double(t.nsecsElapsed()) / 1e6);
        };
        t.start();
        if (!test::runTask(plainChunks(manager, url, w.access, w.file), std::chrono::minutes(5)))
            bench.SkipWithError("the plain chunk posts failed");
        chunked.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (!test::runTask(lowDelayChunks(url, w.access, all, false), std::chrono::minutes(5)))
            bench.SkipWithError("the bare low-delay posts failed");
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (!test::runTask(lowDelayChunks(url, w.access, all, true), std::chrono::minutes(5)))
            bench.SkipWithError("the bare low-delay posts two in flight failed");
        bareBehind.push_back(double(t.nsecsElapsed()) / 1e6);
        // The pass and its floor back to back, the first of the two alternating, so that
        // a burst of load (or the disk writing back the other's bytes) falls on both.
        if (round % 2 == 0) {
            timePlain();
            timePass();
        } else {
            timePass();
            timePlain();
        }
        ratios.push_back(resumable.back() / std::max(plain.back(), 0.001));
    }
    const double floorMs = median(plain);
    const double passMs = median(resumable);
    bench.counters["bytes"] = double(fileBytes);
    bench.counters["plainPostMs"] = floorMs;
    bench.counters["resumableMs"] = passMs;
    bench.counters["ratio"] = median(ratios);
    bench.counters["ratioOfMedians"] = passMs / std::max(floorMs, 0.001);
    bench.counters["plainChunksMs"] = median(chunked);
    bench.counters["ratioToPlainChunks"] = passMs / std::max(median(chunked), 0.001);
    bench.counters["ratio_bound"] = 1.3;
    bench.counters["lowDelayPostsMs"] = median(bare);
    bench.counters["lowDelayPostsBehindMs"] = median(bareBehind);
}
BENCHMARK(BM_ResumableUploadAgainstPlainPost)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
