/*
 * Exercises the strict reading of stories, dates, cursors and pages. Builders at the top make a
 * valid author, item or page, and `with` changes chosen keys, so a row states only how it departs
 * from a valid record. Readers here throw where the contract readers return an optional, and
 * refusalOf turns the throw into a value that a table can hold. The kind of refusal matters as
 * well: invalidQuery is expected for a bad limit or a cursor read by itself, invalidContract for
 * bad content in an item or page.
 */
#include "Stories/StoryJSON114.h"
#include "Stories/StoryRead114.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Read = StoryRead114;
using ReadError = StoryReadError114;
// Marks a key to be removed by `with`, since null is a legitimate value for several keys and
// cannot stand for absence.
constexpr auto missing = "<missing>";

JSONObject author()
{
    // The null fields still have their keys: the reader refuses an author with a sixth key.
    return JSONObject{{"id", "u2"}, {"firstName", "Сергей"}, {"middleName", nullptr}, {"lastName", "Петров"},
                      {"avatarUrl", nullptr}};
}

// A valid public photo of the author u2 unless changed.
JSONObject item(const QString& id = "s1")
{
    // The id is also written into both media paths. They follow along when a row asks for another
    // id, so item("s.1") is refused for the id itself and not for paths that disagree with it.
    return JSONObject{{"id", id},
                      {"audience", "public"},
                      {"kind", "photo"},
                      {"protectedMedia", true},
                      {"videoUrl", "/api/statuses/stories/media/" + id + "/original"},
                      {"thumbUrl", "/api/statuses/stories/media/" + id + "/thumb"},
                      {"caption", nullptr},
                      {"durationMs", 5000},
                      {"width", 1080},
                      {"height", 1920},
                      {"views", 0},
                      {"likes", 2},
                      {"comments", 1},
                      {"likedByMe", false},
                      {"mine", false},
                      {"author", author()},
                      {"createdAt", "2026-01-01T00:00:00.000Z"},
                      {"expiresAt", "2026-01-02T00:00:00.000Z"}};
}

// The object with each pair set, or removed when the value is `missing`.
JSONObject with(JSONObject object, std::initializer_list<std::pair<const char*, JSONValue>> changes)
{
    // Changes are applied in order to the by-value copy, so the caller's object stays as it was
    // and calls can be nested, as the author rows do.
    for (const auto& [key, value] : changes) {
        if (value.kind() == JSONValue::Kind::String && value.stringValue() == missing)
            object = object.removing(QString::fromUtf8(key));
        else
            object = object.setting(QString::fromUtf8(key), value);
    }
    return object;
}

// Runs a read and returns the reason it was refused, or none when it completed. Only ReadError is
// caught, so an exception of another type escapes and fails the test instead of passing for a
// refusal.
std::optional<ReadError::Case> refusalOf(const std::function<void()>& read)
{
    try {
        read();
        return std::nullopt;
    } catch (const ReadError& error) {
        return error.value();
    }
}

QString cursorOf(const QByteArray& json)
{
    // Encodes the JSON without checking it, so tests can wrap wrong content in a well-formed
    // cursor. The URL alphabet and the omitted padding are what Cursor::read expects.
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

JSONObject page(JSONArray items, JSONValue next = nullptr)
{
    // The capability keys sit at the same level as the items and the cursor, so one object serves
    // both Page::read and, with two keys removed, Capabilities::read. The default null cursor
    // means there is no further page.
    return JSONObject{{"schemaVersion", 1},   {"privacyEnforced", true}, {"protectedMedia", true},
                      {"authorContacts", true}, {"privateStaging", true}, {"items", JSONValue(std::move(items))},
                      {"nextCursor", std::move(next)}};
}

} // namespace

