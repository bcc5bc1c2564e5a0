#include "Values/JSONValue.h"

#include "Support/SerialQueue.h"
#include "Values/JSONReaderTables.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <unordered_set>

#include <sys/mman.h>
#include <unistd.h>

using namespace qelt;

namespace {

constexpr double notANumberValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infinityValue = std::numeric_limits<double>::infinity();

JSONValue parse(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// Kind and payload must both match: int 1 and double 1.0 are different values.
void expectSame(const JSONValue& actual, const JSONValue& expected, const std::string& context)
{
    EXPECT_EQ(actual.kind(), expected.kind()) << context;
    EXPECT_TRUE(actual == expected) << context << ": got " << actual.encoded().toStdString();
}

} // namespace

// MARK: - Reading bytes

// Zero bytes are null without parsing; white space alone is no document.
TEST(JSONValueParse, ZeroBytesAreNullAndBlankBytesAreNotADocument)
{
    EXPECT_TRUE(JSONValue::fromData(QByteArray()).isNull());
    EXPECT_TRUE(JSONValue::fromData(QByteArray("")).isNull());
    const QByteArray slice("null");
    EXPECT_TRUE(JSONValue::fromData(QByteArray::fromRawData(slice.constData(), 0)).isNull());
    const char* cases[] = {" ", "\n", "\t\r\n  "};
    for (const char* blank : cases) {
        EXPECT_THROW(parse(blank), JSONParseError) << '"' << blank << '"';
        // The same bytes read from a slice of a larger buffer.
        const QByteArray padded = QByteArray(blank) + "null";
        EXPECT_THROW(JSONValue::fromData(QByteArray::fromRawData(padded.constData(), padded.size() - 4)),
                     JSONParseError);
    }
    EXPECT_TRUE(parse(" null ").isNull());
}

TEST(JSONValueParse, DocumentsOfEveryShape)
{
    struct Case {
        const char* json;
        JSONValue expected;
    };
    const Case cases[] = {
        {"null", JSONValue()},
        {"12", JSONValue(12)},
        {"true", JSONValue(true)},
        {"false", JSONValue(false)},
        {"\"text\"", JSONValue("text")},
        {" \n\t 7 \r\n", JSONValue(7)},
        {"[1, 2.5, true]", JSONValue::array({1, 2.5, true})},
        {"[]", JSONValue(JSONArray())},
        {"{}", JSONValue(JSONObject())},
        {"{\"b\": [null, {\"c\": \"d\"}], \"a\": -1}",
         JSONValue::object({{"a", -1}, {"b", JSONValue::array({nullptr, JSONValue::object({{"c", "d"}})})}})},
        // A later duplicate key replaces an earlier one.
        {"{\"k\": 1, \"k\": 2}", JSONValue::object({{"k", 2}})},
        {"\"\\u00e9\\n\\t\\\"\\\\\\/\"", JSONValue(QStringLiteral("é\n\t\"\\/"))},
        {"\"\\ud83d\\ude00 привет\"", JSONValue(QStringLiteral("😀 привет"))},
        {"\"\\u0000\"", JSONValue(QString(QChar(0)))},
    };
    for (const Case& c : cases)
        expectSame(parse(c.json), c.expected, c.json);
}

TEST(JSONValueParse, NumberLiteralsFoldLikeThePlatformReader)
{
    struct Case {
        const char* json;
        JSONValue expected;
    };
    const Case cases[] = {
        {"3", JSONValue(3)},
        {"3.0", JSONValue(3)},
        {"1.0", JSONValue(1)},
        {"1e2", JSONValue(100)},
        {"-0.0", JSONValue(0)},
        {"-0", JSONValue(0)},
        {"2.5", JSONValue(2.5)},
        {"1e20", JSONValue(1e20)},
        {"-1.5e-3", JSONValue(-1.5e-3)},
        {"8999999999999998.0", JSONValue(qint64(8999999999999998))},
        {"9e15", JSONValue(9e15)}, // not below 9e15
        {"9007199254740993", JSONValue(qint64(9007199254740993))}, // integer literals stay exact
        {"9223372036854775807", JSONValue(std::numeric_limits<qint64>::max())},
        {"-9223372036854775808", JSONValue(std::numeric_limits<qint64>::min())},
        // Integer literals beyond the 64-bit range become the nearest double.
        {"9223372036854775808", JSONValue(9223372036854775808.0)},
        {"18446744073709551615", JSONValue(18446744073709551615.0)},
        {"18446744073709551616", JSONValue(18446744073709551616.0)},
        {"-9223372036854775809", JSONValue(-9223372036854775808.0)},
        {"123456789012345678901234567890", JSONValue(1.2345678901234568e29)},
        {" -18446744073709551616 ", JSONValue(-18446744073709551616.0)},
    };
    for (const Case& c : cases)
        expectSame(parse(c.json), c.expected, c.json);

    // The same numbers inside containers take the same roads.
    expectSame(parse("[18446744073709551616, -9223372036854775809, 7, 2.5, 3.0, {\"a\": 1e2}]"),
               JSONValue::array({18446744073709551616.0, -9223372036854775808.0, 7, 2.5, 3,
                                 JSONValue::object({{"a", 100}})}),
               "big numbers in a container");
}

TEST(JSONValueParse, OneAsDoubleLiteralReadsAsIntOne)
{
    const JSONValue one = parse("1.0");
    EXPECT_TRUE(one == JSONValue(1));
    EXPECT_FALSE(one == JSONValue(1.0));
}

TEST(JSONValueParse, MalformedInputThrowsParseError)
{
    const char* cases[] = {
        " ", "\n", "{", "[", "]", "}", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{a:1}", "{\"a\":}", "{,}",
        "[,]", "{1:2}", "'x'", "[01]", "[1.]", "[.5]", "[-]", "[+1]", "[1e]", "[1e+]", "[0x10]", "[NaN]",
        "[Infinity]", "[-Infinity]", "nul", "tru", "falsey", "nulll", "[1]x", "1 2", "[1] [2]", "\"abc",
        "\"\\x\"", "\"\\u12\"", "\"a\tb\"", "\"a\nb\"", "//c\n1", "/*c*/1",
        "[1e400]", "[-1e400]", "1e400", "\"\xff\"", "\"\xc3\x28\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"", "[\"\xe2\x82\"]", "\xef\xbb\xbf[]x",
        // Documents that also hold integers beyond 64 bits go another way; they must fail alike.
        "[18446744073709551616,]", "[18446744073709551616] x", "{\"a\":18446744073709551616,}",
        "[18446744073709551616", "[18446744073709551616 1]", "18446744073709551616 1",
        "[18446744073709551616, 01]", "[18446744073709551616, 1e400]", "[18446744073709551616, -]",
        "{\"a\":18446744073709551616 \"b\":1}", "[18446744073709551616, \"\\x\"]",
        "[18446744073709551616, nul]", "[18446744073709551616]]", "{\"a\":18446744073709551616}}",
        "[18446744073709551616, \"\xff\"]", "[18446744073709551616, [[]]",
    };
    for (const char* json : cases) {
        EXPECT_THROW(parse(json), JSONParseError) << json;
    }
    // A NUL byte inside the document.
    EXPECT_THROW(JSONValue::fromData(QByteArray("[1,\0 2]", 7)), JSONParseError);
    EXPECT_THROW(JSONValue::fromData(QByteArray("\0", 1)), JSONParseError);
}

// Number literals read alike on both roads: alone among ordinary numbers, and beside an
// integer beyond 64 bits, which sends the whole document the other way.
TEST(JSONValueParse, NumberLiteralsReadAlikeWithOrWithoutABigInteger)
{
    struct Case {
        std::string literal;
        std::optional<JSONValue> expected; // none: refused
    };
    const Case cases[] = {
        {"1e-400", JSONValue(0)}, // too small for a double: zero
        {"-1e-400", JSONValue(0)},
        {"2e-324", JSONValue(0)},
        {"1E-999999", JSONValue(0)},
        {"0." + std::string(400, '0') + "1", JSONValue(0)},
        {"3e-324", JSONValue(5e-324)},
        {"4.9e-324", JSONValue(5e-324)},
        {"2.2250738585072011e-308", JSONValue(2.2250738585072011e-308)},
        {"1.7976931348623157e308", JSONValue(1.7976931348623157e308)},
        {"0.1000000000000000055511151231257827021181583404541015625", JSONValue(0.1)},
        {"123456789012345678901234567890.5", JSONValue(1.2345678901234568e29)},
        {"2.5", JSONValue(2.5)},
        {"-1.5e-3", JSONValue(-1.5e-3)},
        {"1.0", JSONValue(1)},
        {"1E+2", JSONValue(100)},
        {"-0.0", JSONValue(0)},
        {"8999999999999998.0", JSONValue(qint64(8999999999999998))},
        {"9e15", JSONValue(9e15)},
        {"7", JSONValue(7)},
        {"-9223372036854775808", JSONValue(std::numeric_limits<qint64>::min())},
        {"9223372036854775808", JSONValue(9223372036854775808.0)},
        {"18446744073709551615", JSONValue(18446744073709551615.0)},
        {"1e400", std::nullopt}, // too large for a double: refused
        {"-1e400", std::nullopt},
        {"1" + std::string(400, '0') + ".0", std::nullopt},
        {"01", std::nullopt},
        {"1.", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
    };
    // The value read, or none when the document is refused.
    const auto read = [](const std::string& json) -> std::optional<JSONValue> {
        try {
            return JSONValue::fromData(QByteArray::fromStdString(json));
        } catch (const JSONParseError&) {
            return std::nullopt;
        }
    };
    const auto show = [](const std::optional<JSONValue>& value) {
        return value ? value->encoded().toStdString() : std::string("refused");
    };
    const JSONValue big(18446744073709551616.0);
    for (const Case& c : cases) {
        const std::string fast = "[" + c.literal + "]";
        const std::string slow = "[" + c.literal + ", 18446744073709551616]";
        const std::string slowObject = R"({"big": 18446744073709551616, "n": )" + c.literal + "}";
        const std::optional<JSONValue> fastValue = read(fast);
        const std::optional<JSONValue> slowValue = read(slow);
        const std::optional<JSONValue> slowObjectValue = read(slowObject);
        ASSERT_EQ(fastValue.has_value(), c.expected.has_value()) << fast << ": " << show(fastValue);
        ASSERT_EQ(slowValue.has_value(), c.expected.has_value()) << slow << ": " << show(slowValue);
        ASSERT_EQ(slowObjectValue.has_value(), c.expected.has_value()) << slowObject << ": " << show(slowObjectValue);
        if (!c.expected)
            continue;
        expectSame(*fastValue, JSONValue::array({*c.expected}), fast);
        expectSame(*slowValue, JSONValue::array({*c.expected, big}), slow);
        expectSame(*slowObjectValue, JSONValue::object({{"big", big}, {"n", *c.expected}}), slowObject);
    }
}

// JSON allows escapes of lone surrogates, which JavaScript writes for a text cut inside a
// pair: each reads as U+FFFD, and the rest of the document as usual.
TEST(JSONValueParse, LoneSurrogateEscapesReadAsReplacementCharacters)
{
    struct Case {
        const char* json;
        JSONValue expected;
    };
    const Case cases[] = {
        {R"("\ud83e")", JSONValue(QStringLiteral("\ufffd"))},
        {R"("cut \ud83e")", JSONValue(QStringLiteral("cut \ufffd"))},
        {R"("\uD83E")", JSONValue(QStringLiteral("\ufffd"))},
        {R"("\udc00")", JSONValue(QStringLiteral("\ufffd"))},
        {R"("\udd14\ud83e")", JSONValue(QStringLiteral("\ufffd\ufffd"))},
        {R"("\ud83e\u0041")", JSONValue(QStringLiteral("\ufffdA"))},
        {R"("\ud83ex")", JSONValue(QStringLiteral("\ufffdx"))},
        {R"("\ud83e\n")", JSONValue(QStringLiteral("\ufffd\n"))},
        {R"("\ud83e\ud83e\udd14")", JSONValue(QStringLiteral("\ufffd🤔"))},
        {R"("\ud83d\ude00\udc00")", JSONValue(QStringLiteral("😀\ufffd"))},
        {R"("say \"\ud83e\"")", JSONValue(QStringLiteral("say \"\ufffd\""))},
        // An escaped backslash makes the rest plain text, not an escape.
        {R"(["\\ud83e", "\ud83e"])", JSONValue::array({QStringLiteral("\\ud83e"), QStringLiteral("\ufffd")})},
        {R"(["\\\ud83e"])", JSONValue::array({QStringLiteral("\\\ufffd")})},
        {R"({"\ud800": "\udfff", "k": [1, "\ud83d\ude00"]})",
         JSONValue::object({{QStringLiteral("\ufffd"), QStringLiteral("\ufffd")},
                            {"k", JSONValue::array({1, QStringLiteral("😀")})}})},
        {R"({"text": "\ud83e", "id": 18446744073709551616})",
         JSONValue::object({{"text", QStringLiteral("\ufffd")}, {"id", 18446744073709551616.0}})},
        {R"([18446744073709551616, "\ud800"])", JSONValue::array({18446744073709551616.0, QStringLiteral("\ufffd")})},
    };
    for (const Case& c : cases)
        expectSame(parse(c.json), c.expected, c.json);

    // Whatever else is wrong with the document still refuses it.
    const char* malformed[] = {
        R"("\ud83e)", R"(["\ud83e", "\x"])", R"(["\ud83e" 1])", R"("\ud83e\u12")", R"("\ud83e\u")",
        R"(["\ud83e", 1e400])", R"([18446744073709551616, "\ud83e", 01])", "[\"\\ud83e\", \"\xff\"]",
        R"("\ud83e\")",
    };
    for (const char* json : malformed)
        EXPECT_THROW(parse(json), JSONParseError) << json;
}

