// One live message on its way through the signed-in application (its container, main
// view, list pane and the chat's open pane, over the fake server), from the socket's
// frame until the chat's list row and the message's bubble are both painted on the
// offscreen platform, against decoding the same frame and painting a row and a bubble
// of its text bare into images (bound: at most 2x). The frame is handed to the socket
// service's events as its client hands them over, so the server's own time is not part
// of it. Each side of a pair comes after the same pause of 30 ms (the path after the last
// message's, the bare side after one of its own): on a machine that idles, the same work
// costs much more after a pause than right after other work (over 40% more in a virtual
// machine), and a bare side run at once after the path would run in what the path warmed.
// That one is reported beside (bare_hot_us, hot_ratio). The ratio is the median of the
// pairs, and the tail is bounded too: the 90th percentile of the pairs over 200 messages (p90_ratio,
// bound: at most 3x), with the shown and painting times of that tail beside. Beside
// it the floor of any path that stores the message before it shows it: one write of a
// message row and one read on the database's worker, awaited as the path awaits
// (floor_us), and that floor with the bare painting against the bare painting
// (floor_ratio); and the same for a path whose write alone is its one trip to the worker
// before it shows (floor_one_us, floor_one_ratio); and an access doing nothing, the trip
// alone (empty_trip_us), split into the worker's start after the posting
// (empty_trip_wake_us) and the awaiting code's going on after the access ended
// (empty_trip_return_us). The path is split into the time until both views hold the
// message (shown_us) and their painting of it (views_paint_us), beside the views'
// painting of the same row and bubble again at once, nothing changed (views_repaint_us:
// the window's machinery and the kept drawings without the new text's shaping), and the
// bare side's decoding alone (bare_decode_us). Of the views' painting, the list row's part
// (row_paint_us), and the share of messages whose row's first paint was one copy of the
// whole row its worker drew while the write ran (row_whole_share): a row the worker has
// not drawn by then is laid out and drawn on the window's thread, the tail's usual cause.
// With QELT_BENCH_THREADS set, each thread's run time during the path (from the kernel's
// counts, read outside the timed steps but inside the pair, so that run's ratios are not to
// be read) is reported as run_<thread>_us, the median per message. Needs Node.js; skipped without it.
// The program's main is the image pipeline benchmark's.

#include "ChatPaneServerFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "Harness/ThreadClock.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListPane/ChatListRules.h"
#include "ChatListPane/ChatRowDelegate.h"

#include "Account/LegalStore.h"
#include "Api/APIClient.h"
#include "Chats/ChatMessage.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QListView>

namespace {

using namespace qelt;
using namespace qelt::test;
using bench::Clock;
using bench::PairedSamples;

constexpr int messages = 200;

QByteArray frameOf(int i, const QDateTime& base)
{
    const QJsonObject payload{{"id", QStringLiteral("live-%1").arg(i)},
                              {"chatId", "c1"},
                              {"senderId", "u2"},
                              {"senderName", QStringLiteral("Борис")},
                              {"createdAt", base.addSecs(i).toString(Qt::ISODateWithMs)},
                              {"type", "text"},
                              {"text", QStringLiteral("Живое сообщение номер %1, пришло только что").arg(i)},
                              {"attachments", QJsonArray()}};
    return QJsonDocument(QJsonArray{QStringLiteral("message:new"), payload}).toJson(QJsonDocument::Compact);
}

// The frame's name and payload, as the socket's client reads them.
std::optional<std::pair<QString, JSONValue>> eventOf(const QByteArray& frame)
{
    const JSONValue parsed = JSONValue::fromData(frame);
    const JSONArray* array = parsed.array();
    if (!array || array->size() < 2)
        return std::nullopt;
    const std::optional<QString> name = (*array)[0].stringValue();
    if (!name)
        return std::nullopt;
    return std::pair(*name, (*array)[1]);
}

// A list row and a bubble of the message painted with plain Qt calls.
[[gnu::noinline]] void paintBare(const ChatMessage& message, QImage& row, QImage& bubble)
{
    const QString text = message.text.value_or(QString());
    {
        row.fill(Qt::white);
        QPainter p(&row);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(120, 160, 220));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(12, 10, 52, 52));
        p.setPen(Qt::black);
        p.drawText(QRectF(76, 12, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, message.senderName);
        p.drawText(QRectF(row.width() - 72, 12, 60, 22), Qt::AlignRight | Qt::AlignVCenter,
                   message.createdAt.toUTCDateTime().toLocalTime().toString(QStringLiteral("HH:mm")));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(76, 38, row.width() - 120, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, row.width() - 120));
        p.setBrush(QColor(60, 130, 240));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(row.width() - 36, 40, 20, 20));
    }
    {
        bubble.fill(Qt::white);
        QPainter p(&bubble);
        p.setRenderHint(QPainter::Antialiasing);
        QTextLayout layout(text, p.font());
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(bubble.width() - 40);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(8, 4, bubble.width() - 16, y + 34), 14, 14);
        p.fillPath(shape, QColor(235, 238, 245));
        layout.draw(&p, QPointF(20, 12));
        p.setPen(Qt::gray);
        p.drawText(QRectF(bubble.width() - 80, y + 14, 60, 18), Qt::AlignRight,
                   message.createdAt.toUTCDateTime().toLocalTime().toString(QStringLiteral("HH:mm")));
    }
}

