/*
 * Pins down how mentions in chat text are recognised, completed and rendered. Most tests walk a
 * table of texts with literal positions, counted in UTF-16 units, while rosters come from small
 * builders in which "me" is the viewer. The parts build on each other: a query taken at the caret
 * is what an insertion must still match, and both insertion and projection depend on the roster's
 * candidates. The last test compares tokens and queries on generated texts with a reference made
 * of regular expressions, so a change to the rules has to be made in both places.
 */
#include "ChatCompanions/ChatMentions089.h"

#include "RulesTestSupport.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qelt;

using Rules = ChatMentionRules089;
using Range = Rules::Range;

namespace qelt {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// namespace of the types they print. Without them a failed comparison would show raw bytes.
void PrintTo(const ChatMentionRules089::Range& r, std::ostream* os) { *os << "(" << r.location << ", " << r.length << ")"; }
void PrintTo(const ChatMentionRules089::Token& t, std::ostream* os)
{
    PrintTo(t.range, os);
    *os << " " << t.login.toStdString();
}
void PrintTo(const ChatMentionRules089::Query& q, std::ostream* os)
{
    PrintTo(q.range, os);
    *os << " prefix \"" << q.prefix.toStdString() << "\"";
}
void PrintTo(const ChatMentionRules089::Edit& e, std::ostream* os)
{
    *os << "\"" << e.text.toStdString() << "\" caret ";
    PrintTo(e.caret, os);
}
// An absent login prints as "-", which cannot be mistaken for a valid one because a hyphen is not
// allowed in a login.
void PrintTo(const ChatMember& m, std::ostream* os) { *os << m.id.toStdString() << "/" << m.login.value_or("-").toStdString(); }
} // namespace qelt

namespace {

// The id and name are decoded as UTF-8, so Cyrillic display names can be written as plain
// literals. The login stays optional because a member without one is a case of its own.
ChatMember member(const char* id, std::optional<QString> login, const char* name = "")
{
    ChatMember m;
    m.id = QString::fromUtf8(id);
    m.login = std::move(login);
    m.name = QString::fromUtf8(name);
    return m;
}

// Every call draws a new UUID, so two contexts built separately are never equal in that field.
// Tests that vary one condition therefore mostly copy a roster and change the copy.
ChatMentionContext089 context(std::vector<ChatMember> members, bool canAccess = true)
{
    return ChatMentionContext089{QUuid::createUuid(), u"c1"_qs, u"me"_qs, std::move(members), canAccess, {}};
}

// Keeps the order of the members, so comparing the result checks the order as well as who is in
// it.
QStringList ids(const std::vector<ChatMember>& members)
{
    QStringList result;
    for (const ChatMember& m : members)
        result.append(m.id);
    return result;
}

// A caret is a selection of length zero. The position is not checked here, which lets the tables
// pass -1 or a place past the end.
Range caret(qsizetype at) { return {at, 0}; }

} // namespace

