// The one-pass reader: what it hands out, what it skips, and the bytes it refuses.

#include "Values/JSONStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelt {
namespace {

// Everything of a document as one line, as the reader walks it.
QString walk(JSONStreamValue& value)
{
    // Numbers and booleans are written as bare signs, so the tests check their place and kind, not
    // their value. Keys stand without quotes, which tells them apart from texts.
    switch (value.kind()) {
    case JSONValue::Kind::String: return u'"' + *value.string() + u'"';
    case JSONValue::Kind::Array: {
        QStringList items;
        // Each item is walked inside its callback, while the reader stands on it, so nested values
        // come out in document order.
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
    // The callback leaves "skip" and "rest" untouched. Finding "take" shows that the reader steps
    // over the whole nested value by itself and goes on at the next key.
    JSONStream::read(R"({"skip":{"deep":[1,[2,{"x":"y"}]]},"take":"t","rest":[1,2,3]})", [&](JSONStreamValue& root) {
        root.members([&](QUtf8StringView key, JSONStreamValue& value) {
            if (key == QUtf8StringView("take"))
                seen << *value.string();
        });
    });
    EXPECT_EQ(seen, QStringList{QStringLiteral("t")});

    struct GiveUp {};
    int elements = 0;
    // The exception passes through the reader with its own type, and the count stays at 2 because
    // the third element is not handed out.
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
    // Some of these break inside the root value. In two others, {"a":1} x and [1]], the root is
    // complete and what follows it is refused. The walk reads every value, so that an error deep
    // inside is reached.
    for (const char* bytes : {"", "   ", "{", R"({"a":})", R"({"a":1} x)", R"(["a" "b"])", R"(["\x"])", "[1]]"}) {
        EXPECT_THROW(JSONStream::read(QByteArray(bytes), [](JSONStreamValue& root) { walk(root); }), JSONParseError)
            << bytes;
    }
}

} // namespace
} // namespace qelt
