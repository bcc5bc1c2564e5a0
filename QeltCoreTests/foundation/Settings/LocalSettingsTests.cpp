/*
 * Checks the typed settings layer over a UserDefaults key-value store, together with the enums it
 * saves. Most tests put a raw value into the store and read it through LocalSettings, or write
 * through a setter and inspect the raw entry, so both the stored type and the tolerance of the
 * reader are fixed. Readers differ on purpose in the tables below: some parse text, some accept
 * numbers alone, some clamp and some fall back to a default. One test places two stores over the
 * same file to show that changes travel between them, and the last tests cover the enums without a
 * store.
 */
#include "Settings/LocalSettings.h"

#include "Appearance/TextScale.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"

#include <gtest/gtest.h>

using qelt::AudioRoutePref;
using qelt::AutumnAppearance;
using qelt::CallReturnStyle;
using qelt::ChatWallpaperChoice;
using qelt::LocalSettings;
using qelt::MessageSoundChoice;
using qelt::UserDefaults;
using qelt::VoicePlaybackSpeed;
using Key = LocalSettings::Key;
using Value = UserDefaults::Value;

namespace {

// The store is declared before settings because settings is built on it, and members are
// constructed in declaration order. GoogleTest creates a new fixture for each test, so every test
// here starts with an empty in-memory store.
class LocalSettingsTest : public ::testing::Test {
protected:
    UserDefaults store{UserDefaults::inMemory};
    LocalSettings settings{store};

    // Bypasses the typed getters, so a test can see the exact type and value written, or that the
    // key is absent.
    std::optional<Value> stored(const QString& key) const { return store.object(key); }
};

// The autumn keys are spelled out as literals, so a renamed key in the settings code makes the
// tests that use them fail.
const QString kDensity = QStringLiteral("autumn_density_086");
const QString kSpeed = QStringLiteral("autumn_speed_086");
const QString kLightening = QStringLiteral("autumn_lightening_086");

} // namespace

TEST_F(LocalSettingsTest, FreshStoreGivesEveryDefault)
{
    // An absent entry means true here, although an empty text under the same key reads as false.
    // Missing and unrecognised values are therefore separate cases for this flag.
    EXPECT_TRUE(settings.weakNetMode());
    EXPECT_EQ(settings.callAudioRoutePref(), AudioRoutePref::automatic);
    EXPECT_EQ(settings.eventBadgeDays(), 14);
    EXPECT_EQ(LocalSettings::eventBadgeDaysDefault, 14);
    EXPECT_EQ(settings.callReturnStyle(), CallReturnStyle::banner);
    EXPECT_EQ(settings.chatWallpaperChoice(), ChatWallpaperChoice::theme);
    EXPECT_EQ(settings.chatWallpaperParallaxStrength(), 60);
    EXPECT_TRUE(settings.chatWallpaperMotion());
    EXPECT_EQ(settings.autumnAppearance(), (AutumnAppearance{70, 70, 0}));
    EXPECT_EQ(settings.voicePlaybackSpeed(), VoicePlaybackSpeed::normal);
    EXPECT_EQ(settings.messageSound(), MessageSoundChoice::system);
    EXPECT_EQ(settings.notifPromptAtMs(), 0);
    // Text scale has no default at this level; the caller receives an empty optional and has to
    // deal with absence.
    EXPECT_EQ(settings.textScaleRaw(), std::nullopt);
    EXPECT_FALSE(settings.statusesMuted());
    EXPECT_FALSE(settings.hadSession());
}