TEST(JSONValueParse, ParseErrorCarriesTheReadersMessage)
{
    try {
        parse("[1,]");
        FAIL() << "no error";
    } catch (const JSONParseError& error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST(JSONValueParse, DeepNestingIsRefusedWithoutCrashing)
{
    for (int depth : {600, 5000, 100000}) {
        const QByteArray open(depth, '[');
        const QByteArray closed = open + QByteArray(depth, ']');
        EXPECT_THROW(JSONValue::fromData(open), JSONParseError) << depth;
        EXPECT_THROW(JSONValue::fromData(closed), JSONParseError) << depth;
        QByteArray objects;
        for (int i = 0; i < depth; ++i)
            objects += "{\"a\":";
        objects += "1" + QByteArray(depth, '}');
        EXPECT_THROW(JSONValue::fromData(objects), JSONParseError) << depth;
        // The road for big integers has its own limit.
        const QByteArray big = open + "18446744073709551616" + QByteArray(depth, ']');
        EXPECT_THROW(JSONValue::fromData(big), JSONParseError) << depth;
    }
    // Nesting that real answers could have is read.
    const int depth = 200;
    JSONValue value = JSONValue::fromData(QByteArray(depth, '[') + "18446744073709551616" + QByteArray(depth, ']'));
    for (int i = 0; i < depth; ++i)
        value = *value.at(0);
    EXPECT_TRUE(value == JSONValue(18446744073709551616.0));
    EXPECT_NO_THROW(JSONValue::fromData(QByteArray(depth, '[') + QByteArray(depth, ']')));
}

TEST(JSONValueParse, RandomBytesAndMutationsNeverCrash)
{
    std::mt19937 random(20240305);
    const QByteArray seed = R"({"chats":[{"id":17,"title":"Семья","unread":3,"muted":false,"last":{"text":"Привет \u263a","time":"2024-03-05T07:08:09.120Z"},"members":[1,2,18446744073709551616,-0.0,2.5e-3,null]}]})";
    std::uniform_int_distribution<int> byte(0, 255);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray data = seed;
        const int edits = 1 + round % 4;
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, data.size() - 1)(random);
            switch (random() % 3) {
            case 0: data[at] = char(byte(random)); break;
            case 1: data.remove(at, 1); break;
            default: data.insert(at, "[{\"1,:]}e-"[random() % 10]); break;
            }
        }
        try {
            const JSONValue value = JSONValue::fromData(data);
            ++parsed;
            // Whatever was read encodes (no non-finite numbers come out of parsing) and reads back equal.
            EXPECT_TRUE(JSONValue::fromData(value.encoded()) == value) << data.toStdString();
        } catch (const JSONParseError&) {
        }
    }
    for (int round = 0; round < 1000; ++round) {
        QByteArray data(std::uniform_int_distribution<int>(1, 64)(random), '\0');
        for (char& c : data)
            c = char(byte(random));
        try {
            JSONValue::fromData(data);
        } catch (const JSONParseError&) {
        }
    }
    EXPECT_GT(parsed, 0);
}

TEST(JSONValueParse, BytesWithSpareCapacityAreReadInPlace)
{
    QByteArray data;
    data.reserve(4096);
    data.append("{\"a\":[1,2,3]}");
    expectSame(JSONValue::fromData(data), JSONValue::object({{"a", JSONValue::array({1, 2, 3})}}), "reserved");
    // A slice of a larger buffer sees only its own bytes.
    const QByteArray big("[1,2]   garbage", 15);
    expectSame(JSONValue::fromData(QByteArray::fromRawData(big.constData(), 5)), JSONValue::array({1, 2}), "raw");
}

// A byte array whose spare room is in front of its bytes, after a removal from the front.
TEST(JSONValueParse, BytesWithRoomOnlyInFrontAreReadWhole)
{
    const QByteArray text = R"({"a":["b",true,null,"текст"]})";
    QByteArray data(4096 + text.size(), Qt::Uninitialized);
    std::memset(data.data(), ' ', 4096);
    std::memcpy(data.data() + 4096, text.constData(), std::size_t(text.size()));
    data.remove(0, 4096);
    ASSERT_EQ(data, text);
    ASSERT_GE(data.capacity(), data.size() + 64);
    ASSERT_LT(data.data_ptr().freeSpaceAtEnd(), 64);
    expectSame(JSONValue::fromData(data),
               JSONValue::object({{"a", JSONValue::array({"b", true, nullptr, QStringLiteral("текст")})}}), "removed");
}

