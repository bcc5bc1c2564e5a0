// The theme controller with the REST theme client and the account's appearance sync,
// against the fake server's themes: the sign-in's restore, a choice, a live update of
// the current theme, an offline edit followed by another account's sign-in, and a
// sign-out while the theme list or an appearance edit is still on its way.

#include "AppServerOptions.h"
#include "Eventually.h"

#include "Account/AuthSession.h"
#include "Realtime/SocketService.h"
#include "Themes/ThemeController.h"
#include "Themes/ThemeLocalStore.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ThemeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        services = std::make_unique<AppServices>(
            serverAppOptions(server->baseURL().toString().chopped(4), home.path(), defaults, keychain, net));
        runTask(services->start());
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    }

    bool signIn(const char* login, const char* password)
    {
        return runTask(services->auth().login(QString::fromLatin1(login), QString::fromLatin1(password)));
    }

    QJsonObject storedUser(const char* id)
    {
        return server->control("GET", QStringLiteral("/api/__profile/users/") + QString::fromLatin1(id));
    }

    ThemeController& theme() { return services->theme(); }

    // Each write of the user's settings the server saw, with the account its bearer was signed in as.
    QStringList settingsWrites()
    {
        QStringList writes;
        for (const QJsonValue& request : server->requests(QStringLiteral("/api/users/me/settings"))) {
            const QJsonValue user = request[u"user"];
            writes << request[u"method"].toString() + QStringLiteral(" as ")
                    + (user.isString() ? user.toString() : QStringLiteral("nobody"));
        }
        return writes;
    }

    TempHome home;
    std::unique_ptr<TestServer> server;
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    std::unique_ptr<AppServices> services;
};

} // namespace

TEST_F(ThemeServerTest, SigningInLoadsTheListAndAppliesTheUsersTheme)
{
    server->control("PUT", QStringLiteral("/api/__profile/users/u1"), {{"themeId", "sky-night"}});
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return theme().pair().key == QStringLiteral("sky"); }));
    EXPECT_EQ(theme().pair().light.id, QStringLiteral("sky"));
    EXPECT_EQ(theme().pair().dark.id, QStringLiteral("sky-night"));
    // Nothing chosen on this device yet: the user's dark theme brings the dark mode.
    EXPECT_EQ(theme().appearance().mode, ThemeMode::dark);
    EXPECT_EQ(theme().palette().id, QStringLiteral("sky-night"));
    EXPECT_EQ(ThemeLocalStore(defaults).pair(), theme().pair());
}

TEST_F(ThemeServerTest, AListThatArrivesAfterTheSignOutIsNeitherAppliedNorKept)
{
    server->control("PUT", QStringLiteral("/api/__profile/users/u1"), {{"themeId", "sky-night"}});
    const QByteArray sky = R"([{"id":"sky","name":"Небо","palette":{"mode":"light","family":"sky","primary":"#3A7BD5"}},
        {"id":"sky-night","name":"Ночное небо","palette":{"mode":"dark","family":"sky","primary":"#5AA0F0"}}])";
    server->force(QStringLiteral("/api/themes"), TestServer::Answer(200, sky, {}, 400, QStringLiteral("GET")));
    const ThemePair before = theme().pair();
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return !server->requests(QStringLiteral("/api/themes")).isEmpty(); }));
    runTask(services->signOut());
    // Long enough for the answer to arrive; it would have brought the sky pair.
    QDeadlineTimer answered(std::chrono::milliseconds(1500));
    while (!answered.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(before.key, QStringLiteral("sky"));
    EXPECT_EQ(theme().pair(), ThemePair::defaultPair());
    EXPECT_EQ(ThemeLocalStore(defaults).pair(), std::nullopt);
    EXPECT_FALSE(services->themes().savedThemes().has_value());
}

TEST_F(ThemeServerTest, AChosenThemeShowsAtOnceAndReachesTheServer)
{
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return services->themes().savedThemes().has_value(); }));
    // The server's emerald pair in place of the built-in one.
    ASSERT_TRUE(eventually([&] { return theme().pair().dark.id == QStringLiteral("emerald-night"); }));
    const QList<ServerTheme> themes = *services->themes().savedThemes();
    const auto lavender = ThemePairs::group(QStringLiteral("lavender"), themes);
    ASSERT_TRUE(lavender);
    auto selecting = theme().selectGroup(*lavender, themes);
    EXPECT_EQ(theme().palette().id, QStringLiteral("lavender")) << "applied before the server answers";
    const ThemeController::Selection selection = runTask(std::move(selecting));
    EXPECT_TRUE(selection.accepted);
    EXPECT_EQ(storedUser("u1")[u"themeId"].toString(), QStringLiteral("lavender"));

    // The default family goes as "default": the user follows the server's default again.
    runTask(theme().selectGroup(*ThemePairs::group(QStringLiteral("emerald"), themes), themes));
    EXPECT_FALSE(storedUser("u1").contains(u"themeId"));
}

TEST_F(ThemeServerTest, AnUpdateOfTheCurrentThemeRepaintsAtOnce)
{
    server->control("PUT", QStringLiteral("/api/__profile/users/u1"), {{"themeId", "sky"}});
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return theme().palette().id == QStringLiteral("sky")
                                        && services->socket().isConnected(); }));
    int repaints = 0;
    QObject::connect(&theme(), &ThemeController::paletteChanged, &theme(), [&] { ++repaints; });
    QJsonObject palette{{"mode", "light"}, {"family", "sky"}, {"primary", "#123456"}, {"background", "#FAFAFA"}};
    server->control("PUT", QStringLiteral("/api/__themes/sky"), {{"palette", palette}});
    ASSERT_TRUE(eventually([&] { return theme().palette().primary.hexString() == QStringLiteral("#123456"); }));
    EXPECT_EQ(theme().palette().background.hexString(), QStringLiteral("#FAFAFA"));
    EXPECT_GE(repaints, 1);
}

