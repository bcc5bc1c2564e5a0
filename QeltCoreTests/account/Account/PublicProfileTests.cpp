/*
 * Checks how a person's public card is read from JSON and what display text comes out of it: full
 * name, call title, login label, avatar address and the detail rows. card() turns a JSON literal
 * into a profile, and the tests compare the strings derived from it. rows() takes a time zone, so
 * the date tests push one card through several zones and expect a stored calendar date to stay
 * put, while a device-clock value follows the zone. The closing tests cover the date formatter and
 * the shorter UserBrief, which shares the special name of the system account.
 */
#include "Account/PublicProfile.h"

#include <gtest/gtest.h>

using namespace qelt;
using Kind = PublicProfileRow::Kind;

namespace {

// A literal that does not read marks the test as failed without stopping it, and the empty profile
// returned then spares the caller from touching an empty optional.
PublicProfile card(const char* json)
{
    auto profile = PublicProfile::fromJSON(JSONValue::fromData(json));
    EXPECT_TRUE(profile) << json;
    return profile.value_or(PublicProfile{});
}

// The far ends matter here: Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind, so a date
// wrongly converted as an instant lands on a neighbouring day in at least one of them.
const std::vector<QTimeZone> zones{QTimeZone::utc(), QTimeZone("Europe/Moscow"), QTimeZone("America/Los_Angeles"),
                                   QTimeZone("Pacific/Kiritimati"), QTimeZone("Pacific/Pago_Pago")};

TEST(PublicProfileTests, OnlyACardWithAnIdReads)
{
    // An empty or null id counts as no id, even when other members are present.
    for (const char* json : {"[]", "{}", R"({"id": ""})", R"({"id": null, "firstName": "A"})"})
        EXPECT_FALSE(PublicProfile::fromJSON(JSONValue::fromData(json))) << json;
    // A member of the wrong type does not reject the card: the number 5 leaves the first name
    // unset, and the text "yes" does not switch readOnly on.
    const PublicProfile p = card(R"({"id": "u2", "firstName": 5, "readOnly": "yes", "blockedByMe": false})");
    EXPECT_EQ(p.firstName, std::nullopt);
    EXPECT_FALSE(p.readOnly);
    EXPECT_EQ(p.blockedByMe, false);
}

TEST(PublicProfileTests, Names)
{
    struct Case {
        const char* json;
        const char* name;
        const char* callTitle;
        const char* loginLabel;
    };
    // The maiden name goes in brackets after a last name and stands in its place when there is
    // none; a blank last name counts as none. The call title is last name then first name with
    // only its outer ends trimmed, so " Анна " keeps its leading space and the first case has two
    // spaces in the middle. The system id replaces the name but not the call title.
    const Case cases[] = {
        {R"({"id": "u", "firstName": " Анна ", "middleName": "Петровна", "lastName": "Иванова", "maidenName": "Смирнова", "login": "anna"})",
         "Анна Петровна Иванова (Смирнова)", "Иванова  Анна", "@anna"},
        {R"({"id": "u", "firstName": "Анна", "maidenName": "Смирнова"})", "Анна Смирнова", "Анна", "@"},
        {R"({"id": "u", "firstName": "Анна", "lastName": "  "})", "Анна", "Анна", "@"},
        {R"({"id": "u"})", "", "", "@"},
        {R"({"id": "vamo-system", "firstName": "X", "lastName": "Y"})", "Система", "Y X", "@"},
    };
    for (const Case& c : cases) {
        const PublicProfile p = card(c.json);
        EXPECT_EQ(p.name(), QString::fromUtf8(c.name)) << c.json;
        EXPECT_EQ(p.callTitle(), QString::fromUtf8(c.callTitle)) << c.json;
        EXPECT_EQ(p.loginLabel(), QString::fromUtf8(c.loginLabel)) << c.json;
    }
}

TEST(PublicProfileTests, AvatarAddress)
{
    const QString base = QStringLiteral("https://qelt.example");
    EXPECT_EQ(card(R"({"id": "u"})").avatarURL(base), std::nullopt);
    EXPECT_EQ(card(R"({"id": "u", "avatarUrl": ""})").avatarURL(base), std::nullopt);
    // A path is put after the base, while a full address is returned as it came.
    EXPECT_EQ(card(R"({"id": "u", "avatarUrl": "/uploads/a.png"})").avatarURL(base),
              QStringLiteral("https://qelt.example/uploads/a.png"));
    EXPECT_EQ(card(R"({"id": "u", "avatarUrl": "https://cdn/a.png"})").avatarURL(base), QStringLiteral("https://cdn/a.png"));
}

TEST(PublicProfileTests, RowsInKindOrderWithTheirTexts)
{
    const PublicProfile p = card(R"({"id": "u", "bio": " о себе ", "maritalStatus": "widowed", "gender": "female",
        "birthDate": "1990-03-05", "phone": "+7 900 000-00-00", "secondName": "Ася"})");
    // The members above stand in another order, so this order comes from the rows themselves. The
    // bio keeps its outer spaces, unlike the names.
    const std::vector<PublicProfileRow> expected{
        {Kind::secondName, QStringLiteral("Ася")},
        {Kind::phone, QStringLiteral("+7 900 000-00-00")},
        {Kind::birthDate, QStringLiteral("05.03.1990")},
        {Kind::gender, QStringLiteral("Женский")},
        {Kind::maritalStatus, QStringLiteral("Вдовец/вдова")},
        {Kind::bio, QStringLiteral(" о себе ")},
    };
    EXPECT_EQ(p.rows(QTimeZone::utc()), expected);
}

TEST(PublicProfileTests, UnknownCodesAndEmptyTextsGiveNoRow)
{
    const PublicProfile p = card(R"({"id": "u", "gender": "unspecified", "maritalStatus": "complicated",
        "phone": "", "secondName": "", "bio": ""})");
    EXPECT_TRUE(p.rows(QTimeZone::utc()).empty());
    const std::pair<const char*, const char*> marital[] = {
        {"single", "Не в браке"}, {"married", "В браке"}, {"divorced", "В разводе"}, {"widowed", "Вдовец/вдова"}};
    for (const auto& [code, label] : marital) {
        PublicProfile q;
        q.id = QStringLiteral("u");
        q.maritalStatus = QString::fromUtf8(code);
        ASSERT_EQ(q.rows(QTimeZone::utc()).size(), 1u);
        EXPECT_EQ(q.rows(QTimeZone::utc())[0].value, QString::fromUtf8(label));
    }
    // No id is set here: building the rows does not need one.
    PublicProfile male;
    male.gender = QStringLiteral("male");
    EXPECT_EQ(male.rows(QTimeZone::utc()).at(0).value, QStringLiteral("Мужской"));
}

// A birth date names the same day in every zone, whichever wire form it came in.
TEST(PublicProfileTests, BirthDateIsTheSameDayInEveryZone)
{
    // Noon UTC is already 02:00 on 6 March in Kiritimati, and midnight UTC is still 4 March in Los
    // Angeles, so the day has to be taken from the written date. The last form is a bare JSON
    // number.
    for (const char* wire : {R"("1990-03-05")", R"("1990-03-05T00:00:00.000Z")", R"("1990-03-05T12:00:00.000Z")",
                             R"("1990-03-05T23:30:00")", "19900305"}) {
        const PublicProfile p = card((std::string(R"({"id": "u", "birthDate": )") + wire + "}").c_str());
        for (const QTimeZone& zone : zones) {
            const auto rows = p.rows(zone);
            ASSERT_EQ(rows.size(), 1u) << wire;
            EXPECT_EQ(rows[0].value, QStringLiteral("05.03.1990")) << wire << " in " << zone.id().toStdString();
        }
    }
    // Midnight UTC on 1 January is still 1989 in Los Angeles, so a converted date would show the
    // wrong year.
    const PublicProfile yearOnly = card(R"({"id": "u", "birthDate": "1990-01-01T00:00:00Z", "birthYearOnly": true})");
    for (const QTimeZone& zone : zones)
        EXPECT_EQ(yearOnly.rows(zone).at(0).value, QStringLiteral("1990"));
}

// A value made on the device's own clock (not UTC) is read on the zone's wall clock.
TEST(PublicProfileTests, ALocalInstantIsReadInTheGivenZone)
{
    PublicProfile p;
    p.id = QStringLiteral("u");
    const auto instant = DartDateTime::utc(1990, 3, 5, 2); // 02:00 UTC
    ASSERT_TRUE(instant);
    p.birthDate = instant->toLocal();
    EXPECT_EQ(p.rows(QTimeZone::utc()).at(0).value, QStringLiteral("05.03.1990"));
    // 02:00 UTC is 18:00 of the day before in Los Angeles, eight hours behind.
    EXPECT_EQ(p.rows(QTimeZone("America/Los_Angeles")).at(0).value, QStringLiteral("04.03.1990"));
}

TEST(NumericDateTests, PadsDayMonthAndYear)
{
    EXPECT_EQ(numericDate(1990, 3, 5), QStringLiteral("05.03.1990"));
    // Years are padded to four digits, so 812 becomes 0812; a longer year is not cut.
    EXPECT_EQ(numericDate(812, 12, 31), QStringLiteral("31.12.0812"));
    EXPECT_EQ(numericDate(12345, 1, 1), QStringLiteral("01.01.12345"));
}

TEST(UserBriefTests, ReadsAndNames)
{
    const auto brief = UserBrief::fromJSON(
        JSONValue::fromData(R"({"id": "u2", "login": "boris", "firstName": "Борис", "lastName": "Петров"})"));
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->name(), QStringLiteral("Борис Петров"));
    // The system account gets its fixed name even when the answer holds nothing but the id.
    EXPECT_EQ(UserBrief::fromJSON(JSONValue::fromData(R"({"id": "vamo-system"})"))->name(), QStringLiteral("Система"));
    EXPECT_FALSE(UserBrief::fromJSON(JSONValue::fromData(R"({"login": "x"})")));
}

} // namespace