// The same with a block that ends right at an unreadable page, so that any read past
// the block faults.
TEST(JSONValueParse, BytesAtTheEndOfTheirBlockAreNotReadBeyondIt)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    void* memory = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(memory) + page, page, PROT_NONE), 0);
    {
        // A block of Qt's own layout: the header, then the bytes, then the terminating zero
        // as the last byte of the readable page. One owner of it stays here, so that Qt
        // never frees it.
        using Data = QTypedArrayData<char>;
        auto* header = static_cast<Data*>(memory);
        header->ref_.storeRelaxed(1);
        header->flags = {};
        char* start = static_cast<char*>(Data::dataStart(header, alignof(Data::AlignmentDummy)));
        header->alloc = qsizetype(static_cast<char*>(memory) + page - start - 1);
        for (const QByteArray& text : {QByteArray(R"(["abc"])"), QByteArray(R"({"key":"значение"})"),
                                      QByteArray("\"only text\""), QByteArray("true")}) {
            char* bytes = start + header->alloc - text.size();
            std::memcpy(bytes, text.constData(), std::size_t(text.size()) + 1);
            header->ref_.ref(); // taken over by `data`
            QByteArray data(QByteArray::DataPointer(header, bytes, text.size()));
            ASSERT_EQ(data, text);
            ASSERT_EQ(data.data_ptr().freeSpaceAtEnd(), 0);
            ASSERT_GE(data.capacity(), data.size() + 64);
            const JSONValue expected = JSONValue::fromData(QByteArray(text)); // a copy of its own
            expectSame(JSONValue::fromData(data), expected, text.toStdString());
        }
    }
    ::munmap(memory, 2 * page);
}

TEST(JSONValueParse, MembersAreFoundWhateverTheirKeys)
{
    // U+FFFD sorts before U+1F600 by UTF-8 bytes but after it by UTF-16 code units.
    const JSONValue value = parse(R"({"\ufffd":1,"😀":2,"b":3,"a":4,"":5,"aa":6,"b":7})");
    const JSONObject* object = value.object();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->size(), 6u);
    EXPECT_EQ(value[QStringLiteral("\ufffd")].intValue(), 1);
    EXPECT_EQ(value[QStringLiteral("😀")].intValue(), 2);
    EXPECT_EQ(value["b"].intValue(), 7);
    EXPECT_EQ(value[""].intValue(), 5);
    EXPECT_TRUE(value == JSONValue::object({{"aa", 6}, {"", 5}, {"a", 4}, {"b", 7}, {QStringLiteral("😀"), 2},
                                            {QStringLiteral("\ufffd"), 1}}));
    for (auto it = std::next(object->begin()); it != object->end(); ++it)
        EXPECT_LT(std::prev(it)->first, it->first);

    // Many members, and many distinct short texts (shared texts must never mix up).
    QByteArray big = "{";
    QByteArray list = "[";
    for (int i = 0; i < 5000; ++i) {
        const QByteArray key = "k" + QByteArray::number((i * 7919) % 5000);
        big += (i ? "," : "") + ("\"" + key + "\":" + QByteArray::number((i * 7919) % 5000));
        list += (i ? "," : "") + ("\"" + key + "\"");
    }
    const JSONValue many = JSONValue::fromData(big + "}");
    const JSONValue texts = JSONValue::fromData(list + "]");
    ASSERT_EQ(many.object()->size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(many[QStringLiteral("k%1").arg(i)].intValue(), i);
        EXPECT_EQ(texts[i].stringValue(), QStringLiteral("k%1").arg((i * 7919) % 5000));
    }
}

// Texts of every length around the reader's thresholds (8-byte words, 32-byte shared texts)
// in every UTF-8 sequence length, as values and as keys, read the same as Qt's own reader.
TEST(JSONValueParse, TextsOfEveryLengthAndScriptReadLikeQtsReader)
{
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral("я"), QStringLiteral("日"), QStringLiteral("😀"),
                                QString(QChar(0)), QStringLiteral("\"\\\n")};
    QStringList texts;
    for (const QString& piece : pieces) {
        for (int n = 0; n <= 40; ++n) {
            texts << piece.repeated(n) << QStringLiteral("x") + piece.repeated(n) + QStringLiteral("yz1234567");
        }
    }
    // Words of two-byte letters between single spaces, starting at every byte of a word.
    for (int shift = 0; shift < 9; ++shift)
        texts << QStringLiteral("a").repeated(shift) + QStringLiteral("Собираемся всей семьёй у бабушки, ñandú é 😀 日本 ok");
    // Long texts, measured before they are decoded.
    texts << QStringLiteral("Семья 😀 日本 ok, ").repeated(60) << QStringLiteral("ascii only ").repeated(80)
          << QStringLiteral("ж").repeated(257) << QStringLiteral("ж").repeated(256);
    // Many short texts of one length that differ in two neighbouring bytes only (at the start,
    // the middle or the end), so that the shared-text table sees near-identical collisions.
    for (int length = 2; length <= 32; ++length) {
        for (const int at : {0, length / 2 - 1, length - 2}) {
            for (int v = 0; v < 130; ++v) {
                QString text(length, u'-');
                text[std::max(at, 0)] = QChar(u'a' + v % 26);
                text[std::max(at, 0) + 1] = QChar(u'0' + v / 26);
                texts << text;
            }
        }
    }
    std::mt19937 random(101);
    for (int i = 0; i < 2000; ++i) {
        // Same-length texts that differ in one place must never be taken for one another.
        QString text;
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k)
            text += pieces[random() % (i % 2 ? 2 : pieces.size())];
        texts << text;
    }
    texts += QStringList(texts); // the second time round, shared texts are found again
    QJsonArray array;
    QJsonObject keys;
    for (const QString& text : texts) {
        array.append(text);
        keys.insert(text, text.size());
    }
    const QByteArray arrayBytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    const QByteArray keyBytes = QJsonDocument(keys).toJson(QJsonDocument::Compact);
    const JSONValue values = JSONValue::fromData(arrayBytes);
    const JSONValue members = JSONValue::fromData(keyBytes);
    ASSERT_EQ(values.array()->size(), std::size_t(texts.size()));
    const QJsonArray expected = QJsonDocument::fromJson(arrayBytes).array();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(values[i].stringValue(), expected[i].toString()) << i;
        ASSERT_EQ(values[i].stringValue(), texts[i]) << i;
        ASSERT_EQ(members[QStringView(texts[i])].intValue(), texts[i].size()) << i;
    }
    ASSERT_EQ(members.object()->size(), std::size_t(keys.size()));
    for (auto it = std::next(members.object()->begin()); it != members.object()->end(); ++it)
        ASSERT_LT(std::prev(it)->first, it->first);
}

// Texts of a document are made on first read; copies share what is made, and the first
// reads of one text on several threads at once agree.
TEST(JSONValueParse, TextsReadFirstOnManyThreadsAtOnce)
{
    QJsonArray array;
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        const QString text = i % 3 == 0 ? QStringLiteral("Сообщение %1: длинный текст, чтобы занять место 📷").arg(i)
                                        : (i % 3 == 1 ? QStringLiteral("id-%1").arg(i) : QStringLiteral("%1\"").arg(i));
        texts << text;
        array.append(text);
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    for (int round = 0; round < 20; ++round) {
        const JSONValue value = JSONValue::fromData(bytes);
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&value, &texts, &wrong, t] {
                const JSONValue copy = value; // copies share the texts
                for (qsizetype k = 0; k < texts.size(); ++k) {
                    const qsizetype i = t % 2 ? texts.size() - 1 - k : k;
                    if (copy[i].stringValue() != texts[i] || copy[i].stringValue() != texts[i])
                        ++wrong;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(wrong.load(), 0) << round;
    }
}

// A text taken out of its document stays whole when the document, its neighbours and the
// reader's later documents are gone, through every kind of assignment.
TEST(JSONValueParse, TextsOutliveTheirDocumentThroughAssignments)
{
    const QByteArray huge(100 * 1024, 'z'); // a chunk of its own
    const QString longString = QStringLiteral("Очень длинный текст, который не помещается в тридцать два байта");
    JSONValue longText;
    JSONValue shortText;
    JSONValue hugeText;
    {
        const JSONValue document = JSONValue::fromData(
            R"({"long":")" + longString.toUtf8() + R"(","short":"ok","huge":")" + huge + "\"}");
        longText = document["long"];
        shortText = document["short"];
        hugeText = document["huge"];
        EXPECT_EQ(document["long"].stringValue(), longString); // made, then its document goes
    }
    for (int i = 0; i < 2000; ++i)
        JSONValue::fromData("[\"filler text number " + QByteArray::number(i) + " long enough to be kept lazily\"]");
    EXPECT_EQ(longText.stringValue(), longString);
    EXPECT_EQ(shortText.stringValue(), QStringLiteral("ok"));
    EXPECT_EQ(hugeText.stringValue(), QString::fromLatin1(huge));

    JSONValue value = 7;
    value = longText; // a lazy text over a scalar
    EXPECT_EQ(value.intValue(), std::nullopt);
    value = JSONValue(QStringLiteral("made here")); // a made text over a lazy one
    EXPECT_EQ(value.stringValue(), QStringLiteral("made here"));
    value = shortText; // and back
    JSONValue moved = std::move(value);
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(moved.stringValue(), QStringLiteral("ok"));
    moved = JSONValue::array({1});
    EXPECT_EQ(moved[0].intValue(), 1);
    const QString inner = QStringLiteral("значение внутри дерева, длиннее тридцати двух байт");
    JSONValue tree = JSONValue::fromData(R"({"a":{"b":")" + inner.toUtf8() + R"("}})");
    tree = tree["a"]["b"]; // the source lives inside the value being assigned
    EXPECT_EQ(tree.stringValue(), inner);

    // Numbers, Booleans and dates read from lazy texts as from made ones.
    const QByteArray readBytes = R"(["42"," 7 ","2.5","TRUE","2024-03-05T07:08:09.120Z"])";
    const JSONValue reads = JSONValue::fromData(readBytes);
    EXPECT_EQ(reads[0].intValue(), 42);
    EXPECT_EQ(reads[1].intValue(), 7);
    EXPECT_EQ(reads[2].doubleValue(), 2.5);
    EXPECT_EQ(reads[3].boolValue(), true);
    EXPECT_EQ(reads[4].date(), JSONValue("2024-03-05T07:08:09.120Z").date());
    EXPECT_EQ(reads.encoded(), readBytes);
    EXPECT_EQ(reads.toVariant().toList().value(0).toString(), QStringLiteral("42"));
}

