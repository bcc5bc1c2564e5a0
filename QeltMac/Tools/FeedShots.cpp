// Renders the feed section (cards with photos, the comments column beside them and alone
// at the narrow width, the empty and the failed feed) and the new post sheet, light and
// dark: FeedShots <folder>. The server is a made-up one in this program; nothing is fetched.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "FeedApi/FeedAPI.h"
#include "FeedPane/FeedPane.h"
#include "FeedParts/CreatePostSheet.h"
#include "FeedStore/FeedSectionModel.h"
#include "Support/SharedTask.h"
#include "FeedStore/FeedStore.h"
#include "FeedStore/PostComposerStore.h"
#include "Realtime/RealtimePorts.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

// Chooses what /feed answers. main changes the value between panes and the server reads it through
// a pointer; the other paths answer the same in each mode.
enum class Mode { posts, empty, failed };

// Gives a UTC time in ISO form, counted back from now, so the ages on the cards stay the same
// whenever the program is run. at(26 * 60) is 1560 minutes ago, which is a day and two hours.
QByteArray at(int minutesAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate).toUtf8();
}

// The pieces are joined into JSON without escaping, so the arguments must not contain quotes or
// backslashes.
QByteArray author(const char* id, const char* first, const char* last)
{
    return QByteArray(R"({"id": ")") + id + R"(", "firstName": ")" + first + R"(", "lastName": ")" + last + R"("})";
}

class MadeUpServer final : public HTTPExchangePort {
public:
    // Followed without a null check when /feed is asked for, so it must be set before the first
    // such request and what it points to must outlive the server's use.
    Mode* mode = nullptr;
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        const QByteArray sergey = author("d2", "Сергей", "Смирнов"), mama = author("d3", "Мария", "Петрова");
        if (request.path == u"/families/mine")
            co_return APIResponse(200, R"([{"status": "approved", "role": "member", "family": {"id": "fam-petrov", "name": "Петровы"}},
                {"status": "approved", "role": "member", "family": {"id": "fam-smirnov", "name": "Смирновы"}}])");
        // The mode is read when the request arrives, not when the store is created. A failed feed
        // is a 500 with a message and an empty one is a 200 with an empty list, so the pane has to
        // tell the two apart.
        if (request.path == u"/feed") {
            if (*mode == Mode::failed)
                co_return APIResponse(500, R"({"message": "Сервер недоступен"})");
            if (*mode == Mode::empty)
                co_return APIResponse(200, "[]");
            // The second post has five pictures, of which only the first gives its size, so the
            // card also has to cope with pictures of unknown proportions.
            co_return APIResponse(200, "[" + post1(mama) + R"(, {"id": "p2", "author": )" + sergey
                + R"(, "text": "Нашёл старые фотографии деда — отсканирую и выложу в древо.", "createdAt": ")" + at(26 * 60)
                + R"(", "_count": {"reactions": 1, "comments": 0}, "media": [{"url": "/uploads/a.jpg", "width": 800, "height": 600},
                   {"url": "/uploads/b.jpg"}, {"url": "/uploads/c.jpg"}, {"url": "/uploads/d.jpg"}, {"url": "/uploads/e.jpg"}]}])");
        }
        // Built by the same function as the card in the feed, so the post's text and counts are
        // the same in both places.
        if (request.path == u"/posts/p1")
            co_return APIResponse(200, post1(mama));
        // Three comments, matching the count of 3 that post1 gives. The second is a reply to the
        // first through parentId and is written by d1, the signed-in user; the third contains a
        // link.
        if (request.path == u"/posts/p1/comments")
            co_return APIResponse(200, "[{\"id\": \"c1\", \"author\": " + sergey
                + R"(, "text": "Обязательно приедем!", "createdAt": ")" + at(50)
                + R"(", "reactionsCount": 2, "myReaction": "fire"}, {"id": "c2", "author": )" + author("d1", "Анна", "Смирнова")
                + R"(, "text": "И я с пирогом с капустой 🥧", "parentId": "c1", "createdAt": ")" + at(20)
                + R"("}, {"id": "c3", "author": )" + mama + R"(, "text": "Жду всех к обеду, адрес тот же: https://example.org/dacha", "createdAt": ")"
                + at(5) + R"("}])");
        co_return APIResponse(404, R"({"message": "нет"})");
    }

private:
    static QByteArray post1(const QByteArray& mama)
    {
        // In a raw string the \n stays as two characters, and it is the JSON parser that turns it
        // into a line break. An ordinary string literal would put a bare line break inside the
        // JSON string, which JSON does not allow.
        return R"({"id": "p1", "author": )" + mama
            + R"(, "text": "Дорогие мои, в субботу собираемся на даче у бабушки. Привозите пироги!\nИсточник: https://example.org/dacha-news", "createdAt": ")" + at(6 * 60)
            + R"(", "_count": {"reactions": 2, "comments": 3}, "myReaction": "love", "familyId": "fam-petrov"})";
    }
};

