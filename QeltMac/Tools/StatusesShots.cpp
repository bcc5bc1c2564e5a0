// Renders the statuses section (the people list, the empty and the failed list, the comments
// panel beside the viewer, the viewer playing a protected photo beside the list and alone at the
// narrow width), the publish sheet (empty, a photo, a refused
// file) and a person's statuses in the sheet their ring opens, light and dark: StatusesShots <folder>.
// The server is a made-up one in this program; nothing is fetched. Runs under any platform;
// QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusesPane/StatusPublishSheet.h"
#include "StatusesPane/StatusViewerHost.h"
#include "StatusesPane/StatusesPane.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "StatusesStore/StatusesStore.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/DoneSheet.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

using namespace qelt;

// Runs the statuses pane over a real store and client whose requests end in a server object in
// this program. Main sets the mode, makes a new store, section and pane, and waits for the load,
// which reads the mode through a shared pointer. The empty and failed modes give one picture each.
// The list mode goes on with the same store through the viewer, comments, narrow layouts, publish
// sheet and ring sheet, so the order of those steps matters: each starts from the state the last
// one left.
enum class Mode { list, empty, failed };

// The time so many minutes ago, as ISO text in UTC and whole seconds. It is worked out when the
// answer is built, so ages count from the request and not from the program's start.
QByteArray at(int minutesAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate).toUtf8();
}

// Joins one status as JSON. The texts are pasted in unescaped, so they must hold no quotes or
// backslashes. The id also names the media: "s1" gives "/uploads/statuses/s1.jpg".
QByteArray status(const char* id, const char* authorId, const char* first, const char* last, int minutesAgo,
                  bool mine = false)
{
    return QByteArray(R"({"id": ")") + id + R"(", "kind": "photo", "videoUrl": "/uploads/statuses/)" + id
        + R"(.jpg", "views": 4, "mine": )" + (mine ? "true" : "false") + R"(, "author": {"id": ")" + authorId
        + R"(", "firstName": ")" + first + R"(", "lastName": ")" + last + R"("}, "createdAt": ")" + at(minutesAgo)
        + R"("})";
}

class MadeUpServer final : public HTTPExchangePort {
public:
    // Points at main's own variable, so a change there shows in the next answer. It must be set
    // before the first request for the list, which reads through it.
    Mode* mode = nullptr;
    // Chooses the answer by the exact path; any other path gets the 404 at the end.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        if (request.path == u"/statuses") {
            // One page of statuses.
            if (request.query.contains(QStringLiteral("cursor")))
                co_return APIResponse(200, "[]");
            // A request with a cursor was answered above with an empty list, which ends the
            // paging, so the mode concerns the first page alone.
            if (*mode == Mode::failed)
                co_return APIResponse(500, R"({"message": "Сервер недоступен"})");
            // Empty means nothing from other people: Anna's own status is still in the list.
            if (*mode == Mode::empty)
                co_return APIResponse(200, "[" + status("m1", "d1", "Анна", "Смирнова", 90, true) + "]");
            // Two of the statuses share the author "d2", so Sergey has two to step through while
            // the others have one each.
            QByteArray list = "[" + status("m1", "d1", "Анна", "Смирнова", 90, true);
            list += "," + status("s1", "d2", "Сергей", "Смирнов", 20) + "," + status("s2", "d2", "Сергей", "Смирнов", 12);
            list += "," + status("s3", "d3", "Мария Ивановна", "Петрова", 45);
            list += "," + status("s4", "d4", "Дмитрий", "Петров", 300) + "," + status("s5", "d5", "Ольга", "Петрова", 600);
            co_return APIResponse(200, list + "]");
        }
        // Sergey's own, as his ring opens them.
        if (request.path == u"/statuses/by/d2")
            co_return APIResponse(200, "[" + status("s1", "d2", "Сергей", "Смирнов", 20) + ","
                + status("s2", "d2", "Сергей", "Смирнов", 12) + "]");
        // Only "s1" has comments, and the viewer must stand on it when the panel opens. The last
        // comment is by "d1", the current user, so the panel shows one of her own too.
        if (request.path == u"/statuses/s1/comments")
            co_return APIResponse(200, R"([{"id": "c1", "text": "Какая красота! Где это?", "createdAt": ")" + at(15)
                + R"(", "author": {"id": "d3", "firstName": "Мария Ивановна", "lastName": "Петрова"}},
                {"id": "c2", "text": "На даче, у реки: https://example.org/dacha", "createdAt": ")" + at(10)
                + R"(", "author": {"id": "d2", "firstName": "Сергей", "lastName": "Смирнов"}},
                {"id": "c3", "text": "Приедем в субботу 🌿", "createdAt": ")" + at(3)
                + R"(", "author": {"id": "d1", "firstName": "Анна", "lastName": "Смирнова"}}])");
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