// A document's text offers its bytes unescaped, before and after it is read; made texts
// and other kinds offer none.
TEST(JSONValueParse, DocumentTextsOfferTheirBytes)
{
    const JSONValue document =
        JSONValue::fromData(R"({"a":"group-1","b":"Иван","c":"with \"quotes\" and \u00e9","n":5,"t":true,"z":null})");
    EXPECT_EQ(document[u"a"].documentUTF8(), std::string_view("group-1"));
    EXPECT_EQ(document[u"b"].documentUTF8(), std::string_view("Иван"));
    EXPECT_EQ(document[u"c"].documentUTF8(), std::string_view("with \"quotes\" and \xc3\xa9"));
    EXPECT_EQ(document[u"c"].stringValue(), QStringLiteral("with \"quotes\" and é"));
    EXPECT_EQ(document[u"c"].documentUTF8(), std::string_view("with \"quotes\" and \xc3\xa9"));
    for (const char* key : {"n", "t", "z", "missing"})
        EXPECT_EQ(document[key].documentUTF8(), std::nullopt) << key;
    EXPECT_EQ(JSONValue(QStringLiteral("group-1")).documentUTF8(), std::nullopt);
}

// Objects and arrays of every size class: empty, inline, sorted on the heap, and too large
// to share a chunk with others.
TEST(JSONValueParse, ContainersOfEverySize)
{
    for (const int count : {0, 1, 2, 31, 32, 33, 100, 1000, 20000}) {
        QByteArray object = "{";
        QByteArray array = "[";
        std::vector<JSONObject::Member> members;
        JSONArray items;
        for (int i = 0; i < count; ++i) {
            // Keys out of order, so that every size sorts.
            const int k = (i * 7919) % count;
            object += (i ? "," : "") + ("\"m" + QByteArray::number(k) + "\":{\"v\":" + QByteArray::number(k) + "}");
            array += (i ? "," : "") + ("[" + QByteArray::number(i) + ",{}]");
            members.emplace_back(QStringLiteral("m%1").arg(k), JSONValue::object({{"v", k}}));
            items.push_back(JSONValue::array({i, JSONValue(JSONObject())}));
        }
        const JSONValue parsedObject = JSONValue::fromData(object + "}");
        const JSONValue parsedArray = JSONValue::fromData(array + "]");
        ASSERT_NE(parsedObject.object(), nullptr);
        ASSERT_EQ(parsedObject.object()->size(), std::size_t(count));
        EXPECT_EQ(parsedObject.object()->empty(), count == 0);
        EXPECT_TRUE(parsedObject == JSONValue(JSONObject(members))) << count;
        EXPECT_TRUE(parsedArray == JSONValue(items)) << count;
        EXPECT_EQ(parsedObject.hash(), JSONValue(JSONObject(members)).hash()) << count;
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(parsedObject[QStringLiteral("m%1").arg(k)]["v"].intValue(), k);
        if (count > 0) {
            EXPECT_TRUE(parsedArray[count - 1][1].object() && parsedArray[count - 1][1].object()->empty());
        }
    }
}

// Parsed values share their memory with the values parsed before and after them on the same
// thread; each must stay whole for as long as it is held, wherever it is released.
TEST(JSONValueParse, ParsedValuesOutliveTheirThreadAndNeighbours)
{
    std::vector<JSONValue> kept;
    std::vector<JSONObject> keptObjects;
    std::thread reader([&] {
        for (int i = 0; i < 3000; ++i) {
            const QByteArray data = "{\"id\":" + QByteArray::number(i) + ",\"inner\":{\"n\":" + QByteArray::number(i)
                + ",\"text\":\"значение " + QByteArray::number(i) + "\"},\"list\":[{\"a\":1},{\"b\":2}]}";
            const JSONValue value = JSONValue::fromData(data);
            if (i % 7 == 0)
                kept.push_back(value["inner"]); // the rest of the answer goes away
            if (i % 11 == 0)
                keptObjects.push_back(*value["list"][1].object());
        }
    });
    reader.join();
    ASSERT_EQ(kept.size(), 429u);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const qint64 i = qint64(j) * 7;
        EXPECT_EQ(kept[j]["n"].intValue(), i);
        EXPECT_EQ(kept[j]["text"].stringValue(), QStringLiteral("значение %1").arg(i));
    }
    for (const JSONObject& object : keptObjects)
        EXPECT_EQ(object.find(u"b")->intValue(), 2);

    // One tree copied and released from several threads at once.
    const JSONValue shared = JSONValue::fromData(R"({"a":{"b":{"c":[1,{"d":"e"}]}}})");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                JSONValue copy = shared["a"];
                JSONObject members = *copy["b"].object();
                copy = copy["b"]["c"][1];
                EXPECT_EQ(copy["d"].stringValue(), QStringLiteral("e"));
                EXPECT_EQ(members.size(), 1u);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared["a"]["b"]["c"][1]["d"].stringValue(), QStringLiteral("e"));
}

