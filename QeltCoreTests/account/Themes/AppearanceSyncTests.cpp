/*
 * Checks how an appearance edit is stored, marked as unsent and pushed, and how signing in settles
 * a difference between the local and the server's appearance. Server plays the remote side: its
 * save function records each call, may wait at a gate, and then returns or throws. The sync
 * objects made by one Fixture share a store and a server, so a mark left by one is found by the
 * next. Gated tests open a gate and then process events before they look at the mark.
 */
#include "Themes/AppearanceSync.h"
#include "Themes/ThemeLocalStore.h"

#include "Settings/UserDefaults.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using qelt::test::runTask;

namespace {

// Lets a coroutine wait for a Qt signal. A signal is not remembered, so open() has an effect only
// once the save is already waiting. Q_OBJECT in a .cpp file is also why the .moc file is included
// at the end.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Saves that wait for their gate and then succeed or fail as told.
struct Server {
    // Calls are held by shared_ptr because the list and the waiting coroutine both use them:
    // growing or clearing the list must not invalidate a call in progress.
    struct Call {
        Appearance appearance;
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
        bool fails = false;
    };
    std::vector<std::shared_ptr<Call>> calls;
    bool gated = false;
    bool failing = false;

    AppearanceSync::Save save()
    {
        // The lambda captures `this`, so the Server must outlive the sync objects that hold it.
        // After the wait the body uses only `call`, which lives in the coroutine frame; captures
        // live in the lambda object instead.
        return [this](Appearance appearance) -> QCoro::Task<void> {
            auto call = std::make_shared<Call>();
            call->appearance = appearance;
            // The outcome is fixed when the call starts, so changing `failing` later affects only
            // later calls.
            call->fails = failing;
            calls.push_back(call);
            // Without a gate the save runs to its end at once, which lets the sign-in tests check
            // the mark without processing events.
            if (gated)
                co_await qCoro(call->gate.get(), &Gate::opened);
            if (call->fails)
                throw std::runtime_error("offline");
        };
    }
};

User userWith(const QString& id, std::optional<JSONValue> appearance)
{
    User user;
    user.id = id;
    if (appearance)
        user.settings = JSONObject{{Appearance::settingsKey, *appearance}, {QStringLiteral("other"), 1}};
    return user;
}

const Appearance night{ThemeMode::dark, {21, 0}, {7, 0}};
const Appearance evening{ThemeMode::schedule, {22, 15}, {6, 0}};

struct Fixture {
    // Must stay above `store`, because members are initialized in the order of declaration and the
    // store is built from it.
    UserDefaults defaults{UserDefaults::inMemory};
    std::shared_ptr<ThemeLocalStore> store = std::make_shared<ThemeLocalStore>(defaults);
    Server server;
    AppearanceSync sync(const char* account = "a") { return AppearanceSync(store, server.save(), QString::fromLatin1(account)); }
};

} // namespace

TEST(ThemeLocalStore, KeepsThePairAndTheAppearanceAsTexts)
{
    UserDefaults defaults(UserDefaults::inMemory);
    ThemeLocalStore store(defaults);
    EXPECT_EQ(store.pair(), std::nullopt);
    store.setPair(ThemePair::defaultPair());
    EXPECT_EQ(store.pair(), ThemePair::defaultPair());
    store.setPair(std::nullopt);
    EXPECT_FALSE(defaults.object(ThemeLocalStore::pairKey));
    // Stored text that does not form a whole pair reads as no pair, not as an error.
    defaults.set(ThemeLocalStore::pairKey, QStringLiteral("{\"key\":\"x\",\"light\":{}}"));
    EXPECT_EQ(store.pair(), std::nullopt);

    store.setAppearance(evening);
    // Times are padded to two digits, so {6, 0} becomes "06:00", and the keys are in alphabetical
    // order.
    EXPECT_EQ(defaults.string(ThemeLocalStore::appearanceKey),
              QStringLiteral(R"({"from":"22:15","mode":"schedule","to":"06:00"})"));
    EXPECT_EQ(store.appearance(), evening);
    defaults.set(ThemeLocalStore::appearanceKey, QStringLiteral("not json"));
    EXPECT_EQ(store.appearance(), std::nullopt);

    // The form of earlier versions is read once and then stored as texts.
    defaults.set(ThemeLocalStore::appearanceKey,
                 QStringLiteral(R"({"mode":"schedule","from":{"hour":22,"minute":15},"to":{"hour":6,"minute":0}})"));
    // This read does the rewriting, so it has to come before the check of the stored text.
    EXPECT_EQ(store.appearance(), evening);
    EXPECT_EQ(defaults.string(ThemeLocalStore::appearanceKey),
              QStringLiteral(R"({"from":"22:15","mode":"schedule","to":"06:00"})"));
}

