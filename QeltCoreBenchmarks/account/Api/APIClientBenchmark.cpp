// 1000 small authorised GETs over one keep-alive connection to the fake server:
// through the API client (session checks, bearer, pipeline) against a plain
// network-manager loop sending the same requests, in the same run. BM_APIClientRatio sends
// a round each way in every iteration, in turn, and reports the median of the
// per-iteration ratios (`ratio`); no bound is stated for it.

#include "Harness/SignedInClientWorld.h"

#include "Api/APIClient.h"
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace qelt;

namespace {

// Both kinds of round send this many requests one after another, and every benchmark here compares
// the returned count with it, so one bad answer fails the run.
constexpr int requestsPerRound = 1000;

using World = test::SignedInClientWorld;

// Built on the first call, which each benchmark makes before its timed loop, and then shared, so
// the client's state carries over from one benchmark to the next.
World& world()
{
    static World w;
    return w;
}

QCoro::Task<int> clientRound(APIClient& client)
{
    int ok = 0;
    for (int i = 0; i < requestsPerRound; ++i) {
        const JSONValue me = co_await client.get(QStringLiteral("/users/me"));
        ok += me.object() != nullptr;
    }
    co_return ok;
}

// The url and token are taken by value so that the coroutine keeps its own copies across
// suspensions; the manager is only referenced and must outlive the task.
QCoro::Task<int> plainRound(QNetworkAccessManager& manager, QUrl url, QString access)
{
    int ok = 0;
    for (int i = 0; i < requestsPerRound; ++i) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
        request.setRawHeader("Accept", "application/json");
        // Makes each request reach the server; a cached answer would make this side look faster
        // than it is.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // A redirect is not followed, so it ends with its own 3xx status and is not counted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = manager.get(request);
        co_await qCoro(reply).waitForFinished();
        const QByteArray data = reply->readAll();
        // Adds 1 only when the status is 200 and the body parses to a JSON object; parsing here
        // matches the client, which also hands back a parsed value.
        ok += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
            && JSONValue::fromData(data).object() != nullptr;
        // The caller owns the reply; without this, a round would leave 1000 of them until the
        // manager goes.
        reply->deleteLater();
    }
    co_return ok;
}

void BM_APIClientGet(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        const int ok = test::runTask(clientRound(*w.client), std::chrono::minutes(5));
        if (ok != requestsPerRound)
            state.SkipWithError("a request failed");
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

void BM_PlainNetworkManagerGet(benchmark::State& state)
{
    World& w = world();
    // Made outside the loop so that its open connection can serve later iterations too.
    QNetworkAccessManager manager;
    const QUrl url = w.server.url(QStringLiteral("/api/users/me"));
    for (auto _ : state) {
        const int ok = test::runTask(plainRound(manager, url, w.access), std::chrono::minutes(5));
        if (ok != requestsPerRound)
            state.SkipWithError("a request failed");
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

void BM_APIClientRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    World& w = world();
    QNetworkAccessManager manager;
    const QUrl url = w.server.url(QStringLiteral("/api/users/me"));
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        const int ours = test::runTask(clientRound(*w.client), std::chrono::minutes(5));
        const auto b = Clock::now();
        const int plain = test::runTask(plainRound(manager, url, w.access), std::chrono::minutes(5));
        const auto c = Clock::now();
        if (ours != requestsPerRound || plain != requestsPerRound)
            state.SkipWithError("a request failed");
        // Above 1 the client is slower: 0.6 s against 0.5 s gives 1.2.
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
    }
    std::sort(ratios.begin(), ratios.end());
    // With five sorted ratios this is index 2, the middle one; an even count would give the upper
    // of the two middle values.
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

} // namespace

// Interleaved, so both meet the same machine load.
BENCHMARK(BM_PlainNetworkManagerGet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_APIClientGet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainNetworkManagerGet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_APIClientGet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_APIClientRatio)->Unit(benchmark::kMillisecond)->Iterations(5);
