/*
 * Checks how an attachment moves between JSON, memory and storage. fromJSON reads loosely: wrong
 * types become absent or default values, and what remains is cleaned. fromStored insists on the
 * right types, reports a mismatch as DecodingError and hands values back uncleaned. make applies
 * the loose reader's cleaning to fields filled in locally, and json writes the body for sending,
 * without listenedBy. The contact card's limits and the properties derived from the fields are
 * tested beside these, and no test depends on another.
 */
#include "Chats/Attachment.h"
#include "Chats/ContactCard110.h"
#include "Chats/StoredForm.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue parse(const char* text) { return JSONValue::fromData(QByteArray(text)); }

Attachment read(const char* text) { return Attachment::fromJSON(parse(text)); }

// Goes through encoded bytes instead of handing the JSONValue straight back, so number formatting
// and string escaping are part of what is tested.
Attachment roundTrip(const Attachment& attachment)
{
    return Attachment::fromStored(JSONValue::fromData(attachment.stored().encoded()));
}

} // namespace

TEST(AttachmentJSON, EmptyObjectAndNonObjectsGiveTheDefaults)
{
    // A top-level value that is not an object does not throw. The bare string "image" is not taken
    // for a kind either.
    for (const char* text : {"{}", "null", "[1]", "\"image\""}) {
        const Attachment attachment = read(text);
        EXPECT_EQ(attachment, Attachment{}) << text;
        EXPECT_EQ(attachment.kind, u"file");
        EXPECT_TRUE(attachment.url.isEmpty());
    }
}

TEST(AttachmentJSON, FullObject)
{
    // Numbers and texts convert both ways here: "2048" becomes 2048, the sample "1" becomes 1.0
    // and the listener 2 becomes "2".
    const Attachment attachment = read(R"({"kind": "audio", "url": "/uploads/v.ogg", "name": "Голос.ogg",
        "size": "2048", "mime": "audio/ogg", "durationMs": 4200.7, "waveform": [0, 0.5, "1"],
        "listenedBy": ["u1", 2], "width": 640, "height": "480", "thumbUrl": "/t.jpg"})");
    Attachment expected;
    expected.kind = QStringLiteral("audio");
    expected.url = QStringLiteral("/uploads/v.ogg");
    expected.name = QStringLiteral("Голос.ogg");
    expected.size = 2048;
    expected.mime = QStringLiteral("audio/ogg");
    // The fraction is cut off, not rounded: 4200.7 would round to 4201.
    expected.durationMs = 4200;
    expected.waveform = std::vector<double>{0.0, 0.5, 1.0};
    expected.listenedBy = QStringList{QStringLiteral("u1"), QStringLiteral("2")};
    expected.width = 640;
    expected.height = 480;
    expected.thumbUrl = QStringLiteral("/t.jpg");
    EXPECT_EQ(attachment, expected);
}

TEST(AttachmentJSON, WrongTypesDegradeToAbsent)
{
    const Attachment attachment = read(R"({"kind": null, "url": {}, "name": [], "size": "big", "mime": null,
        "durationMs": true, "waveform": "0,1", "listenedBy": {"a": 1}, "width": "wide", "thumbUrl": 5})");
    EXPECT_EQ(attachment.kind, u"file");
    EXPECT_EQ(attachment.url, u"");
    // This tests presence, not value: an optional holding 0 or an empty text would still count as
    // present and fail the check.
    EXPECT_FALSE(attachment.name || attachment.size || attachment.mime || attachment.durationMs
                 || attachment.waveform || attachment.listenedBy || attachment.width);
    // A number is accepted where text is expected and becomes its digits, unlike the object given
    // for url, which leaves that empty.
    EXPECT_EQ(attachment.thumbUrl, u"5");
}