TEST_F(LocalSettingsTest, KeysAreTheStoredNames)
{
    // These names are what saved data is filed under, so changing one would leave existing values
    // unread. The prefixes and number suffixes are part of the name. TextScale::storageKey must
    // equal Key::textScale, since both address the same entry.
    const std::vector<std::pair<QString, const char*>> keys = {
        {Key::textScale, "text_scale"},
        {Key::weakNetMode, "weak_net_mode"},
        {Key::callAudioRoutePref, "call_audio_route_pref"},
        {Key::eventBadgeDays, "event_badge_days"},
        {Key::statusesMuted, "flutter.statuses_muted"},
        {Key::hadSession, "flutter.had_session"},
        {Key::notifPromptAt, "flutter.notif_prompt_at"},
        {Key::callReturnStyle, "call_return_style"},
        {Key::chatWallpaperChoice, "chat_wallpaper"},
        {Key::chatWallpaperMotion, "chat_wallpaper_motion"},
        {Key::chatWallpaperParallaxStrength, "chat_wallpaper_parallax_strength"},
        {Key::messageSound, "message_sound_062"},
        {Key::voicePlaybackSpeed, "voice_playback_speed"},
        {Key::migratedV1, "native_migrated_v1"},
        {qelt::TextScale::storageKey, "text_scale"},
    };
    for (const auto& [key, name] : keys)
        EXPECT_EQ(key, QLatin1String(name));
    // The array comparison covers the order of the three names as well as their text.
    EXPECT_EQ(Key::flutterCallState,
              (std::array<QString, 3>{QStringLiteral("flutter.pending_call"), QStringLiteral("flutter.accepted_call_v1"),
                                      QStringLiteral("flutter.cancelled_calls")}));
}

TEST_F(LocalSettingsTest, WeakNetModeIsTrueOnlyForTheTextOne)
{
    // The value is turned into text and compared with exactly "1", without trimming or number
    // parsing, so "01" and " 1" are false. The boolean true passes for the same reason as the
    // integer 1, while the text "true" does not.
    const std::vector<std::pair<Value, bool>> cases = {
        {QStringLiteral("1"), true},         {QStringLiteral("0"), false}, {QStringLiteral("true"), false},
        {QStringLiteral("01"), false},       {QStringLiteral(" 1"), false}, {QStringLiteral(""), false},
        {qint64(1), true} /* its text is "1" */, {true, true},             {qint64(2), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(Key::weakNetMode, cases[i].first);
        EXPECT_EQ(settings.weakNetMode(), cases[i].second) << "case " << i;
    }
    // The setter stores the text "0" or "1", not a boolean, and the comparison with a string Value
    // would fail if that type changed.
    settings.setWeakNetMode(false);
    EXPECT_EQ(stored(Key::weakNetMode), Value(QStringLiteral("0")));
    settings.setWeakNetMode(true);
    EXPECT_EQ(stored(Key::weakNetMode), Value(QStringLiteral("1")));
}

TEST_F(LocalSettingsTest, EventBadgeDaysWriteClampsAndStoresText)
{
    // Writes are clamped to 1 through 60 before being stored as decimal text: -5 becomes "1" and
    // 61 becomes "60".
    const std::vector<std::pair<qint64, const char*>> cases = {
        {0, "1"}, {-5, "1"}, {1, "1"}, {30, "30"}, {60, "60"}, {61, "60"}, {std::numeric_limits<qint64>::max(), "60"},
    };
    for (const auto& [written, text] : cases) {
        settings.setEventBadgeDays(written);
        EXPECT_EQ(stored(Key::eventBadgeDays), Value(QString::fromLatin1(text))) << written;
    }
}

TEST_F(LocalSettingsTest, EventBadgeDaysReadParsesStrictly)
{
    // The reader wants an optional sign followed by ASCII digits, with a result above zero that
    // fits in qint64; otherwise it gives 14. The upper clamp belongs to the setter alone, so a
    // stored "90" is returned as 90. Values of other types go through their text: 7.5 fails on the
    // dot, while true reads as 1. The last but one digit row before the non-text values is one
    // above the qint64 maximum and falls back instead of wrapping.
    const std::vector<std::pair<Value, qint64>> cases = {
        {QStringLiteral("90"), 90},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("1"), 1},
        {QStringLiteral("-3"), 14},
        {QStringLiteral("0"), 14},
        {QStringLiteral("abc"), 14},
        {QStringLiteral("7 "), 14},
        {QStringLiteral(" 7"), 14},
        {QStringLiteral(""), 14},
        {QStringLiteral("+"), 14},
        {QStringLiteral("-"), 14},
        {QStringLiteral("+-7"), 14},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775808"), 14},
        {QStringLiteral("٣"), 14},
        {qint64(30), 30},
        {7.5, 14},
        {true, 1},
        {QVariantList{}, 14},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(Key::eventBadgeDays, cases[i].first);
        EXPECT_EQ(settings.eventBadgeDays(), cases[i].second) << "case " << i;
    }
}

