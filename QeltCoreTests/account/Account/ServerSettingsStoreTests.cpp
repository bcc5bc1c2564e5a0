/*
 * Drives ServerSettingsStore against a test server: its defaults, the JSON it applies, loading,
 * live socket updates and the calls that save or upload a setting. makeStore builds a store on the
 * fixture's client, fed by routed socket events when a socket is given. The tests that reach the
 * server sign in first, force an answer for a path where the server's usual one will not do, run
 * the store's task to its end and then read the getters. A forced answer has to be in place before
 * the task that is to meet it runs.
 */
#include "AccountFixture.h"

#include "Account/ServerSettingsStore.h"
#include "Api/AppConfig.h"
#include "Realtime/SocketService.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

using namespace qelt;
using namespace qelt::test;

namespace {

class ServerSettingsStoreTest : public AccountTest {
protected:
    // Over the socket's events as the container routes them.
    std::unique_ptr<ServerSettingsStore> makeStore(SocketEventSource* socket = nullptr)
    {
        // Without a socket the store gets a default-made RoutedEvents, so the test drives it by
        // direct calls alone.
        if (!socket)
            return std::make_unique<ServerSettingsStore>(*client, RoutedEvents());
        // The router goes into the fixture and not into a local, because it must still deliver
        // events to the store after this call returns. A second call with a socket destroys the
        // earlier router.
        router = std::make_unique<SocketEventRouter>(*socket);
        return std::make_unique<ServerSettingsStore>(*client, router->settingsEvents());
    }
    // A 4 KiB picture file in the test's folder; empty when it cannot be written.
    QString writePicture()
    {
        const QString picture = folder.filePath(QStringLiteral("picture.jpg"));
        QFile file(picture);
        // The byte count is checked as well as the open, so a short write also gives the empty
        // string that callers assert on. The upload test later compares the body's length with
        // these 4096 bytes.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'j')) != 4096)
            return {};
        // QFile's destructor closes the file on return, so the buffered bytes are on disk before
        // an upload reads them.
        return picture;
    }
    std::unique_ptr<SocketEventRouter> router;
};

// The socket's view of the API client in these tests.
struct ClientSessionSource final : SocketSessionSource {
    explicit ClientSessionSource(APIClient& api) : api(api) {}
    std::optional<APIRequestSession> currentSession() const override { return api.requestSession(); }
    QCoro::Task<std::optional<QString>> currentAccessToken() const override
    {
        // The token is loaded anew for each call and not cached here, so the socket gets what the
        // client's token storage holds at that moment.
        auto loading = api.tokens().load();
        co_return (co_await std::move(loading)).access;
    }
    APIClient& api;
};

// Nothing is signed in or applied here. The label is the named one for 24 hours, not the plain "24
// ч" form that unlisted values get.
TEST_F(ServerSettingsStoreTest, StartsFromTheDefaults)
{
    const auto store = makeStore();
    EXPECT_FALSE(store->heritageImageURL());
    EXPECT_EQ(store->statusPhotoSeconds(), 5);
    EXPECT_EQ(store->statusTtlHours(), 24);
    EXPECT_EQ(store->statusTtlLabel(), QStringLiteral("Сутки"));
}

// Each case begins with a fully set store (a picture, 7 seconds, 48 hours), applies one more JSON
// text and checks all three values, so a member that must stay put is tested along with the one
// that changes.
TEST_F(ServerSettingsStoreTest, AppliesTheMembersASettingsObjectCarries)
{
    const QString base = AppConfig::apiBaseURL();
    struct Case {
        const char* name;
        const char* json;
        std::optional<QString> heritage;
        qint64 seconds;
        qint64 hours;
    };
    // An unusable picture clears the old one, but an unusable number keeps it: heritageImageUrl 5
    // gives no picture, while statusPhotoSeconds "3" leaves 7. Numbers count when they are whole,
    // so 72.0 becomes 72 and 1.5 leaves 48. Zero hours is a real value, not a missing one.
    const std::vector<Case> cases{
        {"absolute address kept", R"({"heritageImageUrl": "https://cdn.example/h.jpg"})",
         QStringLiteral("https://cdn.example/h.jpg"), 7, 48},
        {"path after the API base", R"({"heritageImageUrl": "/uploads/h.jpg"})", base + QStringLiteral("/uploads/h.jpg"),
         7, 48},
        {"empty text clears", R"({"heritageImageUrl": ""})", std::nullopt, 7, 48},
        {"a number clears", R"({"heritageImageUrl": 5})", std::nullopt, 7, 48},
        {"null clears", R"({"heritageImageUrl": null})", std::nullopt, 7, 48},
        {"absent key keeps", R"({"statusPhotoSeconds": 9})", QStringLiteral("https://start/h.jpg"), 9, 48},
        {"integers change the status values", R"({"statusPhotoSeconds": 3, "statusTtlHours": 0})",
         QStringLiteral("https://start/h.jpg"), 3, 0},
        {"whole doubles count", R"({"statusTtlHours": 72.0})", QStringLiteral("https://start/h.jpg"), 7, 72},
        {"texts, fractions and booleans do not", R"({"statusPhotoSeconds": "3", "statusTtlHours": 1.5})",
         QStringLiteral("https://start/h.jpg"), 7, 48},
        {"booleans do not", R"({"statusPhotoSeconds": true})", QStringLiteral("https://start/h.jpg"), 7, 48},
        {"not an object", R"([1, 2])", QStringLiteral("https://start/h.jpg"), 7, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = makeStore();
        // This sets all three members, so a case does not depend on what a new store starts from.
        store->apply(JSONValue::fromData(
            R"({"heritageImageUrl": "https://start/h.jpg", "statusPhotoSeconds": 7, "statusTtlHours": 48})"));
        int changes = 0;
        // Connected after the starting values are in, so the counter sees only what the case's own
        // JSON causes.
        QObject::connect(store.get(), &ServerSettingsStore::changed, [&] { ++changes; });
        store->apply(JSONValue::fromData(c.json));
        EXPECT_EQ(store->heritageImageURL(), c.heritage);
        EXPECT_EQ(store->statusPhotoSeconds(), c.seconds);
        EXPECT_EQ(store->statusTtlHours(), c.hours);
        // The signal must fire if any of the three values left its start, and must stay silent
        // otherwise: "booleans do not" has to end with zero changes. How many times it fires for
        // one object is left open.
        const bool changed = store->heritageImageURL() != std::optional<QString>(QStringLiteral("https://start/h.jpg"))
                          || store->statusPhotoSeconds() != 7 || store->statusTtlHours() != 48;
        EXPECT_EQ(changes > 0, changed);
    }
}

TEST_F(ServerSettingsStoreTest, LoadsThePublicSettingsAndStartsFromTheRememberedCopyNextTime)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    server->force(QStringLiteral("/api/settings/public"),
                  answer(200, R"({"heritageImageUrl": "/uploads/h.jpg", "statusPhotoSeconds": 12, "statusTtlHours": 6})"));
    const auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(store->heritageImageURL(), AppConfig::apiBaseURL() + QStringLiteral("/uploads/h.jpg"));
    EXPECT_EQ(store->statusPhotoSeconds(), 12);
    EXPECT_EQ(store->statusTtlLabel(), QStringLiteral("6 часов"));

    // No load runs on this second store before the checks, so 12 and 6 can only come from the
    // remembered copy; the defaults would be 5 and 24.
    const auto next = makeStore();
    EXPECT_EQ(next->statusPhotoSeconds(), 12);
    EXPECT_EQ(next->statusTtlHours(), 6);

    // A failed load keeps what the store has.
    server->force(QStringLiteral("/api/settings/public"), answer(500, {}));
    runTask(next->load());
    EXPECT_EQ(next->statusTtlHours(), 6);
}

TEST_F(ServerSettingsStoreTest, FollowsSettingsUpdatedLive)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // Declared before the socket that gets a pointer to it, so it is destroyed after the socket.
    ClientSessionSource source(*client);
    SocketService socket(server->url(QString()), SocketClientInfo{QStringLiteral("macos"), QStringLiteral("1"),
                                                                 QStringLiteral("1")},
                         &source);
    // Router and store are set up before the socket connects, so no event can arrive ahead of
    // them.
    const auto store = makeStore(&socket);
    socket.connectSocket(*tokens.accessToken());
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }));

    server->emitEvent(ServerSettingsStore::updatedEvent,
                      QJsonArray{QJsonObject{{QStringLiteral("statusTtlHours"), 0},
                                             {QStringLiteral("heritageImageUrl"), QStringLiteral("/uploads/new.jpg")}}});
    // Delivery is asynchronous, hence the polling. The default is 24, so the condition cannot hold
    // before the event has been applied.
    ASSERT_TRUE(waitUntil([&] { return store->statusTtlHours() == 0; }));
    EXPECT_EQ(store->statusTtlLabel(), QStringLiteral("Не исчезают"));
    EXPECT_EQ(store->heritageImageURL(), AppConfig::apiBaseURL() + QStringLiteral("/uploads/new.jpg"));
    EXPECT_EQ(store->statusPhotoSeconds(), 5);

    // Other events leave the settings alone.
    server->emitEvent(QStringLiteral("theme:updated"), QJsonArray{QJsonObject{{QStringLiteral("statusTtlHours"), 6}}});
    // This event also marks the end of the wait for the one before it. Events arrive in order, so
    // once 8 seconds shows, the theme event has been handled too, and hours still at 0 instead of
    // 6 prove it was ignored.
    server->emitEvent(ServerSettingsStore::updatedEvent,
                      QJsonArray{QJsonObject{{QStringLiteral("statusPhotoSeconds"), 8}}});
    ASSERT_TRUE(waitUntil([&] { return store->statusPhotoSeconds() == 8; }));
    EXPECT_EQ(store->statusTtlHours(), 0);
    socket.disconnectSocket();

    // What the store follows is the router's settings family, whoever hands the event in.
    router->route(SocketEvent{ServerSettingsStore::updatedEvent,
                              JSONValue::object({{QStringLiteral("statusPhotoSeconds"), 12}}), std::nullopt});
    EXPECT_EQ(store->statusPhotoSeconds(), 12);
}

