/*
 * Checks the observable store that sits over the local settings, which in turn sit over a
 * key-value storage held in memory. A setter passes its value down to the storage, and the store
 * then signals what reads back, so listeners and later readers agree. Values that do not change
 * produce neither a write nor a signal. Changes made underneath the store become visible to it
 * through reload, which compares and announces the differences. The tests therefore look at three
 * places: the store's getters, the raw stored value and the recorded list of signals.
 */
#include "Account/LocalSettingsStore.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qelt;
using Key = LocalSettings::Key;

namespace {

// Density and speed are written under these raw names to set one slider without touching the
// others. Storing only a speed of 5, for example, reads back as 70/5/0.
const QString kDensity = QStringLiteral("autumn_density_086");
const QString kSpeed = QStringLiteral("autumn_speed_086");
const QString kLightening = QStringLiteral("autumn_lightening_086");

class LocalSettingsStoreTest : public ::testing::Test {
protected:
    // Must stay declared before settings: members are initialised in declaration order, and
    // settings is built from this object.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};

    // Every signal the store sends, as "name=value", in order.
    std::vector<std::string> record(LocalSettingsStore& store)
    {
        // Old entries go, but old connections do not. Calling this twice on one store would record
        // each signal twice.
        events.clear();
        // The handlers capture the fixture, which outlives the store created inside a test body,
        // and the connections end when that store is destroyed.
        QObject::connect(&store, &LocalSettingsStore::messageSoundChanged, [this](MessageSoundChoice v) {
            events.push_back("messageSound=" + rawValue(v).toStdString());
        });
        QObject::connect(&store, &LocalSettingsStore::callReturnStyleChanged, [this](CallReturnStyle v) {
            events.push_back("callReturnStyle=" + rawValue(v).toStdString());
        });
        QObject::connect(&store, &LocalSettingsStore::chatWallpaperChoiceChanged, [this](ChatWallpaperChoice v) {
            events.push_back("chatWallpaperChoice=" + rawValue(v).toStdString());
        });
        QObject::connect(&store, &LocalSettingsStore::chatWallpaperMotionChanged,
                         [this](bool v) { events.push_back(std::string("motion=") + (v ? "on" : "off")); });
        QObject::connect(&store, &LocalSettingsStore::chatWallpaperParallaxStrengthChanged,
                         [this](int v) { events.push_back("strength=" + std::to_string(v)); });
        // Written as density/speed/lightening, so {10, 20, 30} becomes "autumn=10/20/30".
        QObject::connect(&store, &LocalSettingsStore::autumnAppearanceChanged, [this](const AutumnAppearance& v) {
            events.push_back("autumn=" + std::to_string(v.density) + "/" + std::to_string(v.speed) + "/"
                             + std::to_string(v.lightening));
        });
        QObject::connect(&store, &LocalSettingsStore::eventBadgeDaysChanged,
                         [this](qint64 v) { events.push_back("eventBadgeDays=" + std::to_string(v)); });
        QObject::connect(&store, &LocalSettingsStore::weakNetModeChanged,
                         [this](bool v) { events.push_back(std::string("weakNet=") + (v ? "on" : "off")); });
        QObject::connect(&store, &LocalSettingsStore::statusesMutedChanged,
                         [this](bool v) { events.push_back(std::string("muted=") + (v ? "on" : "off")); });
        return events;
    }

    // Reads beneath the settings layer, where no default is filled in. A nullopt means the key was
    // never written, which a getter on the store cannot show.
    std::optional<UserDefaults::Value> stored(const QString& key) const { return defaults.object(key); }

