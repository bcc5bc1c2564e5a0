/*
 * Checks the state behind the main window: which chat or channel is open, which section is shown,
 * how a step moves over the visible rows, and what a sign-out clears. The MainState cases build a
 * fresh state, prepare it with its setters, make the call under test and then read the getters or
 * the signals they recorded. Stepping depends on two members the owner fills in, the order of the
 * visible chats and the function that gives a route for an id. Sign-in reaches the state only as
 * reports from outside, which one case wires to a real session. The last cases cover the numbers
 * on the section rail, which need no state at all.
 */
#include "MainState/MainState.h"
#include "MainState/SectionRailRules.h"

#include "Account/AccountFixture.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace qelt {

using test::runTask;

namespace {

// Title and id are the same string and the type is fixed, so two routes made from one id are equal
// and the tests can compare whole routes.
ChatSummary row(const QString& id)
{
    ChatSummary chat;
    chat.id = id;
    chat.title = id;
    chat.type = QStringLiteral("direct");
    return chat;
}

ChatRoute route(const QString& id) { return ChatRoute::fromChat(row(id)); }

// Gives "no chat open" and "this chat open" one type, so that a table can expect either. The id is
// copied out, so it stays valid when the state changes.
std::optional<QString> openId(const MainState& state)
{
    return state.openChat() ? std::optional(state.openChat()->chatId) : std::nullopt;
}

} // namespace

TEST(MainState, StartsAtItsInitialValues)
{
    MainState state;
    EXPECT_EQ(state.chatFilter(), ChatFilter::all);
    EXPECT_FALSE(state.showChatFilters());
    EXPECT_EQ(state.section(), MainState::Section::chats);
    EXPECT_FALSE(state.channelDestination());
    EXPECT_FALSE(state.openChannelID());
    EXPECT_FALSE(state.showChannelCatalog());
    EXPECT_FALSE(state.openChat());
    EXPECT_FALSE(state.pendingInfoChatId());
    EXPECT_TRUE(state.visibleChatOrder.empty());
}

TEST(MainState, SectionsKeepTheirOrderRawValuesAndTitles)
{
    const QStringList raw{"chats", "calls", "statuses", "feed", "people", "families", "settings"};
    const QStringList titles{"Чаты", "Звонки", "Статусы", "Лента", "Контакты", "Фамилии", "Настройки"};
    // Asserted, not just expected, because the loop below indexes the array and both lists up to
    // 6.
    ASSERT_EQ(allCases<MainState::Section>.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        const auto section = allCases<MainState::Section>[i];
        EXPECT_EQ(rawValue(section), raw[qsizetype(i)]);
        EXPECT_EQ(title(section), titles[qsizetype(i)]);
        // The way back from the raw value must give the same section, so each name has to be
        // unique as well as right.
        EXPECT_EQ(fromRawValue<MainState::Section>(raw[qsizetype(i)]), section);
    }
    // Raw values are matched exactly: the capital letter alone is enough for no section to be
    // found.
    EXPECT_FALSE(fromRawValue<MainState::Section>(u"Chats"));
    EXPECT_FALSE(fromRawValue<MainState::Section>(u""));
}

TEST(MainState, OpeningTheOpenChatKeepsItsRouteAndHandsTheMessageToThePane)
{
    MainState state;
    state.open(route("a"));
    // Opening the channel closes chat "a", and opening "a" again closes the channel. What remains
    // is an open chat with no channel, and the move to the feed then gives the call under test a
    // section to return from.
    state.openChannel(QStringLiteral("ch"), ChannelDestination{QStringLiteral("ch"), QStringLiteral("p1"), {}});
    state.open(route("a"));
    state.setSection(MainState::Section::feed);
    // Connected only after the preparation, so the earlier opens are not counted.
    QSignalSpy opened(&state, &MainState::openChatChanged);
    std::vector<ChatRoute> shown;
    QObject::connect(&state, &MainState::messageToShow, [&](const ChatRoute& r) { shown.push_back(r); });

    ChatRoute withMessage = route("a");
    withMessage.highlightMessageId = QStringLiteral("m7");
    state.open(withMessage);

    EXPECT_EQ(opened.count(), 0);
    // The open route is still the one from before the call; the message id travels in the signal
    // instead, so the pane is not reopened for it.
    EXPECT_EQ(state.openChat(), route("a"));
    EXPECT_EQ(state.section(), MainState::Section::chats);
    EXPECT_FALSE(state.openChannelID());
    // The open pane is told which message to show.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].highlightMessageId, QStringLiteral("m7"));

    // Without a message to show nothing goes to the pane.
    state.open(route("a"));
    EXPECT_EQ(shown.size(), 1u);
}

