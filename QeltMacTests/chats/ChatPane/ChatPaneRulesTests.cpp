/*
 * Checks the rules behind the chat header and the pinned bar as plain functions, with no widget on
 * screen and no room. Two builders make a route or a message, and most tests push a table of cases
 * through one rule. Some rules feed each other: the kind of chat picks the info label, and the
 * indicator computed from count and index is turned into capsule rectangles. The rows share no
 * state, so their order doesn't matter.
 */
#include "ChatPane/ChatHeaderRules.h"
#include "ChatPane/PinnedBar.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

// Id and title are fixed, so a test varies just the fields the rules branch on. The title "Аня" is
// also the fallback the title tests expect when no contact name applies.
ChatRoute route(std::optional<QString> peer, QString type, std::optional<QString> systemKey = std::nullopt,
                std::optional<QString> familyId = std::nullopt)
{
    ChatRoute r;
    r.chatId = QStringLiteral("c1");
    r.title = QStringLiteral("Аня");
    r.peerId = std::move(peer);
    r.type = std::move(type);
    r.systemKey = std::move(systemKey);
    r.familyId = std::move(familyId);
    return r;
}

ChatMessage message(std::optional<QString> text, int attachments = 0)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.text = std::move(text);
    // The attachments are default-built blanks; the preview cases depend on there being some, not
    // on what they hold.
    m.attachments.resize(std::size_t(attachments));
    return m;
}

TEST(ChatHeaderRules, TheInfoLabelFollowsTheKindOfChat)
{
    struct Case {
        const char* name;
        ChatRoute route;
        ChatInfoKind kind;
        const char* label;
    };
    // A peer id wins over everything else, even with a group type and a system key. Without a
    // peer, a group with a system key is a section, and a family counts as the hub only when it
    // has a family id; the rest fall back to a plain group.
    const std::vector<Case> cases = {
        {"direct", route(u"u2"_qs, u"direct"_qs), ChatInfoKind::contact, "О контакте"},
        {"peer in a group type", route(u"u2"_qs, u"group"_qs, u"events"_qs), ChatInfoKind::contact, "О контакте"},
        {"section", route(std::nullopt, u"group"_qs, u"events"_qs, u"f1"_qs), ChatInfoKind::section, "О разделе"},
        {"family hub", route(std::nullopt, u"family"_qs, std::nullopt, u"f1"_qs), ChatInfoKind::familyHub,
         "О группе"},
        {"family without id", route(std::nullopt, u"family"_qs), ChatInfoKind::group, "О группе"},
        {"group", route(std::nullopt, u"group"_qs), ChatInfoKind::group, "О группе"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatHeaderRules::kindOf(c.route), c.kind);
        EXPECT_EQ(ChatHeaderRules::infoLabel(ChatHeaderRules::kindOf(c.route)), QString::fromUtf8(c.label));
    }
}

TEST(ChatHeaderRules, OnlyADirectChatTakesTheContactsName)
{
    // Records the id handed to the lookup, to prove that the route's peer is what gets looked up
    // and not the chat id.
    std::optional<QString> askedFor;
    const ChatHeaderRules::NameLookup names = [&](const std::optional<QString>& id, const QString& fallback) {
        askedFor = id;
        return id ? u"Мама"_qs : fallback;
    };
    EXPECT_EQ(ChatHeaderRules::displayTitle(route(u"u2"_qs, u"direct"_qs), names), u"Мама"_qs);
    EXPECT_EQ(askedFor, u"u2"_qs);
    EXPECT_EQ(ChatHeaderRules::displayTitle(route(std::nullopt, u"direct"_qs), names), u"Аня"_qs);
    // The type is compared with its case, so "Direct" is not a direct chat and keeps the route's
    // title.
    EXPECT_EQ(ChatHeaderRules::displayTitle(route(u"u2"_qs, u"Direct"_qs), names), u"Аня"_qs);
    // An empty lookup must not be called; the route's own title stands in.
    EXPECT_EQ(ChatHeaderRules::displayTitle(route(u"u2"_qs, u"direct"_qs), {}), u"Аня"_qs);
}