    std::vector<std::string> events;
};

// Everything the store shows, for a case to state in one place.
struct Shown {
    MessageSoundChoice messageSound;
    CallReturnStyle callReturnStyle;
    ChatWallpaperChoice chatWallpaperChoice;
    int parallaxStrength;
    bool motion;
    AutumnAppearance autumn;
    qint64 eventBadgeDays;
    bool weakNetMode;
    bool statusesMuted;
};

// Uses EXPECT rather than ASSERT so that one wrong value does not hide the others. A failure is
// reported at the line in here, so the name of the running test tells which case it was.
void expectShows(const LocalSettingsStore& store, const Shown& want)
{
    EXPECT_EQ(store.messageSound(), want.messageSound);
    EXPECT_EQ(store.callReturnStyle(), want.callReturnStyle);
    EXPECT_EQ(store.chatWallpaperChoice(), want.chatWallpaperChoice);
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), want.parallaxStrength);
    EXPECT_EQ(store.chatWallpaperMotion(), want.motion);
    EXPECT_EQ(store.autumnAppearance(), want.autumn);
    EXPECT_EQ(store.eventBadgeDays(), want.eventBadgeDays);
    EXPECT_EQ(store.weakNetMode(), want.weakNetMode);
    EXPECT_EQ(store.statusesMuted(), want.statusesMuted);
}

} // namespace

TEST_F(LocalSettingsStoreTest, StartsFromTheStoredValues)
{
    defaults.set(Key::messageSound, QStringLiteral("vamo_bell_103.wav"));
    defaults.set(Key::callReturnStyle, QStringLiteral("floating"));
    defaults.set(Key::chatWallpaperChoice, QStringLiteral("autumn-landscape"));
    defaults.set(Key::chatWallpaperParallaxStrength, 35);
    // Only the density is stored; speed and lightening keep their defaults, which gives the
    // expected {20, 70, 0}.
    defaults.set(kDensity, 20);
    // The number of days and the weak network mode are kept as text, whereas the muted flag is a
    // real boolean. Values seeded here must use the same forms the setters write.
    defaults.set(Key::eventBadgeDays, QStringLiteral("30"));
    defaults.set(Key::weakNetMode, QStringLiteral("0"));
    defaults.set(Key::statusesMuted, true);

    LocalSettingsStore store(settings);
    // Compares addresses: the store works on the object it was given, not on a copy, so the
    // settings must outlive it.
    EXPECT_EQ(&store.settings(), &settings);
    expectShows(store, {.messageSound = MessageSoundChoice::vamoBell,
                        .callReturnStyle = CallReturnStyle::floating,
                        .chatWallpaperChoice = ChatWallpaperChoice::autumnLandscape,
                        .parallaxStrength = 35,
                        .motion = true,
                        .autumn = {20, 70, 0},
                        .eventBadgeDays = 30,
                        .weakNetMode = false,
                        .statusesMuted = true});
}

TEST_F(LocalSettingsStoreTest, FreshStoreGivesTheDefaults)
{
    LocalSettingsStore store(settings);
    // With nothing stored, motion and the weak network mode are on. An absent key must therefore
    // not be read as false.
    expectShows(store, {.messageSound = MessageSoundChoice::system,
                        .callReturnStyle = CallReturnStyle::banner,
                        .chatWallpaperChoice = ChatWallpaperChoice::theme,
                        .parallaxStrength = 60,
                        .motion = true,
                        .autumn = {70, 70, 0},
                        .eventBadgeDays = 14,
                        .weakNetMode = true,
                        .statusesMuted = false});
}

