/*
 * Drives ThemeController through its start, mode changes, schedule, theme lists, selection and
 * sign-in, with the server, the clock, the time zone and the system's darkness all under the
 * test's control. The fixture holds these inputs as plain fields, and the controller reads them
 * through callbacks, so a test sets a field and then calls the method that makes the controller
 * look again. Theme answers are queued in the fake API before the call that fetches them. Where
 * order matters, gates hold the answers back, so a test decides when each arrives. Results are
 * read both from the controller and from the local store.
 */
#include "Settings/UserDefaults.h"
#include "Themes/ThemeController.h"
#include "Themes/ThemeLocalStore.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using qelt::test::runTask;

namespace {

// A released answer: the fetch waits until the test opens its gate.
class Gate : public QObject {
    Q_OBJECT
public:
    // A signal is not remembered: opening the gate before a fetch waits on it would leave that
    // fetch suspended for good.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Stands in for the server. Fetches take their answers from the queue by order of start, and
// applied ids are recorded for the tests to read.
class FakeThemeAPI : public ThemeAPI {
public:
    struct Call {
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
        QList<ServerTheme> answer;
        bool fails = false;
    };
    // Calls answer in the order they are listed here, whenever their gate opens.
    std::vector<std::shared_ptr<Call>> calls;
    std::size_t started = 0;
    QStringList applied;
    bool applyFails = false;
    bool gated = false;

    QCoro::Task<QList<ServerTheme>> fetchThemes() override
    {
        // The shared pointer is copied into the coroutine, so the call and its gate stay alive
        // while it is suspended. Fetching more often than the test queued throws from at() instead
        // of reading past the end.
        auto call = calls.at(started++);
        // Without gating there is no wait, and the answer is ready at once.
        if (gated)
            co_await qCoro(call->gate.get(), &Gate::opened);
        if (call->fails)
            throw std::runtime_error("offline");
        co_return QList<ServerTheme>(call->answer);
    }
    QCoro::Task<void> applyTheme(QString id) override
    {
        // The id is recorded before the failure is raised, so a test can see what was sent even
        // when the server refuses it.
        applied << id;
        if (applyFails)
            throw std::runtime_error("offline");
        co_return;
    }
};

ServerTheme theme(const QString& id, const QString& group, Palette::Mode mode, bool isDefault = false)
{
    ServerTheme theme;
    theme.id = id;
    theme.name = id;
    theme.isDefault = isDefault;
    theme.paletteJSON.mode = mode == Palette::Mode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The red byte comes from the id and lies in 0 to 199, so themes with different ids tend to
    // get different colours.
    theme.paletteJSON.primary = RGBAColor::fromBytes(qHash(id) % 200, 90, 140).hexString();
    // Themes that share a family are the light and dark halves of one group, as "sea" and
    // "sea-night" below.
    theme.paletteJSON.family = group;
    return theme;
}

// The controllers keep pointers and callbacks into this object, so it must outlive them. Tests
// declare it first for that reason.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    ThemeLocalStore store{defaults};
    FakeThemeAPI api;
    bool systemDark = false;
    QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
    QTimeZone zone = QTimeZone::utc();

    std::unique_ptr<ThemeController> make(const Palette& initial = Palette::lightDefault())
    {
        // The clock reads the fields at each call, so assigning now or zone moves time for a
        // controller already made.
        ThemeController::Clock clock{[this] { return now; }, [this] { return zone; }};
        return std::make_unique<ThemeController>(initial, &api, &store, [this] { return systemDark; }, clock);
    }
};

} // namespace

TEST(ThemeController, AFreshInstallationStartsFromTheInitialPalettesMode)
{
    Fixture f;
    auto light = f.make(Palette::lightDefault());
    EXPECT_EQ(light->appearance(), (Appearance{ThemeMode::system, {21, 0}, {7, 0}}));
    EXPECT_FALSE(light->appearanceChosen());
    // This controller shares the store with the first. It still starts dark, which shows that
    // making the first one stored no mode.
    auto dark = f.make(Palette::darkDefault());
    EXPECT_EQ(dark->appearance().mode, ThemeMode::dark);
    EXPECT_EQ(dark->palette(), Palette::darkDefault());
    EXPECT_EQ(dark->pair().light, Palette::lightDefault());
}

