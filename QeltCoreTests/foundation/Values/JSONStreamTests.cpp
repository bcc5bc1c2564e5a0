// The one-pass reader: what it hands out, what it skips, and the bytes it refuses.

#include "Values/JSONStream.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace qelt {
namespace {

// Everything of a document as one line, as the reader walks it.
QString walk(JSONStreamValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String: return u'"' + *value.string() + u'"';
    case JSONValue::Kind::Array: {
        QStringList items;
        value.elements([&](JSONStreamValue& item) {
            items << walk(item);
        });
        return u'[' + items.join(u',') + u']';
    }
    case JSONValue::Kind::Object: {
        QStringList members;
        value.members([&](QUtf8StringView key, JSONStreamValue& item) {
            members << key.toString() + u':' + walk(item);
        });
        return u'{' + members.join(u',') + u'}';
    }
    case JSONValue::Kind::Double: return QStringLiteral("#");
    case JSONValue::Kind::Bool: return QStringLiteral("?");
    default: return QStringLiteral("null");
    }
}

TEST(JSONStream, WalksADocumentInOrderWithItsTextsUnescaped)
{
    const struct {
        const char* bytes;
        const char* walked;
    } cases[] = {
        {R"({"a":"x","b":[1,true,null,"y"],"c":{}})", R"({a:"x",b:[#,?,null,"y"],c:{}})"},
        {R"(["Анна \"Ш\"","\u00e9\ud83d\ude00"])", "[\"Анна \"Ш\"\",\"é😀\"]"},
        {R"({"k\u0065y":"v"})", R"({key:"v"})"},
        {" [ ] ", "[]"},
    };
    for (const auto& c : cases) {
        QString walked;
        JSONStream::read(QByteArray(c.bytes), [&](JSONStreamValue& root) { walked = walk(root); });
        EXPECT_EQ(walked, QString::fromUtf8(c.walked)) << c.bytes;
    }
}

TEST(JSONStream, ValuesNotAskedForAreSkippedAndAThrowGivesUpTheDocument)
{
    QStringList seen;
    JSONStream::read(R"({"skip":{"deep":[1,[2,{"x":"y"}]]},"take":"t","rest":[1,2,3]})", [&](JSONStreamValue& root) {
        root.members([&](QUtf8StringView key, JSONStreamValue& value) {
            if (key == QUtf8StringView("take"))
                seen << *value.string();
        });
    });
    EXPECT_EQ(seen, QStringList{QStringLiteral("t")});

    struct GiveUp {};
    int elements = 0;
    EXPECT_THROW(JSONStream::read("[1,2,3]",
                                  [&](JSONStreamValue& root) {
                                      root.elements([&](JSONStreamValue&) {
                                          if (++elements == 2)
                                              throw GiveUp{};
                                      });
                                  }),
                 GiveUp);
    EXPECT_EQ(elements, 2);

    // Asking a value for what it is not gives nothing, not a failure.
    JSONStream::read(R"({"n":5})", [&](JSONStreamValue& root) {
        EXPECT_FALSE(root.elements([](JSONStreamValue&) {}));
    });
    JSONStream::read(R"([5])", [&](JSONStreamValue& root) {
        root.elements([](JSONStreamValue& item) { EXPECT_EQ(item.string(), std::nullopt); });
    });
}

TEST(JSONStream, RefusesBytesThatAreNoDocument)
{
    for (const char* bytes : {"", "   ", "{", R"({"a":})", R"({"a":1} x)", R"(["a" "b"])", R"(["\x"])", "[1]]"}) {
        EXPECT_THROW(JSONStream::read(QByteArray(bytes), [](JSONStreamValue& root) { walk(root); }), JSONParseError)
            << bytes;
    }
}