TEST(AttachmentJSON, Dimensions)
{
    struct Case {
        const char* value;
        std::optional<qint64> width;
    };
    // Valid sizes run from 1 to 100000, both ends included; anything outside becomes absent and is
    // not clamped. 640.9 is cut to 640.
    const Case cases[] = {{"0", std::nullopt},     {"-5", std::nullopt}, {"100001", std::nullopt},
                          {"100000", 100000},      {"1", 1},             {"\"640\"", 640},
                          {"640.9", 640},          {"null", std::nullopt}, {"true", std::nullopt}};
    for (const Case& c : cases) {
        const QByteArray json = "{\"width\": " + QByteArray(c.value) + ", \"height\": " + QByteArray(c.value) + "}";
        const Attachment attachment = read(json.constData());
        EXPECT_EQ(attachment.width, c.width) << c.value;
        EXPECT_EQ(attachment.height, c.width) << c.value;
    }
}

TEST(AttachmentJSON, Waveform)
{
    // Bad elements are dropped one by one without spoiling the rest, so the result can be shorter
    // than the input: nine entries leave four. White space before a number in text is accepted.
    EXPECT_EQ(read(R"({"waveform": [1, 0.5, " 0.25", "x", true, null, [], {}, "\t3e-1"]})").waveform,
              (std::vector<double>{1.0, 0.5, 0.25, 0.3}));
    // An empty array stays present but empty, which is distinct from the absent value that a
    // non-array gives.
    EXPECT_EQ(read(R"({"waveform": []})").waveform, std::vector<double>{});
    EXPECT_FALSE(read(R"({"waveform": "1,2"})").waveform.has_value());
    EXPECT_FALSE(read(R"({"waveform": null})").waveform.has_value());
}

TEST(AttachmentJSON, SamplesJSONCannotCarryAreLeftOut)
{
    // strtod reads these texts as NaN and infinities; kept, they would make every later
    // write of the message throw.
    const Attachment attachment = read(R"({"kind": "audio", "waveform": ["nan", 0.5, "inf", "-INFINITY", "1e999", 1]})");
    EXPECT_EQ(attachment.waveform, (std::vector<double>{0.5, 1.0}));
    EXPECT_NO_THROW(attachment.json().encoded());
    EXPECT_NO_THROW(attachment.stored().encoded());

    Attachment local;
    local.kind = QStringLiteral("audio");
    local.waveform = std::vector<double>{0.1, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(Attachment::make(local).waveform, std::vector<double>{0.1});
    // A sample set on the field directly is still never written.
    EXPECT_EQ(local.json().encoded(), QByteArray(R"({"kind":"audio","url":"","waveform":[0.1]})"));
    EXPECT_NO_THROW(local.stored().encoded());
}

TEST(AttachmentJSON, ThumbnailAddress)
{
    EXPECT_FALSE(read(R"({"thumbUrl": "   "})").thumbUrl.has_value());
    // The line separator U+2028 counts as white space too, so this address is blank.
    EXPECT_FALSE(read(R"({"thumbUrl": "\n\t\u2028"})").thumbUrl.has_value());
    EXPECT_FALSE(read(R"({"thumbUrl": ""})").thumbUrl.has_value());
    // The blank test does not trim what it lets through: the trailing space is kept.
    EXPECT_EQ(read(R"({"thumbUrl": "/t.jpg "})").thumbUrl, u"/t.jpg ");
}

TEST(AttachmentJSON, ContactCard)
{
    // Cleaning takes the zero-width space and the control character out of the name and trims its
    // ends, but keeps the space between the words.
    const Attachment ten = read(R"({"kind": "file", "contactName": "  Иван\u200B Петров\u0007 ",
        "contactPhones": ["+7 900 000-00-01", "нет цифр", "+7 900 000-00-01", 89001112233, null,
                          "5", "6", "7", "9", "10"]})");
    EXPECT_EQ(ten.contactName, u"Иван Петров");
    // Only the first eight entries are looked at; the number becomes its text.
    EXPECT_EQ(ten.contactPhones, (QStringList{QStringLiteral("+7 900 000-00-01"), QStringLiteral("89001112233"),
                                              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}));

    const Attachment empty = read(R"({"contactName": " \u200E ", "contactPhones": ["abc", "  "]})");
    // With no usable name and no usable phone there is no card, so both members are absent, not
    // empty.
    EXPECT_FALSE(empty.contactName.has_value());
    EXPECT_FALSE(empty.contactPhones.has_value());

    const Attachment phonesOnly = read(R"({"contactPhones": ["112"]})");
    // Name and phones are present together or absent together: when one survives, the other is
    // filled in as empty. The last check shows the same for phones of the wrong type.
    EXPECT_EQ(phonesOnly.contactName, u"");
    EXPECT_EQ(phonesOnly.contactPhones, QStringList{QStringLiteral("112")});
    EXPECT_EQ(read(R"({"contactName": "Анна", "contactPhones": "112"})").contactPhones, QStringList{});
}