TEST(ThemeController, StoredChoicesWinAndSystemModeFollowsTheSystemOnActivation)
{
    Fixture f;
    // A stored system mode beats the dark initial palette: with systemDark false the controller
    // starts light.
    f.store.setAppearance(Appearance{ThemeMode::system});
    auto controller = f.make(Palette::darkDefault());
    EXPECT_TRUE(controller->appearanceChosen());
    EXPECT_EQ(controller->palette(), Palette::lightDefault());
    QSignalSpy palettes(controller.get(), &ThemeController::paletteChanged);
    f.systemDark = true;
    // Refreshing the palette reuses the answer kept from before. Only refreshSystemDark asks the
    // system again.
    controller->refreshPalette();
    EXPECT_EQ(palettes.count(), 0) << "the system answer is read only on activation";
    controller->refreshSystemDark();
    EXPECT_EQ(controller->palette(), Palette::darkDefault());
    EXPECT_EQ(palettes.count(), 1);
}

TEST(ThemeController, TheScheduleSwitchesASecondAfterItsTime)
{
    Fixture f;
    f.now = QDateTime(QDate(2026, 6, 1), QTime(20, 59, 30), QTimeZone::utc());
    auto controller = f.make();
    controller->setSchedule(DayTime{21, 0}, DayTime{7, 0});
    EXPECT_EQ(controller->palette(), Palette::lightDefault());
    // From 20:59:30 to 21:00 is 30 seconds, and the extra second makes 31000 ms.
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), 31000);
    f.now = f.now.addSecs(31);
    // The switch is fired by hand, as the real timer knows nothing of the fake clock.
    controller->fireScheduledSwitchForTesting();
    EXPECT_EQ(controller->palette(), Palette::darkDefault());
    // Re-armed for the morning: 07:00 plus a second, from 21:00:01.
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), (10 * 3600 - 1) * 1000 + 1000);
    // And back in the morning.
    f.now = QDateTime(QDate(2026, 6, 2), QTime(7, 0, 1), QTimeZone::utc());
    controller->fireScheduledSwitchForTesting();
    EXPECT_EQ(controller->palette(), Palette::lightDefault());
    // From 07:00:01 to 21:00 is one second short of 14 hours, and the added second brings it to
    // 50,400,000 ms.
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), (14 * 3600 - 1) * 1000 + 1000);
    EXPECT_EQ(f.store.appearance(), (Appearance{ThemeMode::schedule, {21, 0}, {7, 0}}));
    controller->setAppearanceKind(ThemeMode::light);
    // A fixed mode has no next switch, so nothing stays armed.
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), std::nullopt);
    EXPECT_EQ(f.store.appearance()->mode, ThemeMode::light);
}

TEST(ThemeController, TheScheduleFollowsTheDevicesZoneWhenItChanges)
{
    Fixture f;
    f.now = QDateTime(QDate(2026, 6, 1), QTime(17, 0), QTimeZone::utc());
    auto controller = f.make();
    controller->setSchedule(DayTime{21, 0}, DayTime{7, 0});
    EXPECT_EQ(controller->palette(), Palette::lightDefault());
    // Four hours to 21:00 plus the second: 14,401,000 ms.
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), 4 * 3600 * 1000 + 1000);
    // The device moves four hours east: it is 21:00 there, and the next switch is the morning's.
    f.zone = QTimeZone(4 * 3600);
    // The same refresh reads the zone again and re-arms the switch. 17:00 UTC is now 21:00 local,
    // and the starting minute itself already counts as dark, with ten hours left to the morning.
    controller->refreshSystemDark();
    EXPECT_EQ(controller->palette(), Palette::darkDefault());
    EXPECT_EQ(controller->scheduledDelayMsForTesting(), 10 * 3600 * 1000 + 1000);
}

TEST(ThemeController, SettingTheSameModeRepublishesTheAppearanceOnly)
{
    Fixture f;
    auto controller = f.make();
    QSignalSpy appearances(controller.get(), &ThemeController::appearanceChanged);
    QSignalSpy palettes(controller.get(), &ThemeController::paletteChanged);
    // System mode was in force by default. Setting it changes no colour but turns it into a choice
    // of the user's.
    controller->setAppearanceKind(ThemeMode::system);
    EXPECT_EQ(appearances.count(), 1);
    EXPECT_EQ(palettes.count(), 0);
    EXPECT_TRUE(controller->appearanceChosen());
}