TEST(ChatHeaderRules, TypingWinsOverPresenceAndTheSystemAccountNeverTypes)
{
    using K = ChatHeaderRules::SubtitleKind;
    const std::vector<ChatTyper> one = {ChatTyper::make(u"u2"_qs, u"Аня"_qs)};
    const ChatRoute direct = route(u"u2"_qs, u"direct"_qs);
    EXPECT_EQ(ChatHeaderRules::typingText(direct, one), u"печатает…"_qs);
    EXPECT_EQ(ChatHeaderRules::typingText(direct, {}), std::nullopt);
    // Two separate marks make a system account: this peer id, or the flag set below on a route
    // with an ordinary peer. Either one silences typing, although the same typer is passed in.
    ChatRoute system = route(u"vamo-system"_qs, u"direct"_qs);
    EXPECT_EQ(ChatHeaderRules::typingText(system, one), std::nullopt);
    system.peerId = u"u9"_qs;
    system.isSystemAccount = true;
    EXPECT_EQ(ChatHeaderRules::typingText(system, one), std::nullopt);
    // A group has to say who is typing, so the typer's name comes first; a direct chat leaves it
    // out.
    EXPECT_EQ(ChatHeaderRules::typingText(route(std::nullopt, u"group"_qs), one), u"Аня печатает…"_qs);

    struct Case {
        std::optional<QString> typing, presence;
        ChatHeaderRules::Subtitle expected;
    };
    const std::vector<Case> cases = {
        {u"печатает…"_qs, u"в сети"_qs, {K::typing, u"печатает…"_qs}},
        {std::nullopt, u"в сети"_qs, {K::presence, u"в сети"_qs}},
        {std::nullopt, std::nullopt, {K::none, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatHeaderRules::subtitle(c.typing, c.presence), c.expected);
}

TEST(ChatHeaderRules, ATitleShrinksToEightyPercentThenStops)
{
    struct Case {
        double available, needed, scale;
    };
    // The scale is available / needed held between 0.8 and 1: 200/100 gives 1, 90/100 gives 0.9,
    // and 40/100 is raised from 0.4 to 0.8. The 0/0 case must give 1, not the NaN of a bare
    // division.
    const std::vector<Case> cases = {{200, 100, 1.0}, {100, 100, 1.0}, {90, 100, 0.9},
                                     {80, 100, 0.8},  {40, 100, 0.8},  {0, 0, 1.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ChatHeaderRules::titleScale(c.available, c.needed), c.scale) << c.available << "/" << c.needed;
}

TEST(PinnedBarRules, CapsulesShareTheColumnAndNeverLoseTheirHeight)
{
    using I = PinnedBarRules::Indicator;
    struct Case {
        qint64 count, index;
        std::optional<I> expected;
    };
    // Each indicator lists first, shown, marked and height. The column is 30 high with gaps of 2,
    // so n capsules get (30 - 2(n - 1)) / n each: 26/3 for three, 2/15 for fifteen, and 0 for
    // sixteen, where the window takes over. It starts four before the shown pin but stays inside
    // the list: 16 at 9 starts at 5, while 40 at 39 would start at 35, is held to 32 and marks the
    // last of eight.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt},
        {1, 0, std::nullopt},
        {2, 0, I{0, 2, 0, 14}},
        {2, 1, I{0, 2, 1, 14}},
        {3, 2, I{0, 3, 2, 26.0 / 3}},
        {8, 7, I{0, 8, 7, 2}},
        // One capsule per pin while the gaps leave any height.
        {9, 8, I{0, 9, 8, 14.0 / 9}},
        {15, 3, I{0, 15, 3, 2.0 / 15}},
        // Beyond what the column holds: a window of eight around the shown pin.
        {16, 0, I{0, 8, 0, 2}},
        {16, 9, I{5, 8, 4, 2}},
        {40, 39, I{32, 8, 7, 2}},
        // An index out of range is taken as the nearest pin.
        {3, 7, I{0, 3, 2, 26.0 / 3}},
        {3, -1, I{0, 3, 0, 26.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pins at " << c.index);
        const auto got = PinnedBarRules::indicator(c.count, c.index);
        // Stops before either side is dereferenced if just one is empty; when both are, there is
        // nothing more to compare.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->first, c.expected->first);
        EXPECT_EQ(got->shown, c.expected->shown);
        EXPECT_EQ(got->marked, c.expected->marked);
        EXPECT_DOUBLE_EQ(got->capsuleHeight, c.expected->capsuleHeight);
        EXPECT_GT(got->capsuleHeight, 0);
        const auto rects = PinnedBarRules::capsules(*got, QPointF(14, 5));
        ASSERT_EQ(int(rects.size()), got->shown);
        EXPECT_DOUBLE_EQ(rects.front().top(), 5);
        // The column starts at 5 and is 30 high. Fractional heights are summed on the way down,
        // nine times 14/9 plus eight gaps of 2 for instance, hence the tolerance.
        EXPECT_NEAR(rects.back().bottom(), 35, 1e-9);
        EXPECT_DOUBLE_EQ(rects.front().width(), 2.5);
    }
}

TEST(PinnedBarRules, ThePreviewIsTheTrimmedTextOnOneLine)
{
    struct Case {
        const char* name;
        ChatMessage message;
        const char* line;
    };
    // Trimming comes before the choice of text: two spaces with two attachments count as no text
    // and give the attachment label. With neither text nor attachment the line is empty, not a
    // placeholder.
    const std::vector<Case> cases = {
        {"plain", message(u"Встреча в 7"_qs), "Встреча в 7"},
        {"blank lines around", message(u"\n\n  Встреча  \n"_qs), "Встреча"},
        {"inner line break", message(u"Встреча\nв 7"_qs), "Встреча в 7"},
        {"attachment only", message(std::nullopt, 1), "Вложение"},
        {"blank text and attachment", message(u"  "_qs, 2), "Вложение"},
        {"nothing", message(std::nullopt), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinnedBarRules::line(c.message), QString::fromUtf8(c.line));
    }
}

} // namespace
} // namespace qelt
