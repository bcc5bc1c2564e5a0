/*
 * Pins down which JSON the story contract readers accept and which bodies its request makers
 * build, mostly through tables of cases. Helpers at the top start from a valid record and change
 * one key, so a refused row points to one rule. Readers and makers both answer with an optional,
 * and the loops compare has_value() with the flag in the row. What an accepted value holds is
 * checked separately, field by field or against a whole JSON object. A loop runs many rows through
 * one expectation, so it streams the row's name or input to tell which one failed.
 */
#include "Stories/StoryContract114.h"
#include "Stories/StoryJSON114.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Contract = StoryContract114;

// Returns a readable contact source with one key replaced, or taken out when the value is the text
// "<missing>". A key set to null and an absent key are different cases for the reader, so the
// marker is needed to express the second.
JSONValue sourceWith(const char* key, JSONValue value)
{
    // The "extra" key is in the base record, so the accepted rows also show that this reader
    // ignores unknown keys. Capabilities::read is stricter and refuses them.
    JSONObject source{{"schemaVersion", 1},     {"revision", "41"}, {"selected", true},
                      {"isCurrentSource", true}, {"canWrite", true}, {"available", false},
                      {"complete", false},       {"validUntil", nullptr}, {"extra", "ignored"}};
    // The kind is tested first because callers also pass null, numbers and bools, and the text is
    // then asked only of a string.
    if (value.kind() == JSONValue::Kind::String && value.stringValue() == "<missing>")
        return JSONValue(source.removing(QString::fromUtf8(key)));
    return JSONValue(source.setting(QString::fromUtf8(key), std::move(value)));
}

// Same idea as sourceWith but without the "<missing>" marker, which here would be stored as
// ordinary text.
JSONValue assetWith(const char* key, JSONValue value)
{
    // The id is a lower-case version 4 UUID: the third group starts with 4 and the fourth with the
    // variant digit a. Rows below spoil one of these properties at a time.
    JSONObject asset{{"schemaVersion", 1},
                     {"assetId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                     {"ownerBound", true},
                     {"privateStaging", true},
                     {"size", 10},
                     {"kind", "photo"}};
    return JSONValue(asset.setting(QString::fromUtf8(key), std::move(value)));
}

// Exactly the required keys. The object is shared by the rows below, which work on the changed
// copies that setting and removing return, so one row cannot affect another.
const JSONObject capabilities{{"schemaVersion", 1},
                              {"privacyEnforced", true},
                              {"protectedMedia", true},
                              {"authorContacts", true},
                              {"privateStaging", true}};

} // namespace

TEST(StoryContractTest, RevisionTexts)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    // One text goes through three entry points. The two flags differ only for 9223372036854775807,
    // which can be read as a source's revision but is refused as a base, so the largest base is
    // 9223372036854775806.
    struct Case {
        const char* text;
        bool source;       // read as a contact source's revision
        bool baseRevision; // accepted as a snapshot's base revision
    };
    // Only canonical decimal text passes: "0" is fine, but a leading zero, a sign, a space or an
    // empty text is refused. 9223372036854775808 is one past the qint64 maximum and has to be
    // refused, not wrapped to a negative number.
    const std::vector<Case> cases{
        {"0", true, true},      {"41", true, true},
        {"00", false, false},   {"01", false, false},
        {"-1", false, false},   {"+1", false, false},
        {" 1", false, false},   {"1 ", false, false},
        {"", false, false},     {"9223372036854775806", true, true},
        {"9223372036854775807", true, false}, {"9223372036854775808", false, false},
        {"99999999999999999999", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Contract::ContactSource::read(sourceWith("revision", c.text)).has_value(), c.source) << c.text;
        // Both flags false with no ids is a valid withdrawal, so the base revision alone decides
        // the result.
        EXPECT_EQ(Contract::ContactsSnapshotRequest::make(c.text, false, false, {}).has_value(), c.baseRevision)
            << c.text;
        EXPECT_EQ(Contract::sourceSelectionBody(c.text).has_value(), c.baseRevision) << c.text;
    }
    // The parser itself returns the maximum, so the refusal of that base in the table comes from
    // the request makers and not from parsing.
    EXPECT_EQ(story114::revision(u"9223372036854775807"), max);
    // The revision goes out as text while schemaVersion is an integer, the same types the source
    // record is read with.
    EXPECT_EQ(*Contract::sourceSelectionBody("7"), JSONValue::object({{"schemaVersion", 1}, {"baseRevision", "7"}}));
}

