#include "ChatSearch/MessageSnippet.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Parts joined by "|", matches in brackets.
std::string render(const std::optional<std::vector<SnippetPart>>& parts)
{
    if (!parts)
        return "none";
    QStringList out;
    for (const SnippetPart& part : *parts)
        out.append(part.isHit ? u"["_qs + part.text + u"]"_qs : part.text);
    return out.join(u'|').toStdString();
}

QString repeated(QChar c, int count) { return QString(count, c); }

TEST(MessageSnippet, CutsTheWindowAroundTheFirstMatchAndMarksEveryMatchInIt)
{
    const QString x24 = repeated(u'x', 24);
    const QString long250 = repeated(u'а', 250);
    struct Case {
        const char* name;
        std::optional<QString> text;
        QString query;
        std::string parts;
    };
    const std::vector<Case> cases = {
        {"no text", std::nullopt, u"дача"_qs, "none"},
        {"blank text", u"  \n\t "_qs, u"дача"_qs, "none"},
        {"byte order marks are blank", u"\uFEFF \uFEFF"_qs, u"дача"_qs, "none"},
        {"query trimmed of a byte order mark", u"на даче"_qs, u"\uFEFFдаче"_qs, "на |[даче]"},
        {"blank query", u"Едем на дачу"_qs, u"   "_qs, "Едем на дачу"},
        {"two matches", u"едем на дачу, дача рядом"_qs, u"дач"_qs, "едем на |[дач]|у, |[дач]|а рядом"},
        {"match first", u"Дача в субботу"_qs, u"дача"_qs, "[Дача]| в субботу"},
        {"query trimmed, case ignored", u"на ДАЧЕ"_qs, u"  даче "_qs, "на |[ДАЧЕ]"},
        {"ё is not е", u"ёлка во дворе"_qs, u"елка"_qs, "ёлка во дворе"},
        {"spaces match literally", u"на дачу"_qs, u"на  дачу"_qs, "на дачу"},
        {"no overlap", u"ааа"_qs, u"аа"_qs, "[аа]|а"},
        {"an odd capital", u"5 \u212A и 3 K"_qs, u"k"_qs, "5 |[\u212A]| и 3 |[K]"},
        {"an emoji query", u"ну 😀 и 😀"_qs, u"😀"_qs, "ну |[😀]| и |[😀]"},
        {"match at 24: no cut before", x24 + u"дача"_qs, u"дача"_qs, x24.toStdString() + "|[дача]"},
        {"match at 25: cut 24 before", u"y"_qs + x24 + u"дача"_qs, u"дача"_qs,
         "…|" + x24.toStdString() + "|[дача]"},
        {"no match, short", repeated(u'а', 200), u"дача"_qs, repeated(u'а', 200).toStdString()},
        {"no match, long", long250, u"дача"_qs, repeated(u'а', 200).toStdString() + "|…"},
        {"match running past the end", u"дача"_qs + repeated(u'б', 194) + u"дача"_qs, u"дача"_qs,
         "[дача]|" + (repeated(u'б', 194) + u"да"_qs).toStdString() + "|…"},
        // The pair before the window's start is kept whole, as is the one at its end.
        {"emoji at the start", u"a😀"_qs + repeated(u'b', 23) + u"дача"_qs, u"дача"_qs,
         "…|" + (u"😀"_qs + repeated(u'b', 23)).toStdString() + "|[дача]"},
        {"emoji at the end", u"дача"_qs + repeated(u'b', 195) + u"😀"_qs + repeated(u'c', 10), u"дача"_qs,
         "[дача]|" + (repeated(u'b', 195) + u"😀"_qs).toStdString() + "|…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(MessageSnippet::parts(c.text, c.query)), c.parts);
    }
}

TEST(MessageSnippet, NothingToMarkGivesTheWholeTextAsOnePart)
{
    // Lower-casing "İ" gives two units: the positions no longer match, so nothing is
    // marked and the whole text is one plain part, however long.
    const QString dotted = u"İstanbul "_qs + repeated(u'а', 300) + u"дача"_qs;
    EXPECT_EQ(render(MessageSnippet::parts(dotted, u"дача"_qs)), dotted.toStdString());
    EXPECT_EQ(render(MessageSnippet::parts(u"İstanbul"_qs, u"stan"_qs)), "İstanbul");
    // So does a search without a query, or one of spaces only.
    EXPECT_EQ(render(MessageSnippet::parts(repeated(u'а', 5000), QString())), repeated(u'а', 5000).toStdString());
    EXPECT_EQ(render(MessageSnippet::parts(repeated(u'а', 300), u"  "_qs)), repeated(u'а', 300).toStdString());
}

// The scan compares one lower-cased unit at a time; that agrees with lower-casing the
// whole text for every character but one, which the snippet leaves unmarked.
TEST(MessageSnippet, EveryCharacterButTheDottedCapitalILowersToOneOfTheSameLength)
{
    int changed = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        const QString lower = one.toLower();
        if (lower.size() != one.size()) {
            EXPECT_EQ(uint(c), 0x0130u);
            ++changed;
            continue;
        }
        const char32_t unit = QChar::toLower(c);
        ASSERT_EQ(lower, QString::fromUcs4(&unit, 1)) << std::hex << uint(c);
        // Lower-casing never crosses the basic plane's edge.
        ASSERT_EQ(c > 0xFFFF, unit > 0xFFFF) << std::hex << uint(c);
        // Outside it, candidates come from the folding find: what lowers alike folds alike.
        if (c > 0xFFFF) {
            ASSERT_EQ(uint(QChar::toCaseFolded(c)), uint(QChar::toCaseFolded(unit))) << std::hex << uint(c);
        }
    }
    EXPECT_EQ(changed, 1);
}

