/*
 * Pins down the User value: how it is read from server JSON, written back, kept as stored text,
 * compared, hashed and turned into a display name or birth date. Decoding is strict about JSON
 * types and throws a DecodingError with the path, except for the birth date, which becomes empty
 * when unreadable, and the system account, whose fixed fields override the input. The stored form
 * goes through the same fields but gives no user instead of throwing. Many tests share one
 * filled-in record and compare whole users, so a field that is lost or altered shows up as an
 * inequality.
 */
#include "Account/User.h"
#include "Values/DecodingError.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace qelt;

namespace {

JSONValue parse(const char* json) { return JSONValue::fromData(QByteArray(json)); }

// A record with nearly all fields set; readOnly and isSystemAccount keep their defaults. The
// decoding test spells out the same values in JSON, and the equality, hash and name tests start
// from it, so a change here must be made there as well.
User fullUser()
{
    User user;
    user.id = QStringLiteral("u-17");
    user.login = QStringLiteral("ivanova");
    user.phone = QStringLiteral("+7 900 123-45-67");
    user.firstName = QStringLiteral("Анна");
    user.lastName = QStringLiteral("Иванова");
    user.middleName = QStringLiteral("Петровна");
    user.secondName = QStringLiteral("Нюра");
    user.maidenName = QStringLiteral("Смирнова");
    user.avatarUrl = QStringLiteral("/uploads/avatars/u-17.jpg");
    user.bio = QStringLiteral("Хранитель семейного альбома");
    user.birthDate = BirthDay{1988, 4, 17};
    user.birthYearOnly = false;
    user.gender = QStringLiteral("female");
    user.maritalStatus = QStringLiteral("married");
    user.isAdmin = true;
    user.themeId = QStringLiteral("autumn");
    user.settings = JSONObject{{QStringLiteral("privacy"), JSONValue::object({{QStringLiteral("showPhone"), true}})},
                               {QStringLiteral("appearance"), JSONValue::object({{QStringLiteral("mode"), "dark"}})}};
    return user;
}

} // namespace

TEST(UserJSONTest, FullObjectDecodesEveryField)
{
    // The JSON also has termsAcceptedVersion, which User does not hold; unknown members are passed
    // over without an error.
    const User user = User::fromJSON(parse(R"({
        "id": "u-17", "login": "ivanova", "phone": "+7 900 123-45-67",
        "firstName": "Анна", "lastName": "Иванова", "middleName": "Петровна",
        "secondName": "Нюра", "maidenName": "Смирнова", "avatarUrl": "/uploads/avatars/u-17.jpg",
        "bio": "Хранитель семейного альбома", "birthDate": "1988-04-17T12:00:00.000Z",
        "birthYearOnly": false, "gender": "female", "maritalStatus": "married",
        "readOnly": false, "isSystemAccount": false, "isAdmin": true, "themeId": "autumn",
        "settings": {"privacy": {"showPhone": true}, "appearance": {"mode": "dark"}},
        "termsAcceptedVersion": "3"
    })"));
    EXPECT_EQ(user, fullUser());
}

TEST(UserJSONTest, IdAloneTakesEveryDefault)
{
    const User user = User::fromJSON(parse(R"({"id": "u-1"})"));
    EXPECT_EQ(user.id, u"u-1");
    // Missing members fall into two groups: login, phone and the first and last names become empty
    // text, while the other names, avatar, bio, birth date, theme and settings stay without a
    // value.
    EXPECT_EQ(user.login, u"");
    EXPECT_EQ(user.phone, u"");
    EXPECT_EQ(user.firstName, u"");
    EXPECT_EQ(user.lastName, u"");
    EXPECT_EQ(user.middleName, std::nullopt);
    EXPECT_EQ(user.secondName, std::nullopt);
    EXPECT_EQ(user.maidenName, std::nullopt);
    EXPECT_EQ(user.avatarUrl, std::nullopt);
    EXPECT_EQ(user.bio, std::nullopt);
    EXPECT_EQ(user.birthDate, std::nullopt);
    EXPECT_FALSE(user.birthYearOnly);
    // These two have a word as their default, not empty text.
    EXPECT_EQ(user.gender, u"unspecified");
    EXPECT_EQ(user.maritalStatus, u"unspecified");
    EXPECT_FALSE(user.readOnly);
    EXPECT_FALSE(user.isSystemAccount);
    EXPECT_FALSE(user.isAdmin);
    EXPECT_EQ(user.themeId, std::nullopt);
    EXPECT_EQ(user.settings, std::nullopt);
}