TEST(AppearanceSync, AnEditIsStoredAndMarkedBeforeItIsSent)
{
    Fixture f;
    f.server.gated = true;
    AppearanceSync sync = f.sync();
    sync.changed(evening);
    // The gate is still shut during these checks, so the edit, the mark and its account were
    // stored without waiting for the server.
    EXPECT_EQ(f.store->appearance(), evening);
    EXPECT_TRUE(f.store->appearancePending());
    EXPECT_EQ(f.store->appearancePendingUser(), QStringLiteral("a"));
    ASSERT_EQ(f.server.calls.size(), 1u);
    f.server.calls[0]->gate->open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.store->appearancePending());

    f.server.failing = true;
    sync.changed(night);
    f.server.calls[1]->gate->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.store->appearancePending()) << "a failed push keeps the flag";
}

TEST(AppearanceSync, AnOlderPushThatEndsLateLeavesTheNewerOnesFlag)
{
    Fixture f;
    f.server.gated = true;
    AppearanceSync sync = f.sync();
    sync.changed(evening);
    sync.changed(night);
    // Ends the push of `evening` while that of `night` still waits. If this cleared the mark,
    // `night` would no longer count as unsent should its own push fail.
    f.server.calls[0]->gate->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.store->appearancePending());
    f.server.calls[1]->gate->open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.store->appearancePending());
    EXPECT_EQ(f.store->appearance(), night);
}

TEST(AppearanceSync, SignInReconcilesWithTheServer)
{
    {
        // An unsent edit of this account wins and goes again.
        Fixture f;
        f.server.failing = true;
        f.sync().changed(evening);
        f.server.failing = false;
        AppearanceSync sync = f.sync();
        // The server holds `night`, but the unsent `evening` wins: nothing is returned to adopt,
        // and the second call carries `evening`.
        EXPECT_EQ(sync.signedIn(userWith(QStringLiteral("a"), night.json()), night), std::nullopt);
        ASSERT_EQ(f.server.calls.size(), 2u);
        EXPECT_EQ(f.server.calls[1]->appearance, evening);
        EXPECT_FALSE(f.store->appearancePending());
    }
    {
        // Nothing stored: the current appearance goes.
        Fixture f;
        // Sets the mark without a stored appearance, so the only thing left to push is the current
        // one passed to signedIn.
        f.store->setAppearancePending(QStringLiteral("a"));
        EXPECT_EQ(f.sync().signedIn(userWith(QStringLiteral("a"), std::nullopt), night), std::nullopt);
        ASSERT_EQ(f.server.calls.size(), 1u);
        EXPECT_EQ(f.server.calls[0]->appearance, night);
    }
    // With no unsent edit, a server value is adopted and stored only if it is readable and differs
    // from the current `night`. Equal, absent and unreadable values change nothing, and no row
    // causes a push.
    const struct {
        std::optional<JSONValue> server;
        std::optional<Appearance> adopted;
    } cases[] = {
        {night.json(), std::nullopt},
        {evening.json(), evening},
        {std::nullopt, std::nullopt},
        {JSONValue::object({{QStringLiteral("mode"), "sepia"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.sync().signedIn(userWith(QStringLiteral("a"), c.server), night), c.adopted);
        EXPECT_TRUE(f.server.calls.empty());
        EXPECT_EQ(f.store->appearance(), c.adopted);
    }
    Fixture f;
    EXPECT_EQ(f.sync().signedIn(std::nullopt, night), std::nullopt);
}

TEST(AppearanceSync, AnotherAccountsUnsentEditNeverReachesThisAccount)
{
    Fixture f;
    f.server.failing = true;
    f.sync("a").changed(evening);
    ASSERT_TRUE(f.store->appearancePending());
    // Forgets a's failed push, so that the later check for no calls speaks only of b.
    f.server.calls.clear();
    f.server.failing = false;

    AppearanceSync other = f.sync("b");
    // The server's `night` replaces the local `evening`, and a's mark is cleared along with it, so
    // that edit is dropped and not sent later.
    EXPECT_EQ(other.signedIn(userWith(QStringLiteral("b"), night.json()), evening), night);
    EXPECT_TRUE(f.server.calls.empty()) << "nothing is written into b's settings";
    EXPECT_FALSE(f.store->appearancePending());
    EXPECT_EQ(f.store->appearance(), night);
}

#include "AppearanceSyncTests.moc"