// The bare side: the frame decoded, its row and bubble painted bare. When the decoding ended.
Clock::time_point decodeAndPaintBare(const QByteArray& frame, QImage& row, QImage& bubble)
{
    Clock::time_point decoded = Clock::now();
    if (std::optional<std::pair<QString, JSONValue>> event = eventOf(frame))
        if (std::optional<ChatMessage> message = ChatMessage::fromJSON(event->second, Date::now())) {
            decoded = Clock::now();
            paintBare(*message, row, bubble);
        }
    benchmark::DoNotOptimize(row.constBits());
    return decoded;
}

// The frame handed to the router as the socket service hands it, until the list row and the bubble
// show the message, both then painted from their views as the window paints them.
// A function of its own, so that its instructions can be counted (valgrind
// --tool=callgrind --toggle-collect of it).
[[gnu::noinline]] bool deliverAndShow(SignedInApp& app, const APIRequestSession& session, const QByteArray& frame,
                                      const std::function<bool()>& shows, const std::function<void()>& paint,
                                      Clock::time_point& shownAt)
{
    // As the socket service hands a plain event to the router: its packet unread.
    Q_EMIT app.services->socket().frames(SocketFrame{"2" + frame, session});
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    bool shown = false;
    while (!(shown = shows()) && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    shownAt = Clock::now();
    if (shown)
        paint();
    return shown;
}

// Awaits the task spinning the event loop, as the measured path is awaited.
template<typename T>
void spin(QCoro::Task<T> task)
{
    bool done = false;
    auto waiting = [](QCoro::Task<T> task, bool& done) -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void OneMessageToAPaintedRowAndBubble(benchmark::State& state)
{
    TempHome home;
    std::unique_ptr<TestServer> server;
    try {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                                {"peerId", "u2"}});
    // Alice accepted the server's rules long ago, as everyone reading a chat has: the rules
    // gate would otherwise cover the window and repaint over every change beneath it.
    server->control("PUT", QStringLiteral("/api/__profile/users/u1"), QJsonObject{{"termsAcceptedVersion", "2024-05"}});
    auto app = std::make_unique<SignedInApp>(server->baseURL().toString().chopped(4), home.path());
    if (!app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))) {
        state.SkipWithError("the sign-in did not come");
        return;
    }
    ChatPane* pane = app->openChat(
        ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Борис"), QStringLiteral("u2"), QStringLiteral("direct")));
    QPointer<ChatRoomModel> room = liveRoom(pane);
    auto* list = app->view->findChild<ChatListPane*>();
    if (!room || !list || !waitUntil([&] { return room && room->isOpened() && !room->loadingLatest(); },
                                      SignedInApp::patience)) {
        state.SkipWithError("the chat did not open");
        return;
    }
    if (const QWidget* gate = app->view->findChild<QWidget*>(QStringLiteral("termsGate"));
        app->services->legal().termsRequired() || (gate && gate->isVisible())) {
        state.SkipWithError("the rules gate covers the window");
        return;
    }
    // Nobody looks at the window: a read would be a second trip, to the server.
    pane->feed()->setWindowVisibleOverride(false);
    // The session the socket's events carry, from a message Boris sends through the server.
    std::optional<APIRequestSession> socketSession;
    QObject context;
    QObject::connect(&app->services->socket(), &SocketService::events, &context, [&](const SocketEvent& event) {
        if (!socketSession && event.name == u"message:new")
            socketSession = event.originalSession084;
    });
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(server->baseURL().toString() + QStringLiteral("/chats/c1/messages")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + server->issueTokens(QStringLiteral("u2")).first.toUtf8());
        QNetworkReply* reply = network.post(request, QJsonDocument(QJsonObject{{"text", "Привет"}}).toJson());
        waitUntil([&] { return reply->isFinished() && socketSession && room && !room->messages().empty(); },
                  SignedInApp::patience);
        reply->deleteLater();
    }
    if (!socketSession || !room || room->messages().empty()) {
        state.SkipWithError("the server's message did not come");
        return;
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(300));

    QString expected;
    int listRow = -1;
    const auto listShows = [&] {
        const ChatListModel* model = list->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (const ChatListRow* row = model->row(i); row && row->chat->id == u"c1") {
                listRow = i;
                return row->chat->lastMessageId == expected;
            }
        return false;
    };
    const auto feedShows = [&] { return room && !room->messages().empty() && room->messages().back().id == expected; };

    ChatStore* store = app->services->chatStore();
    QWidget* listViewport = list->listView()->viewport();
    ChatFeedView* feed = pane->feed();
    const QDateTime base = QDateTime::currentDateTimeUtc();
    QImage rowImage(listViewport->width(), 72, QImage::Format_ARGB32_Premultiplied);
    QImage bubbleImage(feed->viewport()->width(), 120, QImage::Format_ARGB32_Premultiplied);
    QImage shownRow(listViewport->size(), QImage::Format_ARGB32_Premultiplied);
    QImage shownBubble(feed->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // When each view first held the message, for where the path's time goes.
    Clock::time_point listAt, feedAt;
    const std::function<bool()> shows = [&] {
        const bool inList = listShows(), inFeed = feedShows();
        if (inList && listAt == Clock::time_point())
            listAt = Clock::now();
        if (inFeed && feedAt == Clock::time_point())
            feedAt = Clock::now();
        return inList && inFeed;
    };
    // The row's first paint of each message, timed apart.
    bool firstPaint = false;
    std::vector<double> rowPaints;
    const std::function<void()> paint = [&] {
        const Clock::time_point rowStart = Clock::now();
        const QRect rowRect = list->listView()->visualRect(list->model()->index(listRow));
        listViewport->render(&shownRow, rowRect.topLeft(), QRegion(rowRect));
        if (std::exchange(firstPaint, false))
            rowPaints.push_back(bench::seconds(rowStart, Clock::now()) * 1e6);
        const std::optional<QRectF> bubbleRect = feed->rowRect(expected);
        const QRect bubble = bubbleRect ? bubbleRect->toAlignedRect()
                                        : QRect(0, feed->viewport()->height() - 120, feed->viewport()->width(), 120);
        feed->viewport()->render(&shownBubble, bubble.topLeft(), QRegion(bubble));
    };
    const bool countThreads = qEnvironmentVariableIsSet("QELT_BENCH_THREADS");
    std::map<QByteArray, std::vector<double>> threadRuns;
    PairedSamples samples;
    std::vector<double> shownTimes, listTimes, feedTimes, viewPaints, bareDecodes, repaints, hotBares, hotRatios;
    std::vector<double> floors, floorRatios, oneTripFloors, oneTripRatios, emptyTrips, tripWakes, tripReturns;
    int wholeRows = 0;
    int i = 0;
    for (auto _ : state) {
        const QByteArray frame = frameOf(i++, base);
        expected = QStringLiteral("live-%1").arg(i - 1);

        Clock::time_point shownAt;
        listAt = feedAt = Clock::time_point();
        std::map<qint64, ThreadSample> threadsBefore;
        if (countThreads)
            threadsBefore = threadSamples();
        firstPaint = true;
        const Clock::time_point a = Clock::now();
        const bool shown = deliverAndShow(*app, *socketSession, frame, shows, paint, shownAt);
        const Clock::time_point b = Clock::now();
        if (list->delegate()->paintedWhole(QStringLiteral("c1")))
            ++wholeRows;
        if (countThreads)
            for (const auto& [name, delta] : threadDeltas(threadsBefore, threadSamples()))
                threadRuns[name].push_back(delta.runMs * 1000);
        if (!shown) {
            state.SkipWithError("the row and the bubble did not show the message");
            break;
        }

        // The bare side at once after the path, in what the path left warm.
        const Clock::time_point hot = Clock::now();
        decodeAndPaintBare(frame, rowImage, bubbleImage);
        const Clock::time_point hotEnd = Clock::now();
        hotBares.push_back(bench::seconds(hot, hotEnd) * 1e6);
        hotRatios.push_back(bench::seconds(a, b) / bench::seconds(hot, hotEnd));
        shownTimes.push_back(bench::seconds(a, shownAt) * 1e6);
        listTimes.push_back(bench::seconds(a, listAt) * 1e6);
        feedTimes.push_back(bench::seconds(a, feedAt) * 1e6);
        viewPaints.push_back(bench::seconds(shownAt, b) * 1e6);
        // The views' painting of the same row and bubble again, nothing changed since.
        const Clock::time_point r = Clock::now();
        paint();
        repaints.push_back(bench::seconds(r, Clock::now()) * 1e6);
        // The pair's baseline: the bare side after the pause the path came after.
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
        const Clock::time_point m = Clock::now();
        const Clock::time_point decoded = decodeAndPaintBare(frame, rowImage, bubbleImage);
        const Clock::time_point n = Clock::now();
        samples.add(bench::seconds(a, b), bench::seconds(m, n));
        bareDecodes.push_back(bench::seconds(m, decoded) * 1e6);

        // The floor of a path that stores the message before showing it: one write of
        // a message row and one read, each a trip to the database's worker and back.
        ChatMessage stored;
        stored.id = QStringLiteral("floor-%1").arg(i);
        stored.chatId = QStringLiteral("floor");
        stored.senderId = QStringLiteral("u2");
        stored.text = QStringLiteral("Пол");
        stored.createdAt = Date::now();
        // Measured once the message's own later work on the worker is done, which a trip
        // asked right after it would wait behind.
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
        const Clock::time_point d = Clock::now();
        spin(store->messageRows().upsert(std::move(stored)));
        spin(store->sessionGeneration());
        const Clock::time_point e = Clock::now();
        floors.push_back(bench::seconds(d, e) * 1e6);
        floorRatios.push_back((bench::seconds(d, e) + bench::seconds(m, n)) / bench::seconds(m, n));
        // The write alone, as a path that reads nothing after it awaits it.
        ChatMessage alone;
        alone.id = QStringLiteral("floor-one-%1").arg(i);
        alone.chatId = QStringLiteral("floor");
        alone.senderId = QStringLiteral("u2");
        alone.text = QStringLiteral("Пол");
        alone.createdAt = Date::now();
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
        const Clock::time_point f = Clock::now();
        spin(store->messageRows().upsert(std::move(alone)));
        const Clock::time_point g = Clock::now();
        oneTripFloors.push_back(bench::seconds(f, g) * 1e6);
        oneTripRatios.push_back((bench::seconds(f, g) + bench::seconds(m, n)) / bench::seconds(m, n));
        // Where a trip's time goes without the database's work: an access that does
        // nothing, from its posting to the worker's start of it, and from its end to the
        // awaiting code going on.
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
        Clock::time_point started, ended;
        const Clock::time_point h = Clock::now();
        spin(store->queue().access([&started, &ended](Database&) {
            started = Clock::now();
            ended = Clock::now();
            return 0;
        }));
        const Clock::time_point k = Clock::now();
        emptyTrips.push_back(bench::seconds(h, k) * 1e6);
        tripWakes.push_back(bench::seconds(h, started) * 1e6);
        tripReturns.push_back(bench::seconds(ended, k) * 1e6);
        // What the message left for later turns (the database's other readers, the
        // inbox) is not part of the next one.
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    samples.report(state, "path_us", "bare_us", 2.0);
    state.counters["p90_ratio"] = bench::percentile(samples.ratios, 0.9);
    state.counters["p90_bound"] = 3.0;
    state.counters["shown_p90_us"] = bench::percentile(shownTimes, 0.9);
    for (const auto& [name, runs] : threadRuns)
        if (const double us = bench::median(runs); us >= 1)
            state.counters["run_" + QString::fromUtf8(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")).toStdString() + "_us"] = us;
    state.counters["list_shown_us"] = bench::median(listTimes);
    state.counters["list_shown_p90_us"] = bench::percentile(listTimes, 0.9);
    state.counters["feed_shown_us"] = bench::median(feedTimes);
    state.counters["feed_shown_p90_us"] = bench::percentile(feedTimes, 0.9);
    state.counters["views_paint_p90_us"] = bench::percentile(viewPaints, 0.9);
    state.counters["floor_us"] = bench::median(floors);
    state.counters["floor_ratio"] = bench::median(floorRatios);
    state.counters["floor_one_us"] = bench::median(oneTripFloors);
    state.counters["floor_one_ratio"] = bench::median(oneTripRatios);
    state.counters["shown_us"] = bench::median(shownTimes);
    state.counters["views_paint_us"] = bench::median(viewPaints);
    state.counters["views_repaint_us"] = bench::median(repaints);
    state.counters["row_paint_us"] = bench::median(rowPaints);
    state.counters["row_whole_share"] = rowPaints.empty() ? 0.0 : double(wholeRows) / double(rowPaints.size());
    state.counters["bare_decode_us"] = bench::median(bareDecodes);
    state.counters["bare_hot_us"] = bench::median(hotBares);
    state.counters["hot_ratio"] = bench::median(hotRatios);
    state.counters["empty_trip_us"] = bench::median(emptyTrips);
    state.counters["empty_trip_wake_us"] = bench::median(tripWakes);
    state.counters["empty_trip_return_us"] = bench::median(tripReturns);
}
BENCHMARK(OneMessageToAPaintedRowAndBubble)->Iterations(messages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