TEST(ThemeController, AnEventAwayFromThePairCountsButReloadsNothing)
{
    Fixture f;
    auto controller = f.make();
    const ThemeEvent event{ThemeEvent::Updated{ThemeEventPayload{QStringLiteral("rose"), QStringLiteral("rose"),
                                                                 QStringLiteral("rose"), PaletteJSON{}}}};
    // The event concerns "rose", which is neither in the pair nor the current theme "sea". False
    // means no reload began; the revision still rises, so lists elsewhere can tell that they are
    // out of date.
    EXPECT_FALSE(controller->handleThemeEvent(event, QStringLiteral("sea")));
    EXPECT_EQ(controller->themeListRevision(), 1);
    EXPECT_EQ(f.api.started, 0u);
}

TEST(ThemeController, ARestoredDarkThemeSetsTheModeOnlyWhenNoneWasChosen)
{
    for (const bool chosen : {false, true}) {
        Fixture f;
        if (chosen)
            f.store.setAppearance(Appearance{ThemeMode::light});
        auto controller = f.make();
        auto call = std::make_shared<FakeThemeAPI::Call>();
        // The dark theme asked for brings its light partner from the same family, so a user who
        // chose light gets "sea" while the pair still holds "sea-night".
        call->answer = {theme("sea", "sea", Palette::Mode::light), theme("sea-night", "sea", Palette::Mode::dark)};
        f.api.calls.push_back(call);
        runTask(controller->reloadThemes(QStringLiteral("sea-night")));
        EXPECT_EQ(controller->pair().dark.id, QStringLiteral("sea-night"));
        EXPECT_EQ(f.store.pair()->dark.id, QStringLiteral("sea-night"));
        EXPECT_EQ(controller->appearance().mode, chosen ? ThemeMode::light : ThemeMode::dark) << chosen;
        EXPECT_EQ(controller->palette().id, chosen ? QStringLiteral("sea") : QStringLiteral("sea-night"));
    }
}

TEST(ThemeController, AListThatArrivesAfterTheUserPickedATheme)
{
    Fixture f;
    f.api.gated = true;
    auto controller = f.make();
    auto call = std::make_shared<FakeThemeAPI::Call>();
    call->answer = {theme("sea", "sea", Palette::Mode::light, true)};
    // The answer is queued before the reload, since the fetch takes it from the list as soon as it
    // starts.
    f.api.calls.push_back(call);
    auto reload = controller->reloadThemes(std::nullopt);
    const QList<ServerTheme> list{theme("rose", "rose", Palette::Mode::light)};
    // Only fetches are gated, so the selection finishes while the reload is still waiting.
    const auto selection = runTask(controller->selectGroup(ThemeGroup{QStringLiteral("rose"), list[0], std::nullopt}, list));
    EXPECT_TRUE(selection.accepted);
    EXPECT_EQ(selection.themeId, QStringLiteral("rose"));
    // The late list names "sea" as the default, but it was asked for before the pick and must not
    // replace "rose".
    call->gate->open();
    runTask(std::move(reload));
    EXPECT_EQ(controller->pair().light.id, QStringLiteral("rose"));
}

TEST(ThemeController, TheNewestThemeAnswerWinsWhicheverArrivesFirst)
{
    Fixture f;
    f.api.gated = true;
    auto controller = f.make();
    const auto pairEvent = ThemeEvent{ThemeEvent::DefaultChanged{}};
    auto older = std::make_shared<FakeThemeAPI::Call>();
    older->answer = {theme("old", "old", Palette::Mode::light, true)};
    auto newer = std::make_shared<FakeThemeAPI::Call>();
    newer->answer = {theme("new", "new", Palette::Mode::light, true)};
    f.api.calls = {older, newer};
    ASSERT_TRUE(controller->handleThemeEvent(pairEvent, std::nullopt));
    ASSERT_TRUE(controller->handleThemeEvent(pairEvent, std::nullopt));
    // Both fetches have to be under way before a gate opens, or the answers would not compete.
    ASSERT_EQ(f.api.started, 2u);
    older->gate->open();
    QCoreApplication::processEvents();
    newer->gate->open();
    QCoreApplication::processEvents();
    // The older answer has already arrived by now, and the newer one must still end up in the
    // pair.
    EXPECT_EQ(controller->pair().light.id, QStringLiteral("new"));
    EXPECT_EQ(controller->themeListRevision(), 2);
}

