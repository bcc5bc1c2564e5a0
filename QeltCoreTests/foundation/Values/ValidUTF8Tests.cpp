// Texts read from JSON against Qt's own UTF-8 decoding of the same bytes, over many
// generated texts: every length of sequence and its edges, runs of each meeting at every
// offset, short texts and long ones; and the bytes that are no UTF-8, which the readers
// refuse rather than decode.

#include "Values/JSONStream.h"
#include "Values/JSONValue.h"
#include "Values/ValidUTF8.h"

#include <QtCore/QStringDecoder>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace qelt {
namespace {

void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Letters as texts hold them: runs of one kind (Latin, Cyrillic, three-byte signs, emoji,
// the edges of each sequence length, characters JSON escapes) between spaces, so that runs
// of every length meet at every offset.
char32_t letterOf(int kind, std::mt19937& random)
{
    static const char32_t edges[] = {0x7F,   0x80,   0xFF,   0x100,  0x7FF,    0x800,   0xFFF,
                                     0xD7FF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF,   0x10000, 0x1F600,
                                     0xFFFFF, 0x100000, 0x10FFFF};
    static const char32_t signs[] = {0x2014, 0x2026, 0x2116, 0x20AC, 0x00AB, 0x00BB, 0x65E5, 0x672C, 0x3000};
    static const char32_t escaped[] = {0, 1, 0x1F, '"', '\\', '\n', '\t', '/'};
    switch (kind) {
    case 0: return char32_t('a' + random() % 26);
    case 1: return char32_t(0x0410 + random() % 64); // А..я
    case 2: return char32_t(0x0400 + random() % 256);
    case 3: return char32_t('0' + random() % 10);
    case 4: return signs[random() % std::size(signs)];
    case 5: return char32_t(0x1F300 + random() % 0x300);
    case 6: return edges[random() % std::size(edges)];
    default: return escaped[random() % std::size(escaped)];
    }
}

std::string generatedText(std::mt19937& random)
{
    const int pick = int(random() % 10);
    const std::size_t target = pick < 5 ? random() % 49 : pick < 8 ? 49 + random() % 560 : 600 + random() % 1200;
    // Kinds weighted as they come: mostly Latin and Cyrillic, now and then the rest.
    static const int kinds[] = {0, 0, 0, 1, 1, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7};
    std::string out;
    while (out.size() < target) {
        const int kind = kinds[random() % std::size(kinds)];
        const int run = 1 + int(random() % 12);
        for (int k = 0; k < run; ++k)
            appendUTF8(out, letterOf(kind, random));
        if (random() % 3)
            out += ' ';
    }
    return out;
}

std::vector<std::string> generatedTexts(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::vector<std::string> texts = {"", " ", "я", "\xF0\x9F\x98\x80"};
    while (int(texts.size()) < count)
        texts.push_back(generatedText(random));
    return texts;
}

// QString::fromUtf8, except that a byte order mark at the very start stays a letter
// (U+FEFF): fromUtf8 drops it as the mark of a stream (and Qt's JSON reader with it),
// while inside a JSON string it is a letter of the text, kept as the sender's reader
// keeps it, so that a text read and written back is the same text.
QString qtDecoded(const std::string& bytes)
{
    const QString decoded = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        return QChar(0xFEFF) + decoded;
    return decoded;
}

// The bytes as a JSON string: the characters JSON escapes are escaped, the rest is raw.
QByteArray quoted(const std::string& bytes)
{
    QByteArray out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '"' || c == '\\')
            out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

QByteArray arrayOf(const std::vector<std::string>& texts)
{
    QByteArray out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + quoted(texts[i]);
    return out + ']';
}

TEST(ValidUTF8, TextsReadFromJSONEqualQtsDecodingOfTheSameBytesOnEveryRoad)
{
    std::vector<std::string> texts = generatedTexts(20261230, 3000);
    // Each a second time: short texts seen again are shared ones the second time.
    const std::vector<std::string> once = texts;
    texts.insert(texts.end(), once.begin(), once.end());
    const QByteArray array = arrayOf(texts);

    const JSONValue marked = JSONValue::fromData("[\"\xEF\xBB\xBF\xD0\xAF\", \"\\ufeff\xD0\xAF\"]");
    ASSERT_EQ(marked[0].stringValue(), QStringLiteral("\uFEFFЯ"));
    ASSERT_EQ(marked[1].stringValue(), QStringLiteral("\uFEFFЯ"));

    const JSONValue tree = JSONValue::fromData(array);
    ASSERT_EQ(tree.array()->size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString expected = qtDecoded(texts[i]);
        ASSERT_EQ(tree[qsizetype(i)].stringValue(), expected) << i << ": " << texts[i];
        // A text made once reads the same again.
        ASSERT_EQ(tree[qsizetype(i)].stringValue(), expected) << i;
    }

    QStringList plain, shared;
    JSONStreamTexts cut;
    JSONStream::read(array, [&](JSONStreamValue& root) {
        root.elements([&](JSONStreamValue& item) {
            plain << *item.string();
            shared << *item.string(cut);
        });
    });
    ASSERT_EQ(plain.size(), qsizetype(texts.size()));
    ASSERT_EQ(shared.size(), qsizetype(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString expected = qtDecoded(texts[i]);
        ASSERT_EQ(plain[qsizetype(i)], expected) << i;
        ASSERT_EQ(shared[qsizetype(i)], expected) << i;
        // Each is ended as every QString is.
        ASSERT_EQ(shared[qsizetype(i)].constData()[expected.size()], QChar(0)) << i;
    }

    // The same texts as keys, each once.
    std::map<std::string, int> keys;
    for (std::size_t i = 0; i < texts.size(); ++i)
        keys.emplace(texts[i], int(i));
    QByteArray object = "{";
    for (const auto& [key, index] : keys)
        object += (object.size() > 1 ? "," : "") + quoted(key) + ':' + QByteArray::number(index);
    object += '}';
    const JSONValue members = JSONValue::fromData(object);
    ASSERT_EQ(members.object()->size(), keys.size());
    for (const auto& [key, index] : keys)
        ASSERT_EQ(members[QStringView(qtDecoded(key))].intValue(), index) << key;
}

// Each decoder this machine has, on every piece of generated texts that starts and ends
// on a letter's edge, so that each kind of letter meets each edge of the decoders' blocks:
// what Qt makes of the bytes, and nothing written past the spare room.
TEST(ValidUTF8, EveryDecoderGivesQtsTextAndWritesNoFurtherThanItsSpareRoom)
{
    struct Road {
        const char* name;
        ValidUTF8::Decoder decode;
    };
    std::vector<Road> roads = {{"portable", ValidUTF8::decodePortable}, {"best", ValidUTF8::decode}};
    if (ValidUTF8::vectorDecoder())
        roads.push_back({"vector", ValidUTF8::vectorDecoder()});
    std::vector<std::string> pieces;
    for (const std::string& text : generatedTexts(5, 40)) {
        std::vector<std::size_t> edges;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
                edges.push_back(at);
        }
        for (std::size_t a = 0; a < edges.size() && a < 40; ++a) {
            for (std::size_t b = a; b < edges.size() && edges[b] - edges[a] <= 72; ++b)
                pieces.push_back(text.substr(edges[a], edges[b] - edges[a]));
        }
        pieces.push_back(text);
    }
    ASSERT_GT(pieces.size(), 20000u);
    constexpr char16_t canary = u'\xA5A5';
    for (const Road& road : roads) {
        for (const std::string& piece : pieces) {
            const QString expected = qtDecoded(piece);
            std::vector<char16_t> out(std::size_t(expected.size()) + ValidUTF8::spareUnits + 16, canary);
            const char16_t* end = road.decode(piece, out.data());
            ASSERT_EQ(QStringView(out.data(), end - out.data()), expected) << road.name << ": " << piece;
            for (std::size_t k = std::size_t(expected.size()) + ValidUTF8::spareUnits; k < out.size(); ++k)
                ASSERT_EQ(out[k], canary) << road.name << " wrote past its room: " << piece;
        }
    }
    for (const std::string& text : generatedTexts(6, 300))
        ASSERT_EQ(ValidUTF8::toString(text), qtDecoded(text)) << text;
}

// Bytes that no UTF-8 decoder may take as letters: stray continuations, cut sequences,
// overlong forms, encoded surrogates, code points past U+10FFFF and bytes never used.
TEST(ValidUTF8, BytesThatAreNoUTF8AreRefusedByBothReaders)
{
    const std::vector<std::string> bad = {
        "\x80", "\xBF", "a\x80z", "\xC2", "\xC2z", "\xE0\xA0", "\xE2\x80z", "\xF0\x9F\x98", "\xF0\x9F\x98z",
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xED\xA0\xBD\xED\xB8\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\xD0\xD0\x9F"};
    std::vector<std::string> cases;
    // Each alone, and inside texts long enough for every road of the decoders, at offsets
    // that put it on each side of a block's edge.
    std::mt19937 random(7);
    for (const std::string& fault : bad) {
        cases.push_back(fault);
        for (const int offset : {0, 1, 7, 8, 14, 15, 16, 17, 31, 32, 500}) {
            std::string text = generatedText(random);
            while (text.size() < std::size_t(offset) + 40)
                text += "Семья family ";
            std::size_t at = std::size_t(offset);
            while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) // on a letter's start
                ++at;
            cases.push_back(text.substr(0, at) + fault + text.substr(at));
        }
    }
    // Valid texts cut inside a letter.
    for (const std::string& text : generatedTexts(11, 200)) {
        for (std::size_t at = 1; at < text.size(); ++at) {
            if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                cases.push_back(text.substr(0, at));
        }
    }
    ASSERT_GT(cases.size(), 1000u);
    for (const std::string& text : cases) {
        QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString replaced = qt(QByteArrayView(text.data(), qsizetype(text.size())));
        ASSERT_TRUE(qt.hasError()) << "Qt takes this as UTF-8: " << text;
        ASSERT_TRUE(replaced.contains(QChar::ReplacementCharacter)) << text;
        const QByteArray alone = quoted(text);
        EXPECT_THROW(JSONValue::fromData(alone), JSONParseError) << text;
        EXPECT_THROW(JSONValue::fromData("{" + alone + ":1}"), JSONParseError) << text;
        EXPECT_THROW(JSONStream::read("[" + alone + "]", [](JSONStreamValue& root) {
            root.elements([](JSONStreamValue& item) { (void)item.string(); });
        }),
                     JSONParseError)
            << text;
    }
}

} // namespace
} // namespace qelt