TEST(MainState, ChatsAndChannelsCloseEachOther)
{
    MainState state;
    const ChannelDestination destination{QStringLiteral("ch"), QStringLiteral("p"), QStringLiteral("c")};
    state.openChannel(QStringLiteral("ch"), destination);
    EXPECT_EQ(state.openChannelID(), QStringLiteral("ch"));
    EXPECT_EQ(state.channelDestination(), destination);

    // Opening a chat clears the channel's id but leaves its destination, so the two must not be
    // read as one value.
    state.open(route("a"));
    EXPECT_FALSE(state.openChannelID());
    EXPECT_EQ(state.channelDestination(), destination); // kept
    EXPECT_EQ(openId(state), QStringLiteral("a"));

    state.setSection(MainState::Section::people);
    state.openChannel(QStringLiteral("ch2"));
    EXPECT_FALSE(state.openChat());
    // A channel opened without a destination drops the one kept from "ch"; otherwise it would be
    // applied to "ch2".
    EXPECT_FALSE(state.channelDestination());
    EXPECT_EQ(state.section(), MainState::Section::chats);
}

// The open chat's place in the order plus the offset gives the target, held at both ends. With a,
// b, c: from b, +1 gives c; from c, +1 stays at c. An open chat missing from the order, such as x,
// has no place, so +1 starts at a and -1 at c.
TEST(MainState, StepsOverTheVisibleRowsWithoutWrapping)
{
    struct Case {
        const char* name;
        std::optional<QString> open;
        int offset;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"next of none is the first", std::nullopt, 1, QStringLiteral("a")},
        {"previous of none is the last", std::nullopt, -1, QStringLiteral("c")},
        {"next of the middle", QStringLiteral("b"), 1, QStringLiteral("c")},
        {"previous of the middle", QStringLiteral("b"), -1, QStringLiteral("a")},
        {"next of the last stays", QStringLiteral("c"), 1, QStringLiteral("c")},
        {"previous of the first stays", QStringLiteral("a"), -1, QStringLiteral("a")},
        {"filtered out counts as none, next", QStringLiteral("x"), 1, QStringLiteral("a")},
        {"filtered out counts as none, previous", QStringLiteral("x"), -1, QStringLiteral("c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainState state;
        if (c.open)
            state.setOpenChat(route(*c.open));
        state.visibleChatOrder = {"a", "b", "c"};
        state.visibleChatRoute = [](const QString& id) { return std::optional(route(id)); };
        // Set last, so that the check on the section proves the step itself returns to the chats,
        // also in the two rows where the open chat stays the same.
        state.setSection(MainState::Section::calls);
        state.step(c.offset);
        EXPECT_EQ(openId(state), c.expected);
        EXPECT_EQ(state.section(), MainState::Section::chats);
    }
}

TEST(MainState, StepOnAnEmptyOrderTouchesNothing)
{
    MainState state;
    state.setSection(MainState::Section::feed);
    state.openChannel(QStringLiteral("ch"));
    // Needed a second time because openChannel has just switched to the chats; without it the
    // check below would fail for a reason unrelated to the step.
    state.setSection(MainState::Section::feed);
    state.step(1);
    state.step(-1);
    EXPECT_EQ(state.section(), MainState::Section::feed);
    EXPECT_EQ(state.openChannelID(), QStringLiteral("ch"));
    EXPECT_FALSE(state.openChat());
}

// The order names chats; a step opens the route the list gives for the chat now, and
// nothing when the list no longer shows it.
TEST(MainState, StepOpensTheRouteTheListGivesAndNothingForAChatItNoLongerShows)
{
    MainState state;
    state.visibleChatOrder = {"a", "gone"};
    // Called at the time of the step, so the title comes from the list as it is then, not from
    // anything stored with the order.
    state.visibleChatRoute = [](const QString& id) {
        ChatRoute shown = route(id);
        shown.title = QStringLiteral("Сейчас ") + id;
        return id == u"gone" ? std::nullopt : std::optional(shown);
    };
    state.step(1);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->title, QStringLiteral("Сейчас a"));
    state.setSection(MainState::Section::feed);
    // With "a" open the next id is "gone", which has no route. The step does not look past it for
    // another chat, and it leaves the section alone too.
    state.step(1);
    EXPECT_EQ(openId(state), QStringLiteral("a"));
    EXPECT_EQ(state.section(), MainState::Section::feed);
}

