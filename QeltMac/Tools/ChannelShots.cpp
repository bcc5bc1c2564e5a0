// Renders the channel pane (posts with photos and a video, the weather channel, a
// post's menu), the catalog, the settings sheet (member and owner, with a new bot's
// token) and the composer, light and dark, wide and at the window's narrow width:
// ChannelShots <folder>. The server is a made-up one in this program; nothing is fetched.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/LocalSettingsStore.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Channels/MacChannelsCatalog.h"
#include "ChannelsStore/ChannelStore.h"
#include "ChannelRooms/ChannelRooms.h"
#include "Channels/ChannelComposerSheet.h"
#include "Channels/MacChannelPane.h"
#include "Channels/MacChannelSettings.h"
#include "ChannelsStore/ChannelsStore.h"
#include "ChatPane/ChatHeader.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "FeedApi/FeedAPI.h"
#include "FeedParts/MacPublicImage.h"
#include "Runtime/PublicImageLoader.h"
#include "MainState/MainState.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QBuffer>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include <QCoro/QCoroTask>

namespace {

using namespace qelt;

QByteArray iso(qint64 minutesAgo)
{
    return ISODate::string(Date::fromMilliseconds(Date::now().milliseconds() - minutesAgo * 60'000)).toUtf8();
}

QByteArray newsPosts()
{
    return "[" R"({"id": "cp5", "channelId": "news", "author": {"id": "d4"}, "text": "Напоминание: в субботу празднуем день рождения мамы на даче. Подробности: https://example.org/dacha\nИсточник: https://example.net/calendar", "createdAt": ")"
        + iso(300) + R"(", "reactionGroups": [{"type": "love", "count": 1}], "_count": {"comments": 2, "reactions": 1}},)"
        R"({"id": "cp4", "channelId": "news", "author": {"id": "d4"}, "text": "Закат на даче — короткое видео 🎬", "createdAt": ")"
        + iso(720) + R"(", "media": [{"kind": "video", "url": "/uploads/demo/dacha-sunset.mp4", "width": 640, "height": 360}]},)"
        R"({"id": "cp3", "channelId": "news", "author": {"id": "d4"}, "text": "Фотографии с дачи: закат и сад в цвету 🌅", "createdAt": ")"
        + iso(1440) + R"(", "myReaction": "fire", "_count": {"reactions": 3}, "media": [{"kind": "image", "url": "/uploads/demo/dacha-sunset.png"}]})"
        "]";
}