TEST(ContactCard110, CleaningLimits)
{
    const QString longName = QString(600, u'я');
    EXPECT_EQ(ContactCard110::fromName(longName, {})->name, QString(160, u'я'));
    // The first 512 scalars only: the name beyond them is never seen.
    const QString spaced = QString(510, u' ') + QStringLiteral("абв");
    // The cut at 512 comes before trimming: 510 spaces leave room for two of the three letters.
    // Trimming first would have kept all three.
    EXPECT_EQ(ContactCard110::fromName(spaced, {})->name, QStringLiteral("аб"));
    // Characters are user-perceived: a flag of two scalars counts once.
    QString flags;
    for (int i = 0; i < 170; ++i)
        flags += QStringLiteral("🇷🇺");
    // The 170 flags are 340 scalars, below the 512 limit, so it is the limit of 160 characters
    // that cuts. Each flag is two scalars outside the basic plane, so it takes four UTF-16 units,
    // and size() counts those units.
    EXPECT_EQ(ContactCard110::fromName(flags, {})->name.size(), 160 * 4);
    EXPECT_EQ(ContactCard110::fromName({}, {QString(100, u'1')})->phones, QStringList{QString(64, u'1')});
    // The soft hyphen and the byte order mark are both removed, which leaves the name empty, and a
    // lone dash holds no numeric character.
    EXPECT_FALSE(ContactCard110::fromName(QStringLiteral("\u00AD\uFEFF"), {QStringLiteral("-")}).has_value());
    // Any numeric character keeps a phone, not only ASCII digits.
    EXPECT_EQ(ContactCard110::fromName({}, {QStringLiteral("٣")})->phones, QStringList{QStringLiteral("٣")});
}

