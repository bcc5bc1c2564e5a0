/*
 * Tests mention completion in the composer: which chat members are offered for a query, how typing
 * "@" shows a row of chips, and how a clicked chip writes a login into the text. Small builders
 * make members, contexts and queries, and a fixture joins a fake room, a composer state, a bar and
 * a member source whose load returns a fixed roster. Later tests check that an outdated query or
 * an inactive bar leaves the text alone, that the source's validity check follows binding, and
 * that a pressed chip is drawn as at rest.
 */
#include "ComposerBar/ComposerBar.h"
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/MacMentions089.h"

#include "../ChatPane/FakeChatRoom.h"

#include "Typing.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::FakeChatRoom;

// Passing std::nullopt as the login builds a member who has none, which is a different case from
// an empty string.
ChatMember member(const QString& id, const QString& name, std::optional<QString> login)
{
    ChatMember m;
    m.id = id;
    m.name = name;
    m.login = std::move(login);
    return m;
}

// The viewer is fixed as u1, so a roster entry with that id stands for the user who is typing.
ChatMentionContext089 context(std::vector<ChatMember> members)
{
    ChatMentionContext089 c;
    c.chatID = u"c1"_qs;
    c.viewerID = u"u1"_qs;
    c.canAccess = true;
    c.members = std::move(members);
    return c;
}

// Keeps the order of the input, so comparing with an expected list checks the ranking as well as
// the membership.
QStringList ids(const std::vector<ChatMember>& members)
{
    QStringList out;
    for (const ChatMember& m : members)
        out << m.id;
    return out;
}

// Builds the query as if the text held nothing but "@" and the prefix. The extra one counts the
// "@": for "мам" the range is {0, 4}.
ChatMentionRules089::Query query(const QString& prefix)
{
    return {{0, prefix.size() + 1}, prefix};
}

TEST(ComposerMentions, CandidatesMatchTheShownNameOrTheStartOfTheLoginAtMostEight)
{
    std::vector<ChatMember> roster{member(u"u1"_qs, u"Я сам"_qs, u"me"_qs),
                                   member(u"u2"_qs, u"Анна Петрова"_qs, u"anna"_qs),
                                   member(u"u3"_qs, u"Иван"_qs, u"IvanK"_qs),
                                   member(u"u4"_qs, u"Server Name"_qs, u"mama_lena"_qs),
                                   member(u"u5"_qs, u"Без логина"_qs, std::nullopt)};
    // Ten fillers push the roster past the limit of eight. With an empty prefix u2, u3 and u4 take
    // three places and x0 to x4 the other five; u1 and u5 are skipped without using up a place.
    for (int i = 0; i < 10; ++i)
        roster.push_back(member(u"x%1"_qs.arg(i), u"Участник %1"_qs.arg(i), u"user%1"_qs.arg(i)));
    const ChatMentionContext089 chat = context(roster);
    // The phone book knows u4 as "Мама".
    const auto shown = [](const ChatMember& m) { return m.id == u"u4"_qs ? u"Мама"_qs : m.name; };

    struct Case {
        QString prefix;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        // The viewer never, the member without a login never; eight at most.
        {u""_qs, {u"u2"_qs, u"u3"_qs, u"u4"_qs, u"x0"_qs, u"x1"_qs, u"x2"_qs, u"x3"_qs, u"x4"_qs}},
        {u"АНН"_qs, {u"u2"_qs}},             // the name in another case
        {u"петр"_qs, {u"u2"_qs}},            // anywhere in the name
        {u"iva"_qs, {u"u3"_qs}},             // the login's start in another case
        {u"vank"_qs, {}},                    // the login's middle does not count
        {u"мам"_qs, {u"u4"_qs}},             // the phone book's name
        {u"Server"_qs, {}},                  // the server's name is not shown
        {u"user"_qs, {u"x0"_qs, u"x1"_qs, u"x2"_qs, u"x3"_qs, u"x4"_qs, u"x5"_qs, u"x6"_qs, u"x7"_qs}},
        {u"user9"_qs, {u"x9"_qs}},           // more letters narrow the list
        {u"я"_qs, {}},                       // the viewer's own name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        EXPECT_EQ(ids(ComposerBar::mentionCandidates(chat, query(c.prefix), shown)), c.expected);
    }
}

// Takes the members by value so that the coroutine frame owns them and does not depend on the
// caller's argument staying alive.
QCoro::Task<std::optional<ChatMembers>> loaded(ChatMembers members)
{
    co_return members;
}

