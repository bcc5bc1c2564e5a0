/*
 * Checks the rules behind a chat row's actions: swipe buttons, the further-actions menu,
 * confirmations, the context menu, and the texts for results and errors. Chats are built with
 * test::Row and passed to functions of ChatSwipeRules and ChatRowActions110, whose return values
 * are compared with the expected ones, so the tests share no changing state. The swipe rules
 * decide from the chat and a flag, while the context menu and the call rule also take the user's
 * own id, which lets them recognise a chat with oneself.
 */
#include "ChatListSync/ChatSwipeRules.h"
#include "ChatListSync/ChatsErrorText.h"

#include "Api/APIError.h"
#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"
#include "Support/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;

namespace {

// Stores the error under its static type E, so code that rethrows the pointer can still tell an
// APIError from other exceptions.
template <typename E> std::exception_ptr thrown(E error) { return std::make_exception_ptr(std::move(error)); }

// An error body of the form {"message": value}; the value may be a string or an array.
JSONValue message(JSONValue value) { return JSONValue::object({{QStringLiteral("message"), std::move(value)}}); }

// The common fallback text, also fed in as a server message to check that it gets no prefix.
const QString network = QStringLiteral("Ошибка сети. Проверьте подключение.");

using A = ChatRowMenuAction110;

} // namespace

// A message in an HTTP error's body is shown after "Ошибка: ", and a list of messages is joined
// with line breaks, so ["a", "b"] gives "a\nb". HTTP errors without a message, cancellation,
// transport failures and unrelated exceptions all end in the network text. A locked keychain keeps
// its own wording.
TEST(ChatsErrorText, Wording)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString expected;
    };
    const Case cases[] = {
        {"cancellation", thrown(CancellationError()), network},
        {"local failure", thrown(std::runtime_error("disk")), network},
        {"http without message", thrown(APIError::http(500, JSONValue::object({}))), network},
        {"http non-JSON", thrown(APIError::http(502, JSONValue())), network},
        {"http message", thrown(APIError::http(400, message(JSONValue(QStringLiteral("Нельзя"))))),
         QStringLiteral("Ошибка: Нельзя")},
        {"http list",
         thrown(APIError::http(
             400, message(JSONValue::array({JSONValue(QStringLiteral("a")), JSONValue(QStringLiteral("b"))})))),
         QStringLiteral("Ошибка: a\nb")},
        // The server's message equal to the network text is not prefixed.
        {"http network words", thrown(APIError::http(400, message(JSONValue(network)))), network},
        {"transport", thrown(APIError::transport(URLErrorCode::timedOut, QStringLiteral("timeout"))), network},
        {"keychain", thrown(APIError::keychainLocked()), APIError::keychainLocked().userMessage()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatsErrorText::text(c.error), c.expected) << c.name;

    // A 404 means the server does not know the action; any other status goes to the common wording.
    EXPECT_EQ(ChatSwipeRules::errorText(thrown(APIError::http(404, message(JSONValue(QStringLiteral("x")))))),
              u"Сервер пока этого не умеет — скоро обновим");
    // The same body "x" that a 404 ignores is shown here, so it is the status that picks the
    // wording.
    EXPECT_EQ(ChatSwipeRules::errorText(thrown(APIError::http(500, message(JSONValue(QStringLiteral("x")))))),
              u"Ошибка: x");
    EXPECT_EQ(ChatSwipeRules::errorText(thrown(CancellationError())), network);
}

// Two results are equal only when both their kind and their content match.
TEST(ChatActionResult, Equality)
{
    ChatRoute a;
    a.chatId = QStringLiteral("a");
    ChatRoute b = a;
    // The routes now differ in the title alone, which has to be enough to make the opened results
    // unequal.
    b.title = QStringLiteral("other");
    EXPECT_EQ(ChatActionResult::opened(a), ChatActionResult::opened(a));
    EXPECT_NE(ChatActionResult::opened(a), ChatActionResult::opened(b));
    EXPECT_EQ(ChatActionResult::failed(QStringLiteral("x")), ChatActionResult::failed(QStringLiteral("x")));
    EXPECT_NE(ChatActionResult::failed(QStringLiteral("x")), ChatActionResult::failed(QStringLiteral("y")));
    // An empty failure text must not make a failure look like an opened chat.
    EXPECT_NE(ChatActionResult::opened(a), ChatActionResult::failed(QString()));
}