TEST(ThemeController, SelectingOfflineKeepsTheNewColoursAndReportsNotAccepted)
{
    Fixture f;
    f.api.applyFails = true;
    // With dark mode stored, the dark half of the group is the one sent to the server and shown.
    f.store.setAppearance(Appearance{ThemeMode::dark});
    auto controller = f.make();
    const QList<ServerTheme> list{theme("rose", "rose", Palette::Mode::light),
                                  theme("rose-night", "rose", Palette::Mode::dark)};
    const auto selection
        = runTask(controller->selectGroup(ThemeGroup{QStringLiteral("rose"), list[0], list[1]}, list));
    EXPECT_FALSE(selection.accepted);
    EXPECT_EQ(selection.themeId, QStringLiteral("rose-night"));
    EXPECT_EQ(f.api.applied, QStringList{QStringLiteral("rose-night")});
    EXPECT_EQ(controller->palette().id, QStringLiteral("rose-night"));

    // A group with neither half has no id to report, and the server is sent "default" in its
    // place.
    const auto none = runTask(controller->selectGroup(ThemeGroup{QStringLiteral("empty"), std::nullopt, std::nullopt}, {}));
    EXPECT_EQ(none.themeId, std::nullopt);
    EXPECT_EQ(f.api.applied.last(), QStringLiteral("default"));
}

TEST(ThemeController, AFailedListChangesNothing)
{
    Fixture f;
    auto controller = f.make();
    auto call = std::make_shared<FakeThemeAPI::Call>();
    call->fails = true;
    f.api.calls.push_back(call);
    const ThemePair before = controller->pair();
    runTask(controller->reloadThemes(std::nullopt));
    EXPECT_EQ(controller->pair(), before);
    // A failed fetch must not write the built-in pair to the store, where it would later pass for
    // a saved one.
    EXPECT_EQ(f.store.pair(), std::nullopt);
}

TEST(ThemeController, TheLastPaletteRoundTripsAndDamageReadsAsNone)
{
    UserDefaults defaults(UserDefaults::inMemory);
    EXPECT_EQ(ThemeController::loadLastPalette(defaults), std::nullopt);
    ThemeController::saveLastPalette(Palette::darkDefault(), defaults);
    EXPECT_EQ(ThemeController::loadLastPalette(defaults), Palette::darkDefault());
    // Text that does not parse counts as no saved palette, not as an error.
    defaults.set(ThemeController::lastPaletteKey, QStringLiteral("{broken"));
    EXPECT_EQ(ThemeController::loadLastPalette(defaults), std::nullopt);
}

TEST(ThemeController, SignInAdoptsTheServerAppearanceAndChangesGoThroughTheSync)
{
    Fixture f;
    auto controller = f.make();
    QList<Appearance> sent;
    // The sync wants a shared pointer, but the fixture owns the store, so the deleter does
    // nothing. The sync is declared after the fixture and goes before it.
    auto store = std::shared_ptr<ThemeLocalStore>(&f.store, [](ThemeLocalStore*) {});
    AppearanceSync sync(store, [&](Appearance appearance) -> QCoro::Task<void> {
        sent << appearance;
        co_return;
    }, QStringLiteral("u1"));
    controller->signedIn(std::nullopt);
    controller->setSync(&sync);
    User user;
    user.id = QStringLiteral("u1");
    user.settings = JSONObject{{Appearance::settingsKey, Appearance{ThemeMode::dark}.json()}};
    controller->signedIn(user);
    EXPECT_EQ(controller->palette(), Palette::darkDefault());
    EXPECT_TRUE(controller->appearanceChosen());
    controller->setAppearanceKind(ThemeMode::light);
    // One push, for the light mode set by hand: the dark mode adopted from the server at sign-in
    // was not sent back to it.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].mode, ThemeMode::light);
    EXPECT_EQ(f.store.appearance()->mode, ThemeMode::light);
    EXPECT_FALSE(f.store.appearancePending()) << "the push went through";
}

#include "ThemeControllerTests.moc"