TEST(MainState, SendSwitchesToTheChatsOnlyForTheListsRequests)
{
    struct Case {
        MainState::Request request;
        bool switches;
    };
    for (const Case& c : {Case{MainState::Request::focusSearch, true}, Case{MainState::Request::newChat, true},
                          Case{MainState::Request::archive, true}, Case{MainState::Request::searchInChat, false},
                          Case{MainState::Request::closeChat, false}, Case{MainState::Request::writeInChat, false}}) {
        MainState state;
        state.setSection(MainState::Section::feed);
        std::vector<std::pair<MainState::Request, MainState::Section>> seen;
        // The section is read inside the slot, which runs during send. Read after the call, it
        // would look right even if the switch came second.
        QObject::connect(&state, &MainState::requested, [&](MainState::Request r) { seen.push_back({r, state.section()}); });
        state.send(c.request);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.request);
        // The section is switched before the request goes out.
        EXPECT_EQ(seen[0].second, c.switches ? MainState::Section::chats : MainState::Section::feed);
    }
}

// Every value is first moved away from its initial one, since a kept value could not otherwise be
// told from a cleared one. reset clears the open chat, the channel id, the section and the row
// order. The filter, both panel flags, the pending info chat and the channel destination survive
// it.
TEST(MainState, ResetKeepsTheFilterAndThePanelFlags)
{
    MainState state;
    state.setChatFilter(ChatFilter::unread);
    state.setShowChatFilters(true);
    state.setShowChannelCatalog(true);
    state.setPendingInfoChatId(QStringLiteral("a"));
    state.setChannelDestination(ChannelDestination{QStringLiteral("ch"), {}, {}});
    state.setOpenChannelID(QStringLiteral("ch"));
    state.setOpenChat(route("a"));
    state.setSection(MainState::Section::settings);
    state.visibleChatOrder = {"a"};

    state.reset();

    EXPECT_FALSE(state.openChat());
    EXPECT_FALSE(state.openChannelID());
    EXPECT_EQ(state.section(), MainState::Section::chats);
    EXPECT_TRUE(state.visibleChatOrder.empty());
    EXPECT_EQ(state.chatFilter(), ChatFilter::unread);
    EXPECT_TRUE(state.showChatFilters());
    EXPECT_TRUE(state.showChannelCatalog());
    EXPECT_EQ(state.pendingInfoChatId(), QStringLiteral("a"));
    EXPECT_TRUE(state.channelDestination());
}

// The session reports "not signed in" more than once (a start that finds nobody, then a
// failed sign-in): each report resets, and only a change is announced.
TEST(MainState, EveryReportOfSignedOutResetsAndOnlyChangesAreAnnounced)
{
    MainState state;
    std::vector<bool> announced;
    QObject::connect(&state, &MainState::signedInChanged, [&](bool signedIn) { announced.push_back(signedIn); });
    EXPECT_FALSE(state.signedIn());

    state.open(route("a"));
    // The state already counts as signed out, so this report changes nothing and is not announced,
    // yet it still closes the chat opened just before.
    state.setSignedIn(false);
    EXPECT_FALSE(state.openChat());
    EXPECT_TRUE(announced.empty());

    state.setSignedIn(true);
    state.open(route("b"));
    // A repeated "signed in" must not reset: chat "b" stays open.
    state.setSignedIn(true);
    EXPECT_TRUE(state.signedIn());
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, QStringLiteral("b"));

    state.setSection(MainState::Section::feed);
    state.setSignedIn(false);
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(state.openChat());
    EXPECT_EQ(state.section(), MainState::Section::chats);
    // The four reports were false, true, true, false. The first and the third repeat what the
    // state already held, which leaves two announcements.
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
}