// A worker lets its reader's tables go once it idles: what it read before stays whole, and
// its next reads, with tables made anew, read as the first did.
TEST(JSONValueParse, AWorkersReadsOutliveItsTablesAndItReadsAlikeAfterThem)
{
    SerialQueue queue(QStringLiteral("qelt.json-idle"));
    queue.setIdleTime(std::chrono::milliseconds(10));
    const QByteArray data = R"({"id":"a","title":"a title longer than thirty-two bytes, read lazily",)"
                            R"("items":[{"id":"b","kind":"text"},{"id":"c","kind":"text"}],"kind":"text"})";
    std::vector<JSONValue> read;
    std::atomic<int> releases{0};
    const auto readOnce = [&] {
        queue.submit([&] {
            read.push_back(JSONValue::fromData(data));
            // After the reader's own: releases run in the order they were asked for.
            SerialQueue::releaseWhenIdle([&] { ++releases; });
        });
    };
    for (int round = 1; round <= 3; ++round) {
        readOnce();
        for (int i = 0; i < 1000 && releases.load() < round; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(releases.load(), round);
    }
    queue.drain();
    const JSONValue expected = parse(data.constData());
    for (const JSONValue& value : read) {
        EXPECT_EQ(value, expected);
        EXPECT_EQ(value["title"].stringValue(), QStringLiteral("a title longer than thirty-two bytes, read lazily"));
        EXPECT_EQ(value["items"][1]["kind"].stringValue(), QStringLiteral("text"));
    }
}

// The application's thread is no queue's worker: it lets its tables go once it has read
// nothing for a worker's idle time, and not while it keeps reading.
TEST(JSONValueParse, TheApplicationsThreadLetsItsTablesGoOnceItStopsReading)
{
    const auto spinUntil = [](std::chrono::steady_clock::time_point until, const std::function<bool()>& done) {
        while (std::chrono::steady_clock::now() < until && !done()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const auto never = [] { return false; };
    const auto released = [] { return !JSONReaderTables::held(); };
    // Tables an earlier test of the program made here are let go first, so that the first
    // read below makes them anew.
    spinUntil(std::chrono::steady_clock::now() + 4 * SerialQueue::defaultIdleTime, released);
    ASSERT_FALSE(JSONReaderTables::held());

    const QByteArray data = R"({"id":"a","title":"a title longer than thirty-two bytes, read lazily","n":[1,2]})";
    const auto made = std::chrono::steady_clock::now();
    const JSONValue first = JSONValue::fromData(data);
    ASSERT_TRUE(JSONReaderTables::held());
    spinUntil(made + SerialQueue::defaultIdleTime / 3, never);
    EXPECT_EQ(JSONValue::fromData(data), first);
    // Read since the first look: kept past it.
    spinUntil(made + SerialQueue::defaultIdleTime * 4 / 3, never);
    EXPECT_TRUE(JSONReaderTables::held());
    spinUntil(made + 4 * SerialQueue::defaultIdleTime, released);
    EXPECT_FALSE(JSONReaderTables::held());
    // Made again by the next read, which reads alike; the values read before outlive them.
    const JSONValue again = JSONValue::fromData(data);
    EXPECT_TRUE(JSONReaderTables::held());
    EXPECT_EQ(again, first);
    EXPECT_EQ(first["title"].stringValue(), QStringLiteral("a title longer than thirty-two bytes, read lazily"));
    EXPECT_EQ(again["n"][1].intValue(), std::optional<qint64>(2));
}

namespace {

// Qt's reading of the same bytes, in the value model (whole numbers below 9e15 are ints).
JSONValue fromQt(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return JSONValue(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9e15)
            return JSONValue(qint64(d));
        return JSONValue(d);
    }
    case QJsonValue::String: return JSONValue(value.toString());
    case QJsonValue::Array: {
        JSONArray items;
        for (const QJsonValue& item : value.toArray())
            items.push_back(fromQt(item));
        return JSONValue(std::move(items));
    }
    case QJsonValue::Object: {
        std::vector<JSONObject::Member> members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(it.key(), fromQt(it.value()));
        return JSONValue(JSONObject(std::move(members)));
    }
    default: return JSONValue();
    }
}

} // namespace

// Keys and short texts are kept from one document to the next, and so are the key orders
// of objects of one kind; objects that only look alike (the same count and first key, the
// same keys in another order, a duplicate, escapes that read as the same key, an object of
// another kind nested inside one) must still read as they are, the first time and again.
TEST(JSONValueParse, ObjectsOfOneKindReadAlikeAcrossDocuments)
{
    const QByteArray key32(32, 'k');
    const QByteArray key33(33, 'k');
    const std::vector<QByteArray> documents = {
        R"([{"id":1,"a":2},{"id":3,"b":4},{"id":5,"a":6},{"id":7,"b":8}])",
        R"([{"a":1,"b":2},{"b":3,"a":4},{"a":5,"b":6}])",
        R"({"id":1,"x":{"id":2,"y":{"id":3,"x":4}},"z":[{"id":5,"x":{"id":6,"y":7}}]})",
        R"([{"id":1,"x":{"id":2,"y":3}},{"id":4,"x":{"id":5,"y":6}},{"id":7,"x":{"id":8,"x":9}}])",
        R"([{"id":1,"x":{"id":2,"y":3}},{"id":4,"x":{"id":5,"z":6}},{"id":7,"x":{"id":8,"w":9}}])",
        R"([{"a":1,"b":2},{"a":3,"a":4},{"a":5,"b":6,"c":7},{"a":8}])",
        R"([{"\u0069d":1,"t\"x":"\u0041\n"},{"id":2,"t\"x":"A\n"},{"id":3,"t\u0022x":"B"}])",
        "[{\"" + key32 + "\":1,\"\":2},{\"" + key32 + "\":3,\"\":4},{\"" + key33 + "\":5,\"\":6},{\"" + key33
            + "\":7,\"\":8}]",
        R"([{"role":"member","n":"Анна"},{"role":"owner","n":"Анна"},{"role":"member","n":"Иван 😀"}])",
        R"([{"id":1,"a":{"😀":1,"b":2}},{"id":2,"a":{"😀":3,"b":4}},{"id":3,"a":{"b":5,"😀":6}}])",
    };
    for (int round = 0; round < 3; ++round) {
        for (const QByteArray& document : documents) {
            const JSONValue value = JSONValue::fromData(document);
            const QJsonDocument qt = QJsonDocument::fromJson(document);
            const JSONValue expected = fromQt(qt.isArray() ? QJsonValue(qt.array()) : QJsonValue(qt.object()));
            EXPECT_TRUE(value == expected) << round << ": " << document.toStdString() << " read as "
                                           << value.encoded().toStdString();
        }
    }
    EXPECT_EQ(JSONValue::fromData(documents[5])[1].object()->size(), 1u);
    EXPECT_EQ(JSONValue::fromData(documents[5])[1]["a"].intValue(), 4);

    // Objects of one kind nested to the deepest level read.
    QByteArray deep;
    for (int i = 0; i < 500; ++i)
        deep += "{\"a\":" + QByteArray::number(i) + ",\"b\":";
    deep += "null" + QByteArray(500, '}');
    std::thread reader([&deep] {
        JSONValue value = JSONValue::fromData(deep);
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(value["a"].intValue(), i);
            value = value["b"];
        }
        EXPECT_TRUE(value.isNull());
    });
    reader.join();
}

TEST(JSONValueParse, LargeDocumentsThenSmallOnes)
{
    const QByteArray text(6 * 1024 * 1024, 'x');
    const JSONValue large = JSONValue::fromData("[\"" + text + "\"]");
    EXPECT_EQ(large[0].stringValue()->size(), text.size());
    expectSame(parse("{\"a\":[1]}"), JSONValue::object({{"a", JSONValue::array({1})}}), "after a large one");
    EXPECT_THROW(JSONValue::fromData("[\"" + text + "\""), JSONParseError);
    expectSame(parse("[18446744073709551616]"), JSONValue::array({18446744073709551616.0}), "after a failure");
}

// MARK: - Typed reads

