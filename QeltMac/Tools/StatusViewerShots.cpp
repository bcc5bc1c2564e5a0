// Renders the status viewer: a photo story, a video story, a paused one, the user's own
// and one with a long caption, wide and at the narrow width, light and dark (the viewer
// is black in either; the menus and texts follow the theme): StatusViewerShots <folder>.
// The media are drawn here and the server is made up: nothing is fetched. Runs under any
// platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "MediaViewer/MacStatusVideoPlayer.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusViewer/StatusViewerModel.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "StatusViewer/StatusViewerView.h"
#include "StatusesStore/StatusesStore.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSink.h"
#include "VideoKit/VideoSurface.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QCoro/QCoroTask>

namespace {

using namespace qelt;

// Takes one viewer model and one view through five scenes for each theme and window size. The
// stories are built in main and passed to the model as groups, while their pictures come from the
// makers, which return loaders and players that need no network. Each scene opens a person's
// stories, steps to the wanted one, reports its media as ready, lets events run, saves the picture
// and closes again, so the next scene starts from a closed viewer.
QImage drawn(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    // The second hue wraps round the colour circle: 200 gives 260, and 330 would give 30.
    g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 210, 110));
    p.fillRect(image.rect(), g);
    // The line grows with the picture: 12 pixels at a width of 1920, 6.75 at 1080.
    p.setPen(QPen(QColor(255, 255, 255, 120), size.width() / 160.0));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    return image;
}