// The state is declared before the bar because the bar receives its address: it is built first and
// destroyed last. The room is only referenced, so a test must declare it before this fixture.
struct MentionBar {
    explicit MentionBar(FakeChatRoom& room)
        : bar(&room, &state)
    {
        room.me = u"u1"_qs;
        ChatMembers members;
        members.members = {member(u"u1"_qs, u"Я"_qs, u"me"_qs), member(u"u2"_qs, u"Анна"_qs, u"anna"_qs),
                           member(u"u3"_qs, u"Антон"_qs, u"anton"_qs)};
        // The loader captures the roster by value, since the source keeps the callback after this
        // constructor's local is gone. The mentions object is passed as the parent.
        auto* source = new ChatMentionSource089(
            u"c1"_qs, u"u1"_qs, [] { return true; },
            [members](CancelToken) { return loaded(members); }, [] { return QSet<QString>(); }, bar.mentions());
        bar.mentions()->setSource(source);
        source->refresh();
        bar.resize(600, 200);
        bar.show();
        settle();
    }
    // Runs the event loop several times, because handling one round of events can post further
    // ones, such as layout requests.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    ComposerState state;
    ComposerBar bar;
};

TEST(ComposerMentions, TypingAtOffersTheMembersAndAChipWritesTheLogin)
{
    FakeChatRoom room;
    MentionBar m(room);
    // Everything below needs the roster to have arrived, so the test stops here if the load did
    // not finish while the fixture settled.
    ASSERT_TRUE(m.bar.mentions()->currentContext());
    // Made with the first candidates, under the strip, over the input row.
    EXPECT_EQ(m.bar.mentionRow(), nullptr);
    test::typeText(m.bar.textView(), u"Привет"_qs);
    EXPECT_EQ(m.bar.mentionRow(), nullptr) << "no query, no row";

    test::typeText(m.bar.textView(), u", @"_qs);
    ASSERT_NE(m.bar.mentionRow(), nullptr);
    ASSERT_TRUE(m.bar.mentionRow()->isVisible());
    // The row has just appeared, so its geometry is only meaningful once pending layout events
    // have run.
    m.settle();
    // Both points are mapped into the bar's coordinates: the row's bottom edge must not lie below
    // the top of the text view.
    EXPECT_LE(m.bar.mentionRow()->mapTo(&m.bar, QPoint(0, m.bar.mentionRow()->height())).y(),
              m.bar.textView()->mapTo(&m.bar, QPoint(0, 0)).y());
    // The roster has three members, but the viewer u1 is not offered.
    ASSERT_EQ(m.bar.mentionChips().size(), 2u);
    EXPECT_EQ(m.bar.mentionChips()[0]->name(), u"Анна"_qs);
    EXPECT_EQ(m.bar.mentionChips()[0]->handle(), u"@anna"_qs);
    EXPECT_EQ(m.bar.mentionChips()[0]->accessibleName(), u"Анна"_qs);
    EXPECT_TRUE(m.bar.mentionChips()[0]->toolTip().isEmpty());

    // A query nobody matches keeps the row, empty.
    test::typeText(m.bar.textView(), u"щщ"_qs);
    EXPECT_TRUE(m.bar.mentionRow()->isVisible());
    EXPECT_TRUE(m.bar.mentionChips().empty());
    // Two key presses remove "щщ" and leave the bare "@", so the next letters start a fresh
    // prefix.
    QTest::keyClick(m.bar.textView(), Qt::Key_Backspace);
    QTest::keyClick(m.bar.textView(), Qt::Key_Backspace);

    // "ант" separates the two names: it occurs in "Антон" but not in "Анна".
    test::typeText(m.bar.textView(), u"ант"_qs);
    ASSERT_EQ(m.bar.mentionChips().size(), 1u);
    EXPECT_EQ(m.bar.mentionChips()[0]->name(), u"Антон"_qs);
    m.bar.mentionChips()[0]->click();
    EXPECT_EQ(m.state.text(), u"Привет, @anton "_qs);
    // The click replaces "@ант" at offset 8 with "@anton" and a space, seven characters, so the
    // caret lands at 8 + 7 = 15 with nothing selected.
    EXPECT_EQ(m.state.selection(), (ComposerSelection{15, 0}));
    EXPECT_EQ(m.bar.textView()->textCursor().position(), 15);
    EXPECT_FALSE(m.bar.mentionRow()->isVisible()) << "the caret left the query";
}

