/*
 * Checks that story records and phone-match receipts are read when they keep a strict contract,
 * and otherwise throw StoryReadError114 with the case invalidContract. The helpers build valid
 * JSON objects, `with` derives variants from them, and the static read functions get each variant
 * together with what the caller expects, such as the story id or the number of inputs sent. Tables
 * pair a variant with whether it should be read, and `refused` turns the throw into a bool to
 * compare with that.
 */
#include "Stories/StoriesAPI114.h"
#include "Stories/StoryMatch114.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using API = StoriesAPI114;
using ReadError = StoryReadError114;
// The value that tells `with` to drop a key. Null could not do this job, because null is itself
// tested: a comment with deletedAt null is read, while one without the key is refused.
constexpr auto missing = "<missing>";

// Applies the changes in list order to its own copy, so the caller's base object stays as it was.
// For example, {"likes", missing} removes likes, while {"likes", -1} replaces its value and
// {"views", 1} adds a key.
JSONObject with(JSONObject object, std::initializer_list<std::pair<const char*, JSONValue>> changes)
{
    for (const auto& [key, value] : changes) {
        // The kind is checked first so that stringValue() is asked only of strings; numbers,
        // booleans, nulls and nested objects go straight to setting().
        if (value.kind() == JSONValue::Kind::String && value.stringValue() == missing)
            object = object.removing(QString::fromUtf8(key));
        else
            object = object.setting(QString::fromUtf8(key), value);
    }
    return object;
}

// Returns true only when the call throws ReadError. An exception of another type passes through
// and fails the test, so it can't be mistaken for a refusal.
bool refused(const std::function<void()>& read)
{
    try {
        read();
        return false;
    } catch (const ReadError& error) {
        // A ReadError with another case still counts as refused, but this check records a failure
        // for it.
        EXPECT_EQ(error.value(), ReadError::Case::invalidContract);
        return true;
    }
}

// Holds the five keys that a comment's author must be read with; a sixth one makes the whole
// comment fail.
JSONObject commentAuthor(const QString& id = "u2")
{
    return JSONObject{{"id", id}, {"firstName", "Мама"}, {"lastName", "Иванова"}, {"middleName", nullptr},
                      {"avatarUrl", "/uploads/avatars/m.png"}};
}

// The authorId here must equal the default id of commentAuthor(), since a comment whose two ids
// differ is refused. A variant for another account has to change both places.
JSONObject comment(const QString& text = "Красиво!")
{
    return JSONObject{{"id", "c1"},          {"statusId", "s1"},     {"authorId", "u2"},
                      {"text", text},        {"deletedAt", nullptr}, {"createdAt", "2026-01-01T00:00:00.000Z"},
                      {"author", commentAuthor()}};
}

JSONObject report()
{
    return JSONObject{{"schemaVersion", 1}, {"id", "r1"},      {"targetType", "status"}, {"targetId", "s1"},
                      {"reason", "spam"},   {"status", "open"}, {"hidden", true},        {"createdAt", "2026-01-01T00:00:00.000Z"}};
}

// The base counts add up, 7 + 3 = 10, and the ids ascend. A variant that changes one count must
// adjust the others, or it is refused for the sum instead of the rule it is meant to test.
JSONObject receipt(std::initializer_list<std::pair<const char*, JSONValue>> changes = {})
{
    return with(JSONObject{{"schemaVersion", 1},   {"complete", true},    {"inputCount", 10},
                           {"normalizedCount", 7}, {"invalidCount", 3}, {"userIds", JSONValue::array({"a", "b", "c"})}},
                changes);
}

} // namespace