TEST(UserJSONTest, NullMembersReadAsMissing)
{
    // Compared with a user decoded from the id alone, so null and missing must give the same
    // result. The id itself is the exception: a null there is refused, as the next test shows.
    const User user = User::fromJSON(parse(R"({
        "id": "u-1", "login": null, "firstName": null, "middleName": null, "avatarUrl": null,
        "birthDate": null, "birthYearOnly": null, "gender": null, "isAdmin": null,
        "themeId": null, "settings": null
    })"));
    EXPECT_EQ(user, User::fromJSON(parse(R"({"id": "u-1"})")));
}

TEST(UserJSONTest, RefusesWhatIsNoUser)
{
    // One refused input with the kind of error and the path to the member at fault; an empty path
    // means the top-level value itself.
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        QStringList path;
    };
    // An absent id gives keyNotFound, a null id valueNotFound, and a wrong JSON type typeMismatch.
    // Nothing is converted: isAdmin refuses both "true" and 1, phone refuses a number, and
    // settings refuses the text "{}" although it would parse as an object.
    const std::vector<Case> cases{
        {R"([])", DecodingError::Kind::typeMismatch, {}},
        {R"("u-1")", DecodingError::Kind::typeMismatch, {}},
        {R"(null)", DecodingError::Kind::typeMismatch, {}},
        {R"({})", DecodingError::Kind::keyNotFound, {"id"}},
        {R"({"id": null})", DecodingError::Kind::valueNotFound, {"id"}},
        {R"({"id": 17})", DecodingError::Kind::typeMismatch, {"id"}},
        {R"({"id": "u", "login": 5})", DecodingError::Kind::typeMismatch, {"login"}},
        {R"({"id": "u", "phone": 79001234567})", DecodingError::Kind::typeMismatch, {"phone"}},
        {R"({"id": "u", "firstName": ["Анна"]})", DecodingError::Kind::typeMismatch, {"firstName"}},
        {R"({"id": "u", "middleName": {}})", DecodingError::Kind::typeMismatch, {"middleName"}},
        {R"({"id": "u", "themeId": 3})", DecodingError::Kind::typeMismatch, {"themeId"}},
        {R"({"id": "u", "isAdmin": "true"})", DecodingError::Kind::typeMismatch, {"isAdmin"}},
        {R"({"id": "u", "isAdmin": 1})", DecodingError::Kind::typeMismatch, {"isAdmin"}},
        {R"({"id": "u", "birthYearOnly": "1"})", DecodingError::Kind::typeMismatch, {"birthYearOnly"}},
        {R"({"id": "u", "gender": false})", DecodingError::Kind::typeMismatch, {"gender"}},
        {R"({"id": "u", "settings": [1, 2]})", DecodingError::Kind::typeMismatch, {"settings"}},
        {R"({"id": "u", "settings": "{}"})", DecodingError::Kind::typeMismatch, {"settings"}},
    };
    for (const Case& c : cases) {
        try {
            User::fromJSON(parse(c.json));
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << c.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(error.codingPath(), c.path) << c.json;
        }
    }
}

TEST(UserJSONTest, SettingsThatAreNoObjectSayWhy)
{
    try {
        User::fromJSON(parse(R"({"id": "u", "settings": []})"));
        FAIL();
    } catch (const DecodingError& error) {
        // Settings of the wrong type carry their own description besides the kind and path.
        EXPECT_EQ(error.debugDescription(), u"settings — не объект");
        EXPECT_EQ(error.codingPath().last(), u"settings");
    }
}