TEST(JSONValueReads, IntOfEveryCase)
{
    struct Case {
        JSONValue value;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {JSONValue(42), 42},
        {JSONValue(true), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue::array({1}), std::nullopt},
        {JSONValue::object({{"a", 1}}), std::nullopt},
        {JSONValue(2.9), 2},
        {JSONValue(-2.9), -2},
        {JSONValue(notANumberValue), std::nullopt},
        {JSONValue(infinityValue), std::nullopt},
        {JSONValue(-infinityValue), std::nullopt},
        {JSONValue(1e19), std::nullopt},
        {JSONValue(9223372036854775808.0), std::nullopt},
        {JSONValue(-9223372036854775808.0), std::numeric_limits<qint64>::min()},
        {JSONValue(" 42\t"), 42},
        {JSONValue("+7"), 7},
        {JSONValue("-7"), -7},
        {JSONValue("\n42"), std::nullopt},
        {JSONValue("42\n"), std::nullopt},
        {JSONValue("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {JSONValue("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {JSONValue("9223372036854775808"), std::nullopt},
        {JSONValue("-9223372036854775809"), std::nullopt},
        {JSONValue("12.0"), std::nullopt},
        {JSONValue("1e3"), std::nullopt},
        {JSONValue("4 2"), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue("  "), std::nullopt},
        {JSONValue("-"), std::nullopt},
        {JSONValue("+"), std::nullopt},
        {JSONValue("+-1"), std::nullopt},
        {JSONValue("0x10"), std::nullopt},
        {JSONValue(QStringLiteral("\u00a042\u3000\u2007")), 42},
        {JSONValue(QStringLiteral("\u0664\u0662")), std::nullopt}, // Arabic-Indic digits
        {JSONValue(QStringLiteral("\u200b42")), std::nullopt},     // zero-width space is no space
        {JSONValue("007"), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.intValue(), c.expected) << c.value.encoded().toStdString();
}

TEST(JSONValueReads, DoubleOfEveryCase)
{
    struct Case {
        JSONValue value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {JSONValue(3), 3.0},
        {JSONValue(2.5), 2.5},
        {JSONValue(false), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(JSONArray()), std::nullopt},
        {JSONValue("1e3"), 1000.0},
        {JSONValue(" 0.5 "), 0.5},
        {JSONValue("\t-2.25\t"), -2.25},
        {JSONValue(QStringLiteral("\u00a01.5\u202f")), 1.5},
        {JSONValue("0x1p3"), 8.0},
        {JSONValue(".5"), 0.5},
        {JSONValue("5."), 5.0},
        {JSONValue("inf"), infinityValue},
        {JSONValue("-Infinity"), -infinityValue},
        {JSONValue("1e400"), infinityValue}, // strtod's overflow answer
        {JSONValue("abc"), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue("\n1"), std::nullopt},
        {JSONValue("\v1"), std::nullopt},
        {JSONValue("1\n"), std::nullopt},
        {JSONValue("1e3x"), std::nullopt},
        {JSONValue("1,5"), std::nullopt},
        {JSONValue("1 5"), std::nullopt},
        {JSONValue(QStringLiteral("1\u00e9")), std::nullopt},
        {JSONValue(QString::fromUtf16(u"1\0" "2", 3)), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.doubleValue(), c.expected) << c.value.encoded().toStdString();
    const std::optional<double> notANumber = JSONValue("nan").doubleValue();
    ASSERT_TRUE(notANumber.has_value());
    EXPECT_TRUE(std::isnan(*notANumber));
}

TEST(JSONValueReads, BoolOfEveryCase)
{
    struct Case {
        JSONValue value;
        std::optional<bool> expected;
        bool isTrue;
    };
    const Case cases[] = {
        {JSONValue(true), true, true},
        {JSONValue(false), false, false},
        {JSONValue(2), true, true},
        {JSONValue(-1), true, true},
        {JSONValue(0), false, false},
        {JSONValue(1.0), std::nullopt, false},
        {JSONValue(0.0), std::nullopt, false},
        {JSONValue("TRUE"), true, true},
        {JSONValue("tRuE"), true, true},
        {JSONValue("1"), true, true},
        {JSONValue("False"), false, false},
        {JSONValue("0"), false, false},
        {JSONValue(" true"), std::nullopt, false},
        {JSONValue("true "), std::nullopt, false},
        {JSONValue("yes"), std::nullopt, false},
        {JSONValue("01"), std::nullopt, false},
        {JSONValue(""), std::nullopt, false},
        {JSONValue(QStringLiteral("TRU\u0130")), std::nullopt, false}, // İ lower-cases to two scalars
        {JSONValue(), std::nullopt, false},
        {JSONValue::array({true}), std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.boolValue(), c.expected) << c.value.encoded().toStdString();
        EXPECT_EQ(c.value.isTrue(), c.isTrue) << c.value.encoded().toStdString();
    }
}

TEST(JSONValueReads, StringOfEveryCase)
{
    struct Case {
        JSONValue value;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {JSONValue(true), QStringLiteral("true")},
        {JSONValue(false), QStringLiteral("false")},
        {JSONValue(-42), QStringLiteral("-42")},
        {JSONValue(std::numeric_limits<qint64>::min()), QStringLiteral("-9223372036854775808")},
        {JSONValue(3.0), QStringLiteral("3")},
        {JSONValue(-0.0), QStringLiteral("0")},
        {JSONValue(-3.0), QStringLiteral("-3")},
        {JSONValue(2.5), QStringLiteral("2.5")},
        {JSONValue(0.1), QStringLiteral("0.1")},
        {JSONValue(999999999999999.0), QStringLiteral("999999999999999")},
        {JSONValue(1e15), QStringLiteral("1e+15")},
        {JSONValue(123456789012.5), QStringLiteral("123456789012.5")},
        {JSONValue("text"), QStringLiteral("text")},
        {JSONValue(), std::nullopt},
        {JSONValue(JSONArray()), std::nullopt},
        {JSONValue(JSONObject()), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.stringValue(), c.expected) << c.value.encoded().toStdString();

    // Non-whole and huge doubles: the shortest text that reads back to the same double.
    for (double d : {0.1, 1.0 / 3.0, 1e15, 1e20, -2.5e-300, 5e-324, 1.7976931348623157e308, 123456.789}) {
        const QString text = *JSONValue(d).stringValue();
        EXPECT_EQ(JSONValue(text).doubleValue(), d) << text.toStdString();
    }
    EXPECT_TRUE(JSONValue(notANumberValue).stringValue().has_value());
    EXPECT_TRUE(JSONValue(infinityValue).stringValue().has_value());
}

TEST(JSONValueReads, NonEmptyString)
{
    EXPECT_EQ(JSONValue("").nonEmptyString(), std::nullopt);
    EXPECT_EQ(JSONValue(" ").nonEmptyString(), QStringLiteral(" "));
    EXPECT_EQ(JSONValue(0).nonEmptyString(), QStringLiteral("0"));
    EXPECT_EQ(JSONValue().nonEmptyString(), std::nullopt);
}

TEST(JSONValueReads, ContainersMembersAndElements)
{
    const JSONValue value = parse(R"({"list":[10,{"deep":"x"}],"n":null})");
    EXPECT_NE(value.object(), nullptr);
    EXPECT_EQ(value.array(), nullptr);
    EXPECT_EQ(value["list"].array()->size(), 2u);
    EXPECT_EQ(value["list"].object(), nullptr);
    EXPECT_EQ(value["list"][1]["deep"].stringValue(), QStringLiteral("x"));
    EXPECT_TRUE(value["missing"]["deeper"][3].isNull());
    EXPECT_NE(value.find(u"n"), nullptr);
    EXPECT_TRUE(value.find(u"n")->isNull());
    EXPECT_EQ(value.find(u"absent"), nullptr);

    const JSONValue& list = value["list"];
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.at(0)->intValue(), 10);
    EXPECT_EQ(list.find(u"0"), nullptr); // member by key on an array
    EXPECT_EQ(value.at(0), nullptr);     // element by index on an object
    EXPECT_EQ(JSONValue("x").find(u"x"), nullptr);
    EXPECT_TRUE(JSONValue(1)[0].isNull());

    // Keys given as UTF-8 text: ASCII, non-ASCII and long ones.
    const std::string longKey(100, 'k');
    const JSONValue named = JSONValue::fromData(QByteArray(R"({"ключ":1,"id":2,")") + longKey.c_str() + "\":3}");
    EXPECT_EQ(named["ключ"].intValue(), 1);
    EXPECT_EQ(named["id"].intValue(), 2);
    EXPECT_EQ(named[longKey.c_str()].intValue(), 3);
    EXPECT_TRUE(named["i"].isNull());
    EXPECT_TRUE(named["idx"].isNull());
}

TEST(JSONValueReads, DateReadsTheStringThenParses)
{
    EXPECT_EQ(JSONValue("2024-03-05T07:08:09.120Z").date(), Date::fromMilliseconds(1709622489120));
    EXPECT_EQ(JSONValue("2024-03-05").date(), std::nullopt);
    EXPECT_EQ(JSONValue(1709622489).date(), std::nullopt);
    EXPECT_EQ(JSONValue().date(), std::nullopt);
}

// MARK: - Objects

TEST(JSONObjectTests, SettingRemovingAndDuplicates)
{
    const JSONObject object({{"b", 1}, {"a", 2}, {"b", 3}});
    EXPECT_EQ(object.size(), 2u);
    EXPECT_EQ(object.find(u"b")->intValue(), 3);

    const JSONObject set = object.setting(QStringLiteral("c"), JSONValue("x")).setting(QStringLiteral("a"), JSONValue(9));
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.find(u"a")->intValue(), 9);
    EXPECT_EQ(set.find(u"c")->stringValue(), QStringLiteral("x"));
    EXPECT_EQ(object.find(u"a")->intValue(), 2); // the original is untouched

    const JSONObject removed = set.removing(u"b").removing(u"absent");
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(removed.contains(u"b"));
    EXPECT_TRUE(removed == JSONObject({{"c", "x"}, {"a", 9}}));
}

// Objects are shared, immutable values: copies, moves and assignments never change another copy.
// A hint is only where to look first: a wrong, stale or out-of-range one still finds the
// member (or none), and a list of records of one shape is read with one hint per key.
TEST(JSONObjectTests, AHintedLookupFindsWhatTheSearchFinds)
{
    const JSONValue record = JSONValue::fromData(R"({"a":1,"bb":2,"bc":3,"title":"t","z":null})");
    struct Case {
        const char16_t* key;
        std::size_t hint;
        std::optional<qint64> found; // none: absent
        std::size_t hintAfter;
    };
    const Case cases[] = {
        {u"bc", 2, 3, 2},    // right
        {u"bc", 1, 3, 2},    // a neighbour with a key of the same length
        {u"bc", 99, 3, 2},   // past the end
        {u"a", 4, 1, 0},     // a shorter key where a longer one stands
        {u"b", 1, {}, 1},    // a prefix of the hinted key: absent, the hint kept
        {u"bcd", 2, {}, 2},  // the hinted key is a prefix of it
        {u"title", 3, {}, 3},
        {u"q", 0, {}, 0},
    };
    for (const Case& c : cases) {
        std::size_t hint = c.hint;
        const JSONValue* value = record.find(QStringView(c.key), hint);
        const JSONValue* plain = record.find(QStringView(c.key));
        EXPECT_EQ(value, plain) << QStringView(c.key).toString().toStdString();
        if (c.found) {
            ASSERT_TRUE(value);
            EXPECT_EQ(value->intValue(), c.found);
        }
        EXPECT_EQ(hint, c.hintAfter) << QStringView(c.key).toString().toStdString();
    }
    std::size_t hint = 3;
    EXPECT_EQ(record.find(u"title", hint)->stringValue(), QStringLiteral("t"));
    EXPECT_FALSE(JSONValue(QStringLiteral("x")).find(u"a", hint));
    EXPECT_FALSE(JSONValue::object({}).find(u"a", hint));

    // Records whose shapes differ in turn: each read still finds its own members.
    const JSONValue list = JSONValue::fromData(R"([{"id":"1","x":1},{"a":0,"id":"2","x":2},{"id":"3"},{"id":"4","x":4}])");
    std::size_t idHint = 0, xHint = 0;
    QStringList read;
    for (const JSONValue& element : *list.array()) {
        const JSONValue* id = element.find(u"id", idHint);
        const JSONValue* x = element.find(u"x", xHint);
        read << *id->stringValue() + QLatin1Char(':') + (x ? QString::number(*x->intValue()) : QStringLiteral("-"));
    }
    EXPECT_EQ(read, QStringList({QStringLiteral("1:1"), QStringLiteral("2:2"), QStringLiteral("3:-"), QStringLiteral("4:4")}));
}

TEST(JSONObjectTests, CopiesMovesAndAssignments)
{
    const JSONObject empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty.find(u"a"), nullptr);
    EXPECT_TRUE(empty == JSONObject(std::vector<JSONObject::Member>()));
    const JSONValue emptyValue{JSONObject()};
    ASSERT_NE(emptyValue.object(), nullptr);
    EXPECT_TRUE(*emptyValue.object() == empty);
    EXPECT_TRUE(emptyValue == JSONValue::fromData("{}"));

    JSONObject a({{"x", 1}, {"y", JSONValue::object({{"z", "deep"}})}});
    JSONObject b = a;
    EXPECT_TRUE(a == b);
    JSONObject c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(c == a);
    const JSONObject& same = c;
    c = same; // self-assignment keeps the members
    EXPECT_EQ(c.size(), 2u);
    b = c.setting(QStringLiteral("x"), JSONValue(2));
    EXPECT_EQ(a.find(u"x")->intValue(), 1);
    EXPECT_EQ(b.find(u"x")->intValue(), 2);
    c = std::move(b);
    EXPECT_EQ(c.find(u"x")->intValue(), 2);
    EXPECT_TRUE(c.removing(u"absent") == c);

    // The object read out of a value stays valid while the value's members do.
    JSONValue value(a);
    const JSONObject* members = value.object();
    JSONValue holder = value;
    value = JSONValue();
    EXPECT_EQ(members->find(u"y")->find(u"z")->stringValue(), QStringLiteral("deep"));
    holder = holder["y"]; // the source lives inside the value being assigned
    EXPECT_EQ(holder["z"].stringValue(), QStringLiteral("deep"));
    JSONValue moved = std::move(holder);
    EXPECT_TRUE(holder.isNull());
    EXPECT_EQ(moved["z"].stringValue(), QStringLiteral("deep"));
    EXPECT_TRUE(JSONValue(std::make_shared<const JSONObject>(a)) == JSONValue(a));
}

// MARK: - Equality and hashing

TEST(JSONValueEquality, CasesPayloadsAndHashes)
{
    struct Case {
        JSONValue a;
        JSONValue b;
        bool equal;
    };
    const Case cases[] = {
        {JSONValue(1), JSONValue(1.0), false},
        {JSONValue(1), JSONValue(qint64(1)), true},
        {JSONValue(true), JSONValue(1), false},
        {JSONValue(notANumberValue), JSONValue(notANumberValue), false},
        {JSONValue(0.0), JSONValue(-0.0), true},
        {JSONValue("1"), JSONValue(1), false},
        {JSONValue(), JSONValue(nullptr), true},
        {JSONValue(""), JSONValue(), false},
        {JSONValue(JSONArray()), JSONValue(JSONObject()), false},
        {JSONValue::array({1, 2}), JSONValue::array({2, 1}), false},
        {JSONValue::array({1, 2}), JSONValue::array({1, 2}), true},
        {JSONValue::array({1}), JSONValue::array({1, 1}), false},
        {JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}), true},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1.0}}), false},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"b", 1}}), false},
        {parse(R"({"x":{"p":1,"q":[true]},"y":"z"})"), parse(R"({"y":"z","x":{"q":[true],"p":1}})"), true},
        // Texts read from documents against texts made here, and against each other.
        {parse(R"("Привет! Текст длиннее тридцати двух байт 😀")"),
         JSONValue(QStringLiteral("Привет! Текст длиннее тридцати двух байт 😀")), true},
        {parse(R"("\u00e9t\u00e9")"), JSONValue("été"), true},
        {parse(R"("\ud83d\ude00")"), parse(R"("😀")"), true},
        {parse(R"("abc")"), parse(R"("abd")"), false},
        {parse(R"("Сообщение номер 1 из длинного списка")"), parse(R"("Сообщение номер 2 из длинного списка")"), false},
        {parse(R"("ab")"), JSONValue("abc"), false},
        {parse(R"("")"), JSONValue(""), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.encoded().toStdString() << " vs " << c.b.encoded().toStdString();
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.a.encoded().toStdString();
        }
    }
    // Different cases with the same payload bits hash apart.
    EXPECT_NE(JSONValue(0).hash(), JSONValue(false).hash());
    EXPECT_NE(JSONValue().hash(), JSONValue(0).hash());

    std::unordered_set<JSONValue> set{JSONValue(1), JSONValue(1.0), JSONValue(-0.0), JSONValue(0.0),
                                      JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}})};
    EXPECT_EQ(set.size(), 4u);
}