TEST(StoryContractTest, ContactSourceRecord)
{
    const auto read = Contract::ContactSource::read(sourceWith("validUntil", "2026-05-01T12:00:00.000Z"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->revision, "41");
    EXPECT_TRUE(read->selected && read->isCurrentSource && read->canWrite);
    EXPECT_FALSE(read->available || read->complete);
    // The expected instant is built from calendar parts through Qt, independently of the parser
    // under test.
    EXPECT_EQ(read->validUntil, Date::fromMilliseconds(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC)
                                                           .toMSecsSinceEpoch()));

    struct Case {
        const char* name;
        JSONValue json;
        bool read;
    };
    // validUntil may be null but must be present, and its text needs both a fraction and a zone.
    // Integer and double are distinct kinds, so a schemaVersion of 1.0 is refused although it
    // equals 1.
    const std::vector<Case> cases{
        {"null valid until", sourceWith("validUntil", nullptr), true},
        {"offset", sourceWith("validUntil", "2026-05-01T15:00:00.000+03:00"), true},
        {"no fraction", sourceWith("validUntil", "2026-05-01T12:00:00Z"), false},
        {"no zone", sourceWith("validUntil", "2026-05-01T12:00:00.000"), false},
        {"number", sourceWith("validUntil", 5), false},
        {"missing valid until", sourceWith("validUntil", "<missing>"), false},
        {"schema 2", sourceWith("schemaVersion", 2), false},
        {"schema as double", sourceWith("schemaVersion", 1.0), false},
        {"revision number", sourceWith("revision", 41), false},
        {"flag as number", sourceWith("canWrite", 1), false},
        {"missing flag", sourceWith("complete", "<missing>"), false},
        {"not an object", JSONValue::array({}), false},
        {"empty object", JSONValue(JSONObject()), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contract::ContactSource::read(c.json).has_value(), c.read) << c.name;
    // 15:00 at +03:00 is 12:00 UTC, so the offset must be applied and not just tolerated.
    EXPECT_EQ(Contract::ContactSource::read(sourceWith("validUntil", "2026-05-01T15:00:00.000+03:00"))->validUntil,
              read->validUntil);
}

TEST(StoryContractTest, CapabilitiesRecord)
{
    struct Case {
        const char* name;
        JSONObject json;
        std::optional<bool> matching; // none: refused
    };
    // An absent contactsMatching114 reads as false, while one of the wrong type refuses the whole
    // record. It is the only optional key here; "x" is refused, and the privacy and media flags
    // must be true, not merely present.
    const std::vector<Case> cases{
        {"five keys", capabilities, false},
        {"matching true", capabilities.setting("contactsMatching114", true), true},
        {"matching false", capabilities.setting("contactsMatching114", false), false},
        {"matching as text", capabilities.setting("contactsMatching114", "true"), std::nullopt},
        {"extra key", capabilities.setting("x", true), std::nullopt},
        {"missing key", capabilities.removing(u"authorContacts"), std::nullopt},
        {"protected media false", capabilities.setting("protectedMedia", false), std::nullopt},
        {"privacy false", capabilities.setting("privacyEnforced", false), std::nullopt},
        {"schema 2", capabilities.setting("schemaVersion", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = Contract::Capabilities::read(JSONValue(c.json));
        EXPECT_EQ(read.has_value(), c.matching.has_value()) << c.name;
        // Both optionals are checked before they are dereferenced. A mismatch in presence has
        // already been reported by the expectation above.
        if (read && c.matching) {
            EXPECT_EQ(read->contactsMatching114, *c.matching) << c.name;
        }
    }
}

TEST(StoryContractTest, StagedAssetRecord)
{
    const auto read = Contract::StagedAsset::read(assetWith("kind", "video"));
    ASSERT_TRUE(read.has_value());
    // The parentheses keep the commas inside the braces from being taken as separators of macro
    // arguments.
    EXPECT_EQ(*read, (Contract::StagedAsset{"0f8fad5b-d9cb-469f-a165-70867728950e", 10, Contract::Kind::video}));
    struct Case {
        const char* name;
        JSONValue json;
        bool read;
    };
    // The size must be an integer from 1 to 31457280, which is 30 * 1024 * 1024, with the limit
    // itself allowed. In the id rows, 169f has version digit 1 instead of 4, and c165 has a
    // variant digit outside 8, 9, a and b.
    const std::vector<Case> cases{
        {"size 0", assetWith("size", 0), false},
        {"size at the limit", assetWith("size", qint64(31457280)), true},
        {"size over the limit", assetWith("size", qint64(31457281)), false},
        {"size as double", assetWith("size", 10.0), false},
        {"upper-case hex", assetWith("assetId", "0F8FAD5B-D9CB-469F-A165-70867728950E"), false},
        {"version 1", assetWith("assetId", "0f8fad5b-d9cb-169f-a165-70867728950e"), false},
        {"variant c", assetWith("assetId", "0f8fad5b-d9cb-469f-c165-70867728950e"), false},
        {"short", assetWith("assetId", "0f8fad5b-d9cb-469f-a165-70867728950"), false},
        {"not owner bound", assetWith("ownerBound", false), false},
        {"staging as text", assetWith("privateStaging", "true"), false},
        {"kind Photo", assetWith("kind", "Photo"), false},
        {"schema 2", assetWith("schemaVersion", 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contract::StagedAsset::read(c.json).has_value(), c.read) << c.name;
}

TEST(StoryContractTest, CreateRequestBody)
{
    // These assets are built directly and skip StagedAsset::read. Their one-letter ids still
    // produce a request, so the UUID form is enforced on reading and not by make.
    const Contract::StagedAsset video{"v", 10, Contract::Kind::video};
    const Contract::StagedAsset photo{"p", 10, Contract::Kind::photo};
    const auto bare = Contract::CreateRequest::make(photo, std::nullopt, "", std::nullopt, Contract::Audience::public_);
    ASSERT_TRUE(bare.has_value());
    // Without a thumbnail or duration, their keys are left out of the body and not sent as null.
    // An empty caption is still sent as "".
    EXPECT_EQ(bare->body, JSONValue::object({{"mediaAssetId", "p"}, {"kind", "photo"}, {"caption", ""},
                                             {"audience", "public"}}));
    const auto full =
        Contract::CreateRequest::make(video, photo, "привет", qint64(32000), Contract::Audience::contacts);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->body, JSONValue::object({{"mediaAssetId", "v"}, {"kind", "video"}, {"caption", "привет"},
                                             {"audience", "contacts"}, {"thumbAssetId", "p"},
                                             {"durationMs", 32000}}));

    struct Case {
        const char* name;
        std::optional<Contract::StagedAsset> thumbnail;
        QString caption;
        std::optional<qint64> duration;
        bool made;
    };
    // Captions are limited to 300 UTF-16 units, not visible characters. The emoji takes two units,
    // so 150 of them make 300 and pass, while 151 make 302 and fail. A duration may be absent or
    // lie between 0 and 32000, and a thumbnail must not be a video.
    const std::vector<Case> cases{
        {"caption 300", std::nullopt, QString(300, u'x'), std::nullopt, true},
        {"caption 301", std::nullopt, QString(301, u'x'), std::nullopt, false},
        {"caption 150 surrogate pairs", std::nullopt, QString::fromUtf8("😀").repeated(150), std::nullopt, true},
        {"caption 151 surrogate pairs", std::nullopt, QString::fromUtf8("😀").repeated(151), std::nullopt, false},
        {"duration 0", std::nullopt, "", 0, true},
        {"duration -1", std::nullopt, "", -1, false},
        {"duration 32001", std::nullopt, "", 32001, false},
        {"video thumbnail", video, "", std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contract::CreateRequest::make(video, c.thumbnail, c.caption, c.duration, Contract::Audience::public_)
                      .has_value(),
                  c.made)
            << c.name;
}

TEST(StoryContractTest, ContactsSnapshotRequestBody)
{
    const auto made = Contract::ContactsSnapshotRequest::make("5", true, true, {"b", "a"});
    ASSERT_TRUE(made.has_value());
    // The ids keep the caller's order: "b" stays before "a".
    EXPECT_EQ(made->body, JSONValue::object({{"schemaVersion", 1}, {"baseRevision", "5"}, {"available", true},
                                             {"complete", true}, {"userIds", JSONValue::array({"b", "a"})}}));
    // Holds 501 ids, u0 to u500; the row at the limit takes the first 500 with mid.
    QStringList five;
    for (int i = 0; i < 501; ++i)
        five.append(QStringLiteral("u%1").arg(i));
    struct Case {
        const char* name;
        bool available;
        bool complete;
        QStringList ids;
        bool made;
    };
    // The two flags must agree. Both true means a full snapshot, which may be empty; both false
    // means a withdrawal, which must carry no ids. An empty snapshot and a withdrawal therefore
    // differ only in their flags.
    const std::vector<Case> cases{
        {"500 ids", true, true, five.mid(0, 500), true},
        {"501 ids", true, true, five, false},
        {"repeated id", true, true, {"a", "b", "a"}, false},
        {"id with a dot", true, true, {"a.b"}, false},
        {"available, incomplete", true, false, {"a"}, false},
        {"withdrawal with an id", false, false, {"a"}, false},
        {"withdrawal complete", false, true, {}, false},
        {"withdrawal", false, false, {}, true},
        {"empty full snapshot", true, true, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contract::ContactsSnapshotRequest::make("0", c.available, c.complete, c.ids).has_value(), c.made)
            << c.name;
}

TEST(StoryContractTest, ProtectedMediaPath)
{
    struct Case {
        JSONValue value;
        QString story;
        bool thumb;
        bool accepted;
    };
    // The path must match in full for the given story and variant, so a trailing slash, a host in
    // front or the other ending is refused. The last row's path does agree with its story "a/b",
    // which shows that the id itself is checked too.
    const std::vector<Case> cases{
        {"/api/statuses/stories/media/abc/original", "abc", false, true},
        {"/api/statuses/stories/media/abc/thumb", "abc", true, true},
        {"/api/statuses/stories/media/abc/thumb", "abc", false, false},
        {"/api/statuses/stories/media/abc/original/", "abc", false, false},
        {"/api/statuses/stories/media/abd/original", "abc", false, false},
        {"https://e.org/api/statuses/stories/media/abc/original", "abc", false, false},
        {5, "abc", false, false},
        {"/api/statuses/stories/media/a/b/original", "a/b", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contract::protectedMediaPath(c.value, c.story, c.thumb).has_value(), c.accepted)
            << c.value.encoded().toStdString();
    EXPECT_EQ(Contract::prefix, "/api/statuses/stories");
    // Raw values are matched with case. This Audience has no legacy_public, though the Audience
    // used for reading stories does, so such a story can be read but not created.
    EXPECT_EQ(fromRawValue<Contract::Kind>(u"video"), Contract::Kind::video);
    EXPECT_EQ(fromRawValue<Contract::Kind>(u"Video"), std::nullopt);
    EXPECT_EQ(fromRawValue<Contract::Audience>(u"public"), Contract::Audience::public_);
    EXPECT_EQ(fromRawValue<Contract::Audience>(u"legacy_public"), std::nullopt);
}