TEST(UserJSONTest, BirthDateIsReadLeniently)
{
    // The json member holds a raw JSON value, with quotes where it is a string, so that numbers,
    // Booleans and objects can be tried as dates too.
    struct Case {
        const char* json;
        std::optional<BirthDay> expected;
    };
    // Without a zone the written day is kept, even at 23:59:59. With one, the day is taken in UTC:
    // 01:00 at +03:00 is 22:00 on the 4th, and 22:00 at -05:00 is 03:00 on the 6th. Overflowing
    // fields carry on: month 13 of 1990 is January 1991, and its day 45 is 31 days plus 14, so 14
    // February. What cannot be read gives no date and no error.
    const std::vector<Case> cases{
        {R"("1990-03-05")", BirthDay{1990, 3, 5}},
        {R"("1990-03-05T00:00:00.000")", BirthDay{1990, 3, 5}},
        {R"("1990-03-05T23:59:59")", BirthDay{1990, 3, 5}},
        {R"("1990-03-05T00:00:00.000Z")", BirthDay{1990, 3, 5}},
        {R"("1990-03-05T12:00:00.000Z")", BirthDay{1990, 3, 5}},
        // A zoned text names its day in UTC.
        {R"("1990-03-05T01:00:00+03:00")", BirthDay{1990, 3, 4}},
        {R"("1990-03-05T22:00:00-05:00")", BirthDay{1990, 3, 6}},
        {R"(19900305)", BirthDay{1990, 3, 5}},
        {R"("19900305")", BirthDay{1990, 3, 5}},
        {R"(true)", std::nullopt},
        {R"(1.5)", std::nullopt},
        {R"({})", std::nullopt},
        {R"("")", std::nullopt},
        {R"("вчера")", std::nullopt},
        // The wire grammar carries fields over instead of refusing them.
        {R"("1990-13-45")", BirthDay{1991, 2, 14}},
        {R"("1990-03")", std::nullopt},
    };
    for (const Case& c : cases) {
        // Places the raw value in a minimal user, since the birth date is tested through the whole
        // decoder.
        const QByteArray json = QByteArray(R"({"id": "u", "birthDate": )") + c.json + '}';
        EXPECT_EQ(User::fromJSON(JSONValue::fromData(json)).birthDate, c.expected) << c.json;
    }
}

TEST(UserJSONTest, SystemAccountAlwaysDecodesAsItself)
{
    // For any other id the number as firstName and the array as avatarUrl would be refused. Here
    // both are replaced by fixed values and both flags are forced to true, while the last name is
    // still taken from the input.
    const User user = User::fromJSON(parse(R"({
        "id": "vamo-system", "firstName": 12, "lastName": "Служебный", "avatarUrl": ["x"],
        "readOnly": false, "isSystemAccount": false
    })"));
    EXPECT_EQ(user.firstName, u"Система");
    EXPECT_EQ(user.lastName, u"Служебный");
    EXPECT_EQ(user.avatarUrl, QStringLiteral("/uploads/avatars/vamo-system-v1.png"));
    EXPECT_TRUE(user.readOnly);
    EXPECT_TRUE(user.isSystemAccount);
    // The last name was decoded, but the system account's full name leaves it out.
    EXPECT_EQ(user.fullName(), u"Система");
}