TEST_F(ServerSettingsStoreTest, SavesThePhotoSecondsTheServerKeeps)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const auto store = makeStore();
    // 40 is above the 30-second upper bound, and the store publishes the value that comes back,
    // not its argument.
    runTask(store->saveStatusPhotoSeconds(40));
    EXPECT_EQ(store->statusPhotoSeconds(), 30); // the server's answer

    // A successful answer without a value makes the store take the number it sent, here 4.
    server->force(QStringLiteral("/api/settings/status-photo-seconds"), answer(200, R"({})"));
    runTask(store->saveStatusPhotoSeconds(4));
    EXPECT_EQ(store->statusPhotoSeconds(), 4);

    server->force(QStringLiteral("/api/settings/status-photo-seconds"), answer(403, R"({"message": "Нет прав"})"));
    const std::exception_ptr failure = failureOf(store->saveStatusPhotoSeconds(9));
    ASSERT_NE(failure, nullptr);
    try {
        // An exception of another type passes this catch and is reported by GoogleTest as a
        // failure, so the type is checked too.
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        EXPECT_EQ(e.status(), 403);
    }
    EXPECT_EQ(store->statusPhotoSeconds(), 4);
}

TEST_F(ServerSettingsStoreTest, CommittingTheLifetimeAnswersTheToast)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    struct Case {
        const char* name;
        qint64 hours;
        std::optional<TestServer::Answer> forced;
        QString toast;
        qint64 published;
    };
    // One store runs through the cases in order, so published values carry over: the third case
    // takes 48 from the reply, and both refusals must still show 48, not 12. Reordering the cases
    // breaks these expectations.
    const std::vector<Case> cases{
        {"a week", 168, std::nullopt, QStringLiteral("Статусы исчезают: Неделя"), 168},
        {"never", 0, std::nullopt, QStringLiteral("Статусы исчезают: Не исчезают"), 0},
        {"the toast names the choice, the store the server's value", 5, answer(200, R"({"hours": 48})"),
         QStringLiteral("Статусы исчезают: 5 ч"), 48},
        {"refused", 12, answer(400, R"({"message": "Недопустимое значение"})"),
         QStringLiteral("Не сохранилось: Недопустимое значение"), 48},
        {"refused without a message", 12, answer(502, {}), QStringLiteral("Не сохранилось: ") + networkText, 48},
    };
    const auto store = makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.forced)
            server->force(QStringLiteral("/api/settings/status-ttl-hours"), *c.forced);
        // A refusal comes back as the toast's text, where saveStatusPhotoSeconds throws.
        EXPECT_EQ(runTask(store->commitStatusTtlHours(c.hours)), c.toast);
        EXPECT_EQ(store->statusTtlHours(), c.published);
    }
    makeClient(unreachableBase());
    // Made after makeClient, since the store takes the client as it stands at that moment.
    const auto offline = std::make_unique<ServerSettingsStore>(*client, RoutedEvents());
    EXPECT_EQ(runTask(offline->commitStatusTtlHours(6)), QStringLiteral("Не сохранилось: ") + networkText);
}