TEST_F(LocalSettingsTest, ChoicesReadTheirRawValuesAndFallBack)
{
    // A text that is merely the start of a valid raw value ("autumn-landscape") is not accepted
    // and gives the default.
    store.set(Key::chatWallpaperChoice, QStringLiteral("autumn"));
    EXPECT_EQ(settings.chatWallpaperChoice(), ChatWallpaperChoice::theme);
    // Looping over allCases brings a newly listed choice into the round trip without touching this
    // test.
    for (ChatWallpaperChoice choice : qelt::allCases<ChatWallpaperChoice>) {
        settings.setChatWallpaperChoice(choice);
        EXPECT_EQ(stored(Key::chatWallpaperChoice), Value(qelt::rawValue(choice)));
        EXPECT_EQ(settings.chatWallpaperChoice(), choice);
    }

    store.set(Key::callAudioRoutePref, QStringLiteral("Auto"));
    EXPECT_EQ(settings.callAudioRoutePref(), AudioRoutePref::automatic);
    for (AudioRoutePref route : qelt::allCases<AudioRoutePref>) {
        settings.setCallAudioRoutePref(route);
        EXPECT_EQ(stored(Key::callAudioRoutePref), Value(qelt::rawValue(route)));
        EXPECT_EQ(settings.callAudioRoutePref(), route);
    }

    store.set(Key::messageSound, QStringLiteral("Default"));
    EXPECT_EQ(settings.messageSound(), MessageSoundChoice::system);
    for (MessageSoundChoice sound : qelt::allCases<MessageSoundChoice>) {
        settings.setMessageSound(sound);
        EXPECT_EQ(stored(Key::messageSound), Value(qelt::rawValue(sound)));
        EXPECT_EQ(settings.messageSound(), sound);
    }

    // The capital letter alone makes this unknown, so the result is banner and not floating: raw
    // values are matched with case.
    store.set(Key::callReturnStyle, QStringLiteral("Floating"));
    EXPECT_EQ(settings.callReturnStyle(), CallReturnStyle::banner);
    settings.setCallReturnStyle(CallReturnStyle::floating);
    EXPECT_EQ(stored(Key::callReturnStyle), Value(QStringLiteral("floating")));
    EXPECT_EQ(settings.callReturnStyle(), CallReturnStyle::floating);
}

TEST_F(LocalSettingsTest, StrengthWriteClampsAndSetsTheMotionFlagAfterIt)
{
    // The strength is clamped to 0 through 100, and the motion flag follows the clamped result:
    // 150 is stored as 100 with true, -5 as 0 with false. Strength is kept as an integer, which is
    // why the expected column is qint64.
    const std::vector<std::tuple<int, qint64, bool>> cases = {
        {150, 100, true}, {100, 100, true}, {42, 42, true}, {1, 1, true}, {0, 0, false}, {-5, 0, false},
    };
    for (const auto& [written, strength, motion] : cases) {
        settings.setChatWallpaperParallaxStrength(written);
        EXPECT_EQ(stored(Key::chatWallpaperParallaxStrength), Value(strength)) << written;
        EXPECT_EQ(stored(Key::chatWallpaperMotion), Value(motion)) << written;
    }
}

