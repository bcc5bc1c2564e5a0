// Posting a notice with a 48 px avatar through the adapter against the bare D-Bus
// Notify call with the same arguments and image bytes, both to a service in this
// process on the session bus (target: at most 2x). Run inside a D-Bus session.

#include "../../PairedTimes.h"

#include "FakeNotificationServer.h"
#include "Notifications/FreedesktopNotifications.h"

#include <QtCore/QEventLoop>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>

#include <qcoro/qcorotask.h>

using namespace qelt;
using namespace qelt::bench;

namespace {

// Times a post through the adapter and then a hand-built Notify call in each iteration, and
// reports the median ratio. The helper here turns a coroutine into a blocking call by running a
// nested event loop until its value arrives; the bare call waits in the same way. Events must keep
// running during both waits, because the service that answers lives in this process.
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    task.then([&](T value) {
        out = value;
        loop.quit();
    });
    // A task that finished at once has already called quit(), which does nothing before exec();
    // entering the loop then would wait forever.
    if (!out)
        loop.exec();
    return *out;
}

void NoticeWithAvatar(benchmark::State& state)
{
    test::FakeNotificationServer server;
    if (!server.start()) {
        state.SkipWithError("no session bus");
        return;
    }
    FreedesktopNotifications centre(QDBusConnection::sessionBus(), server.service(), {}, nullptr);
    // The wrapper returns a bool because await stores a value and cannot hold void. The adapter is
    // passed as a parameter, so the reference lives in the coroutine's own frame.
    await([](FreedesktopNotifications& c) -> QCoro::Task<bool> {
        co_await c.start();
        co_return true;
    }(centre));
    QImage avatar(48, 48, QImage::Format_ARGB32);
    avatar.fill(Qt::darkCyan);
    DesktopNotice notice{QStringLiteral("m"), QStringLiteral("c1"), QStringLiteral("Семья"), QStringLiteral("u1"),
                         QStringLiteral("Семья"), QStringLiteral("Аня: привет"), avatar};
    // Built once outside the timed span, so the bare side pays only for the message and its round
    // trip.
    const QVariantMap hints = FreedesktopNotifications::hints(notice, centre.capabilities());
    const QStringList actions = FreedesktopNotifications::actions(notice, centre.capabilities());

    std::vector<double> ratios;
    int n = 0;
    for (auto _ : state) {
        notice.messageId = QStringLiteral("m%1").arg(++n);
        const auto a = Clock::now();
        const bool posted = await(centre.post(notice));
        const auto b = Clock::now();
        QDBusMessage call = QDBusMessage::createMethodCall(server.service(), FreedesktopNotifications::objectPath,
                                                           FreedesktopNotifications::interfaceName,
                                                           QStringLiteral("Notify"));
        // The argument types form the call's signature, hence the explicit uint and int. An id of
        // 0 replaces no earlier notice, and -1 leaves the expiry to the server.
        call << QStringLiteral("Qelt") << uint(0) << QStringLiteral("qelt") << notice.title << notice.body << actions
             << hints << int(-1);
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The reply may already be in. A timeout after 5 seconds also finishes the watcher, so the
        // loop ends either way.
        if (!watcher.isFinished())
            loop.exec();
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(b, c)));
        benchmark::DoNotOptimize(posted);
    }
    state.counters["ratio_vs_bare_notify"] = median(ratios);
    state.counters["bound"] = 2;
}

} // namespace

BENCHMARK(NoticeWithAvatar)->Iterations(300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }

#include "moc_FakeNotificationServer.cpp"
