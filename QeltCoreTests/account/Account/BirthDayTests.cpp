#include "Account/BirthDay.h"
#include "Account/User.h"
#include "Harness/ProcessZone.h"

#include <QtCore/QTimeZone>
#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <ctime>

using namespace qelt;

namespace {

const std::vector<QByteArray> zones{"UTC", "Europe/Moscow", "America/Los_Angeles", "Pacific/Kiritimati"};

using qelt::test::ProcessZone;

User decoded(const QByteArray& birthDate)
{
    return User::fromJSON(JSONValue::fromData(QByteArray(R"({"id": "u", "birthDate": )") + birthDate + '}'));
}

} // namespace

TEST(BirthDayTest, ZonesExist)
{
    for (const QByteArray& zone : zones)
        EXPECT_TRUE(QTimeZone(zone).isValid()) << zone.constData();
}

// A birthday read in one zone, kept, and read back in another is the same day,
// including 31 December 1994, a day Kiritimati skipped when it crossed the date line.
TEST(BirthDayTest, DayNeverMovesThroughAZoneRoundTrip)
{
    struct Case {
        QByteArray wire;
        BirthDay day;
        const char* shown;
    };
    const std::vector<Case> cases{
        {R"("1990-03-05")", {1990, 3, 5}, "05.03.1990"},
        {R"("1990-03-05T00:00:00.000")", {1990, 3, 5}, "05.03.1990"},
        {R"("1990-03-05T00:00:00.000Z")", {1990, 3, 5}, "05.03.1990"},
        {R"("1990-03-05T23:30:00.000Z")", {1990, 3, 5}, "05.03.1990"},
        {R"(19900305)", {1990, 3, 5}, "05.03.1990"},
        {R"("1994-12-31")", {1994, 12, 31}, "31.12.1994"},
        {R"("1994-12-31T00:00:00.000")", {1994, 12, 31}, "31.12.1994"},
        {R"("1988-04-17T12:00:00.000Z")", {1988, 4, 17}, "17.04.1988"},
        // Moscow's clocks jumped at midnight in spring 1981: local midnight did not exist.
        {R"("1981-04-01")", {1981, 4, 1}, "01.04.1981"},
    };
    for (const Case& c : cases) {
        for (const QByteArray& readZone : zones) {
            QString stored;
            {
                ProcessZone zone(readZone);
                const User user = decoded(c.wire);
                ASSERT_EQ(user.birthDate, c.day) << c.wire.constData() << " read in " << readZone.constData();
                EXPECT_EQ(User::formatBirth(user.birthDate, false), QString::fromUtf8(c.shown));
                stored = user.storedJSON();
            }
            for (const QByteArray& laterZone : zones) {
                ProcessZone zone(laterZone);
                const auto restored = User::fromStoredJSON(stored);
                ASSERT_TRUE(restored);
                EXPECT_EQ(restored->birthDate, c.day) << c.wire.constData() << " read in " << readZone.constData()
                                                      << ", restored in " << laterZone.constData();
                EXPECT_EQ(User::formatBirth(restored->birthDate, false), QString::fromUtf8(c.shown));
                // Written again it is the same text: nothing drifts from one save to the next.
                EXPECT_EQ(restored->storedJSON(), stored);
            }
        }
    }
}

TEST(BirthDayTest, WireStringIsNoonUTC)
{
    EXPECT_EQ(BirthDay({1990, 3, 5}).wireString(), QStringLiteral("1990-03-05T12:00:00.000Z"));
    EXPECT_EQ(BirthDay({812, 1, 9}).wireString(), QStringLiteral("0812-01-09T12:00:00.000Z"));
    EXPECT_EQ(BirthDay({1994, 12, 31}).wireString(), QStringLiteral("1994-12-31T12:00:00.000Z"));
    // Beyond the range of a wire date there is no text, and the user writes null.
    EXPECT_EQ(BirthDay({400000, 1, 1}).wireString(), std::nullopt);
    User user;
    user.id = QStringLiteral("u");
    user.birthDate = BirthDay{400000, 1, 1};
    EXPECT_TRUE(user.toJSON()["birthDate"].isNull());
}

TEST(BirthDayTest, WireStringReadsBackAsTheSameDay)
{
    for (const BirthDay day : {BirthDay{1900, 1, 1}, BirthDay{1990, 1, 1}, BirthDay{2000, 2, 29}, BirthDay{1999, 12, 31},
                               BirthDay{-44, 3, 15}}) {
        const auto text = day.wireString();
        ASSERT_TRUE(text);
        EXPECT_EQ(BirthDay::fromJSON(JSONValue(*text)), day) << text->toStdString();
    }
}