// The matches of the rule written plainly: lower-case the window, then find from the left.
std::vector<std::pair<int, int>> plainMatches(const MessageSnippet::Excerpt& cut, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    const int from = cut.cutBefore ? 1 : 0;
    const QString window = cut.text.mid(from, cut.text.size() - from - (cut.cutAfter ? 1 : 0)).toLower();
    std::vector<std::pair<int, int>> out;
    for (qsizetype at = window.indexOf(needle); at >= 0; at = window.indexOf(needle, at + needle.size()))
        out.emplace_back(from + int(at), int(needle.size()));
    return out;
}

TEST(MessageSnippet, TheScanFindsWhatLowerCasingTheWholeTextFinds)
{
    // Letters with capitals, odd capitals and an emoji, in pseudo-random texts.
    const QString alphabet = u"aAkK\u212Aдд ДёЁеσΣς😀"_qs;
    const QStringList queries = {u"к"_qs, u"k"_qs, u"дд"_qs, u"Дё"_qs, u"σ"_qs, u"ς"_qs, u"a 😀"_qs, u"е"_qs};
    quint32 seed = 7;
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int length = 1 + int(seed % 300);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int at = int((seed >> 16) % alphabet.size());
            if (alphabet.at(at).isSurrogate())
                text.append(u"😀"_qs);
            else
                text.append(alphabet.at(at));
        }
        for (const QString& query : queries) {
            const auto cut = MessageSnippet::excerpt(text, query);
            if (!cut)
                continue;
            SCOPED_TRACE((text + u" / "_qs + query).toStdString());
            // The window starts `lead` units before the first match of the text, or one
            // more to keep a pair whole.
            const qsizetype first = text.toLower().indexOf(query.toLower());
            if (first > MessageSnippet::lead + 1) {
                ASSERT_TRUE(cut->cutBefore);
            }
            ASSERT_EQ(cut->hits, plainMatches(*cut, query));
        }
    }
}

TEST(MessageSnippet, TheExcerptGivesTheMatchRangesInItsOwnText)
{
    const auto cut = MessageSnippet::excerpt(u"y"_qs + repeated(u'x', 24) + u"дача и Дача"_qs, u"дача"_qs);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->cutBefore);
    EXPECT_FALSE(cut->cutAfter);
    EXPECT_EQ(cut->text, u"…"_qs + repeated(u'x', 24) + u"дача и Дача"_qs);
    EXPECT_EQ(cut->hits, (std::vector<std::pair<int, int>>{{25, 4}, {32, 4}}));
}

} // namespace