TEST_F(LocalSettingsStoreTest, SettersWriteThroughThenPublish)
{
    LocalSettingsStore store(settings);
    record(store);

    // Each signal must see the value already stored, so a second reader agrees at once.
    QObject::connect(&store, &LocalSettingsStore::messageSoundChanged,
                     [this](MessageSoundChoice v) { EXPECT_EQ(settings.messageSound(), v); });
    store.setMessageSound(MessageSoundChoice::silent);
    store.setCallReturnStyle(CallReturnStyle::floating);
    store.setChatWallpaperChoice(ChatWallpaperChoice::plain);
    store.setStatusesMuted(true);
    store.setWeakNetMode(false);
    store.setEventBadgeDays(7);
    store.setAutumnAppearance({10, 20, 30});

    // The list follows the order of the setter calls above, not the order in which the handlers
    // were connected.
    EXPECT_EQ(events, (std::vector<std::string>{"messageSound=silent", "callReturnStyle=floating",
                                                "chatWallpaperChoice=plain", "muted=on", "weakNet=off",
                                                "eventBadgeDays=7", "autumn=10/20/30"}));
    EXPECT_EQ(stored(Key::messageSound), UserDefaults::Value(QStringLiteral("silent")));
    EXPECT_EQ(stored(Key::callReturnStyle), UserDefaults::Value(QStringLiteral("floating")));
    EXPECT_EQ(stored(Key::chatWallpaperChoice), UserDefaults::Value(QStringLiteral("plain")));
    EXPECT_EQ(stored(Key::statusesMuted), UserDefaults::Value(true));
    // False is stored as the text "0", the form that the test of stored values seeds.
    EXPECT_EQ(stored(Key::weakNetMode), UserDefaults::Value(QStringLiteral("0")));
    EXPECT_EQ(stored(Key::eventBadgeDays), UserDefaults::Value(QStringLiteral("7")));
    // The appearance is spread over several keys, so it is read through the settings instead of as
    // one raw value.
    EXPECT_EQ(settings.autumnAppearance(), (AutumnAppearance{10, 20, 30}));

    // The same values again change nothing and say nothing.
    events.clear();
    // Equal values have to be filtered for each setting separately, so every setter used above is
    // called once more.
    store.setMessageSound(MessageSoundChoice::silent);
    store.setCallReturnStyle(CallReturnStyle::floating);
    store.setChatWallpaperChoice(ChatWallpaperChoice::plain);
    store.setStatusesMuted(true);
    store.setWeakNetMode(false);
    store.setEventBadgeDays(7);
    store.setAutumnAppearance({10, 20, 30});
    EXPECT_TRUE(events.empty());
}

TEST_F(LocalSettingsStoreTest, UnchangedValuesAreNotWritten)
{
    LocalSettingsStore store(settings);
    // The defaults read back as they are, so choosing them stores nothing.
    store.setCallReturnStyle(CallReturnStyle::banner);
    store.setWeakNetMode(true);
    store.setEventBadgeDays(14);
    // Comparing the getter would prove nothing here, as it returns the default either way. Only an
    // absent key shows that no write took place.
    EXPECT_EQ(stored(Key::callReturnStyle), std::nullopt);
    EXPECT_EQ(stored(Key::weakNetMode), std::nullopt);
    EXPECT_EQ(stored(Key::eventBadgeDays), std::nullopt);
}

TEST_F(LocalSettingsStoreTest, EventBadgeDaysAreClamped)
{
    LocalSettingsStore store(settings);
    // Pairs of given and expected days for the range 1 to 60. Both ends are tested from inside and
    // outside: 60 stays 60, while 61 becomes 60, and 0 or -5 becomes 1.
    const std::vector<std::pair<qint64, qint64>> cases{{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {60, 60}, {61, 60}, {1000, 60}};
    for (const auto& [given, expected] : cases) {
        store.setEventBadgeDays(given);
        EXPECT_EQ(store.eventBadgeDays(), expected) << given;
        // The settings are read as well, so the limit holds for what was stored and not just for
        // the store's own copy.
        EXPECT_EQ(settings.eventBadgeDays(), expected) << given;
    }
}

TEST_F(LocalSettingsStoreTest, EventBadgeDaysFoundAboveTheRangeReadAsSixty)
{
    defaults.set(Key::eventBadgeDays, QStringLiteral("90"));
    LocalSettingsStore store(settings);
    EXPECT_EQ(store.eventBadgeDays(), 60);

    record(store);
    defaults.set(Key::eventBadgeDays, QStringLiteral("75"));
    store.reload();
    // Reload compares the values as read, not the raw text. Both 90 and 75 read as 60, so the raw
    // change makes no signal.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(store.eventBadgeDays(), 60);
}

TEST_F(LocalSettingsStoreTest, StrengthAndMotionMoveTogether)
{
    LocalSettingsStore store(settings);
    record(store);

    // Motion is on exactly when the strength is above zero, so switching it off has to take the
    // strength to 0 too.
    store.setChatWallpaperMotion(false);
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), 0);
    EXPECT_FALSE(store.chatWallpaperMotion());
    store.setChatWallpaperMotion(true); // nothing running: the default strength
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), 60);
    // Strength is limited to 0 through 100: 140 becomes 100 here, and -3 further down becomes 0
    // and thereby stops the motion.
    store.setChatWallpaperParallaxStrength(140);
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), 100);
    store.setChatWallpaperMotion(true); // already moving: the strength stays
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), 100);
    store.setChatWallpaperParallaxStrength(-3);
    EXPECT_EQ(store.chatWallpaperParallaxStrength(), 0);
    EXPECT_EQ(stored(Key::chatWallpaperMotion), UserDefaults::Value(false));

    // Strength is announced before motion, and motion only when it flips. Going from 60 to 100
    // gives one entry, going from 100 to 0 gives two, and switching on what already moves gives
    // none.
    EXPECT_EQ(events, (std::vector<std::string>{"strength=0", "motion=off", "strength=60", "motion=on",
                                                "strength=100", "strength=0", "motion=off"}));
}