TEST_F(ServerSettingsStoreTest, UploadsTheHeritagePicture)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const QString picture = writePicture();
    ASSERT_FALSE(picture.isEmpty());
    const auto store = makeStore();

    const std::optional<QString> url = runTask(store->uploadHeritage(picture));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->startsWith(AppConfig::apiBaseURL() + QStringLiteral("/uploads/heritage-")));
    EXPECT_EQ(store->heritageImageURL(), url);
    const QJsonArray uploads = server->requests(QStringLiteral("/api/settings/heritage"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_GT(uploads[0].toObject()[QStringLiteral("bodyLength")].toInt(), 4096);

    server->force(QStringLiteral("/api/settings/heritage"), answer(200, R"({"url": ""})"));
    // An empty address in the reply yields nothing and keeps the old picture, unlike apply, where
    // empty text clears it.
    EXPECT_FALSE(runTask(store->uploadHeritage(picture)));
    EXPECT_EQ(store->heritageImageURL(), url);

    EXPECT_NE(failureOf(store->uploadHeritage(folder.filePath(QStringLiteral("missing.jpg")))), nullptr);
    EXPECT_EQ(store->heritageImageURL(), url);
    // Still two requests, from the first upload and the empty reply: the missing file failed
    // before anything was sent.
    EXPECT_EQ(server->requests(QStringLiteral("/api/settings/heritage")).size(), 2);
}

// The account's scope ends at a sign-out before its tokens go: a picture still being read
// then is never sent, and the upload ends as cancelled with the address unchanged.
TEST_F(ServerSettingsStoreTest, AnUploadWhoseAccountEndsWhileThePictureIsReadSendsNothing)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const QString picture = writePicture();
    ASSERT_FALSE(picture.isEmpty());
    const auto store = makeStore();
    AccountLifetime::Owner scope;
    store->followAccount(scope.lifetime());

    // The event loop does not turn between this line and the scope's end, so the upload cannot
    // have completed first.
    auto uploading = store->uploadHeritage(picture);
    scope.end();
    const std::exception_ptr failure = failureOf(std::move(uploading));
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    EXPECT_FALSE(store->heritageImageURL());
    EXPECT_TRUE(server->requests(QStringLiteral("/api/settings/heritage")).isEmpty());
}

} // namespace