TEST(StoryReadTest, ItemReadsEveryField)
{
    const Read::Item read = Read::Item::read(JSONValue(with(item(), {{"caption", "утро"}, {"likedByMe", true}})));
    EXPECT_EQ(read.id, "s1");
    EXPECT_EQ(read.audience, Read::Audience::public_);
    EXPECT_EQ(read.kind, StoryContract114::Kind::photo);
    EXPECT_EQ(read.originalPath, "/api/statuses/stories/media/s1/original");
    EXPECT_EQ(read.thumbnailPath, "/api/statuses/stories/media/s1/thumb");
    EXPECT_EQ(read.caption, "утро");
    EXPECT_EQ(read.durationMs, 5000);
    EXPECT_EQ(read.width, 1080);
    EXPECT_EQ(read.likes, 2);
    EXPECT_TRUE(read.likedByMe);
    EXPECT_EQ(read.author, (Read::Author{"u2", "Сергей", std::nullopt, "Петров", std::nullopt}));
    // 1767225600000 is midnight UTC on 1 January 2026, and the expiry is one day, 86400000
    // milliseconds, later.
    EXPECT_EQ(read.createdAt, Date::fromMilliseconds(1767225600000));
    EXPECT_EQ(read.expiresAt, Date::fromMilliseconds(1767312000000));
}

TEST(StoryReadTest, ItemRules)
{
    // Sits exactly on the longest duration allowed for a protected video, so the 32001 row is one
    // step over it.
    const JSONObject video = with(item(), {{"kind", "video"}, {"durationMs", 32000}});
    // A legacy story differs in several keys at once: unprotected media, paths under /uploads and
    // no expiry. Its 99999 ms is accepted, so the 32000 limit does not apply to this audience.
    const JSONObject legacy = with(item(), {{"audience", "legacy_public"},
                                            {"protectedMedia", false},
                                            {"videoUrl", "/uploads/statuses/ab_c-1.mp4"},
                                            {"thumbUrl", nullptr},
                                            {"expiresAt", nullptr},
                                            {"kind", "video"},
                                            {"durationMs", 99999}});
    struct Case {
        const char* name;
        JSONObject json;
        bool read;
    };
    // A photo must last exactly 5000 ms and have a thumbnail, while a video may have null for
    // either. Counters stop at 2^53-1, the end of the range in which a double holds every integer
    // exactly. Protection, path form and expiry depend on the audience: a public story may have a
    // null expiry, a legacy one must.
    const std::vector<Case> cases{
        {"photo", item(), true},
        {"extra key", with(item(), {{"extra", 1}}), false},
        {"expiresAt missing", with(item(), {{"expiresAt", missing}}), false},
        {"expiresAt null", with(item(), {{"expiresAt", nullptr}}), true},
        {"contacts with another id", with(item(), {{"audience", "contacts"}, {"videoUrl", "/api/statuses/stories/media/s2/original"}}), false},
        {"original ending in thumb", with(item(), {{"videoUrl", "/api/statuses/stories/media/s1/thumb"}}), false},
        {"unprotected public", with(item(), {{"protectedMedia", false}}), false},
        {"photo without thumbnail", with(item(), {{"thumbUrl", nullptr}}), false},
        {"video without thumbnail", with(video, {{"thumbUrl", nullptr}}), true},
        {"photo 4999", with(item(), {{"durationMs", 4999}}), false},
        {"photo 5001", with(item(), {{"durationMs", 5001}}), false},
        {"photo null duration", with(item(), {{"durationMs", nullptr}}), false},
        {"video 32000", video, true},
        {"video null duration", with(video, {{"durationMs", nullptr}}), true},
        {"video 32001", with(video, {{"durationMs", 32001}}), false},
        {"legacy", legacy, true},
        {"legacy protected", with(legacy, {{"protectedMedia", true}}), false},
        {"legacy with expiry", with(legacy, {{"expiresAt", "2026-01-02T00:00:00.000Z"}}), false},
        {"legacy 8-char extension", with(legacy, {{"videoUrl", "/uploads/statuses/a.abcdefgh"}}), true},
        {"legacy 9-char extension", with(legacy, {{"videoUrl", "/uploads/statuses/a.abcdefghi"}}), false},
        {"legacy protected path", with(legacy, {{"videoUrl", "/api/statuses/stories/media/s1/original"}}), false},
        {"legacy bad thumbnail", with(legacy, {{"thumbUrl", "/uploads/other/a.jpg"}}), false},
        {"views -1", with(item(), {{"views", -1}}), false},
        {"views 2^53-1", with(item(), {{"views", qint64(9007199254740991)}}), true},
        {"views 2^53", with(item(), {{"views", qint64(9007199254740992)}}), false},
        {"likes as double", with(item(), {{"likes", 12.0}}), false},
        {"width as text", with(item(), {{"width", "1080"}}), false},
        {"mine as number", with(item(), {{"mine", 0}}), false},
        {"unknown audience", with(item(), {{"audience", "friends"}}), false},
        {"unknown kind", with(item(), {{"kind", "audio"}}), false},
        {"id with a dot", with(item("s.1"), {}), false},
        {"caption number", with(item(), {{"caption", 1}}), false},
        {"createdAt no fraction", with(item(), {{"createdAt", "2026-01-01T00:00:00Z"}}), false},
        {"createdAt offset", with(item(), {{"createdAt", "2026-01-01T00:00:00.000+00:00"}}), false},
        {"createdAt 30 February", with(item(), {{"createdAt", "2026-02-30T00:00:00.000Z"}}), false},
        {"author middle name text", with(item(), {{"author", with(author(), {{"middleName", "Иванович"}})}}), true},
        {"author sixth key", with(item(), {{"author", with(author(), {{"x", 1}})}}), false},
        {"author avatar number", with(item(), {{"author", with(author(), {{"avatarUrl", 5}})}}), false},
        {"author id with a slash", with(item(), {{"author", with(author(), {{"id", "a/b"}})}}), false},
        {"author null", with(item(), {{"author", nullptr}}), false},
    };
    for (const Case& c : cases) {
        const auto refusal = refusalOf([&] { Read::Item::read(JSONValue(c.json)); });
        // A refused row has to be invalidContract; a refusal of any other kind fails the row.
        const std::optional<ReadError::Case> expected =
            c.read ? std::nullopt : std::optional<ReadError::Case>(ReadError::Case::invalidContract);
        EXPECT_EQ(refusal, expected) << c.name;
    }
}