TEST(SwipeKind, CasesLabelsAndColours)
{
    // A local type, apart from test::Row: one expected line for each swipe kind, in the order of
    // allCases.
    struct Row {
        SwipeKind kind;
        const char* raw;
        const char* label;
        bool green;
    };
    const Row rows[] = {
        {SwipeKind::unread, "unread", "Непрочитанное", true},
        {SwipeKind::read, "read", "Прочитано", true},
        {SwipeKind::pin, "pin", "Закрепить", false},
        {SwipeKind::unpin, "unpin", "Открепить", false},
        {SwipeKind::more, "more", "Ещё", false},
        {SwipeKind::archive, "archive", "В архив", true},
        {SwipeKind::unarchive, "unarchive", "Из архива", true},
    };
    // Has to be an ASSERT: the loop indexes both lists with the same i, so a difference in length
    // must stop the test first.
    ASSERT_EQ(allCases<SwipeKind>.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allCases<SwipeKind>[i], rows[i].kind);
        EXPECT_EQ(rawValue(rows[i].kind), QString::fromUtf8(rows[i].raw));
        // Raw values have to survive the round trip, from kind to string and back to the same
        // kind.
        EXPECT_EQ(fromRawValue<SwipeKind>(QString::fromUtf8(rows[i].raw)), rows[i].kind);
        EXPECT_EQ(label(rows[i].kind), QString::fromUtf8(rows[i].label));
        EXPECT_EQ(isGreen(rows[i].kind), rows[i].green);
    }
    // Listed in the order of allCases<MoreItem>. The last raw value is "delete", although its
    // enumerator is delete_, because delete is a C++ keyword.
    const char* items[]
        = {"mute", "unmute", "info", "favoriteAdd", "favoriteRemove", "clear", "block", "unblock", "delete"};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        EXPECT_EQ(rawValue(allCases<MoreItem>[i]), QString::fromUtf8(items[i]));
        EXPECT_EQ(fromRawValue<MoreItem>(QString::fromUtf8(items[i])), allCases<MoreItem>[i]);
    }
    // Raw values are matched with regard to case, and an unknown one gives nullopt rather than a
    // default item.
    EXPECT_EQ(fromRawValue<MoreItem>(u"Delete"), std::nullopt);
}

// The leading edge offers a read toggle and a pin toggle, the trailing edge an archive toggle and
// the further actions. Each toggle names what the swipe will do, not the state the chat is in.
TEST(ChatSwipeRules, Edges)
{
    // Only the manual mark is set, with no unread count, and that alone must offer "read".
    const ChatSummary marked = test::Row("c").markedUnread(true);
    // Any pinnedAt value makes the chat pinned, so the swipe offers "unpin".
    const ChatSummary read = test::Row("c").pinnedAt(Date{1});
    EXPECT_EQ(ChatSwipeRules::start(marked, false), (std::vector{SwipeKind::read, SwipeKind::pin}));
    EXPECT_EQ(ChatSwipeRules::start(read, false), (std::vector{SwipeKind::unread, SwipeKind::unpin}));
    // With the flag set the pin action drops out and only the read toggle stays.
    EXPECT_EQ(ChatSwipeRules::start(marked, true), (std::vector{SwipeKind::read}));
    EXPECT_EQ(ChatSwipeRules::end(false), (std::vector{SwipeKind::archive, SwipeKind::more}));
    EXPECT_EQ(ChatSwipeRules::end(true), (std::vector{SwipeKind::unarchive, SwipeKind::more}));
}

