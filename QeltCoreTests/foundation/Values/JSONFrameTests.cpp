// A parsed frame read in place: what it reads must be what JSONValue::fromData reads of the
// same bytes, and what it does not read alike it must leave to fromData.

#include "Values/JSONFrame.h"

#include <gtest/gtest.h>

#include <array>

namespace qelt {
namespace {

TEST(JSONFrame, AValueMadeFromTheFrameIsWhatFromDataReadsOfTheSameBytes)
{
    const char* documents[] = {
        R"({"room":"r","from":"u2","data":{"type":"candidate","candidate":{"candidate":"c 1","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"b":1,"a":2,"b":3})",                   // a later duplicate wins
        R"({"k\u0065y":"\u00e9\ud83d\ude00\n","":null})", // escapes in keys and texts, a pair
        R"([1,-2,3.5,1e2,2.0,9007199254740993,18446744073709551615,-0.0,1e-7])",
        R"({"deep":[[[{"x":[true,false,null]}]]],"empty":{},"none":[]})",
        R"("Привет, мир")",
        "42",
        "true",
        "null",
        " \t{\"spaced\" : [ ]}\n",
    };
    JSONFrame frame;
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const QByteArray bytes(text);
        const JSONValue expected = JSONValue::fromData(bytes);
        const JSONFrameValue root = frame.parse(bytes);
        ASSERT_TRUE(root.present());
        EXPECT_EQ(root.kind(), expected.kind());
        EXPECT_EQ(root.value(), expected);
        EXPECT_EQ(root.value().encoded(), expected.encoded());
    }
}

TEST(JSONFrame, BytesFromDataMendsOrRefusesAreLeftToIt)
{
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    const QByteArray documents[] = {
        QByteArray(),
        QByteArray("   "),
        QByteArray(R"({"a":)"),
        QByteArray(R"({"a":1} x)"),
        QByteArray(R"(["\ud800"])"),  // a lone surrogate, which fromData reads as U+FFFD
        QByteArray("[\"\xff\"]"),      // no UTF-8
        deep,                          // deeper than a frame reads (fromData reads it)
    };
    JSONFrame frame;
    for (const QByteArray& bytes : documents) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        EXPECT_FALSE(frame.parse(bytes).present());
    }
    // Numbers beyond the parser's range fromData reads on a road of its own: a frame either
    // leaves them to it or reads them alike.
    for (const char* text : {"[1e400]", "[123456789012345678901234567890]"}) {
        SCOPED_TRACE(text);
        const JSONFrameValue root = frame.parse(QByteArray(text));
        if (root.present()) {
            EXPECT_EQ(root.value(), JSONValue::fromData(QByteArray(text)));
        }
    }
    // And the frame reads the next frame after a refusal.
    const JSONFrameValue root = frame.parse("[1]");
    ASSERT_TRUE(root.present());
    EXPECT_EQ(root.value(), JSONValue::array({1}));
}

// Each kind read straight from the frame as its value reads, whichever way the value was
// found: a member, an element of an array, the root.
TEST(JSONFrame, AFoundValueReadsAsTheValueOfItsBytes)
{
    const char* rows[] = {R"("é\n")", "-2",   "3.5",  "2.0",       "1e2", "18446744073709551615", "-0.0",
                          "1e-7",      "true", "false", "null", R"({"a":1})", "{}",  "[1]"};
    const auto check = [](const JSONFrameValue& found, const JSONValue& value) {
        ASSERT_TRUE(found.present());
        EXPECT_EQ(found.kind(), value.kind());
        EXPECT_EQ(found.isObject(), value.kind() == JSONValue::Kind::Object);
        EXPECT_EQ(found.isTrue(), value.kind() == JSONValue::Kind::Bool && value.isTrue());
        const std::optional<QString> text = value.kind() == JSONValue::Kind::String ? value.stringValue() : std::nullopt;
        const std::optional<std::string_view> utf8 = found.utf8();
        EXPECT_EQ(utf8.has_value(), text.has_value());
        if (utf8 && text) {
            EXPECT_EQ(QString::fromUtf8(utf8->data(), qsizetype(utf8->size())), *text);
        }
        EXPECT_EQ(found.integer(), value.kind() == JSONValue::Kind::Int ? value.intValue() : std::nullopt);
    };
    JSONFrame frame;
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const JSONValue value = JSONValue::fromData(row);
        check(frame.parse(row), value);
        const QByteArray member = QByteArray(R"({"before":[],"v":)") + row + "}";
        static constexpr std::array<std::string_view, 1> keys{"v"};
        std::array<JSONFrameValue, 1> found;
        frame.parse(member).members(keys, found);
        check(found[0], value);
        check(frame.parse(QByteArray("[0,") + row + "]").at(1), value);
    }
}