TEST(ComposerMentions, AChipForAnOlderQueryOrAnInactiveBarChangesNothing)
{
    FakeChatRoom room;
    MentionBar m(room);
    m.state.setText(u"@ан"_qs);
    m.state.setSelection({3, 0});
    // This query describes "@ан" with the caret at 3. The text then grows to "@анто", so the query
    // no longer matches what is there and inserting with it must do nothing.
    const ChatMentionRules089::Query drawn = ChatMentionRules089::query(m.state.text(), {3, 0}).value();
    m.state.setText(u"@анто"_qs);
    m.state.setSelection({5, 0});
    const ChatMember anton = member(u"u3"_qs, u"Антон"_qs, u"anton"_qs);
    m.bar.insertMention(anton, drawn);
    EXPECT_EQ(m.state.text(), u"@анто"_qs);

    m.bar.mentions()->reset();
    // The row is created lazily and may still be null here, hence the check before asking for its
    // visibility.
    EXPECT_FALSE(m.bar.mentionRow() && m.bar.mentionRow()->isVisible());
    // The query is computed from the current text this time, so only the inactive state can
    // account for the unchanged text.
    m.bar.insertMention(anton, ChatMentionRules089::query(m.state.text(), {5, 0}).value());
    EXPECT_EQ(m.state.text(), u"@анто"_qs);
}

TEST(ComposerMentions, BindingMakesTheRoomsSourceThroughTheApplicationsMaker)
{
    FakeChatRoom room;
    room.me = u"u1"_qs;
    // The counter and the saved check are declared before the mentions object because the maker
    // captures them by reference and must not outlive them.
    int made = 0;
    ChatMentionSource089::Valid barActive;
    auto mentions = std::make_unique<MacMentions089>();
    mentions->setSourceMaker(
        [&](ChatPaneRoom&, const QString& viewer, ChatMentionSource089::Valid active, QObject* parent) {
            ++made;
            EXPECT_EQ(viewer, u"u1"_qs);
            barActive = active;
            return new ChatMentionSource089(
                u"c1"_qs, viewer, active, [](CancelToken) { return loaded({}); }, [] { return QSet<QString>(); },
                parent);
        });
    // Copied out now because the object holding it is destroyed below, and its replacement needs
    // the same maker and counter.
    const MacMentions089::SourceMaker maker = mentions->sourceMaker();
    mentions->bind(&room);
    EXPECT_TRUE(mentions->active());
    EXPECT_TRUE(mentions->source());
    EXPECT_EQ(made, 1);
    // The source it was given holds while the bar is bound, and not after.
    ASSERT_TRUE(barActive);
    EXPECT_TRUE(barActive());
    mentions->reset();
    EXPECT_FALSE(barActive());
    mentions->bind(&room);
    EXPECT_TRUE(barActive());
    // A copy taken while bound shows that the check can still be called after its mentions object
    // is destroyed, and then answers false.
    const ChatMentionSource089::Valid kept = barActive;
    mentions.reset();
    EXPECT_FALSE(kept());
    mentions = std::make_unique<MacMentions089>();
    mentions->setSourceMaker(maker);

    // Without a viewer, or with an empty one, there is no roster to load.
    for (const std::optional<QString>& me : {std::optional<QString>(), std::optional<QString>(QString())}) {
        room.me = me;
        mentions->bind(&room);
        EXPECT_TRUE(mentions->active());
        EXPECT_FALSE(mentions->source());
    }
    // Only the two binds with viewer u1 reached the maker; the two in the loop added nothing.
    EXPECT_EQ(made, 2);
    mentions->reset();
    EXPECT_FALSE(mentions->active());
}

// A plain button: a chip held down looks as it does at rest, with a login or without one.
TEST(ComposerMentions, APressedChipLooksAsItDoesAtRest)
{
    for (const QString& login : {QStringLiteral("ivan"), QString()}) {
        SCOPED_TRACE(login.toStdString());
        ComposerMentionChip chip(QStringLiteral("Иван Петров"), login);
        // No layout manages this chip, so it is given its preferred size before being drawn.
        chip.resize(chip.sizeHint());
        const QImage rest = chip.grab().toImage();
        // Sets the pressed look directly, without a mouse event or a click, so the two images
        // differ only if the chip paints that state differently.
        chip.setDown(true);
        EXPECT_EQ(chip.grab().toImage(), rest);
    }
}

} // namespace
} // namespace qelt