// The menu comes in two groups, ordinary items and dangerous ones. Mute and block follow the
// chat's own fields, whereas the favourite item follows the second argument.
TEST(ChatSwipeRules, MoreMenuAndTitles)
{
    const ChatSummary direct = test::Row("d").type("direct").title("Анна").peerId("u2");
    // Has no title, so the texts below fall back to "Чат".
    const ChatSummary blocked = test::Row("d").type("direct").peerId("u2").muted(true).peerBlocked(true);
    const ChatSummary noPeer = test::Row("d").type("direct");
    // Carries a peerId although it is a group, to show that the type also counts when block is
    // offered.
    const ChatSummary group = test::Row("g").type("group").peerId("u2");

    EXPECT_EQ(ChatSwipeRules::moreMenu(direct, false),
              (MoreMenu{{MoreItem::mute, MoreItem::info, MoreItem::favoriteAdd, MoreItem::clear},
                        {MoreItem::block, MoreItem::delete_}}));
    EXPECT_EQ(ChatSwipeRules::moreMenu(blocked, true),
              (MoreMenu{{MoreItem::unmute, MoreItem::info, MoreItem::favoriteRemove, MoreItem::clear},
                        {MoreItem::unblock, MoreItem::delete_}}));
    // Blocking needs a direct chat with a peer. One chat lacks the peer and the other is a group,
    // so each keeps only delete in the danger group.
    EXPECT_EQ(ChatSwipeRules::moreMenu(noPeer, false).danger, std::vector{MoreItem::delete_});
    EXPECT_EQ(ChatSwipeRules::moreMenu(group, false).danger, std::vector{MoreItem::delete_});

    // The same item is worded by chat type: contact details for a direct chat, group details for a
    // group.
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::info, direct), u"Данные контакта");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::info, group), u"Данные группы");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::block, direct), u"Заблокировать Анна");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::block, blocked), u"Заблокировать Чат");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::unblock, blocked), u"Разблокировать Чат");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::mute, direct), u"Без звука");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::unmute, direct), u"Со звуком");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::favoriteAdd, direct), u"Добавить в Избранное");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::favoriteRemove, direct), u"Убрать из Избранного");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::clear, direct), u"Очистить чат");
    EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::delete_, direct), u"Удалить чат");
    // The fallback name comes from who, which gives "Чат" for a chat without a title.
    EXPECT_EQ(ChatSwipeRules::who(noPeer), u"Чат");
}

// The block texts take the chat's title as it stands, a man's, a woman's or one with a patronymic.
TEST(ChatSwipeRules, BlockTextsTakeTheTitleAsItStands)
{
    // Expected texts for one title: the two menu labels and the question asked before blocking.
    struct Case {
        const char* title;
        const char* block;
        const char* unblock;
        const char* question;
    };
    const Case cases[] = {
        {"Сергей Смирнов", "Заблокировать Сергей Смирнов", "Разблокировать Сергей Смирнов",
         "Заблокировать Сергей Смирнов?"},
        {"Анна Смирнова", "Заблокировать Анна Смирнова", "Разблокировать Анна Смирнова",
         "Заблокировать Анна Смирнова?"},
        {"Мария Ивановна Петрова", "Заблокировать Мария Ивановна Петрова",
         "Разблокировать Мария Ивановна Петрова", "Заблокировать Мария Ивановна Петрова?"},
    };
    for (const Case& c : cases) {
        // Adds the title to any failure message inside the loop, as the expectations themselves
        // don't name the case.
        SCOPED_TRACE(c.title);
        const ChatSummary chat = test::Row("d").type("direct").title(c.title).peerId("u2");
        EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::block, chat), QString::fromUtf8(c.block));
        EXPECT_EQ(ChatSwipeRules::moreTitle(MoreItem::unblock, chat), QString::fromUtf8(c.unblock));
        // The question is the block label with a question mark added. Reading through the optional
        // is possible because block always asks first in these cases.
        EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::block, chat)->title, QString::fromUtf8(c.question));
    }
}

