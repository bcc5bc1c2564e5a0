#include "CallModel/CallPayload.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const QByteArray& text)
{
    return JSONValue::fromData(text);
}

// Every kind of member reads as stringValue() reads it, kept or not.
TEST(CallPayloadTests, TextsReadAsTheirValuesRead)
{
    const char* members[] = {
        R"("group-1")",
        R"("Иван Петров")",                               // non-ASCII, kept
        R"("a text longer than thirty-two bytes, never kept")", // made each time
        R"("")",
        R"("with \"escape\"")",
        "5",
        "2.5",
        "true",
        "null",
        "{}",
        "[1]",
    };
    for (int round = 0; round < 2; ++round) {
        for (const char* member : members) {
            const JSONValue document = json(QByteArray(R"({"v":)") + member + "}");
            const JSONValue expected = json(QByteArray(R"({"v":)") + member + "}");
            EXPECT_EQ(callPayloadText(document.find(u"v")), expected[u"v"].stringValue()) << member;
        }
    }
    EXPECT_EQ(callPayloadText(nullptr), std::nullopt);
    const JSONValue made(QStringLiteral("made"));
    EXPECT_EQ(callPayloadText(&made), QStringLiteral("made"));
}

// More ids than are kept, of one length and alike in their ends, in turn: each read gives
// its own text, never one kept for another.
TEST(CallPayloadTests, RepeatedIdsNeverTakeAnotherIdsText)
{
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids << QStringLiteral("user-%1-x").arg(i % 2 ? 100 + i : 199 - i);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < ids.size(); i += (round + 1)) {
            const JSONValue document = json(R"({"from":")" + ids[i].toUtf8() + R"(","room":"r"})");
            EXPECT_EQ(callPayloadText(document.find(u"from")), ids[i]);
            EXPECT_EQ(callPayloadText(document.find(u"room")), QStringLiteral("r"));
        }
    }
}

// Short ids of each length up to a word, told apart by one byte at each place: each read
// gives its own text.
TEST(CallPayloadTests, ShortIdsDifferingInOneByteKeepTheirOwnTexts)
{
    for (int size = 1; size <= 8; ++size) {
        QStringList ids{QString(size, u'a')};
        for (int at = 0; at < size; ++at) {
            QString id(size, u'a');
            id[at] = u'b';
            ids << id;
        }
        for (int round = 0; round < 2; ++round) {
            for (const QString& id : ids) {
                const JSONValue document = json(R"({"from":")" + id.toUtf8() + R"("})");
                EXPECT_EQ(callPayloadText(document.find(u"from")), id);
            }
        }
    }
}

TEST(CallPayloadTests, TextIsComparesOnlyTexts)
{
    const JSONValue parsed = json(R"({"t":"candidate","n":5,"z":null,"u":"кандидат","l":"candidates"})");
    const JSONValue made = JSONValue::object({{"t", "candidate"}, {"n", 5}});
    const struct {
        const JSONValue* value;
        const char* ascii;
        bool expected;
    } cases[] = {
        {parsed.find(u"t"), "candidate", true},
        {parsed.find(u"t"), "candidat", false},
        {parsed.find(u"l"), "candidate", false},
        {parsed.find(u"u"), "candidate", false},
        {parsed.find(u"n"), "5", false},
        {parsed.find(u"z"), "null", false},
        {parsed.find(u"absent"), "candidate", false},
        {made.find(u"t"), "candidate", true},
        {made.find(u"t"), "media", false},
        {made.find(u"n"), "5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callPayloadTextIs(c.value, c.ascii), c.expected) << c.ascii;
}

// Texts compared a word at a time: a unit that differs anywhere, in a whole word or in the
// last one that overlaps it, is seen at every length a key or a line part has.
TEST(CallPayloadTests, SameUnitsSeesADifferenceAtEveryPlace)
{
    const std::u16string text = u"screenSharingKey";
    for (qsizetype size = 0; size <= qsizetype(text.size()); ++size) {
        std::u16string copy = text;
        EXPECT_TRUE(callPayloadSameUnits(text.data(), copy.data(), size)) << size;
        for (qsizetype at = 0; at < size; ++at) {
            copy = text;
            copy[std::size_t(at)] = u'Ж';
            EXPECT_FALSE(callPayloadSameUnits(text.data(), copy.data(), size)) << size << " " << at;
        }
    }
}

} // namespace