TEST_F(LocalSettingsTest, StrengthReadRoundsClampsAndFallsBack)
{
    // No motion flag is stored here, so the strength decides alone. Fractions round to the nearest
    // integer with halves going up (42.5 gives 43, 0.5 gives 1), then the result is limited to 0
    // through 100. Booleans are not taken as 1 or 0 and numeric text is not parsed; both give 60.
    const std::vector<std::pair<Value, int>> cases = {
        {42.5, 43},  {42.4, 42},  {99.5, 100}, {0.5, 1},          {-0.5, 0},
        {-3.0, 0},   {250.0, 100}, {qint64(80), 80}, {qint64(-1), 0}, {std::numeric_limits<qint64>::max(), 100},
        {true, 60},  {false, 60}, {QStringLiteral("50"), 60}, {QVariantList{}, 60},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(Key::chatWallpaperParallaxStrength, cases[i].first);
        EXPECT_EQ(settings.chatWallpaperParallaxStrength(), cases[i].second) << "case " << i;
    }
}

TEST_F(LocalSettingsTest, MotionFlagOffWinsOverTheStoredStrength)
{
    store.set(Key::chatWallpaperParallaxStrength, 80);
    // A false flag or a numeric zero forces the strength read to 0 while the stored 80 stays in
    // place. Any other number listed, such as 2, counts as on.
    const std::vector<std::pair<Value, int>> flags = {
        {false, 0},
        {qint64(0), 0},
        {0.0, 0},
        {true, 80},
        {qint64(2), 80},
        {QStringLiteral("0"), 80}, // a text is not a number: the strength decides
    };
    for (size_t i = 0; i < flags.size(); ++i) {
        store.set(Key::chatWallpaperMotion, flags[i].first);
        EXPECT_EQ(settings.chatWallpaperParallaxStrength(), flags[i].second) << "case " << i;
    }

    store.set(Key::chatWallpaperMotion, false);
    EXPECT_FALSE(settings.chatWallpaperMotion());
    // With the flag off the effective strength is 0, so switching on writes the default 60 and
    // overwrites the 80 that was still stored.
    settings.setChatWallpaperMotion(true);
    EXPECT_EQ(stored(Key::chatWallpaperParallaxStrength), Value(qint64(60)));
    EXPECT_EQ(stored(Key::chatWallpaperMotion), Value(true));
    EXPECT_EQ(settings.chatWallpaperParallaxStrength(), 60);
}

TEST_F(LocalSettingsTest, MotionSwitchKeepsARunningStrength)
{
    // Switching on when motion already runs at a strength above zero must leave the chosen value
    // alone.
    settings.setChatWallpaperParallaxStrength(35);
    settings.setChatWallpaperMotion(true);
    EXPECT_EQ(settings.chatWallpaperParallaxStrength(), 35);

    // Switching off writes 0 over the 35, so the earlier strength is gone and the next switch on
    // starts from 60.
    settings.setChatWallpaperMotion(false);
    EXPECT_EQ(stored(Key::chatWallpaperParallaxStrength), Value(qint64(0)));
    EXPECT_EQ(stored(Key::chatWallpaperMotion), Value(false));
    EXPECT_FALSE(settings.chatWallpaperMotion());

    settings.setChatWallpaperMotion(true);
    EXPECT_EQ(settings.chatWallpaperParallaxStrength(), 60);
}

TEST_F(LocalSettingsTest, AutumnFieldsCountOnlyPlainNumbersInRange)
{
    // The range 0 through 100 is tested before the fraction is cut off. So 100.5 and -0.5 are
    // refused, although cutting would give 100 and 0, while 55.9 becomes 55. Out-of-range values
    // give the default 70 rather than the nearest limit, unlike the parallax strength.
    const std::vector<std::pair<Value, int>> densities = {
        {qint64(150), 70}, {55.9, 55}, {qint64(0), 0}, {qint64(100), 100}, {100.5, 70}, {-0.5, 70},
        {qint64(-1), 70},  {0.9, 0},   {true, 70},     {QStringLiteral("50"), 70},
    };
    for (size_t i = 0; i < densities.size(); ++i) {
        store.set(kDensity, densities[i].first);
        EXPECT_EQ(settings.autumnAppearance().density, densities[i].second) << "case " << i;
    }
    // Both values are one past the limit, yet they read differently because each field has its own
    // default: 70 for speed, 0 for lightening.
    store.set(kSpeed, qint64(101));
    store.set(kLightening, qint64(101));
    EXPECT_EQ(settings.autumnAppearance().speed, 70);
    EXPECT_EQ(settings.autumnAppearance().lightening, 0);
}