// Adds nothing to the account fixture; the name of its own keeps the session cases apart from the
// plain MainState tests, since one gtest suite cannot mix TEST and TEST_F.
class MainStateSessionTest : public test::AccountTest {};

// With no window on screen, signing out still leaves nothing of the account behind.
TEST_F(MainStateSessionTest, SigningOutResetsWithoutAnyView)
{
    MainState state;
    // As the composition feeds it.
    QObject::connect(session.get(), &AuthSession::statusChanged, &state, [&state](AuthSession::Status status) {
        // Any status other than authenticated counts as signed out, so in-between ones reset the
        // state as well. With the state as the context object, the connection ends when this local
        // goes, before the fixture's session does.
        state.setSignedIn(status == AuthSession::Status::authenticated);
    });
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    state.open(route("a"));
    state.setSection(MainState::Section::people);
    state.visibleChatOrder = {"a"};

    // Nothing here calls reset. The state is cleared only through the status change that the
    // logout causes.
    runTask(session->logout());

    ASSERT_EQ(session->status(), AuthSession::Status::unauthenticated);
    EXPECT_FALSE(state.openChat());
    EXPECT_EQ(state.section(), MainState::Section::chats);
    EXPECT_TRUE(state.visibleChatOrder.empty());
}

TEST(SectionRailRules, BadgeTexts)
{
    // Zero and negative counts show no badge, 1 to 99 show the number, and from 100 on the text
    // stays "99+", so its width is bounded.
    const std::vector<std::pair<qint64, std::optional<QString>>> cases{
        {-1, std::nullopt}, {0, std::nullopt}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")},
        {100, QStringLiteral("99+")}, {5000, QStringLiteral("99+")}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(SectionRailRules::badgeText(count), text) << count;
}

TEST(SectionRailRules, ChatsBadgeCountsPersonalChatsByTheListsOneUnreadRule)
{
    auto chat = [](QString id, QString type, qint64 unread) {
        ChatSummary c;
        c.id = std::move(id);
        c.type = std::move(type);
        c.unread = unread;
        return c;
    };
    ChatSummary direct = chat("d", "direct", 2);
    ChatSummary group = chat("g", "group", 3);
    ChatSummary familyGroup = chat("fg", "group", 4);
    // A family id turns an ordinary group into a different case for the count, as the system key
    // below does for a direct chat. The unread numbers of the six chats add up to 20, while the
    // expected result is 2, so they cannot simply be summed.
    familyGroup.familyId = QStringLiteral("f");
    ChatSummary family = chat("f", "family", 5);
    ChatSummary system = chat("s", "direct", 6);
    system.systemKey = QStringLiteral("events");
    ChatSummary read = chat("r", "direct", 0);
    // Marked unread by hand: the rail counts unread messages only.
    ChatSummary marked = chat("m", "direct", 0);
    marked.markedUnread = true;
    ChatSummary markedFamily = chat("mf", "family", 0);
    markedFamily.markedUnread = true;

    // A list that is absent counts as zero, just as an empty one does.
    EXPECT_EQ(SectionRailRules::unreadChats(std::nullopt), 0);
    EXPECT_EQ(SectionRailRules::unreadChats(std::vector<ChatSummary>{}), 0);
    EXPECT_EQ(SectionRailRules::unreadChats(std::vector{direct, group, familyGroup, family, system, read}), 2);
    EXPECT_EQ(SectionRailRules::unreadChats(std::vector{marked, markedFamily, read}), 0);
    // The mark set by hand is still there, so the result of 1 shows that it neither counts by
    // itself nor adds to a real unread message.
    marked.unread = 1;
    EXPECT_EQ(SectionRailRules::unreadChats(std::vector{marked, markedFamily, read}), 1);
}

} // namespace qelt