TEST_F(ThemeServerTest, AnotherAccountsSettingsStayUntouchedByAnOfflineEdit)
{
    const QJsonObject borisSettings{{"appearance", QJsonObject{{"mode", "light"}, {"from", "21:00"}, {"to", "07:00"}}},
                                    {"other", 7}};
    server->control("PUT", QStringLiteral("/api/__profile/users/u2"), {{"settings", borisSettings}});
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    // Offline: the settings write fails, the edit stays unsent for alice.
    server->force(QStringLiteral("/api/users/me/settings"), TestServer::Answer(503, R"({"message":"нет связи"})"));
    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(503, R"({"message":"нет связи"})"));
    theme().setSchedule(DayTime{22, 15}, DayTime{6, 0});
    ThemeLocalStore store(defaults);
    ASSERT_TRUE(eventually([&] { return !server->requests(QStringLiteral("/api/users/me/settings")).isEmpty(); }));
    EXPECT_TRUE(store.appearancePending());
    EXPECT_EQ(store.appearancePendingUser(), QStringLiteral("u1"));

    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    server->clearRequests();
    ASSERT_TRUE(signIn("boris", "boris-password"));
    ASSERT_TRUE(eventually([&] { return theme().appearance().mode == ThemeMode::light; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->requests(QStringLiteral("/api/users/me/settings")).isEmpty());
    EXPECT_EQ(storedUser("u2")[u"settings"].toObject(), borisSettings);
    EXPECT_FALSE(store.appearancePending());
}

TEST_F(ThemeServerTest, AnEditInFlightAtTheSignOutNeverReachesTheNextAccount)
{
    const QJsonObject borisSettings{{"appearance", QJsonObject{{"mode", "light"}, {"from", "21:00"}, {"to", "07:00"}}}};
    server->control("PUT", QStringLiteral("/api/__profile/users/u2"), {{"settings", borisSettings}});
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    // The push's fresh reload of the user is slow; alice signs out and boris signs in meanwhile.
    // Every reload is, so that another one of the sign-in (the user refreshed after the
    // socket connects) cannot take the slow answer and leave the push's a fast one.
    server->clearRequests();
    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(503, {}, {}, 1000, QStringLiteral("GET"), 1000));
    theme().setSchedule(DayTime{22, 15}, DayTime{6, 0});
    ASSERT_TRUE(eventually([&] { return !server->requests(QStringLiteral("/api/users/me")).isEmpty(); }));
    runTask(services->signOut());
    const QStringList beforeBoris = settingsWrites();
    ASSERT_TRUE(signIn("boris", "boris-password"));
    ASSERT_TRUE(eventually([&] { return theme().appearance().mode == ThemeMode::light; }));

    QDeadlineTimer answered(std::chrono::milliseconds(1500));
    while (!answered.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Neither during alice's sign-out nor into boris's account.
    EXPECT_EQ(beforeBoris, QStringList());
    EXPECT_EQ(settingsWrites(), QStringList());
    EXPECT_EQ(storedUser("u2")[u"settings"].toObject(), borisSettings);
}

// The theme and the appearance follow the account (its theme on the server, its appearance
// in its settings): the sign-in page after a sign-out shows the device's own colours, and
// an account with no choice of its own gets the server's default, not the last account's.
TEST_F(ThemeServerTest, TheSignInPageAndTheNextAccountStartFromTheDevicesColours)
{
    server->control("PUT", QStringLiteral("/api/__profile/users/u1"), {{"themeId", "sky-night"}});
    ASSERT_TRUE(signIn("alice", "alice-password"));
    ASSERT_TRUE(eventually([&] { return theme().pair().key == QStringLiteral("sky"); }));
    theme().setAppearanceKind(ThemeMode::light);
    ASSERT_TRUE(eventually([&] { return !server->requests(QStringLiteral("/api/users/me/settings")).isEmpty(); }));

    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    EXPECT_EQ(theme().pair(), ThemePair::defaultPair());
    EXPECT_EQ(theme().appearance().mode, ThemeMode::system);
    EXPECT_EQ(theme().palette(), Palette::lightDefault());
    ThemeLocalStore store(defaults);
    EXPECT_EQ(store.pair(), std::nullopt);
    EXPECT_EQ(store.appearance(), std::nullopt);
    EXPECT_FALSE(store.appearancePending());

    ASSERT_TRUE(signIn("boris", "boris-password"));
    ASSERT_TRUE(eventually([&] { return theme().pair().dark.id == QStringLiteral("emerald-night"); }));
    EXPECT_EQ(theme().appearance().mode, ThemeMode::system);
    EXPECT_NE(theme().palette().id, QStringLiteral("sky"));
    // Alice's choice stays hers, on the server.
    EXPECT_EQ(storedUser("u1")[u"themeId"].toString(), QStringLiteral("sky-night"));
    EXPECT_EQ(storedUser("u1")[u"settings"].toObject()[u"appearance"].toObject()[u"mode"].toString(),
              QStringLiteral("light"));
}