TEST_F(LocalSettingsStoreTest, AutumnAppearancePublishesWhatReadsBack)
{
    LocalSettingsStore store(settings);
    // Unlike the days, these values are not pulled to the nearest limit. 150 and -1 are dropped in
    // favour of the defaults, while 40 is in range and stays.
    store.setAutumnAppearance({150, -1, 40});
    // Out-of-range sliders do not count as stored and read as their defaults.
    EXPECT_EQ(store.autumnAppearance(), settings.autumnAppearance());
    EXPECT_EQ(store.autumnAppearance().lightening, 40);
}

TEST_F(LocalSettingsStoreTest, ReloadPublishesOnlyWhatChanged)
{
    LocalSettingsStore store(settings);
    record(store);
    // Nothing was written since the store was built, so a reload must stay silent.
    store.reload();
    EXPECT_TRUE(events.empty());

    // Another object over the same preferences writes behind the store's back.
    LocalSettings other(defaults);
    other.setMessageSound(MessageSoundChoice::vamoDrops);
    // This one write accounts for two entries below, strength=0 and motion=off.
    other.setChatWallpaperMotion(false);
    other.setEventBadgeDays(21);
    other.setStatusesMuted(true);
    store.reload();
    EXPECT_EQ(events, (std::vector<std::string>{"messageSound=vamo_drops_103.wav", "strength=0", "motion=off",
                                                "eventBadgeDays=21", "muted=on"}));
    EXPECT_EQ(store.messageSound(), MessageSoundChoice::vamoDrops);
    EXPECT_FALSE(store.chatWallpaperMotion());
    EXPECT_EQ(store.eventBadgeDays(), 21);
    EXPECT_TRUE(store.statusesMuted());

    // The settings left out of the first round are changed now, so the two lists together cover
    // each signal that the fixture records.
    events.clear();
    defaults.set(Key::callReturnStyle, QStringLiteral("floating"));
    defaults.set(Key::chatWallpaperChoice, QStringLiteral("admin"));
    defaults.set(kSpeed, 5);
    // A text that is not a known value counts as off. It does not fall back to the default, which
    // is on, and that is why a signal follows.
    defaults.set(Key::weakNetMode, QStringLiteral("yes"));
    store.reload();
    EXPECT_EQ(events, (std::vector<std::string>{"callReturnStyle=floating", "chatWallpaperChoice=admin",
                                                "autumn=70/5/0", "weakNet=off"}));
}

TEST_F(LocalSettingsStoreTest, PropertiesReachTheSameValues)
{
    LocalSettingsStore store(settings);
    record(store);
    // setProperty returns true only for a property declared on the class and a value it can
    // convert. A misspelt name would create a dynamic property and return false.
    EXPECT_TRUE(store.setProperty("statusesMuted", true));
    EXPECT_TRUE(store.setProperty("eventBadgeDays", qint64(90)));
    EXPECT_EQ(store.property("statusesMuted").toBool(), true);
    // 90 was given and 60 is read, so writing by property name goes through the same limit and
    // signal as the setter.
    EXPECT_EQ(store.property("eventBadgeDays").toLongLong(), 60);
    EXPECT_EQ(store.property("callReturnStyle").value<CallReturnStyle>(), CallReturnStyle::banner);
    EXPECT_EQ(events, (std::vector<std::string>{"muted=on", "eventBadgeDays=60"}));
}
