/*
 * Checks how media auto-download rules are loaded from and saved to a key-value store, using
 * in-memory stores so that no file is involved. The first test follows a policy from the default,
 * through one change, to a second settings object over the same store. The second test puts a
 * value under the key before the settings are constructed, because loading happens in the
 * constructor. Both compare the policy object with the raw value under the storage key.
 */
#include "Settings/MediaAutoDownloadSettings090.h"

#include "Settings/UserDefaults.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Kind = MediaAutoDownloadKind090;
using Profile = MediaAutoDownloadProfile090;
const QString key = MediaAutoDownloadPolicy090::storageKey;

} // namespace

TEST(MediaAutoDownloadSettings090, AFreshStoreGivesTheDefaultAndStaysEmptyUntilAChange)
{
    UserDefaults defaults(UserDefaults::inMemory);
    MediaAutoDownloadSettings090 settings(defaults);
    EXPECT_EQ(settings.policy(), MediaAutoDownloadPolicy090{});
    EXPECT_FALSE(defaults.object(key));

    QSignalSpy published(&settings, &MediaAutoDownloadSettings090::policyChanged);
    // The same rule again: nothing stored, nothing published.
    settings.set(MediaAutoDownloadPolicy090{}.mobile, Profile::mobile);
    EXPECT_FALSE(defaults.object(key));
    EXPECT_EQ(published.size(), 0);

    // Stored before it is published, with an unsupported limit made 5.
    std::optional<QString> seenByObserver;
    // The lambda runs inside the set() below, so it captures what the store holds at the moment of
    // the signal. If the signal came before the store was written, it would capture nothing and
    // the ASSERT_TRUE would fail.
    QObject::connect(&settings, &MediaAutoDownloadSettings090::policyChanged,
                     [&] { seenByObserver = defaults.string(key); });
    settings.set(MediaAutoDownloadRule090{true, {Kind::video}, 7}, Profile::roaming);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(settings.policy().roaming, (MediaAutoDownloadRule090{true, {Kind::video}, 5}));
    ASSERT_TRUE(seenByObserver);
    EXPECT_EQ(seenByObserver->toUtf8(), settings.policy().stored());

    // A later start reads what was stored.
    MediaAutoDownloadSettings090 again(defaults);
    EXPECT_EQ(again.policy(), settings.policy());
}

TEST(MediaAutoDownloadSettings090, LoadingNormalisesOrFallsBackWholeAndWritesNothing)
{
    MediaAutoDownloadPolicy090 custom;
    custom.wifi = MediaAutoDownloadRule090{true, {Kind::photo, Kind::file}, 25};
    const QString good = QString::fromUtf8(custom.stored());
    QString oddLimit = good;
    oddLimit.replace(QStringLiteral("\"limitMiB\":25"), QStringLiteral("\"limitMiB\":3"));
    QString sticker = good;
    sticker.replace(QStringLiteral("\"file\""), QStringLiteral("\"sticker\""));
    // QString::replace leaves the text alone when the pattern is absent. Without these two checks,
    // a change in the stored format would quietly turn both cases into copies of the good one.
    ASSERT_NE(oddLimit, good);
    ASSERT_NE(sticker, good);

    struct Case {
        const char* name;
        UserDefaults::Value stored;
        qint64 wifiLimit;
        bool isDefault;
    };
    // A limit of 3 loads as 5 and the rest of the rule stays, so the policy still differs from the
    // default. An unknown kind discards the whole policy: the text still says 25, yet the limit
    // read is the default 10.
    const std::vector<Case> cases{
        {"as stored", good, 25, false},
        {"unsupported limit", oddLimit, 5, false},
        {"an unknown kind", sticker, 10, true},
        {"not JSON", QStringLiteral("{wifi"), 10, true},
        {"not text", qint64(3), 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults(UserDefaults::inMemory);
        defaults.set(key, c.stored);
        MediaAutoDownloadSettings090 settings(defaults);
        EXPECT_EQ(settings.policy().wifi.limitMiB, c.wifiLimit);
        EXPECT_EQ(settings.policy() == MediaAutoDownloadPolicy090{}, c.isDefault);
        EXPECT_EQ(defaults.object(key), std::optional(c.stored)); // loading writes nothing back
    }
}