TEST(StoryReadTest, StrictDates)
{
    struct Case {
        const char* text;
        bool read;
    };
    // The form is fixed: three fraction digits, capital T and Z, no offset and nothing around the
    // text. The date must also exist, so 29 February passes in 2024 but not in 2025, and 24:00 and
    // second 60 are refused.
    const std::vector<Case> cases{
        {"2026-05-01T12:00:00.000Z", true},   {"2024-02-29T23:59:59.999Z", true},
        {"2026-05-01T12:00:00Z", false},      {"2026-05-01T12:00:00.0000Z", false},
        {"2026-05-01T12:00:00.000+00:00", false}, {"2026-05-01t12:00:00.000z", false},
        {"2026-02-30T00:00:00.000Z", false},  {"2025-02-29T00:00:00.000Z", false},
        {"2026-05-01T24:00:00.000Z", false},  {"2026-05-01T23:59:60.000Z", false},
        {" 2026-05-01T12:00:00.000Z", false}, {"2026-05-01T12:00:00.000Z\n", false},
        {"2026-13-01T12:00:00.000Z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(story114::strictDate(QString::fromUtf8(c.text)).has_value(), c.read) << c.text;

    // The same instant Qt reads from the text, and the same refusals, across the calendar.
    const QDateTime start(QDate(1899, 12, 25), QTime(0, 0), Qt::UTC);
    for (int step = 0; step < 80000; ++step) {
        // Moves one day per step while the time of day and the milliseconds drift, so many
        // combinations are met. Step 11 adds 87109 % 86400 = 709 seconds, giving 00:11:49.011. The
        // 80000 days run into January 2119, past 1900 and 2100, which have no 29 February, and
        // 2000, which has. The cast is needed because the seconds outgrow an int.
        const QDateTime at = start.addSecs(qint64(step) * 86400 + (step * 7919) % 86400).addMSecs(step % 1000);
        const QString text = at.toString(Qt::ISODateWithMs);
        const auto read = story114::strictDate(text);
        // An assertion and not an expectation, because the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        ASSERT_EQ(read->milliseconds(), at.toMSecsSinceEpoch()) << text.toStdString();
    }
    // Goes over the end of February in a century year without a leap day, one with it, a common
    // year and a leap year. QDate decides which of the days exist.
    for (int day = 28; day <= 32; ++day) {
        for (int year : {1900, 2000, 2023, 2024}) {
            const QString text = QStringLiteral("%1-02-%2T00:00:00.000Z").arg(year).arg(day, 2, 10, QChar(u'0'));
            EXPECT_EQ(story114::strictDate(text).has_value(), QDate(year, 2, day).isValid()) << text.toStdString();
        }
    }
}

TEST(StoryReadTest, Cursors)
{
    struct Case {
        const char* name;
        QString text;
        bool read;
    };
    const QString zero = cursorOf(R"([0,"abc"])");
    // The payload must be an array of exactly an integer instant and a valid id. Instants run from
    // 0 to 8640000000000000 inclusive, which is 100000000 days of 86400000 ms. Padding is refused
    // even though the rest of the text is a valid cursor.
    const std::vector<Case> cases{
        {"0 and abc", zero, true},
        {"the latest instant", cursorOf(R"([8640000000000000,"x"])"), true},
        {"trailing =", zero + "=", false},
        {"257 characters", QString(257, u'A'), false},
        {"non-canonical last character", zero.left(zero.size() - 1) + QChar(zero.back().unicode() + 1), false},
        {"three elements", cursorOf(R"([0,"a","b"])"), false},
        {"text first", cursorOf(R"(["0","abc"])"), false},
        {"negative instant", cursorOf(R"([-1,"abc"])"), false},
        {"past the latest instant", cursorOf(R"([8640000000000001,"abc"])"), false},
        {"double instant", cursorOf(R"([1.5,"abc"])"), false},
        {"bad id", cursorOf(R"([0,"a.b"])"), false},
        {"not JSON", cursorOf("hello"), false},
        {"standard alphabet", QStringLiteral("ab+c"), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        // The inner expectation is reached only when the read succeeds, and checks that the cursor
        // keeps its text unchanged.
        const auto refusal = refusalOf([&] { EXPECT_EQ(Read::Cursor::read(c.text).rawValue, c.text); });
        // A cursor read directly is refused as invalidQuery. The same kind of text inside a page
        // gives invalidContract, as the "malformed cursor" row of the page test shows.
        const std::optional<ReadError::Case> expected =
            c.read ? std::nullopt : std::optional<ReadError::Case>(ReadError::Case::invalidQuery);
        EXPECT_EQ(refusal, expected) << c.name;
    }
}

TEST(StoryReadTest, Pages)
{
    const QString cursor = cursorOf(R"([1767225600000,"s1"])");
    JSONArray thirty;
    for (int i = 0; i < 31; ++i)
        thirty.push_back(JSONValue(item(QStringLiteral("s%1").arg(i))));
    // The copy has to be taken before pop_back: it keeps all 31 items, s0 to s30, while the other
    // list drops to 30.
    const JSONArray thirtyOne = thirty;
    thirty.pop_back();
    struct Case {
        const char* name;
        JSONObject json;
        qint64 limit;
        std::optional<ReadError::Case> refusal;
    };
    // The limit must be from 1 to 30, and a page may not hold more items than were asked for, so
    // two items fail a limit of 1. Ids must be unique, a cursor needs at least one item beside it,
    // and a single bad item refuses the whole page. Only contactsMatching114 may be added to the
    // keys.
    const std::vector<Case> cases{
        {"limit 0", page({}), 0, ReadError::Case::invalidQuery},
        {"limit 31", page({}), 31, ReadError::Case::invalidQuery},
        {"limit -1", page({}), -1, ReadError::Case::invalidQuery},
        {"limit 1", page({JSONValue(item())}), 1, std::nullopt},
        {"30 items under 30", page(thirty, cursor), 30, std::nullopt},
        {"31 items under 30", page(thirtyOne), 30, ReadError::Case::invalidContract},
        {"two items over a limit of 1", page({JSONValue(item("a")), JSONValue(item("b"))}), 1, ReadError::Case::invalidContract},
        {"duplicate ids", page({JSONValue(item()), JSONValue(item())}), 10, ReadError::Case::invalidContract},
        {"empty last page", page({}), 10, std::nullopt},
        {"cursor on an empty page", page({}, cursor), 10, ReadError::Case::invalidContract},
        {"malformed cursor", page({JSONValue(item())}, "a="), 10, ReadError::Case::invalidContract},
        {"cursor number", page({JSONValue(item())}, 5), 10, ReadError::Case::invalidContract},
        {"one bad item", page({JSONValue(item("a")), JSONValue(with(item("b"), {{"likes", -1}}))}), 10,
         ReadError::Case::invalidContract},
        {"matching key", with(page({}), {{"contactsMatching114", true}}), 10, std::nullopt},
        {"extra key", with(page({}), {{"more", true}}), 10, ReadError::Case::invalidContract},
        {"missing next cursor", with(page({}), {{"nextCursor", missing}}), 10, ReadError::Case::invalidContract},
        {"privacy false", with(page({}), {{"privacyEnforced", false}}), 10, ReadError::Case::invalidContract},
        {"items not a list", with(page({}), {{"items", JSONValue(JSONObject())}}), 10, ReadError::Case::invalidContract},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf([&] { Read::Page::read(JSONValue(c.json), c.limit); }), c.refusal) << c.name;

    // Reads a page that is full at the highest limit, with a cursor and the optional key together,
    // and checks that the last item is still s29.
    const Read::Page read = Read::Page::read(JSONValue(with(page(thirty, cursor), {{"contactsMatching114", true}})), 30);
    EXPECT_EQ(read.items.size(), 30u);
    EXPECT_EQ(read.items[29].id, "s29");
    EXPECT_TRUE(read.capabilities.contactsMatching114);
    EXPECT_EQ(read.nextCursor, Read::Cursor{cursor});
}

TEST(StoryReadTest, Capabilities)
{
    // Taking the items and the cursor out of an empty page leaves just the capability keys.
    const JSONObject five = with(page({}), {{"items", missing}, {"nextCursor", missing}});
    struct Case {
        const char* name;
        JSONObject json;
        std::optional<bool> matching;
    };
    const std::vector<Case> cases{
        {"without matching", five, false},
        {"matching", with(five, {{"contactsMatching114", true}}), true},
        {"matching as text", with(five, {{"contactsMatching114", "true"}}), std::nullopt},
        {"privacy false", with(five, {{"privacyEnforced", false}}), std::nullopt},
        {"schema 2", with(five, {{"schemaVersion", 2}}), std::nullopt},
    };
    for (const Case& c : cases) {
        // Stays empty when the read throws, because the assignment comes after it. One optional
        // therefore covers both outcomes: no value for a refusal, false for an absent key.
        std::optional<bool> matching;
        const auto refusal =
            refusalOf([&] { matching = Read::Capabilities::read(JSONValue(c.json)).contactsMatching114; });
        EXPECT_EQ(matching, c.matching) << c.name;
        // Checks the throw itself, so an empty value above cannot come from anything but a
        // refusal.
        EXPECT_EQ(refusal.has_value(), !c.matching.has_value()) << c.name;
    }
    EXPECT_EQ(fromRawValue<Read::Scope>(u"public"), Read::Scope::public_);
    // A legacy story can be read as an audience, but legacy_public is not a scope.
    EXPECT_EQ(fromRawValue<Read::Scope>(u"legacy_public"), std::nullopt);
    EXPECT_EQ(fromRawValue<Read::Audience>(u"legacy_public"), Read::Audience::legacy_public);
}