TEST(StoryRecordsTest, LikeResults)
{
    EXPECT_EQ(API::LikeResult::read(JSONValue::object({{"liked", true}, {"likes", 0}})), (API::LikeResult{true, 0}));
    const JSONObject like{{"liked", false}, {"likes", 3}};
    struct Case {
        const char* name;
        JSONObject json;
        bool read;
    };
    // The largest count accepted is 9007199254740991, and one more is refused. The kind of number
    // matters as well as its value: 3.0 is refused although it equals 3, and 1 does not stand for
    // true.
    const std::vector<Case> cases{
        {"2^53-1", with(like, {{"likes", qint64(9007199254740991)}}), true},
        {"2^53", with(like, {{"likes", qint64(9007199254740992)}}), false},
        {"-1", with(like, {{"likes", -1}}), false},
        {"double count", with(like, {{"likes", 3.0}}), false},
        {"liked 1", with(like, {{"liked", 1}}), false},
        {"third key", with(like, {{"views", 1}}), false},
        {"missing likes", with(like, {{"likes", missing}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused([&] { API::LikeResult::read(JSONValue(c.json)); }), !c.read) << c.name;
}

TEST(StoryRecordsTest, Comments)
{
    // Text made only of spaces is accepted and kept untrimmed; the table below shows that only the
    // empty string is too short.
    const API::Comment read = API::Comment::read(JSONValue(comment("   ")), "s1");
    EXPECT_EQ(read.text, "   ");
    EXPECT_EQ(read.storyID, "s1");
    EXPECT_EQ(read.author.firstName, "Мама");
    EXPECT_EQ(read.author.lastName, "Иванова");
    EXPECT_EQ(read.author.middleName, std::nullopt);
    EXPECT_EQ(read.author.avatarUrl, "/uploads/avatars/m.png");
    // The JSON author carries no login or account flags, so these fields must come out empty and
    // false.
    EXPECT_EQ(read.author.login, "");
    EXPECT_FALSE(read.author.readOnly || read.author.isSystemAccount || read.author.isAdmin);
    EXPECT_EQ(read.createdAt, Date::fromMilliseconds(1767225600000));

    // Also rules out a limit on UTF-8 bytes: each emoji takes four, so 500 of them make 2000 bytes
    // and would be refused.
    const QString pairs = QString::fromUtf8("😀").repeated(500); // 1000 UTF-16 units
    struct Case {
        const char* name;
        JSONObject json;
        bool read;
    };
    // deletedAt must be present and null, so both a date and an absent key are refused. The
    // statusId must match the "s1" passed to read, and createdAt must have its milliseconds.
    const std::vector<Case> cases{
        {"1000 units", comment(QString(1000, u'x')), true},
        {"1001 units", comment(QString(1001, u'x')), false},
        {"500 surrogate pairs", comment(pairs), true},
        {"empty text", comment(""), false},
        {"another story", with(comment(), {{"statusId", "s2"}}), false},
        {"deleted", with(comment(), {{"deletedAt", "2026-01-01T00:00:00.000Z"}}), false},
        {"no deletedAt key", with(comment(), {{"deletedAt", missing}}), false},
        {"author id differs", with(comment(), {{"author", commentAuthor("u3")}}), false},
        {"author sixth key", with(comment(), {{"author", with(commentAuthor(), {{"login", "m"}})}}), false},
        {"author avatar number", with(comment(), {{"author", with(commentAuthor(), {{"avatarUrl", 5}})}}), false},
        {"author last name null", with(comment(), {{"author", with(commentAuthor(), {{"lastName", nullptr}})}}), false},
        {"bad id", with(comment(), {{"id", "c 1"}}), false},
        {"date without fraction", with(comment(), {{"createdAt", "2026-01-01T00:00:00Z"}}), false},
        {"schema key", with(comment(), {{"schemaVersion", 1}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused([&] { API::Comment::read(JSONValue(c.json), "s1"); }), !c.read) << c.name;
}

TEST(StoryRecordsTest, TheSystemAuthorIsShownWithItsOwnRecord)
{
    // The JSON gives the name "X", the last name from commentAuthor and no avatar, so the values
    // expected below can't have come from it. They are put in because of the account id.
    const JSONObject system =
        with(comment(), {{"authorId", "vamo-system"},
                         {"author", with(commentAuthor("vamo-system"), {{"firstName", "X"}, {"avatarUrl", nullptr}})}});
    const API::Comment read = API::Comment::read(JSONValue(system), "s1");
    EXPECT_EQ(read.author.id, "vamo-system");
    EXPECT_EQ(read.author.firstName, "Система");
    EXPECT_EQ(read.author.lastName, "");
    EXPECT_EQ(read.author.avatarUrl, "/uploads/avatars/vamo-system-v1.png");
    EXPECT_TRUE(read.author.readOnly);
    EXPECT_TRUE(read.author.isSystemAccount);
    // Still read strictly.
    EXPECT_TRUE(refused([&] {
        // The added "x" is a sixth author key. Replacing the shown name and avatar must not skip
        // the check of the keys that were received.
        API::Comment::read(JSONValue(with(system, {{"author", with(commentAuthor("vamo-system"), {{"x", 1}})}})), "s1");
    }));
}

TEST(StoryRecordsTest, ReportResults)
{
    // The last two arguments are the target that was reported, and the record has to name the same
    // type and id.
    const API::ReportResult read = API::ReportResult::read(JSONValue(report()), ReportTargetType::status, "s1");
    EXPECT_EQ(read.reason, ReportReason::spam); // whatever reason was sent
    EXPECT_EQ(read.targetType, ReportTargetType::status);
    EXPECT_EQ(read.status, "open");
    EXPECT_TRUE(read.hidden);
    struct Case {
        const char* name;
        JSONObject json;
        ReportTargetType type;
        bool read;
    };
    // "comment report" passes because the record and the expected type change together, while
    // "post for a story" changes only the record. Version 1.0 is refused for being a double, as
    // with the like counts.
    const std::vector<Case> cases{
        {"comment report", with(report(), {{"targetType", "comment"}}), ReportTargetType::comment, true},
        {"reason violence", with(report(), {{"reason", "violence"}}), ReportTargetType::status, true},
        {"unknown reason", with(report(), {{"reason", "rude"}}), ReportTargetType::status, false},
        {"schema 2", with(report(), {{"schemaVersion", 2}}), ReportTargetType::status, false},
        {"schema as double", with(report(), {{"schemaVersion", 1.0}}), ReportTargetType::status, false},
        {"closed", with(report(), {{"status", "closed"}}), ReportTargetType::status, false},
        {"not hidden", with(report(), {{"hidden", false}}), ReportTargetType::status, false},
        {"post for a story", with(report(), {{"targetType", "post"}}), ReportTargetType::status, false},
        {"another target", with(report(), {{"targetId", "s2"}}), ReportTargetType::status, false},
        {"extra key", with(report(), {{"note", ""}}), ReportTargetType::status, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused([&] { API::ReportResult::read(JSONValue(c.json), c.type, "s1"); }), !c.read) << c.name;
}

TEST(StoryRecordsTest, OptionalTextsAndStrictDates)
{
    // Null and absent are different here: "a" is null and gives nullopt, while "d" does not exist
    // and is refused. A value of the wrong type, or a container that is not an object, is refused
    // too.
    const JSONValue object = JSONValue::object({{"a", nullptr}, {"b", "x"}, {"c", 1}});
    EXPECT_EQ(API::optionalText(u"a", object), std::nullopt);
    EXPECT_EQ(API::optionalText(u"b", object), "x");
    EXPECT_TRUE(refused([&] { API::optionalText(u"c", object); }));
    EXPECT_TRUE(refused([&] { API::optionalText(u"d", object); }));
    EXPECT_TRUE(refused([&] { API::optionalText(u"a", JSONValue::array({})); }));
    // This date is well formed but names a day that does not exist; it must be refused, not rolled
    // over into March.
    EXPECT_TRUE(refused([&] { API::strictDate(JSONValue("2026-02-30T00:00:00.000Z")); }));
    EXPECT_EQ(API::strictDate(JSONValue("1970-01-01T00:00:01.000Z")), Date::fromMilliseconds(1000));
}

TEST(StoryMatchTest, Requests)
{
    // Sits on both limits at once, 2000 phones of 32 characters each. The next two checks step
    // over one limit at a time, with a 2001st phone and then with a phone of 33 characters.
    const QStringList full(2000, QString(32, u'7'));
    EXPECT_TRUE(StoryMatch114::Request::make(full).has_value());
    EXPECT_FALSE(StoryMatch114::Request::make(full + QStringList{"1"}).has_value());
    EXPECT_FALSE(StoryMatch114::Request::make({QString(33, u'7')}).has_value());
    EXPECT_EQ(StoryMatch114::Request::make({})->body,
              JSONValue::object({{"schemaVersion", 1}, {"phones", JSONValue::array({})}}));
    // An empty entry and a space inside a number are sent as they are, so the body has as many
    // phones as the caller gave.
    EXPECT_EQ(StoryMatch114::Request::make({"", "+7 999"})->body,
              JSONValue::object({{"schemaVersion", 1}, {"phones", JSONValue::array({"", "+7 999"})}}));
}

TEST(StoryMatchTest, Receipts)
{
    // The 10 is the number of phones sent and must equal inputCount; "me" is the reader's own id,
    // which must not be among the matches.
    const StoryMatch114::Receipt read = StoryMatch114::Receipt::read(JSONValue(receipt()), 10, "me");
    EXPECT_EQ(read, (StoryMatch114::Receipt{{"a", "b", "c"}, true, 10, 7, 3}));
    JSONArray many;
    // Padding to three digits gives u000 to u500, which ascend as text. Without it "u10" would
    // sort before "u2", and the list would be refused for its order instead of its length.
    for (int i = 0; i < 501; ++i)
        many.push_back(QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')));
    struct Case {
        const char* name;
        JSONObject json;
        qint64 inputs;
        bool read;
    };
    // Where a row changes several counts, they still add up so that one rule is left to break: 0 +
    // 10 = 10 leaves only ids without a normalized phone, and 2001 + 0 = 2001 leaves only the
    // input limit. "counts do not add up" has 7 + 2 = 9 against 10. "code order" follows character
    // codes: "-" 45, "0" 48, "A" 65, "_" 95, "a" 97.
    const std::vector<Case> cases{
        {"empty", receipt({{"inputCount", 0}, {"normalizedCount", 0}, {"invalidCount", 0}, {"userIds", JSONValue::array({})}}), 0, true},
        {"extra key", receipt({{"x", 1}}), 10, false},
        {"incomplete", receipt({{"complete", false}}), 10, false},
        {"schema 2", receipt({{"schemaVersion", 2}}), 10, false},
        {"input count differs", receipt(), 9, false},
        {"counts do not add up", receipt({{"invalidCount", 2}}), 10, false},
        {"none normalized with ids", receipt({{"normalizedCount", 0}, {"invalidCount", 10}}), 10, false},
        {"own id", receipt({{"userIds", JSONValue::array({"a", "me"})}}), 10, false},
        {"system account", receipt({{"userIds", JSONValue::array({"vamo-system"})}}), 10, false},
        {"feedback account", receipt({{"userIds", JSONValue::array({"vamo-feedback"})}}), 10, false},
        {"descending", receipt({{"userIds", JSONValue::array({"b", "a"})}}), 10, false},
        {"repeated", receipt({{"userIds", JSONValue::array({"a", "a"})}}), 10, false},
        {"code order", receipt({{"userIds", JSONValue::array({"-", "0", "A", "_", "a"})}}), 10, true},
        {"501 ids", receipt({{"inputCount", 2000}, {"normalizedCount", 2000}, {"invalidCount", 0}, {"userIds", JSONValue(many)}}), 2000, false},
        {"number entry", receipt({{"userIds", JSONValue::array({1})}}), 10, false},
        {"bad character", receipt({{"userIds", JSONValue::array({"a.b"})}}), 10, false},
        {"over 2000 inputs", receipt({{"inputCount", 2001}, {"normalizedCount", 2001}, {"invalidCount", 0}}), 2001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused([&] { StoryMatch114::Receipt::read(JSONValue(c.json), c.inputs, "me"); }), !c.read)
            << c.name;
    JSONArray five = many;
    // Drops only u500. The counts are those of the "501 ids" row, so the two together place the
    // limit at exactly 500 ids.
    five.resize(500);
    EXPECT_FALSE(refused([&] {
        StoryMatch114::Receipt::read(
            JSONValue(receipt({{"inputCount", 2000}, {"normalizedCount", 2000}, {"invalidCount", 0}, {"userIds", JSONValue(five)}})), 2000,
            "me");
    }));
}