QByteArray weatherChannel()
{
    const QByteArray updated = iso(20);
    QByteArray hours;
    for (int i = 0; i < 12; ++i)
        hours += (i ? "," : "") + QByteArray(R"({"time": ")") + iso(-60 * i).left(14) + "00:00.000Z\", \"temperature\": "
            + QByteArray::number(10 + i % 5) + "}";
    return R"({"id": "cmur58c2o00019jz3byyebdvp", "name": "Погода во Владикавказе", "slug": "vladikavkaz_weather",
        "subscribed": true, "_count": {"members": 5}, "weather": {"version": 1, "channelId": "cmur58c2o00019jz3byyebdvp",
        "city": "Владикавказ", "timezone": "Europe/Moscow", "source": "MET Norway", "updatedAt": ")" + updated
        + R"(", "current": {"temperature": 14.3, "wind": 2.6, "description": "Переменная облачность"}, "hourly": [)" + hours
        + R"(], "daily": [{"date": "2031-05-01", "low": 6, "high": 15}, {"date": "2031-05-02", "low": 7, "high": 17}]}})";
}

class MadeUpServer final : public HTTPExchangePort {
public:
    bool owner = false;
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        const QString& path = request.path;
        if (path == u"/channels/news")
            co_return APIResponse(200, QByteArray(R"({"id": "news", "name": "Новости семьи", "slug": "family_news",
                "description": "Фотографии и главные события семьи Петровых.", "subscribed": true, "_count": {"members": 5},
                "role": ")") + (owner ? "owner" : "member") + "\"}");
        if (path == u"/channels/news/posts")
            co_return APIResponse(200, newsPosts());
        if (path == u"/channels/news/bots")
            co_return APIResponse(200, R"([{"id": "b1", "name": "Публикатор расписания"}])");
        if (path == u"/channels/cmur58c2o00019jz3byyebdvp")
            co_return APIResponse(200, weatherChannel());
        if (path == u"/channels")
            co_return APIResponse(200, QByteArray("[") + R"({"id": "news", "name": "Новости семьи", "slug": "family_news", "subscribed": true, "pinned": true, "lastPost": {"id": "cp5", "text": "Напоминание: в субботу празднуем день рождения мамы на даче.", "createdAt": ")" + iso(300) + R"("}},)"
                R"({"id": "ch-dacha", "name": "Дачные советы", "slug": "dacha_tips", "muted": true, "subscribed": true, "createdAt": ")" + iso(4000) + R"("},)"
                R"({"id": "ch-history", "name": "История рода", "slug": "rod_history", "createdAt": ")" + iso(9000) + R"("}])");
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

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
    const ShotFolder shots = shotFolder(argc, argv, "ChannelShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;

    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    cache.whenLoaded().waitForFinished();
    auto server = std::make_shared<MadeUpServer>();
    APIClient client(server, tokens, cache);
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    ChannelsStore list{ChannelsAPI(client), FeedAPI(client), nullptr, [] {}};
    MainState state;
    // The posts lie on the chat wallpaper, made as the container makes it.
    LocalSettingsStore wallpaperSettings{settings};
    WallpaperArt::shared().loadNow();

    // The photos: one made-up picture for every address, as if downloaded.
    QByteArray photo;
    {
        QImage image(480, 320, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 320);
        sky.setColorAt(0, QColor(0xF2, 0x9E, 0x4C));
        sky.setColorAt(1, QColor(0x3D, 0x7A, 0x4F));
        painter.fillRect(image.rect(), sky);
        painter.end();
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    PublicImagePorts imagePorts;
    imagePorts.session = [&client] { return client.requestSession(); };
    imagePorts.isCurrent = [&client](const APIRequestSession& session) { return client.isCurrent(session); };
    imagePorts.cachedBytes = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    imagePorts.storeBytes = [](const QUrl&, const QByteArray&) {};
    imagePorts.fetch = [photo](QUrl) -> QCoro::Task<QByteArray> { co_return photo; };
    PublicThumbnailCache thumbnails;
    PublicImageLoader pictures(imagePorts, &thumbnails);

    auto context = [&] {
        ChannelPaneContext c;
        c.open = [&](const QString& id) -> std::shared_ptr<ChannelRoom> {
            return std::make_shared<StoreChannelRoom>(list.open(id), StoreChannelRoom::Links{});
        };
        c.pictures = &pictures;
        c.state = &state;
        c.wallpaper = [&wallpaperSettings]() -> QWidget* { return new MacWallpaper(wallpaperSettings, nullptr); };
        c.myId = [] { return std::optional<QString>(QStringLiteral("d1")); };
        c.report = [](const Post&, QWidget*) {};
        c.forward = [](const Post&, const QUrl&, std::function<bool()>, QWidget*) {};
        return c;
    };
    bool ok = true;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // 320: the pane in the narrowest window, beside the rail.
        for (const int width : {900, 560, 320}) {
            server->owner = false;
            MacChannelPane pane(QStringLiteral("news"), context());
            pane.resize(width, 720);
            pane.show();
            pane.followDestination();
            settle([&] { return !pane.room()->loading(); });
            settle();
            ok = saveShot(pane, folder.filePath(QStringLiteral("channel-pane-%1-%2.png").arg(tone).arg(width))) && ok;
        }
        {
            MacChannelPane weather(QStringLiteral("cmur58c2o00019jz3byyebdvp"), context());
            weather.resize(900, 720);
            weather.show();
            weather.followDestination();
            settle([&] { return !weather.room()->loading(); });
            settle();
            ok = saveShot(weather, folder.filePath(QStringLiteral("channel-weather-%1.png").arg(tone))) && ok;
        }
        {
            StoreChannelCatalog port(list);
            MacChannelsCatalog catalog(port, state);
            catalog.show();
            catalog.searchNow();
            settle([&] { return catalog.model()->channels().size() == 3; });
            ok = saveShot(catalog, folder.filePath(QStringLiteral("channel-catalog-%1.png").arg(tone))) && ok;
        }
        for (const bool owner : {false, true}) {
            server->owner = owner;
            MacChannelPane pane(QStringLiteral("news"), context());
            pane.resize(900, 720);
            auto* room = static_cast<StoreChannelRoom*>(pane.room().get());
            QCoro::waitFor(room->store()->refresh());
            if (owner)
                QCoro::waitFor(room->store()->loadBots());
            MacChannelSettings sheet(pane.room(), [] {});
            sheet.show();
            settle();
            ok = saveShot(sheet, folder.filePath(QStringLiteral("channel-settings-%1-%2.png")
                                                     .arg(owner ? QStringLiteral("owner") : QStringLiteral("member"), tone)))
                && ok;
            if (owner) {
                pane.draftText = QStringLiteral("Фотографии с юбилея — выкладываю первые.");
                pane.draftMedia = {{QStringLiteral("photo"), QStringLiteral("/u/1.jpg"), {}, {}, {}, {}},
                                   {QStringLiteral("video"), QStringLiteral("/u/2.mp4"), {}, {}, {}, {}}};
                ChannelComposerSheet composer(pane);
                composer.show();
                settle();
                ok = saveShot(composer, folder.filePath(QStringLiteral("channel-composer-%1.png").arg(tone))) && ok;
            }
        }
    }
    return ok ? 0 : 1;
}