// Deleting, blocking and clearing ask first, and the remaining items return nullopt. Unblocking is
// among those that go ahead without a question, although blocking asks.
TEST(ChatSwipeRules, Confirmations)
{
    // Left without a title, so the block question below reads "Заблокировать Чат?".
    const ChatSummary direct = test::Row("d").type("direct").peerId("u2");
    const ChatSummary group = test::Row("g").type("group").title("Дача");

    for (MoreItem item : {MoreItem::mute, MoreItem::unmute, MoreItem::info, MoreItem::favoriteAdd,
                          MoreItem::favoriteRemove, MoreItem::unblock})
        EXPECT_EQ(ChatSwipeRules::confirm(item, direct), std::nullopt) << rawValue(item).toStdString();

    // The fields are the question, the explanation and the button's label. For a direct chat the
    // explanation speaks of the other person, while for a group it says that the user remains a
    // member.
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::delete_, direct),
              (ChatConfirm{"Удалить чат?",
                           "Чат уйдёт из списка, а переписка пропадёт у вас. У собеседника всё останется. Если он "
                           "напишет снова, чат вернётся.",
                           "Удалить"}));
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::delete_, group),
              (ChatConfirm{"Удалить чат?",
                           "Чат уйдёт из списка, а переписка пропадёт у вас. Из группы вы не выйдете: если в ней "
                           "напишут, чат вернётся.",
                           "Удалить"}));
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::block, direct),
              (ChatConfirm{"Заблокировать Чат?",
                           "Этот человек не сможет писать вам и звонить. Ему об этом не сообщат. Разблокировать "
                           "можно здесь же или в «Данных контакта».",
                           "Заблокировать"}));
    // This program runs on a computer: the clear confirmation says so.
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::clear, direct),
              (ChatConfirm{"Очистить чат?",
                           "Все сообщения этого чата пропадут у вас — на этом компьютере и на других ваших. У "
                           "собеседника они останутся.",
                           "Очистить"}));
    // Only the closing sentence depends on the type: the other person for a direct chat, the
    // remaining participants for a group.
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::clear, group)->text,
              u"Все сообщения этого чата пропадут у вас — на этом компьютере и на других ваших. У остальных "
              u"участников они останутся.");
    // The confirmation doesn't check whether block is offered. moreMenu leaves it out for groups,
    // yet the question is still built from the group's title.
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::block, group)->title, u"Заблокировать Дача?");
}

TEST(ChatSwipeRules, SuccessTextsAndSplit)
{
    EXPECT_EQ(ChatSwipeRules::archivedDone, u"Чат в архиве");
    EXPECT_EQ(ChatSwipeRules::unarchivedDone, u"Чат вернулся в список");
    EXPECT_EQ(ChatSwipeRules::clearedDone, u"Чат очищен");
    EXPECT_EQ(ChatSwipeRules::deletedDone, u"Чат удалён");
    // The split goes by the archived flag and keeps the given order: a and c stay in the main
    // list, b goes to the archive.
    const std::vector<ChatSummary> chats{test::Row("a"), test::Row("b").archived(true), test::Row("c")};
    EXPECT_EQ(ChatSwipeRules::mainChats(chats), (std::vector{chats[0], chats[2]}));
    EXPECT_EQ(ChatSwipeRules::archivedChats(chats), (std::vector{chats[1]}));
}

// The context menu starts with select, then the read and archive toggles, then both groups of the
// further-actions menu in their order. Pinning is not part of it.
TEST(ChatRowActions110, ContextMenu)
{
    const ChatSummary direct = test::Row("d").type("direct").peerId("u2").markedUnread(true);
    const std::optional<QString> me = QStringLiteral("u1");
    EXPECT_EQ(ChatRowActions110::menu(direct, false, me),
              (std::vector{A::select(), A::swipe(SwipeKind::read), A::swipe(SwipeKind::archive),
                           A::more(MoreItem::mute), A::more(MoreItem::info), A::more(MoreItem::favoriteAdd),
                           A::more(MoreItem::clear), A::more(MoreItem::block), A::more(MoreItem::delete_)}));

    // Three sources meet here: the archived flag on the chat gives unarchive, the second argument
    // gives favoriteRemove, and the group type leaves out block.
    const ChatSummary archivedGroup = test::Row("g").type("group").muted(true).archived(true);
    EXPECT_EQ(ChatRowActions110::menu(archivedGroup, true, me),
              (std::vector{A::select(), A::swipe(SwipeKind::unread), A::swipe(SwipeKind::unarchive),
                           A::more(MoreItem::unmute), A::more(MoreItem::info), A::more(MoreItem::favoriteRemove),
                           A::more(MoreItem::clear), A::more(MoreItem::delete_)}));

    // Without a block entry, though the further-actions menu lists one.
    struct Case {
        const char* name;
        ChatSummary chat;
        std::optional<QString> myID;
        bool blockEntry;
    };
    // The entry needs a non-empty peer who is neither the user nor a system account, recognised by
    // the flag or by the peer id. When the user's id is unknown the peer can't be matched with it,
    // so the entry stays.
    const Case cases[] = {
        {"peer", direct, me, true},
        {"no user known", direct, std::nullopt, true},
        {"oneself", direct, QStringLiteral("u2"), false},
        {"empty peer", test::Row("d").type("direct").peerId(""), me, false},
        {"system flag", test::Row("d").type("direct").isSystemAccount(true).peerId("u2"), me, false},
        {"system peer", test::Row("d").type("direct").peerId("vamo-system"), me, false},
        {"blocked peer", test::Row("d").type("direct").peerId("u2").peerBlocked(true), me, true},
    };
    for (const Case& c : cases) {
        const auto menu = ChatRowActions110::menu(c.chat, false, c.myID);
        // Either entry counts, because an already blocked peer gets unblock in place of block.
        const bool hasBlock = std::find(menu.begin(), menu.end(), A::more(MoreItem::block)) != menu.end()
            || std::find(menu.begin(), menu.end(), A::more(MoreItem::unblock)) != menu.end();
        EXPECT_EQ(hasBlock, c.blockEntry) << c.name;
        EXPECT_TRUE(std::find(menu.begin(), menu.end(), A::swipe(SwipeKind::pin)) == menu.end()) << c.name;
    }
    EXPECT_FALSE(ChatRowActions110::allowsFullCallSwipe);
}