// MARK: - Writing

TEST(JSONValueEncoding, CompactTextWithEscapes)
{
    struct Case {
        JSONValue value;
        QByteArray expected;
    };
    const Case cases[] = {
        {JSONValue(), "null"},
        {JSONValue(true), "true"},
        {JSONValue(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {JSONValue(2.5), "2.5"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(1e20), "1e+20"},
        {JSONValue::array({1, JSONValue(), "a"}), "[1,null,\"a\"]"},
        {JSONValue::object({{"b", JSONValue(JSONArray())}, {"a", JSONValue(JSONObject())}}), "{\"a\":{},\"b\":[]}"},
        {JSONValue(QString::fromUtf16(u"\"\\\n\r\t\b\f\x01\x1f/é😀\0", 14)),
         "\"\\\"\\\\\\n\\r\\t\\b\\f\\u0001\\u001f/\xc3\xa9\xf0\x9f\x98\x80\\u0000\""},
        // Lone surrogates are written as QString::toUtf8 writes them; a key is a text like any other.
        {JSONValue(QString::fromUtf16(u"a\xD800" u"b\xDC00\xD83D", 5)), "\"a?b??\""},
        {JSONValue::object({{QString::fromUtf16(u"\u043a\xDFFF\x7f", 3), 1}}), "{\"\xd0\xba?\x7f\":1}"},
        // Long enough that the room for it is counted first.
        {JSONValue(QString::fromUtf16(u"\"\x01я\\", 4).repeated(100)), "\"" + QByteArray("\\\"\\u0001\xd1\x8f\\\\").repeated(100) + "\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.encoded(), c.expected);
        // The texts of a document are written from their bytes, as the same texts made here.
        EXPECT_EQ(JSONValue::fromData(c.expected).encoded(), c.expected);
        EXPECT_EQ(JSONValue::fromData("[" + c.expected + "," + c.expected + "]").encoded(),
                  "[" + c.expected + "," + c.expected + "]");
    }
}

// Plain ASCII is written in blocks: a character that needs an escape or is past ASCII is
// written the same at every place in a text, at the edges of the blocks and in their tails.
TEST(JSONValueEncoding, EveryCharacterIsWrittenTheSameAtEveryPlaceInAText)
{
    struct Case {
        QString unit;
        QByteArray written;
        bool inDocuments; // a lone surrogate cannot come from a document
    };
    const Case cases[] = {
        {QStringLiteral("\""), "\\\"", true},
        {QStringLiteral("\\"), "\\\\", true},
        {QStringLiteral("\n"), "\\n", true},
        {QString(QChar(0x01)), "\\u0001", true},
        {QString(QChar(0x1f)), "\\u001f", true},
        {QString(QChar(0x7f)), "\x7f", true},
        {QString(QChar(0x80)), "\xc2\x80", true},
        {QStringLiteral("я"), "\xd1\x8f", true},
        {QString(QChar(0x2028)), "\xe2\x80\xa8", true},
        {QString::fromUtf16(u"\U0001F600"), "\xf0\x9f\x98\x80", true},
        {QString(QChar(0xD800)), "?", false},
        {QString(QChar(0xDC00)), "?", false},
    };
    for (const Case& c : cases) {
        for (int length = 0; length <= 40; ++length) {
            for (int at = 0; at <= length; ++at) {
                const QString before = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD").left(at);
                const QString after = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ9876543210abcd").left(length - at);
                const QString text = before + c.unit + after;
                const QByteArray expected = "\"" + before.toLatin1() + c.written + after.toLatin1() + "\"";
                ASSERT_EQ(JSONValue(text).encoded(), expected) << text.toStdString();
                if (c.inDocuments) {
                    ASSERT_EQ(JSONValue::fromData(expected).encoded(), expected) << text.toStdString();
                }
            }
        }
    }
    // Runs of letters past ASCII with plain text between them, long enough for blocks.
    const QString mixed = QStringLiteral("Последнее сообщение 12345678 \"в кавычках\"\tи дальше ещё немного текста");
    QByteArray expected = mixed.toUtf8();
    expected.replace("\"", "\\\"").replace("\t", "\\t");
    EXPECT_EQ(JSONValue(mixed).encoded(), "\"" + expected + "\"");
    EXPECT_EQ(JSONValue::fromData("\"" + expected + "\"").encoded(), "\"" + expected + "\"");
}

TEST(JSONValueEncoding, RoundTripsThroughBytes)
{
    const JSONValue value = JSONValue::object({
        {"doubles", JSONValue::array({0.1, 1.0 / 3.0, -2.5e-300, 1e20, 5e-324, 1.7976931348623157e308})},
        {"ints", JSONValue::array({0, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})},
        {"text", JSONValue(QStringLiteral("Привет, \"мир\"\n\t\u2028"))},
        {"nested", JSONValue::object({{"k", JSONValue::array({true, false, nullptr})}})},
    });
    EXPECT_TRUE(JSONValue::fromData(value.encoded()) == value) << value.encoded().toStdString();
}

// Every double reads back from its text as the same value, except that whole doubles below
// 9e15 in magnitude read as ints (the value model's folding). The text is valid JSON.
TEST(JSONValueEncoding, DoublesReadBackAsTheSameValue)
{
    struct Case {
        double value;
        QByteArray text; // empty: not checked
    };
    const double twoTo53 = 9007199254740992.0;
    const Case cases[] = {
        {9e15, "9e+15"},
        {-9e15, "-9e+15"},
        {twoTo53, "9007199254740992.0"},
        {-twoTo53, "-9007199254740992.0"},
        {twoTo53 + 2, "9007199254740994.0"},
        {9000000000010000.0, "9.00000000001e+15"}, // shorter than its digits and ".0"
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {123456789012345680.0, ""},
        {4611686018427387904.0, ""}, // 2^62
        {9223372036854775808.0, ""}, // 2^63, just beyond the 64-bit range
        {-9223372036854775808.0, ""}, // -2^63, whose digits are the smallest int
        {18446744073709551616.0, ""},
        {1.2345678901234568e29, ""},
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {1.7976931348623157e308, ""},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {5e-324, "5e-324"},
        {-2.5e-300, ""},
        {9007199254740991.5, ""}, // not whole (and below 2^53)
        // Folded to ints.
        {0.0, "0"},
        {-0.0, "-0"},
        {3.0, "3"},
        {-1.0, "-1"},
        {8999999999999998.0, "8999999999999998"},
    };
    for (const Case& c : cases) {
        const JSONValue value(c.value);
        const QByteArray text = value.encoded();
        const std::string context = text.toStdString();
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text.toStdString(), c.text.toStdString());
        }
        const bool folds = std::trunc(c.value) == c.value && std::fabs(c.value) < 9e15;
        const JSONValue expected = folds ? JSONValue(qint64(c.value)) : value;
        expectSame(JSONValue::fromData(text), expected, context);
        expectSame(JSONValue::fromData("[" + text + "]"), JSONValue::array({expected}), context);
        // Beside a big integer, the document takes the other road and must read the same.
        expectSame(JSONValue::fromData("[" + text + ",18446744073709551616]"),
                   JSONValue::array({expected, 18446744073709551616.0}), context);
        const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]");
        ASSERT_TRUE(document.isArray()) << context;
        EXPECT_EQ(document.array().at(0).toDouble(), c.value) << context;
    }
}