TEST_F(LocalSettingsTest, AutumnWriteStoresTheIntegersAsGiven)
{
    settings.setAutumnAppearance({10, 20, 30});
    EXPECT_EQ(stored(kDensity), Value(qint64(10)));
    EXPECT_EQ(stored(kSpeed), Value(qint64(20)));
    EXPECT_EQ(stored(kLightening), Value(qint64(30)));
    EXPECT_EQ(settings.autumnAppearance(), (AutumnAppearance{10, 20, 30}));

    // The setter does not check the range, so 150 stays in the store and the reader rejects it
    // later. Fields are judged one by one: 150 and -5 turn into 70, while 40 is kept.
    settings.setAutumnAppearance({150, -5, 40});
    EXPECT_EQ(stored(kDensity), Value(qint64(150)));
    EXPECT_EQ(settings.autumnAppearance(), (AutumnAppearance{70, 70, 40}));
}

TEST_F(LocalSettingsTest, VoiceSpeedReadsExactRatesOnly)
{
    // The number must equal a known rate exactly; nothing is rounded to the closest one, so
    // 1.5000001 reads as normal. An integer 2 equals 2.0 and is accepted, but the text "1.5" is
    // not parsed.
    const std::vector<std::pair<Value, VoicePlaybackSpeed>> cases = {
        {1.5, VoicePlaybackSpeed::oneAndHalf},
        {2.0, VoicePlaybackSpeed::doubleSpeed},
        {qint64(2), VoicePlaybackSpeed::doubleSpeed},
        {1.0, VoicePlaybackSpeed::normal},
        {1.25, VoicePlaybackSpeed::normal},
        {1.5000001, VoicePlaybackSpeed::normal},
        {true, VoicePlaybackSpeed::normal},
        {QStringLiteral("1.5"), VoicePlaybackSpeed::normal},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(Key::voicePlaybackSpeed, cases[i].first);
        EXPECT_EQ(settings.voicePlaybackSpeed(), cases[i].second) << "case " << i;
    }
    // Rates are stored as doubles, even the whole ones.
    const std::vector<std::pair<VoicePlaybackSpeed, double>> writes = {
        {VoicePlaybackSpeed::normal, 1.0}, {VoicePlaybackSpeed::oneAndHalf, 1.5}, {VoicePlaybackSpeed::doubleSpeed, 2.0}};
    for (const auto& [speed, rate] : writes) {
        settings.setVoicePlaybackSpeed(speed);
        EXPECT_EQ(stored(Key::voicePlaybackSpeed), Value(rate));
        EXPECT_EQ(settings.voicePlaybackSpeed(), speed);
    }
}

