// Memory with use: the signed-in application (its container, main view and the media
// viewer over the demo server's three chats and 47 more that each hold a photo) opens and
// closes 50 chats and the viewer 20 times, round after round. Reported: the resident
// memory and the heap in use once signed in and after each round, and the last round's
// against the first round's (bound: at most 1.2x). Freed heap is handed back before each reading, so
// what stays is what the program still holds. Needs Node.js; skipped without it.

#include "ChatPaneServerFixture.h"

#include "Api/APIClient.h"
#include "ChatFeed/MessageAttachments.h"
#include "Harness/DemoServer.h"
#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaViewerView.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "ChatAttachments/MediaImageRequest.h"
#include "Services/MediaViewerLink.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <malloc.h>

namespace {

using namespace qelt;
using namespace qelt::test;

// Together with the demo server's three chats these make 50 routes, so the 50 opens of a round
// visit each chat exactly once.
constexpr int extraChats = 47;
constexpr int opensPerRound = 50;
constexpr int viewerPerRound = 20;
constexpr int rounds = 4;

// Takes the VmRSS line, which the kernel gives in kB: "VmRSS:   204800 kB" is cut to "204800" and
// divided by 1024, giving 200. Answers 0 when the file does not open or has no such line.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// What the program holds at rest: after a second of idling (a picture still decoding for
// the viewer just closed lands and goes), late deletions run and freed memory given back.
std::pair<double, double> settledMemory()
{
    waitUntil([] { return false; }, std::chrono::seconds(1));
    // A plain processEvents() can leave deleteLater() objects waiting, since Qt ties them to the
    // event loop level they were posted from, so they are sent by name. Several passes are made
    // because one deletion may post another.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The allocator keeps freed pages for reuse. Without the trim they would still count as
    // resident and look like growth.
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    // The units differ: the first figure is in steps of 1024 * 1024 bytes, the second in millions
    // of bytes. Compare each only with itself across rounds.
    return {residentMB(), double(heap.uordblks) / 1e6};
}

// Draws a 1600x1200 picture whose hue depends on i: 10 gives 370 % 360 = 10. As 37 and 360 share
// no factor, the 47 hues all differ. Decoded at full size in 32 bits, one picture takes 1600 *
// 1200 * 4 = 7.68 million bytes, so pictures wrongly kept would show in the readings.
QByteArray photoJPEG(int i)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
    g.setColorAt(1, QColor(40, 40, 120));
    p.fillRect(image.rect(), g);
    for (int y = 0; y < 1200; y += 29)
        p.fillRect(0, y, 1600, 2, Qt::white);
    // The painter must let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// A request to the demo server; the JSON answer, or an empty object.
QJsonObject call(QNetworkAccessManager& network, const QString& base, const QByteArray& method, const QString& path,
                 const QJsonObject& body, const QString& bearer = {})
{
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply* reply = network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Holds the caller until the reply is in, so requests reach the server one by one in the order
    // written. A body that is not a JSON object yields an empty object, and a missing field then
    // reads as an empty string.
    waitUntil([reply] { return reply->isFinished(); }, std::chrono::seconds(10));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// 47 more chats of Anna's with Sergey, each with a photo of his; answers their ids.
QStringList seedChats(const QString& base)
{
    QNetworkAccessManager network;
    // The token is for user d2, so the messages sent with it below are his and not those of the
    // user who signs in.
    const QString sergey = call(network, base, "POST", QStringLiteral("/__test/issue"), {{"userId", "d2"}})
                               .value(QStringLiteral("accessToken"))
                               .toString();
    QStringList ids;
    for (int i = 0; i < extraChats; ++i) {
        const QString id = QStringLiteral("bench-%1").arg(i);
        const QString path = QStringLiteral("/uploads/bench/photo-%1.jpg").arg(i);
        call(network, base, "POST", QStringLiteral("/api/__chats/chat"),
             {{"id", id}, {"type", "group"}, {"title", QStringLiteral("Чат %1").arg(i + 1)},
              {"members", QJsonArray{"d1", "d2"}}});
        // The file is put in place before the message that names its path. Each chat costs nine
        // requests: the chat, the file, six texts and the photo message, which comes last.
        call(network, base, "POST", QStringLiteral("/api/__media/files"),
             {{"path", path}, {"base64", QString::fromLatin1(photoJPEG(i).toBase64())}, {"contentType", "image/jpeg"}});
        for (int m = 0; m < 6; ++m)
            call(network, base, "POST", QStringLiteral("/api/chats/%1/messages").arg(id),
                 {{"text", QStringLiteral("Сообщение %1 в чате %2").arg(m + 1).arg(i + 1)}}, sergey);
        call(network, base, "POST", QStringLiteral("/api/chats/%1/messages").arg(id),
             {{"text", QStringLiteral("Фото с дачи")},
              {"attachments", QJsonArray{QJsonObject{{"kind", "image"}, {"url", path}, {"name", "photo.jpg"},
                                                     {"mime", "image/jpeg"}, {"width", 1600}, {"height", 1200}}}}},
             sergey);
        ids << id;
    }
    return ids;
}

void MemoryAfterChatsAndViewer(benchmark::State& state)
{
    TempHome home;
    DemoServer server;
    if (server.base().isEmpty()) {
        // SkipWithError() only marks the run as skipped; the function must still return by itself
        // before it reaches the measured loop.
        state.SkipWithError(server.error().c_str());
        return;
    }
    const QStringList benchChats = seedChats(server.base());
    // The viewer reaches the panes through the container's link, as in the program.
    MediaViewerLink* viewerLink = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(),
                                             [&viewerLink](AppServices::Options& options, MainState&) {
                                                 // The options take ownership of the link and
                                                 // viewerLink only borrows it, so its last use has to
                                                 // come before the application is torn down.
                                                 auto link = std::make_unique<MediaViewerLink>();
                                                 viewerLink = link.get();
                                                 options.neighbours.mediaViewer = std::move(link);
                                             });
    if (!app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol"))) {
        state.SkipWithError("the sign-in did not come");
        return;
    }
    // The media files, the feed's pictures and the viewer, as the program makes them.
    QNetworkAccessManager network;
    MediaFileService::Options fileOptions;
    // Resolving "/" keeps the scheme, host and port of the base and drops any path after them.
    fileOptions.server = QUrl(server.base()).resolved(QUrl(QStringLiteral("/")));
    AppServices* services = app->services.get();
    MediaFileService files(network, std::make_shared<MediaFileCache>(home.cacheHome() + "/media", 300 << 20),
                           [services] { return services->api().broker().loadAccess(); }, fileOptions);
    MediaImageLoader pictures(files);
    // The feed gets a bare pointer to a local, set before the first chat is opened and cleared
    // again at the end of the function.
    services->feedSources().pictures = &pictures;
    MediaViewerWindow viewer(files);
    viewerLink->attach(&viewer);

    std::vector<ChatRoute> routes{
        ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"), QStringLiteral("d2"),
                        QStringLiteral("direct")),
        ChatRoute::make(QStringLiteral("family"), QStringLiteral("Семья"), std::nullopt, QStringLiteral("group")),
        ChatRoute::make(QStringLiteral("dm-mama"), QStringLiteral("Мария Ивановна"), QStringLiteral("d3"),
                        QStringLiteral("direct")),
    };
    for (int i = 0; i < benchChats.size(); ++i)
        routes.push_back(ChatRoute::make(benchChats[i], QStringLiteral("Чат %1").arg(i + 1), std::nullopt,
                                         QStringLiteral("group")));