// The current user, with the same id and name the server gives the author of "m1".
class Anna final : public CurrentUserSource {
public:
    Anna()
    {
        m_user.id = QStringLiteral("d1");
        m_user.firstName = QStringLiteral("Анна");
        m_user.lastName = QStringLiteral("Смирнова");
    }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

// A gradient with an ellipse, told apart by hue. The fill covers the whole image, which matters
// because a new QImage has undefined pixels.
QImage drawn(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 210, 110));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 120), size.width() / 160.0));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    return image;
}

// A protected story's loader that has its picture at once.
class DrawnLoader final : public StoryMediaLoader114 {
public:
    explicit DrawnLoader(QImage image) : m_image(std::move(image)) {}
    QImage thumbnail() const override { return {}; }
    // Ready from the start: the loader never reports a failure or a change, so the viewer has
    // nothing to wait for.
    QImage image() const override { return m_image; }
    bool failed() const override { return false; }
    std::optional<bool> admitted() const override { return true; }

private:
    QImage m_image;
};

// Without a condition the first loop runs once. With one it repeats until the condition holds or 3
// seconds are over, and a timeout is not reported: the caller goes on and saves what is there. The
// five extra passes let layout and painting that the last change posted take place.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "StatusesShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    // Holds the cache and, further down, the sample photo. It is declared before the cache so that
    // it outlives it.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    cache.whenLoaded().waitForFinished();
    Mode mode = Mode::list;
    auto server = std::make_shared<MadeUpServer>();
    // The server keeps this address, so `mode` has to live as long as requests can be made.
    server->mode = &mode;
    APIClient client(server, tokens, cache);
    // The tokens are stored first and the client is told of them after; waitFor runs the event
    // loop until that task has ended.
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    Anna anna;
    UserDefaults seenDefaults{UserDefaults::inMemory};
    StatusSeenBook seen{seenDefaults};
    // The seen marks are kept for a user, and this is the id of Anna above.
    seen.switchUser(QStringLiteral("d1"));
    StoryMediaContext114 storyMedia(client);

    int failures = 0;
    // Lets pending events run, then shows and saves the widget. A failed save is counted and the
    // run goes on.
    const auto save = [&](QWidget& widget, const QString& name) {
        settle();
        if (!saveShot(widget, shots.dir.filePath(name)))
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        for (const auto& [name, shown] : {std::pair{QStringLiteral("list"), Mode::list},
                                          std::pair{QStringLiteral("empty"), Mode::empty},
                                          std::pair{QStringLiteral("failed"), Mode::failed}}) {
            // Set before the store is made and the pane shown, since the server looks at it when
            // the request arrives.
            mode = shown;
            // Each mode gets a new store, so no list or error is carried over in it; the client
            // and its cache are shared by all the passes.
            StatusesStore store(StatusesAPI(client), nullptr, anna);
            // Mama's status was seen already.
            store.markLocallyViewed075(QStringLiteral("s4"));
            // "s4" and "s5" are the only statuses of "d4" and "d5", so these two people have
            // nothing unseen left.
            store.markLocallyViewed075(QStringLiteral("s5"));
            // Makes a new set of links for each pane, here and for the ring sheet. They refer to
            // locals of main by reference, so a pane must not outlive them.
            const auto makeLinks = [&] {
                StatusesPaneLinks links;
                links.user = [&anna] { return anna.user(); };
                links.lifetimeLabel = [] { return QStringLiteral("Сутки"); };
                links.makeViewer = [&](StatusesPane& owner) {
                    return StatusViewerHost::make(owner, storyMedia,
                                                  [](const StatusItem& item, bool) -> std::unique_ptr<StoryMediaLoader114> {
                                                      // Sergey's first story has a hue of its own, so its
                                                      // picture differs from that of the other stories.
                                                      return std::make_unique<DrawnLoader>(
                                                          drawn(QSize(1080, 1920), item.id == u"s1" ? 200 : 25));
                                                  });
                };
                return links;
            };
            StatusesSectionModel section(store, &seen, nullptr);
            StatusesPane pane(section, makeLinks());
            pane.resize(1100, 720);
            pane.show();
            // Idle counts as not done: before the request starts the store is not loading either,
            // and the wait would end too early.
            settle([&] { return !store.state().isLoading() && !std::holds_alternative<StatusesStore::State::Idle>(store.state().state); });
            // The remembered first page of the modes before stands in for a failed load: fail it as a
            // first showing does.
            if (shown == Mode::failed)
                store.setState(StatusesStore::State::failed(QStringLiteral("Сервер недоступен")));
            save(pane, QStringLiteral("statuses-%1-%2.png").arg(name, look));
            // The other two modes have just the one picture; everything below needs the loaded
            // list.
            if (shown != Mode::list)
                continue;
            // The demo's stories are protected: their media come through the loaders.
            std::vector<StatusItem> items = store.items();
            // The server's JSON carries no such mark, so it is set on a copy of the items, which
            // then replaces the store's list.
            for (StatusItem& item : items)
                item.protectedMedia114 = true;
            store.setState(StatusesStore::State::loaded(std::move(items)));
            // Opens the part of the list for people whose statuses were all seen, so that "d4" and
            // "d5" show.
            pane.setViewedExpanded(true);
            pane.openViewer(QStringLiteral("d2"));
            settle();
            save(pane, QStringLiteral("statuses-viewer-%1.png").arg(look));
            // The made-up server answers the comments of the older statuses road.
            if (std::optional<StatusItem> item = pane.viewer()->currentItem()) {
                // Only this copy loses the mark. The story in the store stays protected, so the
                // viewer keeps its drawn picture while the comments are asked for at
                // "/statuses/s1/comments".
                item->protectedMedia114 = false;
                pane.toggleComments(*item);
            }
            // The panel may not exist yet, hence the null check before asking whether it is
            // loading.
            settle([&] { return pane.comments() && !pane.comments()->isLoading(); });
            save(pane, QStringLiteral("statuses-comments-%1.png").arg(look));
            pane.closeComments();
            // From 1100 down to 600 with the viewer still open, which shows how the open viewer
            // takes the change of width.
            pane.resize(600, 720);
            save(pane, QStringLiteral("statuses-narrow-viewer-%1.png").arg(look));
            pane.resize(1100, 720);
            pane.viewer()->close();
            // Opened at the full width and narrowed afterwards, as before, but for a person with a
            // single story.
            pane.openViewer(QStringLiteral("d3"));
            pane.resize(600, 720);
            save(pane, QStringLiteral("statuses-narrow-viewer-next-%1.png").arg(look));
            pane.viewer()->close();
            // The viewer is closed and the width is still 600, so this is the list alone.
            save(pane, QStringLiteral("statuses-narrow-%1.png").arg(look));

            // The callback ignores the request, so nothing is published. The sheet is not shown
            // here because saving shows it.
            StatusPublishSheet empty(store.photoHint(), [](std::optional<StatusPublishRequest>) {});
            save(empty, QStringLiteral("statuses-publish-empty-%1.png").arg(look));
            const QString picture = scratch.filePath(QStringLiteral("shot.png"));
            QImage sample(720, 1280, QImage::Format_RGB32);
            QPainter paint(&sample);
            QLinearGradient sky(0, 0, 0, 1280);
            sky.setColorAt(0, QColor(120, 180, 255));
            sky.setColorAt(1, QColor(20, 40, 120));
            paint.fillRect(sample.rect(), sky);
            // The painter has to finish before the image is written. The file is made again for
            // the second look under the same name.
            paint.end();
            sample.save(picture);
            StatusPublishSheet chosen(store.photoHint(), [](std::optional<StatusPublishRequest>) {}, picture);
            chosen.setCaption(QStringLiteral("Утро на рыбалке"));
            chosen.show();
            // The preview is loaded after the sheet is made; without the wait the picture could
            // show it still loading.
            settle([&] { return !chosen.isLoadingPreview(); });
            save(chosen, QStringLiteral("statuses-publish-photo-%1.png").arg(look));
            // Only the path is handed over: no "notes.pdf" is written. The sheet is the one that
            // already holds the photo and caption.
            chosen.accept(scratch.filePath(QStringLiteral("notes.pdf")));
            save(chosen, QStringLiteral("statuses-publish-refused-%1.png").arg(look));

            // A person's statuses opened from their ring: the pane at that person in a sheet.
            auto* ringPane = new StatusesPane(section, makeLinks(), QStringLiteral("d2"));
            DoneSheet ring(StatusesPaneTexts::title, {QSize(850, 650), 10, 0}, nullptr);
            ring.setContent(ringPane);
            ring.resize(850, 650);
            ring.show();
            // The viewer opens by itself once the pane is shown, and the pointer can be null until
            // then.
            settle([&] { return ringPane->viewer() && ringPane->viewer()->isOpen(); });
            save(ring, QStringLiteral("statuses-ring-sheet-%1.png").arg(look));
        }
    }
    return failures == 0 ? 0 : 1;
}