TEST(UserJSONTest, EncodesTheCodedForm)
{
    User user;
    user.id = QStringLiteral("u-2");
    user.firstName = QStringLiteral("Пётр");
    const JSONValue json = user.toJSON();
    const JSONObject& object = *json.object();
    // These two flags are written only when true; the second half of the test sets them and finds
    // them.
    EXPECT_FALSE(object.contains(u"readOnly"));
    EXPECT_FALSE(object.contains(u"isSystemAccount"));
    // Optional fields without a value are written as an explicit null, so the key must be present;
    // checking just for null could not tell that from a missing key.
    for (const char* key : {"middleName", "secondName", "maidenName", "avatarUrl", "bio", "birthDate", "themeId",
                            "settings"}) {
        ASSERT_TRUE(object.contains(QString::fromUtf8(key))) << key;
        EXPECT_TRUE(json[key].isNull()) << key;
    }
    EXPECT_EQ(json["id"], JSONValue("u-2"));
    EXPECT_EQ(json["login"], JSONValue(""));
    EXPECT_EQ(json["phone"], JSONValue(""));
    EXPECT_EQ(json["firstName"], JSONValue("Пётр"));
    EXPECT_EQ(json["lastName"], JSONValue(""));
    EXPECT_EQ(json["birthYearOnly"], JSONValue(false));
    EXPECT_EQ(json["gender"], JSONValue("unspecified"));
    EXPECT_EQ(json["maritalStatus"], JSONValue("unspecified"));
    EXPECT_EQ(json["isAdmin"], JSONValue(false));
    // Eight nulls from the loop plus the nine members checked above; the two omitted flags would
    // make it 19.
    EXPECT_EQ(object.size(), 17u);

    user.readOnly = true;
    user.isSystemAccount = true;
    user.birthDate = BirthDay{1988, 4, 17};
    EXPECT_EQ(user.toJSON()["readOnly"], JSONValue(true));
    EXPECT_EQ(user.toJSON()["isSystemAccount"], JSONValue(true));
    // The day is written as noon UTC, which the decoder reads back as the same day.
    EXPECT_EQ(user.toJSON()["birthDate"], JSONValue("1988-04-17T12:00:00.000Z"));
}

TEST(UserStoredFormTest, RoundTripsEveryField)
{
    // The second user is all defaults and the last is the system account, so the round trip also
    // covers missing values and the fixed fields.
    std::vector<User> users{fullUser(), User::fromJSON(parse(R"({"id": "u-1"})"))};
    User yearOnly = fullUser();
    yearOnly.birthDate = BirthDay{1950, 7, 1};
    yearOnly.birthYearOnly = true;
    yearOnly.readOnly = true;
    // An empty object is not the same as no settings, and the difference must survive both forms.
    yearOnly.settings = JSONObject{};
    users.push_back(yearOnly);
    users.push_back(User::fromJSON(parse(R"({"id": "vamo-system"})")));
    for (const User& user : users) {
        const QString stored = user.storedJSON();
        // Checks the stored text here and the plain JSON value below, as the two have separate
        // entry points.
        EXPECT_EQ(User::fromStoredJSON(stored), user) << stored.toStdString();
        EXPECT_EQ(User::fromJSON(user.toJSON()), user);
    }
}