    // Filled from the chats as they open and kept for later rounds. The size is checked once per
    // chat, so a chat with several pictures may take the list past 20; once it is that long it no
    // longer grows and adds nothing to later readings.
    std::vector<ViewerItem> photos;
    int opened = 0, shown = 0;
    const auto round = [&] {
        for (int i = 0; i < opensPerRound; ++i) {
            ChatPane* pane = app->openChat(routes[std::size_t(i) % routes.size()]);
            // The wait runs the event loop, during which the room may be deleted. The QPointer
            // turns null then, and the condition tests it before each use.
            QPointer<ChatRoomModel> room = liveRoom(pane);
            if (room && waitUntil([&] { return room && room->isOpened() && !room->messages().empty(); },
                                  SignedInApp::patience)) {
                // A chat that does not open in time is not counted but is still closed below. With
                // nothing missed, four rounds report 4 * 50 = 200 chats and 4 * 20 = 80 viewer
                // showings; lower counters mean the memory figures cover less work.
                ++opened;
                // Its pictures come on screen as they load.
                waitUntil([] { return false; }, std::chrono::milliseconds(60));
                if (photos.size() < std::size_t(viewerPerRound))
                    for (const ChatMessage& m : room->messages())
                        for (const Attachment& a : m.attachments)
                            if (a.kind == u"image")
                                photos.push_back({m.id + a.url, m, a, std::nullopt});
            }
            app->closeChat();
        }
        // The test for an empty list also guards the remainder below against division by zero.
        // With fewer than 20 photos the viewer starts over from the first.
        for (int i = 0; i < viewerPerRound && !photos.empty(); ++i) {
            viewer.show({photos[std::size_t(i) % photos.size()]}, 0);
            if (waitUntil([&] { return viewer.view() && viewer.view()->shows() == MediaViewerView::Shows::picture; },
                          SignedInApp::patience))
                ++shown;
            viewer.close();
        }
    };

    std::vector<std::pair<double, double>> after;
    // The baseline is read with the viewer and loaders already made but no chat opened yet.
    const auto signedIn = settledMemory();
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            round();
            // Settling idles for about a second inside the timed loop, as do the 60 ms waits per
            // opened chat, so the reported time says little about speed.
            after.push_back(settledMemory());
        }
    }
    state.counters["signed_in_rss_MB"] = signedIn.first;
    state.counters["signed_in_heap_MB"] = signedIn.second;
    state.counters["first_rss_MB"] = after.front().first;
    state.counters["last_rss_MB"] = after.back().first;
    // Growth is measured from the end of the first round, which has already paid for what is
    // loaded once: 200 MB then 230 MB gives 1.15, under the bound of 1.2. The bound is only
    // reported beside the ratio; nothing here fails when it is passed.
    state.counters["ratio"] = after.back().first / after.front().first;
    state.counters["first_heap_MB"] = after.front().second;
    state.counters["last_heap_MB"] = after.back().second;
    state.counters["heap_ratio"] = after.back().second / after.front().second;
    state.counters["bound"] = 1.2;
    state.counters["chats_opened"] = opened;
    state.counters["viewer_shown"] = shown;
    for (std::size_t r = 0; r < after.size(); ++r)
        std::fprintf(stderr, "round %zu: resident %.1f MB, heap in use %.1f MB\n", r + 1, after[r].first,
                     after[r].second);

    // The application goes first, while the viewer, the loader and the file service still exist.
    // Left to scope order, those later locals would be destroyed before it, so its pointers to
    // them are cleared and it is reset by hand.
    services->feedSources() = {};
    viewerLink->attach(nullptr);
    app.reset();
}
// One iteration is fixed because the library would otherwise repeat the loop to gather enough
// time, adding four more rounds with each pass.
BENCHMARK(MemoryAfterChatsAndViewer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