TEST(JSONStream, SharedTextsAreWholeEndedTextsThatOutliveTheReadAndCopyThemselvesOutWhenChanged)
{
    // Enough texts for several shared buffers, with a long one that takes its own.
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        switch (i % 5) {
        case 0: expected << QStringLiteral("u-%1").arg(i); break;
        case 1: expected << QStringLiteral("Пользователь %1").arg(i); break;
        case 2: expected << QString::fromUtf8("\xF0\x9F\x98\x80 %1").arg(i); break;
        case 3: expected << QString(); break;
        default: expected << QString(1500 + i % 7, QChar(u'я')); break;
        }
    }
    QStringList escaped;
    for (const QString& text : expected)
        escaped << u'"' + text + u'"';
    const QByteArray bytes = (u'[' + escaped.join(u',') + u']').toUtf8();
    QStringList made;
    {
        JSONStreamTexts texts;
        JSONStream::read(bytes, [&](JSONStreamValue& root) {
            root.elements([&](JSONStreamValue& item) { made << *item.string(texts); });
        });
    }
    ASSERT_EQ(made, expected);
    for (const QString& text : made)
        ASSERT_EQ(text.utf16()[text.size()], 0) << text.toStdString();

    // A change to one text leaves its neighbours in the buffer as they were.
    made[5].append(QStringLiteral("!"));
    made[6][0] = u'Ж';
    made[7].replace(0, 1, QStringLiteral("Ъ"));
    EXPECT_EQ(made[5], expected[5] + u'!');
    EXPECT_EQ(made[6], u'Ж' + expected[6].mid(1));
    for (int i : {4, 8, 9, 10})
        EXPECT_EQ(made[i], expected[i]);
    // The last holder of a buffer may change its text in place.
    QString last = made[1];
    made.clear();
    last.append(QStringLiteral(" и ещё"));
    EXPECT_EQ(last, expected[1] + QStringLiteral(" и ещё"));
}

// A copy shared from the buffers counts as a holder of its buffer like any QString: in
// whatever order the holders go, the buffer lives while one is left, and the last one
// alone holds it (its text then changes in place).
TEST(JSONStream, TextsSharedFromTheBuffersCountEveryHolderWhicheverGoesFirst)
{
    // Texts over several buffers, shared in the order they were cut and then backwards.
    QStringList expected;
    for (int i = 0; i < 4000; ++i)
        expected << QStringLiteral("Пользователь %1").arg(i);
    QStringList quoted;
    for (const QString& text : expected)
        quoted << u'"' + text + u'"';
    const QByteArray bytes = (u'[' + quoted.join(u',') + u']').toUtf8();
    const QString foreign = QStringLiteral("Чужой текст").repeated(2);
    QStringList cut, shared;
    // More copies of one text than the references its buffer takes ahead at once.
    std::vector<QString> many;
    {
        JSONStreamTexts texts;
        JSONStream::read(bytes, [&](JSONStreamValue& root) {
            root.elements([&](JSONStreamValue& item) { cut << *item.string(texts); });
        });
        for (const QString& text : cut)
            shared << texts.share(text);
        for (qsizetype i = cut.size() - 1; i >= 0; --i)
            shared << texts.share(cut[i]);
        for (int i = 0; i < 10000; ++i)
            many.push_back(texts.share(cut[7]));
        // Texts not cut here are copied as they are.
        shared << texts.share(foreign) << texts.share(QString());
    }
    EXPECT_EQ(shared.size(), 2 * expected.size() + 2);
    EXPECT_EQ(shared[0].constData(), cut[0].constData());
    EXPECT_EQ(shared.back(), QString());
    EXPECT_EQ(shared[shared.size() - 2], foreign);
    cut.clear();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(shared[i], expected[i]) << i;
        ASSERT_EQ(shared[shared.size() - 3 - i], expected[i]) << i;
    }
    shared.clear();
    for (const QString& text : many)
        ASSERT_EQ(text, expected[7]);
    many.resize(1);
    EXPECT_TRUE(many[0].isDetached());
    const QChar* before = many[0].constData();
    many[0][0] = u'Ж';
    EXPECT_EQ(many[0].constData(), before);
    EXPECT_EQ(many[0], u'Ж' + expected[7].mid(1));
}