// Calling is stricter than blocking: an absent or empty user id already rules it out, although the
// block entry is kept for an unknown user.
TEST(ChatRowActions110, CanCall)
{
    const std::optional<QString> me = QStringLiteral("u1");
    struct Case {
        const char* name;
        ChatSummary chat;
        std::optional<QString> myID;
        bool expected;
    };
    // A direct chat needs an id and an unblocked, ordinary peer other than the user. Groups and
    // families need no peer, but read-only chats and section chats, those with a systemKey, can't
    // be called.
    const Case cases[] = {
        {"peer", test::Row("d").type("direct").peerId("u2"), me, true},
        {"no user", test::Row("d").type("direct").peerId("u2"), std::nullopt, false},
        {"empty user", test::Row("d").type("direct").peerId("u2"), QString(), false},
        {"no chat id", test::Row("").type("direct").peerId("u2"), me, false},
        {"blocked", test::Row("d").type("direct").peerId("u2").peerBlocked(true), me, false},
        {"oneself", test::Row("d").type("direct").peerId("u1"), me, false},
        {"empty peer", test::Row("d").type("direct").peerId(""), me, false},
        {"system peer", test::Row("d").type("direct").peerId("vamo-system"), me, false},
        {"system flag", test::Row("d").type("direct").isSystemAccount(true).peerId("u2"), me, false},
        {"read-only", test::Row("d").type("direct").readOnly(true).peerId("u2"), me, false},
        {"section", test::Row("s").type("group").systemKey("events"), me, false},
        {"direct without peer", test::Row("d").type("direct"), me, false},
        {"group", test::Row("g").type("group"), me, true},
        {"family", test::Row("f").type("family").familyId("fam"), me, true},
        {"read-only group", test::Row("g").type("group").readOnly(true), me, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatRowActions110::canCall(c.chat, c.myID), c.expected) << c.name;
}

// Tells whether two versions of a row still stand for the same chat. The type, peer, family and
// section key decide, while the last message, unread count and title may change freely.
TEST(ChatRowActions110, SameIdentity)
{
    const ChatSummary a = test::Row("c").type("direct").peerId("u2").lastText("one").unread(1);
    ChatSummary b = a;
    b.lastText = QStringLiteral("two");
    b.unread = 0;
    b.title = QStringLiteral("t");
    EXPECT_TRUE(ChatRowActions110::sameIdentity(a, b));
    b.type = QStringLiteral("group");
    EXPECT_FALSE(ChatRowActions110::sameIdentity(a, b));
    // Starts again from a, so that each mismatch below has a single cause.
    b = a;
    b.familyId = QStringLiteral("f");
    EXPECT_FALSE(ChatRowActions110::sameIdentity(a, b));
    b = a;
    b.systemKey = QStringLiteral("events");
    EXPECT_FALSE(ChatRowActions110::sameIdentity(a, b));
    b = a;
    // An absent peer is not the same as "u2", so losing the peer also changes the identity.
    b.peerId.reset();
    EXPECT_FALSE(ChatRowActions110::sameIdentity(a, b));
}
