// Automatic download choosing among 10,000 offered messages (a stored page of a long
// chat, each with a photo): what the container's link, the binding and the engine do
// with them on the main thread, against sorting the same list by date alone. Bound: at
// most 2x. Each pair is timed back to back; the ratio is the median of the pairs. The
// program's main is the image pipeline benchmark's.

#include "Services/AppMediaAutoDownload090.h"

#include "MediaCache/MediaAutoDownloadEngine090.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "Settings/UserDefaults.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace {

using namespace qelt;
using bench::Clock;
using bench::PairedSamples;

constexpr int offered = 10'000;

std::vector<ChatMessage> page(Date now)
{
    std::vector<ChatMessage> out;
    out.reserve(offered);
    for (int i = 0; i < offered; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("6612f0c2a1b%1").arg(i, 6, 10, QChar(u'0'));
        m.chatId = QStringLiteral("chat-%1").arg(i % 40);
        m.senderId = i % 3 ? QStringLiteral("friend-%1").arg(i % 7) : QStringLiteral("me");
        m.text = QStringLiteral("Сообщение номер %1 с фотографией").arg(i);
        // Oldest first, a few seconds apart, the newest within the day.
        m.createdAt = Date::fromMicroseconds(now.microsecondsSinceEpoch - qint64(offered - i) * 7'000'000);
        Attachment photo;
        photo.kind = QStringLiteral("image");
        photo.url = QStringLiteral("/uploads/photos/%1.jpg").arg(i);
        photo.size = 800'000 + i;
        m.attachments.push_back(photo);
        out.push_back(std::move(m));
    }
    return out;
}

void AutoDownloadAmong10000(benchmark::State& state)
{
    UserDefaults defaults{UserDefaults::inMemory};
    MediaAutoDownloadSettings090 settings{defaults};
    APIRequestSession session;
    session.scope.user = QStringLiteral("me");
    session.scope.generation = 1;
    auto access = std::make_shared<MediaAutoDownloadAuthority090::Access>();
    access->isCurrent = [session](const APIRequestSession& s) { return s == session; };
    access->accessToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
    access->whileHeld = [](const APIRequestSession&, const std::function<bool()>&) { return false; };
    // Everything is already cached: a job ends at its first step, without a request.
    MediaAutoDownloadEngine090::Ports ports;
    ports.cached = [](QUrl, MediaAutoDownloadKind090) -> QCoro::Task<bool> { co_return true; };
    ports.transfer = [](MediaAutoDownloadRequest090, qint64, CancelToken) -> QCoro::Task<MediaAutoDownloadTransfer090> {
        co_return MediaAutoDownloadTransfer090::failed(MediaAutoDownloadFailure090::cancelled, 0);
    };
    ports.prepare = [](QUrl, MediaAutoDownloadKind090,
                       QString) -> QCoro::Task<std::optional<MediaAutoDownloadPrepared090>> { co_return std::nullopt; };
    ports.discard = [](QString) {};
    const Date now = Date::now();
    MediaAutoDownloadContext090 wifi;
    wifi.connected = true;
    wifi.physical = MediaAutoDownloadPhysical090::wifi;
    MediaAutoDownloadInputs090 inputs;
    inputs.currentSession = [session] { return session; };
    inputs.isCurrent = access->isCurrent;
    inputs.signedIn = [] { return true; };
    inputs.userId = [] { return std::optional<QString>(QStringLiteral("me")); };
    inputs.hidesAuthor = [](const QString& sender) { return sender == u"blocked"; };
    inputs.isReportedMessage = [](const QString&) { return false; };
    inputs.applicationActive = [] { return true; };
    inputs.access = access;

    const std::vector<ChatMessage> messages = page(now);
    PairedSamples samples;
    qint64 queued = 0;
    for (auto _ : state) {
        // A fresh engine each time (its window's offers are spent after four passes).
        MediaAutoDownloadEngine090 engine(settings, QUrl(QStringLiteral("https://qelt.example")), ports, {},
                                          [now] { return now; });
        engine.updateContext(wifi);
        engine.setOwner(MediaAutoDownloadAuthority090::make(QStringLiteral("me"), session, access));
        engine.setExecutionAllowed(true);
        AppMediaAutoDownload090 binding(engine, inputs);
        MediaDownloadsLink link;
        link.attach(&binding);

        const auto a = Clock::now();
        link.handleIncoming(messages, session);
        const auto b = Clock::now();
        std::vector<const ChatMessage*> sorted;
        sorted.reserve(messages.size());
        for (const ChatMessage& m : messages)
            sorted.push_back(&m);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ChatMessage* x, const ChatMessage* y) { return x->createdAt > y->createdAt; });
        const auto c = Clock::now();
        benchmark::DoNotOptimize(sorted.data());
        queued = engine.queuedCount() + engine.activeCount();
        samples.add(a, b, c);
        engine.cancelPending();
        QCoreApplication::processEvents();
    }
    samples.report(state, "choose_us", "sort_us", 2);
    state.counters["jobs"] = double(queued);
}
BENCHMARK(AutoDownloadAmong10000)->Iterations(60)->Unit(benchmark::kMicrosecond);

} // namespace
