// Receive, decode and dispatch rate of the realtime client against the fake
// server, beside the reference JavaScript client (socket.io-client) on the same
// server in the same run. Needs Node.js and testserver/node_modules.

#include "Realtime/SocketService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qelt;

namespace {

constexpr int eventCount = 100000;
// The source tree as the build knows it: this file's own path is relative to the build
// folder when the compiler cache rewrites paths, so it told the tree only from there.
const QString sourceDir = QStringLiteral(QELT_SOURCE_DIR);
const QString testserver = sourceDir + QStringLiteral("/testserver");

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "QeltCoreBenchmarksRealtime";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void spin(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QJsonObject post(QNetworkAccessManager& manager, const QUrl& url, const QJsonObject& body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    spin([&] { return reply->isFinished(); }, 120000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct FixedSession : SocketSessionSource {
    std::optional<APIRequestSession> currentSession() const override
    {
        return APIRequestSession{{QStringLiteral("u1"), 1}, 1};
    }
    QCoro::Task<std::optional<QString>> currentAccessToken() const override { co_return std::nullopt; }
};

void BM_ReceiveDecodeDispatch(benchmark::State& state)
{
    application();
    // Argument 1: the server writes pre-encoded frames in bulk, so that the clients set the pace.
    // Argument 0: Socket.IO's own one write per frame, which on a loaded machine paces both clients.
    const bool bulk = state.range(0) != 0;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(node, {testserver + "/server.js", "--port", "0"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(15000)) {
        state.SkipWithError("the fake server did not start");
        return;
    }
    const quint16 port = server.readLine().trimmed().toUShort();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QNetworkAccessManager manager;
    const QString token = post(manager, QUrl(base + "/__test/issue"), {{"userId", "u1"}})["accessToken"].toString();

    FixedSession session;
    SocketService service(QUrl(base), {QStringLiteral("macos"), QStringLiteral("bench"), QStringLiteral("1")},
                          &session);
    int received = 0;
    QObject::connect(&service, &SocketService::events, [&](const SocketEvent& e) {
        if (e.name == QLatin1String("bench") && e.data.find(u"chatId"))
            ++received;
    });
    service.connectSocket(token);
    spin([&] { return service.isConnected(); }, 15000);
    if (!service.isConnected()) {
        state.SkipWithError("no connection");
        return;
    }

    // Per iteration; the counters are medians, and the ratio pairs the two clients of one iteration,
    // as the machine's load drifts between iterations.
    std::vector<double> ours, reference, serverRates, ratios;
    for (auto _ : state) {
        received = 0;
        QElapsedTimer timer;
        timer.start();
        QNetworkRequest request(QUrl(base + "/__test/realtime/emit"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"event", "bench"},
                               {"args", QJsonArray{QJsonObject{{"chatId", "c1"}, {"typing", true}, {"n", 1}}}},
                               {"count", eventCount},
                               {"bulk", bulk}};
        QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        spin([&] { return received >= eventCount; }, 120000);
        const double oursMs = double(timer.nsecsElapsed()) / 1e6;
        spin([&] { return reply->isFinished(); }, 120000);
        const double serverMs = QJsonDocument::fromJson(reply->readAll()).object()["ms"].toDouble();
        reply->deleteLater();
        if (received < eventCount) {
            state.SkipWithError("not every event arrived");
            return;
        }
        state.SetIterationTime(oursMs / 1000.0);

        // The reference client alone on the server, ours disconnected meanwhile.
        service.disconnectSocket();
        QProcess js;
        js.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        js.start(node, {sourceDir + QStringLiteral("/QeltCoreBenchmarks/account/Realtime/reference-client.js"), testserver,
                        QString::number(port), token, QString::number(eventCount),
                        bulk ? QStringLiteral("bulk") : QStringLiteral("frames")});
        js.waitForFinished(130000);
        const double referenceMs = js.readAllStandardOutput().trimmed().toDouble();
        ours.push_back(eventCount / (oursMs / 1000.0));
        if (serverMs > 0)
            serverRates.push_back(eventCount / (serverMs / 1000.0));
        if (referenceMs > 0) {
            reference.push_back(eventCount / (referenceMs / 1000.0));
            ratios.push_back(referenceMs / oursMs);
        }
        service.connectSocket(token);
        spin([&] { return service.isConnected(); }, 15000);
    }
    state.counters["qelt_events_per_s"] = median(ours);
    // How fast the server handed the events to its socket: far above both clients, or the ratio means little.
    if (!serverRates.empty())
        state.counters["server_events_per_s"] = median(serverRates);
    if (!reference.empty()) {
        state.counters["js_events_per_s"] = median(reference);
        state.counters["qelt_to_js_ratio"] = median(ratios);
    }
    service.disconnectSocket();
    server.closeWriteChannel();
    server.waitForFinished(3000);
}

} // namespace

BENCHMARK(BM_ReceiveDecodeDispatch)->ArgName("bulk")->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