TEST(JSONStream, TextsDecodeWholeWhereverTheirRunsOfASCIIAndTwoByteLettersStartAndEnd)
{
    // Runs long and short at every offset, so that each fast path meets each boundary.
    const QString pieces[] = {QStringLiteral("Пользователь"), QStringLiteral(" Номер 12"), QStringLiteral("abcdefghijklmnopq"),
                              QString::fromUtf8("日本"), QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("éЖ"),
                              QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ")};
    QStringList expected;
    for (int offset = 0; offset < 17; ++offset) {
        for (const QString& a : pieces) {
            for (const QString& b : pieces)
                expected << QString(offset, u'x') + a + b + a;
        }
    }
    QStringList quoted;
    for (const QString& text : expected)
        quoted << u'"' + text + u'"';
    const QByteArray bytes = (u'[' + quoted.join(u',') + u']').toUtf8();
    QStringList plain, shared;
    JSONStreamTexts texts;
    JSONStream::read(bytes, [&](JSONStreamValue& root) {
        root.elements([&](JSONStreamValue& item) {
            plain << *item.string();
            shared << *item.string(texts);
        });
    });
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(shared, expected);
}

// A parsed tree's values read through shared buffers give what stringValue() gives (texts
// of every length and kind, and the numbers and Booleans it writes out), and outlive both
// the tree and the buffers' maker.
TEST(JSONStream, TreeValuesReadThroughSharedTextsAreTheirStringValuesAndOutliveTheTree)
{
    const QString longText = QStringLiteral("Собираемся всей семьёй, ok 😀 ").repeated(120);
    const JSONValue shortKept = JSONValue(QStringLiteral("сделан"));
    std::vector<std::optional<QString>> expected, read;
    {
        const JSONValue tree = JSONValue::fromData(
            (QStringLiteral("[\"Семья\", \"a\", \"a\", \"\", \"x\\u00e9\\n\", 5, 2.5, true, null, [1], {\"k\": \"v\"}, \"")
             + longText + QStringLiteral("\", \"Пользователь Номер 12\", \"Пользователь Номер 12\"]"))
                .toUtf8());
        JSONStreamTexts texts;
        // Read through the buffers first, while the tree's texts are still its bytes.
        for (const JSONValue& value : *tree.array())
            read.push_back(texts.string(value));
        for (const JSONValue& value : *tree.array())
            expected.push_back(value.stringValue());
        read.push_back(texts.string(shortKept));
        expected.push_back(shortKept.stringValue());
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], expected[i]) << i;
    EXPECT_EQ(read[11], longText);
    EXPECT_EQ(read[0], QStringLiteral("Семья"));
}

// A record's members as one line: each slot's text, "-" where empty, "?" for a value that
// is no text.
QString slotsLine(std::span<std::optional<JSONStreamValue>> slots)
{
    QStringList line;
    for (const std::optional<JSONStreamValue>& slot : slots)
        line << (!slot ? QStringLiteral("-") : slot->string().value_or(QStringLiteral("?")));
    return line.join(u'|');
}

constexpr JSONStreamKey recordKeys[] = {{"id", JSONValue::Kind::String},
                                        {"name", JSONValue::Kind::String},
                                        {"n", JSONValue::Kind::Double}};

TEST(JSONStream, FieldsFindTheNamedMembersWhereverTheyStandAndRefuseOneOfAnotherKind)
{
    const struct {
        const char* bytes;
        const char* found; // nullptr: refused
    } cases[] = {
        {R"({"id":"a","name":"Анна","n":1})", "a|Анна|?"},
        {R"({"n":2.5,"name":"Анна","id":"a"})", "a|Анна|?"},
        // Values passed over of every shape, numbers (two places each) among them.
        {R"({"x":{"id":"no","d":[1,{"name":"no"}]},"id":"a","y":[1,2.5,-3],"z":true,"w":null,"name":"b"})", "a|b|-"},
        {R"({})", "-|-|-"},
        {R"({"name":"b"})", "-|b|-"},
        // A repeated key: the last one counts.
        {R"({"id":"a","id":"b","name":"x","name":"y"})", "b|y|-"},
        // Keys compare as their unescaped bytes, whole.
        {R"({"i\u0064":"a","nam":"no","names":"no","Name":"no","":"no"})", "a|-|-"},
        // A named member of another kind, wherever it stands, even when repeated rightly.
        {R"({"id":5,"name":"x"})", nullptr},
        {R"({"id":5,"id":"a"})", nullptr},
        {R"({"id":"a","id":null})", nullptr},
        {R"({"n":"1"})", nullptr},
        {R"(["id","a"])", nullptr},
        {R"("id")", nullptr},
        {R"(7)", nullptr},
    };
    for (const auto& c : cases) {
        std::optional<JSONStreamValue> slots[3];
        bool read = false;
        QString found;
        JSONStream::read(QByteArray(c.bytes), [&](JSONStreamValue& root) {
            read = root.fields(recordKeys, slots);
            found = slotsLine(slots);
        });
        EXPECT_EQ(read, c.found != nullptr) << c.bytes;
        if (c.found) {
            EXPECT_EQ(found, QString::fromUtf8(c.found)) << c.bytes;
        }
    }
}