TEST(ContactCard110, IsContact)
{
    struct Case {
        const char* json;
        bool contact;
    };
    // The kind has to be "file" before anything else counts. The MIME type is then compared
    // without case, outer spaces or parameters, and the extension is also looked at without case.
    // A query does not hide the extension of the path, a malformed address gives false, and ".vcf"
    // alone is a name without an extension.
    const Case cases[] = {
        {R"({"kind": "file", "contactName": "Анна"})", true},
        {R"({"kind": "image", "contactName": "Анна"})", false},
        {R"({"kind": "file", "mime": " Text/VCard ; charset=utf-8"})", true},
        {R"({"kind": "file", "mime": "text/x-vcard"})", true},
        {R"({"kind": "file", "mime": "text/plain"})", false},
        {R"({"kind": "file", "name": "Анна.VCF"})", true},
        {R"({"kind": "file", "url": "/uploads/a.vcf"})", true},
        // A name without the extension leaves the address to decide, by its path.
        {R"({"kind": "file", "name": "a.txt", "url": "/uploads/a.vcf"})", true},
        {R"({"kind": "file", "name": "a.txt", "url": "/uploads/a.txt"})", false},
        {R"({"kind": "file", "url": "https://cdn.example/a.VCF?sig=1.pdf"})", true},
        {R"({"kind": "file", "url": "http://[::1"})", false},
        {R"({"kind": "image", "name": "a.vcf"})", false},
        {R"({"kind": "file", "url": "/uploads/a.pdf"})", false},
        {R"({"kind": "file", "name": ".vcf"})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactCard110::isContact(read(c.json)), c.contact) << c.json;
}

TEST(AttachmentMake, CleansLikeTheReader)
{
    Attachment fields;
    fields.kind = QStringLiteral("image");
    fields.url = QStringLiteral("file:///home/u/Фото.jpg");
    // Width and height are judged separately: the zero is dropped while the largest valid height
    // stays.
    fields.width = 0;
    fields.height = 100000;
    fields.thumbUrl = QStringLiteral(" \n");
    fields.contactName = QStringLiteral(" Анна ");
    fields.listenedBy = QStringList{QStringLiteral("u1")};
    fields.size = -1; // kept as given
    const Attachment attachment = Attachment::make(fields);
    EXPECT_FALSE(attachment.width.has_value());
    EXPECT_EQ(attachment.height, 100000);
    EXPECT_FALSE(attachment.thumbUrl.has_value());
    EXPECT_EQ(attachment.contactName, u"Анна");
    EXPECT_EQ(attachment.contactPhones, QStringList{});
    // make drops listenedBy even though the fields carried it.
    EXPECT_FALSE(attachment.listenedBy.has_value());
    EXPECT_EQ(attachment.size, -1);

    // The fields hold no phones at this point, so a blank name leaves no card. Once a phone is
    // added below, a missing name becomes empty text instead.
    fields.contactName = QStringLiteral("  ");
    EXPECT_FALSE(Attachment::make(fields).contactName.has_value());
    fields.contactName.reset();
    fields.contactPhones = QStringList{QStringLiteral("112")};
    EXPECT_EQ(Attachment::make(fields).contactName, u"");
}

TEST(AttachmentJSON, WriterForTheSendBody)
{
    Attachment image;
    image.kind = QStringLiteral("image");
    image.url = QStringLiteral("/u/p.jpg");
    image.size = 10;
    image.width = 3;
    image.height = 2;
    image.waveform = std::vector<double>{};
    image.listenedBy = QStringList{QStringLiteral("u")};
    image.contactName = QStringLiteral("Анна");
    image.contactPhones = QStringList{QStringLiteral("112")};
    // The contact members are set but not written, because the kind is "image". The empty waveform
    // is written as an empty array, since it is present.
    EXPECT_EQ(image.json(),
              JSONValue::object({{"kind", "image"}, {"url", "/u/p.jpg"}, {"size", 10}, {"width", 3}, {"height", 2},
                                 {"waveform", JSONValue::array({})}}));

    // The same fields with the kind "file" do write the contact, so the kind alone decides.
    Attachment card = image;
    card.kind = QStringLiteral("file");
    // QStringLiteral takes its length from the literal, so the zero character sits inside the
    // string and does not end it. The writer has to clean it out.
    card.contactName = QStringLiteral(" Анна\u0000 ");
    const JSONValue json = card.json();
    EXPECT_EQ(json["contactName"], JSONValue("Анна"));
    EXPECT_EQ(json["contactPhones"], JSONValue::array({"112"}));
    EXPECT_FALSE(json.find(u"listenedBy"));

    // Written and read back, listenedBy is gone.
    Attachment voice = read(R"({"kind": "audio", "url": "/v", "listenedBy": ["u"], "waveform": [0.5]})");
    EXPECT_TRUE(voice.listenedBy.has_value());
    const Attachment back = Attachment::fromJSON(JSONValue::fromData(voice.json().encoded()));
    EXPECT_FALSE(back.listenedBy.has_value());
    // With the one member that is not sent cleared, the comparison covers all the others.
    voice.listenedBy.reset();
    EXPECT_EQ(back, voice);
}

TEST(AttachmentDerived, Properties)
{
    Attachment attachment;
    attachment.width = 100;
    attachment.height = 1000;
    // The ratio is width over height, held between 0.5 and 2.5: 100/1000 is 0.1 and rises to 0.5,
    // 1000/100 is 10 and falls to 2.5, and 300/200 passes unchanged as 1.5.
    EXPECT_EQ(attachment.bubbleRatio(), 0.5);
    attachment.width = 1000;
    attachment.height = 100;
    EXPECT_EQ(attachment.bubbleRatio(), 2.5);
    attachment.width = 300;
    attachment.height = 200;
    EXPECT_EQ(attachment.bubbleRatio(), 1.5);
    attachment.height.reset();
    EXPECT_FALSE(attachment.bubbleRatio().has_value());
    // Set directly on the field, a zero height skips the reader's range check, so bubbleRatio has
    // to guard its own division.
    attachment.height = 0;
    EXPECT_FALSE(attachment.bubbleRatio().has_value());

    // An absent list, an empty one and one that repeats just the own id all mean that nobody else
    // has listened; a single other id is enough to change that.
    EXPECT_FALSE(attachment.isListenedByOtherThan(QStringLiteral("me")));
    attachment.listenedBy = QStringList{};
    EXPECT_FALSE(attachment.isListenedByOtherThan(QStringLiteral("me")));
    attachment.listenedBy = QStringList{QStringLiteral("me"), QStringLiteral("me")};
    EXPECT_FALSE(attachment.isListenedByOtherThan(QStringLiteral("me")));
    attachment.listenedBy->append(QStringLiteral("you"));
    EXPECT_TRUE(attachment.isListenedByOtherThan(QStringLiteral("me")));

    attachment.url = QStringLiteral("file:///home/u/a b.pdf");
    EXPECT_TRUE(attachment.isLocal());
    EXPECT_EQ(attachment.localPath(), u"/home/u/a b.pdf");
    attachment.url = QStringLiteral("/uploads/a.pdf");
    // A path that starts with a slash is not local without the file scheme, even though it looks
    // like a path on disk.
    EXPECT_FALSE(attachment.isLocal());
    EXPECT_FALSE(attachment.localPath().has_value());

    attachment.kind = QStringLiteral("image"); // the card is read whatever the kind
    attachment.contactName = QStringLiteral("Анна");
    // The phones were not set, and the card shows them as an empty list.
    EXPECT_EQ(attachment.contactCard110(), (ContactCard110{QStringLiteral("Анна"), {}}));
}

TEST(AttachmentStored, RoundTripKeepsValuesAsWritten)
{
    Attachment full;
    full.kind = QStringLiteral("audio");
    full.url = QStringLiteral("file:///tmp/v.ogg");
    full.name = QStringLiteral("Голос");
    // Too large for 32 bits, whose unsigned maximum is 4294967295, so a narrower type on the way
    // would change it.
    full.size = 123456789012;
    full.mime = QStringLiteral("audio/ogg");
    full.durationMs = 4200;
    // Equality is exact, so 0.1 and 1/3 have to be written with enough digits to read back as the
    // same double.
    full.waveform = std::vector<double>{0.0, 0.1, 1.0 / 3.0, 12.0};
    full.listenedBy = QStringList{QStringLiteral("u1")};
    full.width = 0; // stored values come back uncleaned
    full.height = 999999;
    full.thumbUrl = QStringLiteral(" ");
    full.contactName = QStringLiteral(" x ");
    // A present but empty list must not come back as absent.
    full.contactPhones = QStringList{};
    EXPECT_EQ(roundTrip(full), full);
    EXPECT_EQ(roundTrip(Attachment{}), Attachment{});
    EXPECT_EQ(Attachment{}.stored(), JSONValue::object({{"kind", "file"}, {"url", ""}}));
}

TEST(AttachmentStored, FailuresNameTheMember)
{
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        QStringList path;
    };
    // Unlike fromJSON, the stored form converts nothing: the text "1" is no size and the number 1
    // is no kind. The path goes down to the failing element, counted from zero, so the second
    // sample is "Index 1".
    const Case cases[] = {
        {R"({"url": ""})", DecodingError::Kind::keyNotFound, {"kind"}},
        {R"({"kind": "file"})", DecodingError::Kind::keyNotFound, {"url"}},
        {R"({"kind": 1, "url": ""})", DecodingError::Kind::typeMismatch, {"kind"}},
        {R"({"kind": "file", "url": "", "size": "1"})", DecodingError::Kind::typeMismatch, {"size"}},
        {R"({"kind": "file", "url": "", "waveform": [1, "2"]})", DecodingError::Kind::typeMismatch,
         {"waveform", "Index 1"}},
        {R"({"kind": "file", "url": "", "listenedBy": "u"})", DecodingError::Kind::typeMismatch, {"listenedBy"}},
        {R"({"kind": "file", "url": "", "contactPhones": [1]})", DecodingError::Kind::typeMismatch,
         {"contactPhones", "Index 0"}},
    };
    for (const Case& c : cases) {
        try {
            Attachment::fromStored(parse(c.json));
            // Reached when decoding did not throw; without it, a reader that accepts bad input
            // would pass the test unnoticed.
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(error.codingPath(), c.path) << c.json;
        }
    }
    // Null is absent for an optional member.
    EXPECT_FALSE(Attachment::fromStored(parse(R"({"kind": "file", "url": "", "name": null})")).name.has_value());
}

TEST(Attachment, GIFAndLocalStickerRecognition)
{
    struct Row {
        const char* kind;
        const char* url;
        std::optional<QString> name;
        std::optional<QString> mime;
        bool gif;
        bool sticker;
    };
    // A GIF is recognised by its MIME type, compared without case, parameters or outer white
    // space, or by the extension of the name or of the address path. A video is excluded even when
    // both point to GIF, and the bare name "gif" is not an extension. For a sticker the kind has
    // to be "image", and a given name takes precedence over the file name in the address:
    // "cat.png" turns the otherwise matching row to false.
    const Row rows[] = {
        {"image", "https://h/uploads/a", std::nullopt, QStringLiteral("IMAGE/GIF; charset=x"), true, false},
        {"image", "https://h/uploads/a", std::nullopt, QStringLiteral(" \timage/gif"), true, false},
        {"image", "https://h/uploads/a", std::nullopt, QStringLiteral(";image/gif"), true, false},
        {"video", "https://h/uploads/a.gif", std::nullopt, QStringLiteral("image/gif"), false, false},
        {"file", "https://h/uploads/a", QStringLiteral("Funny.GIF"), std::nullopt, true, false},
        {"file", "https://h/uploads/a.Gif?x=1", std::nullopt, std::nullopt, true, false},
        {"image", "https://h/uploads/a.png", QStringLiteral("gif"), QStringLiteral("image/png"), false, false},
        {"image", "file:///tmp/s/vamo-sticker116-cat.png", std::nullopt, std::nullopt, false, true},
        {"file", "file:///tmp/s/vamo-sticker116-cat.png", std::nullopt, std::nullopt, false, false},
        {"image", "file:///tmp/s/vamo-sticker116-cat.png", QStringLiteral("cat.png"), std::nullopt, false, false},
        {"image", "https://h/uploads/x", QStringLiteral("VAMO-sticker116-cat.png"), std::nullopt, false, false},
    };
    for (const Row& r : rows) {
        Attachment a;
        a.kind = QString::fromLatin1(r.kind);
        a.url = QString::fromLatin1(r.url);
        a.name = r.name;
        a.mime = r.mime;
        EXPECT_EQ(a.isGIF116(), r.gif) << r.kind << " " << r.url;
        EXPECT_EQ(a.isLocalSticker116(), r.sticker) << r.kind << " " << r.url;
    }
}