TEST_F(LocalSettingsTest, NotificationPromptTimeTakesAnyNumber)
{
    // Fractions are cut toward zero, so -12.9 gives -12, not -13. A boolean counts as a number
    // here, in contrast to the strength and autumn readers, while text and containers give 0 even
    // when the text is numeric.
    const std::vector<std::pair<Value, qint64>> cases = {
        {qint64(1700000000123), 1700000000123}, {12.9, 12}, {-12.9, -12}, {true, 1},
        {QStringLiteral("5"), 0},               {QVariantMap{}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(Key::notifPromptAt, cases[i].first);
        EXPECT_EQ(settings.notifPromptAtMs(), cases[i].second) << "case " << i;
    }
    settings.setNotifPromptAtMs(1700000000999);
    EXPECT_EQ(stored(Key::notifPromptAt), Value(qint64(1700000000999)));
}

TEST_F(LocalSettingsTest, FlagsUseTheBooleanReadAndStoreBooleans)
{
    // These flags accept the text "YES" and the integer 0, a looser rule than weakNetMode, which
    // insists on "1". The two kinds of flag should not share a reader.
    store.set(Key::hadSession, QStringLiteral("YES"));
    store.set(Key::statusesMuted, qint64(0));
    EXPECT_TRUE(settings.hadSession());
    EXPECT_FALSE(settings.statusesMuted());

    // Writing replaces the earlier text and integer with real booleans, whatever type the entry
    // had before.
    settings.setHadSession(false);
    settings.setStatusesMuted(true);
    EXPECT_EQ(stored(Key::hadSession), Value(false));
    EXPECT_EQ(stored(Key::statusesMuted), Value(true));
    EXPECT_FALSE(settings.hadSession());
    EXPECT_TRUE(settings.statusesMuted());
}

TEST_F(LocalSettingsTest, TextScaleIsTheStoredTextOrAbsent)
{
    // The text is stored and returned unchanged. A number placed under the key by other means is
    // returned in text form, 1.5 as "1.5".
    settings.setTextScaleRaw(QStringLiteral("1.15"));
    EXPECT_EQ(stored(Key::textScale), Value(QStringLiteral("1.15")));
    EXPECT_EQ(settings.textScaleRaw(), QStringLiteral("1.15"));
    store.set(Key::textScale, 1.5);
    EXPECT_EQ(settings.textScaleRaw(), QStringLiteral("1.5"));
    // An empty optional removes the entry instead of storing an empty text, so a later read
    // reports absence again.
    settings.setTextScaleRaw(std::nullopt);
    EXPECT_FALSE(stored(Key::textScale));
}

TEST_F(LocalSettingsTest, ClearUserScopedRemovesOnlyTheCallReturnStyle)
{
    // Each setting below gets a value other than its default (false instead of true, 30 instead of
    // 14). Otherwise a setting that was wrongly cleared would still read as expected.
    settings.setCallReturnStyle(CallReturnStyle::floating);
    settings.setWeakNetMode(false);
    settings.setChatWallpaperChoice(ChatWallpaperChoice::plain);
    settings.setHadSession(true);
    settings.setEventBadgeDays(30);
    // A key that LocalSettings does not define must also survive, so clearing cannot simply empty
    // the store.
    store.set(QStringLiteral("qelt.other"), 1);

    settings.clearUserScoped();
    // The entry itself is gone, not overwritten with "banner"; the getter then supplies the
    // default.
    EXPECT_FALSE(stored(Key::callReturnStyle));
    EXPECT_EQ(settings.callReturnStyle(), CallReturnStyle::banner);
    EXPECT_EQ(stored(Key::weakNetMode), Value(QStringLiteral("0")));
    EXPECT_EQ(settings.chatWallpaperChoice(), ChatWallpaperChoice::plain);
    EXPECT_TRUE(settings.hadSession());
    EXPECT_EQ(settings.eventBadgeDays(), 30);
    EXPECT_EQ(stored(QStringLiteral("qelt.other")), Value(qint64(1)));
}

TEST_F(LocalSettingsTest, AnswersTheCallSettingsPort)
{
    settings.setWeakNetMode(false);
    settings.setCallAudioRoutePref(AudioRoutePref::bluetooth);
    // Reading through the base reference shows that code knowing just CallSettingsSource gets the
    // stored values.
    const qelt::CallSettingsSource& port = settings;
    EXPECT_FALSE(port.weakNetMode());
    EXPECT_EQ(port.callAudioRoutePref(), AudioRoutePref::bluetooth);
    // Comparing addresses proves that defaults() hands out the very store passed in, not a copy.
    EXPECT_EQ(&settings.defaults(), &store);
}

TEST(LocalSettingsSharing, ObjectsOverOneFileAgreeWithoutCaching)
{
    // Declared ahead of the stores, so it is in place when they are constructed and is destroyed
    // after them.
    qelt::test::TempHome home;
    UserDefaults appStore;
    // This is a second store object over the standard file, so it learns of changes through the
    // file. By contrast, app and sameStore below share one store object in memory.
    UserDefaults shareStore(UserDefaults::standardFilePath());
    LocalSettings app(appStore);
    LocalSettings share(shareStore);
    LocalSettings sameStore(appStore);

    // Reading before the write matters: if LocalSettings kept the value it had read, share would
    // still answer true after the change.
    EXPECT_TRUE(share.weakNetMode());
    app.setWeakNetMode(false);
    app.setChatWallpaperParallaxStrength(25);
    appStore.flush(); // another process sees the file once it is written and its watch fired
    // Without a stored value the strength would read 60, so 25 can come only from the reloaded
    // file.
    qelt::test::waitUntil(&shareStore, &UserDefaults::changed,
                          [&] { return share.chatWallpaperParallaxStrength() == 25; });
    EXPECT_FALSE(share.weakNetMode());
    EXPECT_EQ(share.chatWallpaperParallaxStrength(), 25);
    // The same trip in the other direction, which shows that neither store is tied to being the
    // writer or the reader.
    share.setMessageSound(MessageSoundChoice::vamoBell);
    shareStore.flush();
    qelt::test::waitUntil(&appStore, &UserDefaults::changed,
                          [&] { return app.messageSound() == MessageSoundChoice::vamoBell; });
    EXPECT_EQ(app.messageSound(), MessageSoundChoice::vamoBell);
    // No separate wait is needed, because sameStore reads the store that app has just been seen to
    // read.
    EXPECT_EQ(sameStore.messageSound(), MessageSoundChoice::vamoBell);
}

TEST(SettingsEnums, RawValuesAndTitles)
{
    // Rows follow the order of allCases and are compared by index, so reordering that list fails
    // the test as surely as changing a raw value or title.
    const std::vector<std::tuple<AudioRoutePref, const char*, QString>> routes = {
        {AudioRoutePref::automatic, "auto", QStringLiteral("Как обычно")},
        {AudioRoutePref::receiver, "receiver", QStringLiteral("Разговорный динамик")},
        {AudioRoutePref::speaker, "speaker", QStringLiteral("Громкая связь")},
        {AudioRoutePref::bluetooth, "bluetooth", QStringLiteral("Bluetooth-гарнитура")},
    };
    // ASSERT stops the test on a size mismatch, because the loop would otherwise index past the
    // end of the shorter list.
    ASSERT_EQ(qelt::allCases<AudioRoutePref>.size(), routes.size());
    for (size_t i = 0; i < routes.size(); ++i) {
        // The local name title hides the function of that name, so the call below needs its qelt::
        // prefix.
        const auto& [route, raw, title] = routes[i];
        EXPECT_EQ(qelt::allCases<AudioRoutePref>[i], route);
        EXPECT_EQ(qelt::rawValue(route), QLatin1String(raw));
        EXPECT_EQ(qelt::title(route), title);
        EXPECT_EQ(qelt::fromRawValue<AudioRoutePref>(QString::fromLatin1(raw)), route);
    }
    // fromRawValue reports an unknown text as an empty optional; replacing it with a default is
    // left to the settings getters.
    EXPECT_EQ(qelt::fromRawValue<AudioRoutePref>(u"AUTO"), std::nullopt);

    struct Wallpaper {
        ChatWallpaperChoice choice;
        const char* raw;
        QString title;
        bool opaque;
        bool motion;
    };
    // The two flags are independent: theme uses motion without needing opaque bubbles, while
    // autumnLandscape has both.
    const std::vector<Wallpaper> wallpapers = {
        {ChatWallpaperChoice::theme, "theme", QStringLiteral("Фон темы"), false, true},
        {ChatWallpaperChoice::admin, "admin", QStringLiteral("Фон из админки"), false, false},
        {ChatWallpaperChoice::plain, "plain", QStringLiteral("Без рисунка"), false, false},
        {ChatWallpaperChoice::autumnLandscape, "autumn-landscape", QStringLiteral("Осенние горы"), true, true},
    };
    ASSERT_EQ(qelt::allCases<ChatWallpaperChoice>.size(), wallpapers.size());
    for (size_t i = 0; i < wallpapers.size(); ++i) {
        const Wallpaper& w = wallpapers[i];
        EXPECT_EQ(qelt::allCases<ChatWallpaperChoice>[i], w.choice);
        EXPECT_EQ(qelt::rawValue(w.choice), QLatin1String(w.raw));
        EXPECT_EQ(qelt::title(w.choice), w.title);
        EXPECT_EQ(qelt::requiresOpaqueBubbles(w.choice), w.opaque);
        EXPECT_EQ(qelt::usesMotion(w.choice), w.motion);
        EXPECT_EQ(qelt::fromRawValue<ChatWallpaperChoice>(QString::fromLatin1(w.raw)), w.choice);
    }

    EXPECT_EQ(qelt::title(CallReturnStyle::banner), QStringLiteral("Верхняя панель"));
    EXPECT_EQ(qelt::title(CallReturnStyle::floating), QStringLiteral("Плавающая кнопка"));
    EXPECT_EQ(qelt::allCases<CallReturnStyle>, (std::array{CallReturnStyle::banner, CallReturnStyle::floating}));

    // Some raw values are file names, and the extension is part of the stored value.
    const std::vector<const char*> sounds = {"default",           "silent",             "msg_received.caf",
                                             "vamo_bell_103.wav", "vamo_pulse_103.wav", "vamo_drops_103.wav"};
    ASSERT_EQ(qelt::allCases<MessageSoundChoice>.size(), sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        EXPECT_EQ(qelt::rawValue(qelt::allCases<MessageSoundChoice>[i]), QLatin1String(sounds[i]));
        EXPECT_EQ(qelt::fromRawValue<MessageSoundChoice>(QString::fromLatin1(sounds[i])), qelt::allCases<MessageSoundChoice>[i]);
    }
    EXPECT_EQ(qelt::fromRawValue<MessageSoundChoice>(u"Silent"), std::nullopt);

    // Here the raw value is a number. For 1.25 the result is empty, whereas the settings getter
    // turns the same number into normal.
    EXPECT_EQ(qelt::fromRawValue<VoicePlaybackSpeed>(1.5), VoicePlaybackSpeed::oneAndHalf);
    EXPECT_EQ(qelt::fromRawValue<VoicePlaybackSpeed>(1.25), std::nullopt);
}

TEST(SettingsEnums, CallReturnStyleFromKeyNeverFails)
{
    // fromKey returns a plain style, not an optional, so absent, empty, padded and wrongly cased
    // input all become banner.
    const std::vector<std::pair<std::optional<QString>, CallReturnStyle>> cases = {
        {QStringLiteral("floating"), CallReturnStyle::floating}, {QStringLiteral("Floating"), CallReturnStyle::banner},
        {QStringLiteral("banner"), CallReturnStyle::banner},     {QStringLiteral(" floating"), CallReturnStyle::banner},
        {QString(), CallReturnStyle::banner},                    {std::nullopt, CallReturnStyle::banner},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(qelt::fromKey<CallReturnStyle>(cases[i].first), cases[i].second) << "case " << i;
    // The stricter counterpart leaves failure visible: "Floating" and an empty text give no value
    // here, though fromKey maps both to banner.
    EXPECT_EQ(qelt::fromRawValue<CallReturnStyle>(u"floating"), CallReturnStyle::floating);
    EXPECT_EQ(qelt::fromRawValue<CallReturnStyle>(u"banner"), CallReturnStyle::banner);
    EXPECT_EQ(qelt::fromRawValue<CallReturnStyle>(u"Floating"), std::nullopt);
    EXPECT_EQ(qelt::fromRawValue<CallReturnStyle>(u""), std::nullopt);
}