TEST(JSONValueEncoding, NonFiniteDoublesFail)
{
    EXPECT_THROW(JSONValue::object({{"a", 1}, {"bad", notANumberValue}}).encoded(), JSONEncodeError);
    EXPECT_THROW(JSONValue::array({1, JSONValue::array({infinityValue})}).encoded(), JSONEncodeError);
    EXPECT_THROW(JSONValue(-infinityValue).encoded(), JSONEncodeError);
}

// MARK: - Untyped values

TEST(JSONValueVariant, FromVariantRules)
{
    struct Case {
        QVariant input;
        JSONValue expected;
    };
    QVariantMap map{{"a", 1}, {"b", QVariantList{true, QVariant()}}};
    QVariantHash hash{{"x", QStringLiteral("y")}};
    const Case cases[] = {
        {QVariant(), JSONValue()},
        {QVariant::fromValue(nullptr), JSONValue()},
        {QVariant(true), JSONValue(true)},
        {QVariant(42), JSONValue(42)},
        {QVariant(42u), JSONValue(42)},
        {QVariant(qlonglong(-5)), JSONValue(-5)},
        {QVariant(qulonglong(18446744073709551615ULL)), JSONValue(18446744073709551615.0)},
        {QVariant(3.0), JSONValue(3)},
        {QVariant(-0.0), JSONValue(0)},
        {QVariant(2.5), JSONValue(2.5)},
        {QVariant(1e20), JSONValue(1e20)},
        {QVariant(9e15), JSONValue(9e15)},
        {QVariant(2.5f), JSONValue(2.5)},
        {QVariant(QStringLiteral("text")), JSONValue("text")},
        {QVariant(QStringList{"a", "b"}), JSONValue::array({"a", "b"})},
        {QVariant(QVariantList{1, 2.5, QStringLiteral("x"), QVariantList{}}),
         JSONValue::array({1, 2.5, "x", JSONValue(JSONArray())})},
        {QVariant(map), JSONValue::object({{"a", 1}, {"b", JSONValue::array({true, nullptr})}})},
        {QVariant(hash), JSONValue::object({{"x", "y"}})},
        {QVariant(QDateTime::fromMSecsSinceEpoch(1709622489120, Qt::UTC)), JSONValue("2024-03-05T07:08:09.120Z")},
        {QVariant::fromValue(JSONValue::array({1.0})), JSONValue::array({1.0})},
        {QVariant(QUrl(QStringLiteral("https://example.org/a"))), JSONValue("https://example.org/a")},
    };
    for (const Case& c : cases)
        expectSame(JSONValue::fromVariant(c.input), c.expected, c.input.typeName() ? c.input.typeName() : "invalid");
}

TEST(JSONValueVariant, ToVariantReadsBackEqual)
{
    const JSONValue value = parse(R"({"a":[1,2.5,true,null,"x"],"b":{"c":-7}})");
    const QVariant variant = value.toVariant();
    EXPECT_EQ(variant.metaType(), QMetaType::fromType<QVariantMap>());
    const QVariantList list = variant.toMap().value("a").toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(list[1].metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(list[2].metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(list[3].isNull());
    EXPECT_TRUE(JSONValue::fromVariant(variant) == value);
    // A whole double comes back as an int.
    expectSame(JSONValue::fromVariant(JSONValue(4.0).toVariant()), JSONValue(4), "whole double");
    expectSame(JSONValue::fromVariant(JSONValue(4.5).toVariant()), JSONValue(4.5), "fraction");
}

// MARK: - Dates

TEST(JSONValueDates, ParseISODate)
{
    struct Case {
        const char16_t* text;
        std::optional<qint64> micros;
    };
    const Case cases[] = {
        {u"2024-03-05T07:08:09Z", 1709622489000000},
        {u"2024-03-05T07:08:09.120Z", 1709622489120000},
        {u"2024-03-05T10:08:09.120+03:00", 1709622489120000},
        {u"2024-03-05T06:38:09.120-00:30", 1709622489120000},
        {u"2024-03-05T07:08:09.1Z", 1709622489100000},
        {u"2024-03-05T07:08:09.123456Z", 1709622489123456},
        {u"2024-03-05T07:08:09.1234569Z", 1709622489123456}, // beyond microseconds: truncated
        {u"2024-02-29T00:00:00Z", 1709164800000000},
        {u"1969-12-31T23:59:59.999Z", -1000},
        {u"1970-01-01T00:00:00+00:00", 0},
        {u"2024-03-05", std::nullopt},
        {u"2024-03-05 07:08:09Z", std::nullopt},
        {u"2024-03-05t07:08:09Z", std::nullopt},
        {u"2024-03-05T07:08Z", std::nullopt},
        {u"2024-03-05T07:08:09", std::nullopt},
        {u"2024-03-05T07:08:09+0300", std::nullopt},
        {u"2024-03-05T07:08:09+03", std::nullopt},
        {u"2024-03-05T07:08:09.Z", std::nullopt},
        {u"2024-03-05T07:08:09,120Z", std::nullopt},
        {u"2023-02-29T00:00:00Z", std::nullopt},
        {u"2024-13-01T00:00:00Z", std::nullopt},
        {u"2024-00-01T00:00:00Z", std::nullopt},
        {u"2024-03-05T24:00:00Z", std::nullopt},
        {u"2024-03-05T07:60:00Z", std::nullopt},
        {u"24-03-05T07:08:09Z", std::nullopt},
        {u" 2024-03-05T07:08:09Z", std::nullopt},
        {u"2024-03-05T07:08:09Z ", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Date> date = JSONValue::parseISODate(QStringView(c.text));
        const std::optional<qint64> micros = date ? std::optional(date->microsecondsSinceEpoch) : std::nullopt;
        EXPECT_EQ(micros, c.micros) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(JSONValueDates, ISODateStringIsUTCWithMilliseconds)
{
    EXPECT_EQ(ISODate::string(Date::fromMilliseconds(1709622489120)), QStringLiteral("2024-03-05T07:08:09.120Z"));
    EXPECT_EQ(ISODate::string(Date::fromMicroseconds(1709622489120999)), QStringLiteral("2024-03-05T07:08:09.120Z"));
    EXPECT_EQ(ISODate::string(Date::fromMicroseconds(0)), QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(ISODate::string(Date::fromMicroseconds(-1)), QStringLiteral("1969-12-31T23:59:59.999Z"));
    const Date date = Date::fromMilliseconds(1709622489120);
    EXPECT_EQ(JSONValue::parseISODate(ISODate::string(date)), date);
}

// MARK: - Record types

namespace {

struct Person {
    QString name;
    qint64 age = 0;

    static Person fromJSON(const JSONValue& json)
    {
        const std::optional<QString> name = json["name"].stringValue();
        if (!name)
            throw JSONParseError(QStringLiteral("missing name"));
        return {*name, json["age"].intValue().value_or(0)};
    }
};

} // namespace

TEST(JSONValueDecode, RecordTypeReadsItselfAndErrorsPassThrough)
{
    const Person person = parse(R"({"age":"41","name":"Аня"})").decode<Person>();
    EXPECT_EQ(person.name, QStringLiteral("Аня"));
    EXPECT_EQ(person.age, 41);
    EXPECT_THROW(parse(R"({"age":1})").decode<Person>(), JSONParseError);
}