// A key of any length is found only under its own bytes: not under a key one byte
// longer or shorter, nor one that differs in a single byte anywhere.
TEST(JSONStream, KeysOfEveryLengthAreFoundOnlyUnderTheirOwnBytes)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (std::size_t length = 0; length <= 34; ++length) {
        const std::string name = letters.substr(0, length);
        std::vector<std::string> others = {name + "x", name.empty() ? "y" : name.substr(0, length - 1)};
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            other[at] = char(other[at] ^ 0x20);
            others.push_back(other);
        }
        const JSONStreamKey keys[] = {{name, JSONValue::Kind::String}};
        for (const std::string& other : others) {
            std::optional<JSONStreamValue> slots[1];
            JSONStream::read(QByteArray::fromStdString("{\"" + other + "\":\"no\"}"), [&](JSONStreamValue& root) {
                ASSERT_TRUE(root.fields(keys, slots));
                EXPECT_FALSE(slots[0]) << name << " found under " << other;
            });
        }
        std::optional<JSONStreamValue> slots[1];
        JSONStream::read(QByteArray::fromStdString("{\"" + others[0] + "\":1,\"" + name + "\":\"yes\"}"),
                         [&](JSONStreamValue& root) {
                             ASSERT_TRUE(root.fields(keys, slots));
                             ASSERT_TRUE(slots[0]) << name;
                             EXPECT_EQ(slots[0]->string(), QStringLiteral("yes")) << name;
                         });
    }
}

TEST(JSONStream, RecordsReadEachObjectOfAnArrayAsFieldsDoesAndStopAtTheFirstThatIsNone)
{
    const struct {
        const char* bytes;
        bool read;
        QStringList records; // the ones handed out
    } cases[] = {
        {R"([{"id":"a","name":"x"},{"name":"y","more":[1,{"id":"no"}],"id":"b"},{},{"id":"c","id":"d"}])",
         true,
         {"a|x|-", "b|y|-", "-|-|-", "d|-|-"}},
        {R"([])", true, {}},
        {R"([{"id":"a"},5,{"id":"b"}])", false, {"a|-|-"}},
        {R"([{"id":"a"},{"id":1},{"id":"b"}])", false, {"a|-|-"}},
        {R"([{"id":"a"},[{"id":"b"}]])", false, {"a|-|-"}},
        {R"({"id":"a"})", false, {}},
    };
    for (const auto& c : cases) {
        QStringList records;
        bool read = false;
        JSONStream::read(QByteArray(c.bytes), [&](JSONStreamValue& root) {
            read = root.records(recordKeys, [&](std::span<std::optional<JSONStreamValue>> record) {
                ASSERT_EQ(record.size(), std::size(recordKeys));
                records << slotsLine(record);
            });
        });
        EXPECT_EQ(read, c.read) << c.bytes;
        EXPECT_EQ(records, c.records) << c.bytes;
    }
    // A record's slots are its own: what the one before found is not left in them.
    QStringList names;
    JSONStream::read(R"([{"name":"x"},{"id":"a"}])", [&](JSONStreamValue& root) {
        root.records(recordKeys, [&](std::span<std::optional<JSONStreamValue>> record) {
            names << (record[1] ? *record[1]->string() : QStringLiteral("-"));
        });
    });
    EXPECT_EQ(names, (QStringList{"x", "-"}));
}

} // namespace
} // namespace qelt