TEST(ChatMentions, ValidLogin)
{
    struct Case { std::optional<QString> login; bool expected; };
    // The length limit is tested on both sides, 32 and 33, and the Cyrillic row shows that only
    // ASCII letters count.
    const Case cases[] = {
        {u"ann_1"_qs, true}, {u"A"_qs, true}, {QString(32, u'a'), true}, {QString(33, u'a'), false},
        {u""_qs, false}, {std::nullopt, false}, {u"ann-1"_qs, false}, {u"анна"_qs, false}, {u"ann 1"_qs, false},
        {u"ann.b"_qs, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::validLogin(c.login), c.expected) << c.login.value_or(u"none"_qs).toStdString();
}

TEST(ChatMentions, Candidates)
{
    const auto roster = context({
        member("me", u"Self"_qs),
        member("u1", u"Anna"_qs),
        member("u2", u"oleg"_qs),
        member("u3", u"OLEG"_qs),              // differs from u2 in case only: both go
        member("u4", QString(33, u'x')),
        member("u5", u"ivan-p"_qs),
        member("u6", u"Petr"_qs),
        member("u6", u"petr"_qs),              // one id, two logins: out
        member("u7", u"Maria"_qs),
        member("u7", u"Maria"_qs),             // the same record twice: once
        member("vamo-system", u"system"_qs),
        member("", u"nobody"_qs),
        member("u8", std::nullopt),
        member("u9", u"Ivan"_qs),
    });
    // Anna, Maria and Ivan come back in roster order, since sorting by login would put u9 before
    // u7. The flag only decides whether the viewer is left out. The system id and the empty id
    // drop out although their logins are well formed.
    EXPECT_EQ(ids(Rules::members(roster, true)), (QStringList{"u1", "u7", "u9"}));
    EXPECT_EQ(ids(Rules::members(roster, false)), (QStringList{"me", "u1", "u7", "u9"}));

    // Exclusion goes by id and leaves the other candidates, the viewer among them, as they were.
    auto excluded = roster;
    excluded.excludedIDs = {u"u7"_qs};
    EXPECT_EQ(ids(Rules::members(excluded, false)), (QStringList{"me", "u1", "u9"}));

    // The viewer's login still makes a look-alike ambiguous when the viewer is left out.
    const auto shadow = context({member("me", u"anna"_qs), member("u1", u"Anna"_qs)});
    EXPECT_TRUE(Rules::members(shadow, true).empty());

    // Access, chat id and viewer id are each taken away alone, and the lack of any one empties the
    // list.
    EXPECT_TRUE(Rules::members(context({member("u1", u"Anna"_qs)}, false), false).empty());
    auto noChat = context({member("u1", u"Anna"_qs)});
    noChat.chatID.clear();
    EXPECT_TRUE(Rules::members(noChat, false).empty());
    auto noViewer = context({member("u1", u"Anna"_qs)});
    noViewer.viewerID.clear();
    EXPECT_TRUE(Rules::members(noViewer, false).empty());
}

TEST(ChatMentions, Tokens)
{
    // A token's range includes the "@" while its login does not, so the length is one more than
    // the login's. In "hi @Ann and @bob!" the second mention starts at 12 and has length 4.
    struct Case { const char16_t* text; std::vector<Rules::Token> expected; };
    const QString login33(33, u'a');
    const Case cases[] = {
        {u"@ann_1 hi", {{{0, 6}, u"ann_1"_qs}}},
        {u"x@ann", {}},
        {u"/@ann", {}},
        {u"@@ann", {}},
        {u"@ann.", {{{0, 4}, u"ann"_qs}}},
        {u"@annа", {}}, // followed by a Cyrillic letter
        {u"hi @Ann and @bob!", {{{3, 4}, u"Ann"_qs}, {{12, 4}, u"bob"_qs}}},
        {u"-@ann", {{{1, 4}, u"ann"_qs}}},
        {u"\u00E9@ann", {}},
        {u"1@ann", {}},
        {u"see https://x.ru/?a=@anna", {}},
        {u"www.x.ru/@anna and @anna", {{{19, 5}, u"anna"_qs}}},
        {u"MAILTO:a@anna.ru", {}},
        {u"ann-@example.com", {}},  // the "@" follows the "-" ending an e-mail's local part
        {u"ann-@example", {{{4, 8}, u"example"_qs}}},
        {u"«https://x.ru»@anna", {{{14, 5}, u"anna"_qs}}},
        {u"https://x.ru/\u00A0@anna", {{{14, 5}, u"anna"_qs}}}, // the link ends at the no-break space
        {u"https://x.ru/\t@anna", {{{14, 5}, u"anna"_qs}}},
        {u"a@b.cc\n@anna @bob@x", {{{7, 5}, u"anna"_qs}}},
        {u"\U0001D400@ann", {}},                                  // a letter outside the BMP
        {u"\U0001F600@ann", {{{2, 4}, u"ann"_qs}}},
        {u"@ann\U0001D400", {}},
        {u"@ann_@", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::tokens(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
    // A login that is too long gives no token at all. It is not cut down to its first 32 letters.
    EXPECT_TRUE(Rules::tokens(u'@' + login33).empty());
    EXPECT_EQ(Rules::tokens(u'@' + QString(32, u'a')).size(), 1u);
}

TEST(ChatMentions, Query)
{
    // The range covers the whole word around the caret, but the prefix stops at the caret: "@anna"
    // with the caret at 3 gives range (0, 5) and prefix "an".
    struct Case { const char16_t* text; Range selection; std::optional<Rules::Query> expected; };
    const Case cases[] = {
        {u"@anna", caret(3), Rules::Query{{0, 5}, u"an"_qs}},
        {u"@", caret(1), Rules::Query{{0, 1}, u""_qs}},
        {u"hi @", caret(4), Rules::Query{{3, 1}, u""_qs}},
        {u"@@anna", caret(1), std::nullopt},
        {u"@anna", Range{1, 2}, std::nullopt},
        {u"@anna", caret(Rules::notFound), std::nullopt},
        {u"@anna", caret(-1), std::nullopt},
        {u"@anna", caret(6), std::nullopt},
        {u"x@an", caret(4), std::nullopt},
        {u"@ан", caret(3), Rules::Query{{0, 3}, u"ан"_qs}},      // a query takes any script
        {u"@an na", caret(3), Rules::Query{{0, 3}, u"an"_qs}},
        {u"@a\u0301b", caret(2), std::nullopt},                   // inside a character
        {u"@a\u0301b", caret(3), Rules::Query{{0, 4}, u"a\u0301"_qs}},
        {u"@an\n", caret(4), std::nullopt},                       // the caret is past the line break
        {u"mail a@an", caret(9), std::nullopt},
        {u"https://x.ru/@an", caret(16), std::nullopt},
        {u"@" "\U0001F600", caret(1), Rules::Query{{0, 1}, u""_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::query(QStringView(c.text), c.selection), c.expected)
            << QString::fromUtf16(c.text).toStdString() << " at " << c.selection.location;
}

TEST(ChatMentions, Insert)
{
    // The two spellings of "oleg" are here to make u2 ambiguous, which the refusals at the end
    // rely on.
    const auto roster = context({member("me", u"Self"_qs), member("u1", u"Anna"_qs), member("u2", u"oleg"_qs),
                                 member("u3", u"OLEG"_qs)});
    const ChatMember anna = member("u1", u"Anna"_qs);
    struct Case { const char16_t* text; qsizetype at; std::optional<Rules::Edit> expected; };
    // The whole query range is replaced, including letters after the caret, as "@annx" shows. A
    // space is added unless a space or line break already follows, and the caret lands after that
    // separator: in "hi @an" at 3 + 5 + 1 = 9. A "\r\n" counts as two units, so the caret goes to
    // 7 instead of 6.
    const Case cases[] = {
        {u"hi @an", 6, Rules::Edit{u"hi @Anna "_qs, caret(9)}},
        {u"hi @an there", 6, Rules::Edit{u"hi @Anna there"_qs, caret(9)}},
        {u"hi @a there", 5, Rules::Edit{u"hi @Anna there"_qs, caret(9)}},
        {u"@annx, ok", 3, Rules::Edit{u"@Anna , ok"_qs, caret(6)}},
        {u"@an\nnext", 3, Rules::Edit{u"@Anna\nnext"_qs, caret(6)}},
        {u"@an\r\nnext", 3, Rules::Edit{u"@Anna\r\nnext"_qs, caret(7)}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The query is taken from the same text and caret as the insertion, and the assertion must
        // come before it is dereferenced below.
        const auto expected = Rules::query(text, caret(c.at));
        ASSERT_TRUE(expected) << text.toStdString();
        EXPECT_EQ(Rules::insert(anna, text, caret(c.at), *expected, roster), c.expected) << text.toStdString();
    }

    const QString text = u"hi @an"_qs;
    const Rules::Query q = *Rules::query(text, caret(6));
    // The text moved on since the query was taken.
    EXPECT_FALSE(Rules::insert(anna, u"hi @ann"_qs, caret(7), q, roster));
    // The text is unchanged, but at 5 the prefix would be "a" and no longer the "an" held in the
    // query.
    EXPECT_FALSE(Rules::insert(anna, text, caret(5), q, roster));
    // Not, or no longer, a candidate.
    EXPECT_FALSE(Rules::insert(member("u2", u"oleg"_qs), text, caret(6), q, roster));
    // The viewer's own login is unique and valid, yet the viewer cannot be inserted.
    EXPECT_FALSE(Rules::insert(member("me", u"Self"_qs), text, caret(6), q, roster));
    // The member handed in must agree with the roster down to the case of the login, so a stale
    // copy of u1 is refused.
    EXPECT_FALSE(Rules::insert(member("u1", u"anna"_qs), text, caret(6), q, roster));
    auto closed = roster;
    closed.canAccess = false;
    EXPECT_FALSE(Rules::insert(anna, text, caret(6), q, closed));
}

TEST(ChatMentions, Project)
{
    const auto roster = context({member("me", u"Self"_qs, "Я"), member("u1", u"Anna"_qs, "  "),
                                 member("u2", u"Oleg"_qs, " Олег Петров\n")});
    // Hands over the name untouched, so the trimming and the fallback seen below are done by the
    // projection.
    auto name = [](const ChatMember& m) { return m.name; };

    // A name of nothing but spaces falls back to the login as the roster spells it, hence "@Anna"
    // for the typed "@anna".
    const auto blank = Rules::project(u"@anna hi", roster, name);
    EXPECT_EQ(blank.text, u"@Anna hi");
    ASSERT_EQ(blank.spans.size(), 1u);
    // The first range lies in the source text and the second in the projected text.
    EXPECT_EQ(blank.spans[0], (Rules::Span{{0, 5}, {0, 5}, u"u1"_qs}));

    const auto named = Rules::project(u"hi @oleg, @nobody and @SELF", roster, name);
    EXPECT_EQ(named.text, u"hi @Олег Петров, @nobody and @Я");
    // The trimmed name has 11 units and the "@" makes 12, seven more than "@oleg". That moves the
    // next mention from 22 to 29. The unknown "@nobody" stays as typed and gets no span, while the
    // viewer is resolved like anyone else.
    const std::vector<Rules::Span> spans{{{3, 5}, {3, 12}, u"u2"_qs}, {{22, 5}, {29, 2}, u"me"_qs}};
    EXPECT_EQ(named.spans, spans);

    auto closed = roster;
    closed.canAccess = false;
    EXPECT_EQ(Rules::project(u"@anna hi", closed, name), (Rules::Projection{u"@anna hi"_qs, {}}));
    EXPECT_EQ(Rules::project(u"no mentions", roster, name), (Rules::Projection{u"no mentions"_qs, {}}));
}

namespace {

// The rules as written, with whole-text regular expressions: the reference that the
// hand-written walk and the run-by-run link check must agree with.
struct Reference {
    // The Unicode option makes \s cover the no-break space and its kin. Without it a link would
    // run on through U+00A0 and swallow the mention behind it.
    QRegularExpression link{QStringLiteral(R"((?:[a-z][a-z0-9+.\-]*://|www\.|mailto:)[^\s<>"«»]+)"),
                            QRegularExpression::CaseInsensitiveOption
                                | QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression mail{QStringLiteral(
        R"([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?\.[A-Za-z]{2,})")};
    // The lookahead also rules out shortened matches: giving back one letter of a 33-letter login
    // leaves a letter right after the match.
    QRegularExpression token{QStringLiteral(R"((?<![\p{L}\p{N}_@/])@([A-Za-z0-9_]{1,32})(?![\p{L}\p{N}_@]))")};
    // Ends in \z because $ would also match before a final line break and open a query for a caret
    // standing on the next line.
    QRegularExpression open{QStringLiteral(R"((?<![\p{L}\p{N}_@/])@([\p{L}\p{N}\p{M}_]*)\z)")};
    QRegularExpression tail{QStringLiteral(R"(^[\p{L}\p{N}\p{M}_]*)")};

    std::vector<Range> protectedRanges(const QString& text) const
    {
        std::vector<Range> ranges;
        for (const QRegularExpression* re : {&link, &mail}) {
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                ranges.push_back({m.capturedStart(), m.capturedLength()});
            }
        }
        return ranges;
    }
    // Ranges are half-open, so a mention that starts exactly where a link ends does not touch it.
    static bool touches(const std::vector<Range>& ranges, Range r)
    {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const Range& p) { return p.location < r.end() && r.location < p.end(); });
    }

    std::vector<Rules::Token> tokens(const QString& text) const
    {
        const auto ranges = protectedRanges(text);
        std::vector<Rules::Token> result;
        auto it = token.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const Range r{m.capturedStart(), m.capturedLength()};
            if (!touches(ranges, r))
                result.push_back({r, m.captured(1)});
        }
        return result;
    }

    // Carets on code-unit boundaries of the generated texts are character boundaries.
    std::optional<Rules::Query> query(const QString& text, qsizetype caret) const
    {
        // The part before the caret supplies the "@" and the prefix, the part after it the rest of
        // the word. The caret must lie between 0 and the text's size.
        const QString before = text.first(caret);
        const QString after = text.sliced(caret);
        const auto m = open.match(before);
        if (!m.hasMatch() || after.startsWith(u'@'))
            return std::nullopt;
        const auto t = tail.match(after);
        const Range r{m.capturedStart(), m.capturedLength() + (t.hasMatch() ? t.capturedLength() : 0)};
        // Links and addresses are sought in the whole text because the part after the caret can
        // complete one. In "ann-@example.com" with the caret after "@ex", the first half alone is
        // not yet an address.
        if (touches(protectedRanges(text), r))
            return std::nullopt;
        return Rules::Query{r, m.captured(1)};
    }
};

} // namespace

TEST(ChatMentions, AgreesWithTheWholeTextPatternsOnGeneratedTexts)
{
    const Reference reference;
    // Pieces that make mentions, links, addresses and their borders likely.
    const QStringList pieces = {
        u"@"_qs, u"@"_qs, u"@"_qs, u"ann"_qs, u"Bob_1"_qs, u"x"_qs, u"анна"_qs, u"é"_qs, u"7"_qs, u"_"_qs,
        u"."_qs, u"-"_qs, u"/"_qs, u":"_qs, u"://"_qs, u"http"_qs, u"www."_qs, u"mailto:"_qs, u"ru"_qs,
        u"com"_qs, u" "_qs, u" "_qs, u"\t"_qs, u"\n"_qs, u"\u00A0"_qs, u"«"_qs, u"»"_qs, u"\""_qs, u"<"_qs,
        u"\U0001F600"_qs, u"a\u0301"_qs, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs, u"="_qs, u"!"_qs, u"~"_qs,
        u"\u2003"_qs, u"\u0085"_qs, u"?"_qs, u"#"_qs,
    };
    // The seed is fixed and the raw output is reduced by a plain modulo. The standard fixes the
    // sequence of mt19937, so each run tests the same texts.
    std::mt19937 random(20241219);
    int checkedQueries = 0;
    for (int round = 0; round < 1500; ++round) {
        QString text;
        const int length = 1 + int(random() % 14);
        // Pieces listed more than once are drawn more often. The run of 32 letters lets one more
        // letter push a login over the limit.
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(Rules::tokens(text), reference.tokens(text)) << text.toStdString();
        // Both ends of the text are included. The loop variable hides the caret() helper, so the
        // selection is written out as a pair below.
        for (qsizetype caret = 0; caret <= text.size(); ++caret) {
            // Only carets between whole characters: not inside a surrogate pair or
            // before the combining accent.
            if (caret > 0 && caret < text.size() && (text[caret].isLowSurrogate() || text[caret] == u'\u0301'))
                continue;
            ASSERT_EQ(Rules::query(text, {caret, 0}), reference.query(text, caret))
                << text.toStdString() << " at " << caret;
            ++checkedQueries;
        }
    }
    // Guards against the comparison passing only because too few carets were tried.
    EXPECT_GT(checkedQueries, 10000);
}