TEST(UserStoredFormTest, UnreadableCopiesGiveNone)
{
    // Covers text that is no JSON, JSON that is no object, a missing id and a member of the wrong
    // type. The stored copy gives no user in all these cases, where fromJSON() would throw for the
    // decoded ones.
    for (const char* text : {"", "{", "[]", "null", R"({"login": "x"})", R"({"id": "u", "isAdmin": "yes"})"})
        EXPECT_EQ(User::fromStoredJSON(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(UserValueTest, EqualityAndHashCoverEveryField)
{
    const User base = fullUser();
    // One change for each of the 19 fields. A field added to User needs an entry here, or leaving
    // it out of the comparison or hash would go unnoticed. The last entry dereferences settings,
    // so the base record must have them.
    const std::vector<std::function<void(User&)>> changes{
        [](User& u) { u.id += u'x'; },
        [](User& u) { u.login += u'x'; },
        [](User& u) { u.phone += u'x'; },
        [](User& u) { u.firstName += u'x'; },
        [](User& u) { u.lastName += u'x'; },
        [](User& u) { u.middleName = std::nullopt; },
        [](User& u) { u.secondName = QString(); },
        [](User& u) { u.maidenName = std::nullopt; },
        [](User& u) { u.avatarUrl = std::nullopt; },
        [](User& u) { u.bio = std::nullopt; },
        [](User& u) { u.birthDate = BirthDay{1988, 4, 18}; },
        [](User& u) { u.birthYearOnly = true; },
        [](User& u) { u.gender = QStringLiteral("male"); },
        [](User& u) { u.maritalStatus = QStringLiteral("single"); },
        [](User& u) { u.readOnly = true; },
        [](User& u) { u.isSystemAccount = true; },
        [](User& u) { u.isAdmin = false; },
        [](User& u) { u.themeId = std::nullopt; },
        [](User& u) { u.settings = u.settings->setting(QStringLiteral("relatives"), JSONValue::array({})); },
    };
    // Begins with the hash of the unchanged record, so a change that the hash ignores adds nothing
    // and leaves the set too small.
    std::unordered_set<std::size_t> hashes{base.hash()};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        User changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        // Uses std::hash while the set began with hash(), so the two must agree closely enough to
        // serve the same containers.
        hashes.insert(std::hash<User>{}(changed));
    }
    // Distinct hashes for every single-field change; a collision here would be a poor mix.
    EXPECT_EQ(hashes.size(), changes.size() + 1);
    // A separately built equal record must hash the same, which unordered containers depend on.
    EXPECT_EQ(fullUser().hash(), base.hash());
}

TEST(UserNameTest, ComposesFirstMiddleThenSurname)
{
    using O = std::optional<QString>;
    // The name parts stand in the order of composeFullName()'s parameters, surname first, although
    // the result begins with the first name.
    struct Case {
        O last, first, middle, maiden;
        const char* expected;
    };
    // Parts are trimmed and blank ones dropped, so " Пётр\t" and "  Иванов " with a blank middle
    // name give "Пётр Иванов" with single spaces. The maiden name stands in brackets after a
    // surname, but takes the surname's place without brackets when that is missing or blank, as in
    // "Анна Смирнова". With no parts the result is empty text.
    const std::vector<Case> cases{
        {"Иванова", "Анна", "Петровна", "Смирнова", "Анна Петровна Иванова (Смирнова)"},
        {"Иванов", "Пётр", std::nullopt, std::nullopt, "Пётр Иванов"},
        {"  Иванов ", " Пётр\t", " ", "", "Пётр Иванов"},
        {"   ", std::nullopt, std::nullopt, "Смирнова", "Смирнова"},
        {std::nullopt, "Анна", std::nullopt, " Смирнова ", "Анна Смирнова"},
        {"Иванова", std::nullopt, std::nullopt, "  ", "Иванова"},
        {std::nullopt, std::nullopt, "Петровна", std::nullopt, "Петровна"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(User::composeFullName(c.last, c.first, c.middle, c.maiden), QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(UserNameTest, FullNameUsesTheRecordsNames)
{
    User user = fullUser();
    EXPECT_EQ(user.fullName(), u"Анна Петровна Иванова (Смирнова)");
    // The second name must not show up in the full name; the middle name is removed in the same
    // step and disappears from it.
    user.secondName = QStringLiteral("Не в имени");
    user.middleName = std::nullopt;
    EXPECT_EQ(user.fullName(), u"Анна Иванова (Смирнова)");
    // The id alone decides: the record still has Анна as its first name, yet the fixed name is
    // returned.
    user.id = User::systemAccountId;
    EXPECT_EQ(user.fullName(), u"Система");
}

TEST(UserBirthTest, FormatsTheDay)
{
    EXPECT_EQ(User::formatBirth(std::nullopt, false), u"");
    // Without a date the year-only flag makes no difference.
    EXPECT_EQ(User::formatBirth(std::nullopt, true), u"");
    EXPECT_EQ(User::formatBirth(BirthDay{1990, 3, 5}, false), u"05.03.1990");
    EXPECT_EQ(User::formatBirth(BirthDay{1990, 12, 31}, false), u"31.12.1990");
    EXPECT_EQ(User::formatBirth(BirthDay{1990, 3, 5}, true), u"1990");
    // Day and month are padded to two digits, the year is not: 812 stays at three.
    EXPECT_EQ(User::formatBirth(BirthDay{812, 1, 9}, false), u"09.01.812");
}