class Anna final : public CurrentUserSource {
public:
    // The id is the one the cache is opened for in main and the author id of comment c2, so that
    // comment counts as her own.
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

// Never calls the handler and returns an empty connection, so no realtime event reaches the router
// and the feed changes only through requests.
class Silent final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// With a condition, runs the event loop until it holds or three seconds have passed; without one,
// makes a single pass of at most 20 ms. Running out of time is not reported, and the shot is then
// taken of whatever is on screen. The empty function is tested before it is called, because
// calling it would throw.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    // Meeting the condition often queues more work, such as layout and repainting, and these
    // rounds let it run before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Each look makes seven files, fourteen in all: the three feeds, then, for the feed with posts
// only, the comments beside it, the comments and the feed at the narrow width, and the new post
// sheet. The exit code is 0 only if every one was saved.
int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "FeedShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    cache.whenLoaded().waitForFinished();
    Mode mode = Mode::posts;
    auto server = std::make_shared<MadeUpServer>();
    // The server keeps the address of a local of main, so the assignment to mode in the loop
    // reaches it without another call.
    server->mode = &mode;
    APIClient client(server, tokens, cache);
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    Anna anna;
    Silent silent;
    SocketEventRouter router(silent);

    int failures = 0;
    // Settles once more before saving, so a resize or a closed column is laid out by then. A
    // failed save is counted and the run goes on.
    const auto save = [&](QWidget& widget, const QString& name) {
        settle();
        if (!saveShot(widget, shots.dir.filePath(name)))
            ++failures;
    };
    // Wires a pane to the given store. The sources keep a reference to the store, so it has to
    // outlive the returned pane.
    const auto pane = [&](FeedStore& store) {
        FeedPaneModel::Sources sources;
        sources.allFamilies = [&store]() -> FeedSection* { return &FeedSectionModel::of(store); };
        sources.myFamilies = [&client](QObject* context, std::function<void(std::vector<FeedFamily>)> done) {
            // The families arrive later, when the pane that asked may already be gone. The
            // QPointer turns null when its object is destroyed, and done is then not called.
            QPointer<QObject> owner(context);
            startDetached([&client, owner, done]() -> QCoro::Task<void> {
                auto loading = FeedAPI(client).myFamilies();
                std::vector<FeedFamily> families = co_await std::move(loading);
                if (owner)
                    done(std::move(families));
            });
        };
        FeedPaneLinks links;
        links.views.user = [&anna] { return anna.user(); };
        return std::make_unique<FeedPane>(std::move(sources), std::move(links));
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        for (const auto& [name, shown] : {std::pair{QStringLiteral("posts"), Mode::posts},
                                          std::pair{QStringLiteral("empty"), Mode::empty},
                                          std::pair{QStringLiteral("failed"), Mode::failed}}) {
            // Set before the store and the pane exist, so that their first request already gets
            // the answer meant for this shot.
            mode = shown;
            // A new store for each mode starts from loading again, which the wait below depends
            // on. Being declared before the pane, it is destroyed after it.
            FeedStore store(std::nullopt, FeedAPI(client), router, anna);
            std::unique_ptr<FeedPane> feed = pane(store);
            feed->resize(1100, 720);
            feed->show();
            // Waits only for loading to end, not for success, so the failed feed ends the wait
            // just as the loaded one does.
            settle([&] { return !std::holds_alternative<FetchState<std::vector<Post>>::Loading>(store.state().state); });
            save(*feed, QStringLiteral("feed-%1-%2.png").arg(name, look));
            // The steps below need post p1, which only this mode delivers.
            if (shown != Mode::posts)
                continue;
            feed->columns()->toggleComments(QStringLiteral("p1"));
            // The column is checked for null before it is asked whether its first load is over.
            settle([&] { return feed->columns()->comments() && feed->columns()->comments()->initialLoadFinished(); });
            save(*feed, QStringLiteral("feed-comments-%1.png").arg(look));
            // Resized with the comments still open, so the narrow pane shows them alone. Closing
            // them afterwards brings the feed back for the next shot, so the order of these steps
            // matters.
            feed->resize(600, 720);
            save(*feed, QStringLiteral("feed-narrow-comments-%1.png").arg(look));
            feed->columns()->closeComments();
            save(*feed, QStringLiteral("feed-narrow-%1.png").arg(look));
            CreatePostSheet sheet(FeedSectionModel::of(store).composer(), FeedFamily{QStringLiteral("fam-smirnov"), QStringLiteral("Смирновы"), false});
            sheet.show();
            // The sheet's families come from a request of their own. Without this wait the sheet
            // could be drawn before they are there.
            settle([&] { return !sheet.composer().families().empty(); });
            save(sheet, QStringLiteral("feed-new-post-%1.png").arg(look));
        }
    }
    return failures == 0 ? 0 : 1;
}