// Answers each request with a 404 and a small JSON message, without awaiting anything.
class NoServer final : public HTTPExchangePort {
public:
    QCoro::Task<APIResponse> exchange(APIRequest, std::optional<QString>, CancelToken) const override
    {
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

// The id "d1" must agree with the one story() gives Anna's statuses and with the user set on the
// cache.
class Anna final : public CurrentUserSource {
public:
    Anna() { m_user.id = QStringLiteral("d1"); }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

// A protected story's loader that has its picture at once.
class DrawnLoader final : public StoryMediaLoader114 {
public:
    explicit DrawnLoader(QImage image) : m_image(std::move(image)) {}
    QImage thumbnail() const override { return {}; }
    // The picture is there from construction and the answers of this loader never change, so no
    // scene has to wait for a load.
    QImage image() const override { return m_image; }
    bool failed() const override { return false; }
    std::optional<bool> admitted() const override { return true; }

private:
    QImage m_image;
};

// A video player whose picture is drawn straight onto the surface.
class DrawnVideo final : public MacStatusVideoPlayer {
public:
    MediaPlayer* media = new MediaPlayer(this);
    MediaPlayer* player() const override { return media; }
};

// Makes a protected story of the given age with fixed counts. The caller adds what differs: a
// video's length, a caption, the mine and liked marks.
StatusItem story(const QString& id, const QString& kind, const QString& first, const QString& last, int minutesAgo)
{
    StatusItem item;
    item.id = id;
    item.kind = kind;
    item.protectedMedia114 = true;
    item.videoUrl = "/api/statuses/stories/media/" + id + "/original";
    // Anna is known by her first name and gets "d1"; anyone else gets an id made from the story's,
    // so "sergey-1" belongs to "p-sergey-1". Two stories of one person thus carry different author
    // ids, and the group goes by its first item.
    item.author.id = first == QStringLiteral("Анна") ? QStringLiteral("d1") : "p-" + id;
    item.author.firstName = first;
    item.author.lastName = last;
    // The minutes are widened before multiplying: 600 minutes are 36,000,000,000 microseconds, too
    // many for an int.
    item.createdAt = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch - qint64(minutesAgo) * 60 * 1000000);
    // Expiry is counted from the creation time, not from now: the story of 600 minutes ago has 14
    // hours left.
    item.expiresAt114 = Date::fromMicroseconds(item.createdAt->microsecondsSinceEpoch + 24LL * 3600 * 1000000);
    item.likes = 4;
    item.comments = 2;
    item.views = 17;
    return item;
}

// Runs ten passes of the event loop, each of at most about 20 ms and shorter when nothing is
// pending. It waits for no particular condition, which is enough here because the media are ready
// at once.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "StatusViewerShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    // Declared before the cache that writes under it, so the folder is removed only after the
    // cache is gone.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    // Blocks until the cache has loaded for this user, before the client is built on it.
    cache.whenLoaded().waitForFinished();
    APIClient client(std::make_shared<NoServer>(), tokens, cache);
    Anna anna;
    StatusesStore store(StatusesAPI(client), nullptr, anna);
    StatusSeenBook seen(defaults);

    StatusViewerModel::Makers makers;
    // The story's id picks the picture: with "tall" in it a 1080 by 1920 one, otherwise 1920 by
    // 1280 in another hue.
    makers.loader = [](const StatusItem& item, bool) -> std::unique_ptr<StoryMediaLoader114> {
        const bool tall = item.id.contains(QLatin1String("tall"));
        return std::make_unique<DrawnLoader>(drawn(tall ? QSize(1080, 1920) : QSize(1920, 1280), tall ? 200 : 25));
    };
    makers.player = [](StatusPlaybackGate*, std::optional<QUrl>, bool) -> std::unique_ptr<MacStatusVideoPlayer> {
        return std::make_unique<DrawnVideo>();
    };
    // The section, model and view each refer to the object made before them. Locals are destroyed
    // in reverse, so the view goes first; keep this order.
    StatusesSectionModel section(store, &seen, nullptr);
    StatusViewerModel model(section, nullptr, std::move(makers));
    model.setForeground(true);
    StatusViewerView view(model, {});

    StatusItem photo = story("sergey-1", "photo", "Сергей", "Смирнов", 95);
    StatusItem second = story("sergey-2", "photo", "Сергей", "Смирнов", 30);
    StatusItem video = story("mama-tall", "video", "Мария", "Петрова", 300);
    video.durationMs = 12000;
    StatusItem own = story("own-1", "photo", "Анна", "Смирнова", 5);
    own.mine = true;
    StatusItem captioned = story("dima-1", "photo", "Дмитрий", "Петров", 600);
    captioned.caption = QStringLiteral("Вот и первый снег на даче! Сугробы по колено, а яблоня вся в инее. Дед говорит, что "
                                       "такой зимы не было лет двадцать — приезжайте кататься на санках, горку уже "
                                       "залили. Подробности тут: https://example.org/dacha, звоните, если что.");
    captioned.likedByMe = true;
    // The author is copied from the first item before the items are moved away, so the list must
    // not be empty and these two steps must not be swapped.
    const auto group = [](std::vector<StatusItem> items, bool mine = false) {
        StatusGroup g;
        g.author = items.front().author;
        g.items = std::move(items);
        g.isMine = mine;
        return g;
    };
    const std::vector<StatusGroup> people = {group({own}, true), group({photo, second}), group({video}),
                                             group({captioned})};

    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const QSize size : {QSize(900, 700), QSize(480, 720)}) {
            // Only the 480 wide window gets the mark, giving names such as
            // "viewer-photo-narrow-dark.png".
            const QString width = size.width() < 720 ? QStringLiteral("-narrow") : QString();
            view.resize(size);
            view.show();
            model.setTabVisible(true);
            // Saves one scene: the author picks the group, `forward` is the number of steps from
            // where it opens, and `pause` stops the story before the picture is taken.
            const auto shot = [&](const QString& author, int forward, const QString& name, bool pause) {
                model.open(people, author);
                for (int i = 0; i < forward; ++i)
                    model.next();
                // The drawn media report nothing themselves, so the gate is told by hand that they
                // are ready. It is asked for after the steps forward, since it belongs to the
                // story now shown, and it may be null.
                if (StatusPlaybackGate* gate = model.gate()) {
                    if (gate->item().isPhoto())
                        gate->photoReady();
                    else
                        gate->videoReady();
                }
                settle();
                // The frame is handed over after the events have run, so that the view has had the
                // chance to create the surfaces searched for here.
                if (model.video()) {
                    for (VideoSurface* surface : view.findChildren<VideoSurface*>())
                        surface->sink()->setVideoFrame(drawn({1080, 1920}, 200));
                }
                // This is a toggle, so it relies on the story having just been opened and not
                // being paused yet.
                if (pause)
                    model.togglePause();
                settle();
                if (!saveShot(view, shots.dir.filePath(name + width + suffix + QStringLiteral(".png"))))
                    ++failures;
                model.close();
            };
            // One step forward reaches the second of Sergey's two stories; the paused scene below
            // stays on the first.
            shot(photo.author.id, 1, QStringLiteral("viewer-photo"), false);
            shot(video.author.id, 0, QStringLiteral("viewer-video"), false);
            shot(photo.author.id, 0, QStringLiteral("viewer-paused"), true);
            shot(own.author.id, 0, QStringLiteral("viewer-own"), false);
            shot(captioned.author.id, 0, QStringLiteral("viewer-long-caption"), false);
        }
    }
    return failures == 0 ? 0 : 1;
}