// A key is found only by its exact bytes: for keys of every short length, a member whose key
// differs from it in any one place alone is passed over.
TEST(JSONFrame, AMemberIsFoundOnlyByItsWholeKey)
{
    JSONFrame frame;
    for (std::size_t size = 1; size <= 20; ++size) {
        const std::string key(size, 'k');
        for (std::size_t at = 0; at < size; ++at) {
            std::string near = key;
            near[at] = 'j';
            SCOPED_TRACE(key + " " + near);
            const QByteArray text = QByteArray::fromStdString("{\"" + near + "\":1,\"" + key + "\":2,\"" + near + "\":3}");
            const std::array<std::string_view, 1> keys{key};
            std::array<JSONFrameValue, 1> found;
            frame.parse(text).members(keys, found);
            EXPECT_EQ(found[0].integer(), std::optional<qint64>(2));
        }
    }
}

TEST(JSONFrame, MembersAreFoundByTheirUnescapedKeysAndTheLastDuplicateWins)
{
    JSONFrame frame;
    const JSONFrameValue root = frame.parse(R"({"room":"a","ro\u006fm":"b","n":7,"t":true,"f":false,"x":1.5})");
    static constexpr std::array<std::string_view, 6> keys{"room", "n", "t", "f", "x", "missing"};
    std::array<JSONFrameValue, 6> found;
    root.members(keys, found);
    EXPECT_EQ(found[0].utf8(), std::optional<std::string_view>("b"));
    EXPECT_EQ(found[1].integer(), std::optional<qint64>(7));
    EXPECT_EQ(found[1].kind(), JSONValue::Kind::Int);
    EXPECT_TRUE(found[2].isTrue());
    EXPECT_FALSE(found[3].isTrue());
    EXPECT_EQ(found[4].kind(), JSONValue::Kind::Double);
    EXPECT_FALSE(found[4].integer());
    EXPECT_FALSE(found[4].utf8());
    EXPECT_FALSE(found[5].present());
    EXPECT_EQ(found[5].kind(), JSONValue::Kind::Null);

    // No object: nothing is found, and what was found before is cleared.
    root.at(0).members(keys, found);
    for (const JSONFrameValue& value : found)
        EXPECT_FALSE(value.present());
    const JSONFrameValue list = frame.parse(R"([{"room":"c"},2])");
    list.members(keys, found);
    EXPECT_FALSE(found[0].present());
    EXPECT_EQ(list.at(1).integer(), std::optional<qint64>(2));
    EXPECT_FALSE(list.at(2).present());
}

TEST(JSONFrameData, ACopyMadeWhileTheFrameHoldsItKeepsTheValueAfterTheNextParse)
{
    JSONFrame frame;
    JSONFrameData copy;
    JSONFrameData moved;
    {
        JSONFrameData data = JSONFrameData::inFrame(frame.parse(R"({"room":"r","n":[1,2]})"));
        EXPECT_TRUE(data.frame().present());
        // A move takes the frame over unread.
        moved = std::move(data);
        EXPECT_TRUE(moved.frame().present());
        EXPECT_FALSE(data.frame().present());
        // A copy holds the value, read from the frame while it holds it.
        copy = moved;
        EXPECT_FALSE(copy.frame().present());
        EXPECT_EQ(moved[u"n"], JSONValue::array({1, 2}));
    }
    frame.parse(R"({"room":"other"})");
    EXPECT_EQ(copy, JSONValue::fromData(R"({"n":[1,2],"room":"r"})"));
    EXPECT_EQ(moved.find(u"room")->stringValue(), QStringLiteral("r"));
    // Data made as a value is never in a frame.
    const JSONFrameData value(JSONValue(3));
    EXPECT_FALSE(value.frame().present());
    EXPECT_EQ(value.intValue(), 3);
}

} // namespace
} // namespace qelt
