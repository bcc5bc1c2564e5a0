// The chat list actions over the real chats API against the fake server: its pin
// limit, its refusal bodies, the variants of its answers and its block list.

#include "ActionFakes.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatsAPIListActions084.h"
#include "SafetyStores/SafetyTexts.h"
#include "ChatsApi/ChatsFixture.h"

#include <QtCore/QJsonDocument>

using namespace qelt;
using namespace qelt::test;

namespace {

// A fixed clock, so a date the actions took locally can be told from one the server sent.
const Date fixedNow = Date::fromMilliseconds(1'700'000'000'000);

// The requests go to the fake server through alice's real client; the list is the in-memory store,
// so a test can look at both sides of an action.
class ChatListActionsServer : public ChatsTest {
protected:
    // The store must carry the session of the client that sends, since the actions take it from
    // the store and pass it on with their requests.
    ChatListActionsServer() { store.session = alice->client.requestSession(); }

    std::unique_ptr<ChatListActions> actions()
    {
        // Without a block list; the blocking test builds its own actions.
        return runTask(ChatListActions::make(network, store, nullptr, [] { return fixedNow; }));
    }
    ChatSummary addGroup(const QString& title)
    {
        ChatSummary c;
        // The group is made on the server first, so the row has an id that the server knows.
        c.id = makeGroup(title);
        c.title = title;
        c.type = QStringLiteral("group");
        store.rows.push_back(c);
        // A copy taken now: later commits change the row in the store but not this value, so tests
        // look the row up again.
        return c;
    }
    // Switches the fake server's answers to the variants named in the body.
    void mode(const QJsonObject& body) { server->control("POST", QStringLiteral("/api/__listactions/mode"), body); }
    // Scripts a refusal for the next request to the path; a loop has to ask for it again each
    // time.
    void refuseNext(const QString& path, int status, const QJsonValue& body)
    {
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        QJsonObject{{"path", path}, {"status", status}, {"body", body}});
    }

    FakeListStore store;
    ChatsAPIListActions084 network{alice->chats};
};

} // namespace

// Five pins are accepted, the sixth gets the limit text. The limit is the server's: the sixth
// request is really sent, and its refusal leaves the row unpinned.
TEST_F(ChatListActionsServer, TheServerRefusesASixthPinAndTheRowStaysUnpinned)
{
    std::vector<ChatSummary> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(addGroup(QStringLiteral("Группа %1").arg(i)));
    const ChatSummary sixth = addGroup(QStringLiteral("Шестая"));
    auto a = actions();
    EXPECT_EQ(runTask(a->pin(five)), std::nullopt);
    EXPECT_EQ(runTask(a->togglePin(sixth)), ChatListActions::pinLimitText);
    EXPECT_FALSE(store.row(sixth.id)->pinned());
    // One request shows both that the client did not stop the pin itself and that it did not try
    // again.
    EXPECT_EQ(server->requests(QStringLiteral("/api/chats/%1/pin").arg(sixth.id)).size(), 1);
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/chats/%1/pin").arg(five[0].id)),
              (QJsonObject{{"pinned", true}}));
}

// A message in the body is shown after the error prefix; a body without one, or one that is no
// JSON object, gives the network text although the server did answer.
TEST_F(ChatListActionsServer, RefusalBodiesAreWordedFromTheServersMessageOrAsTheNetworkText)
{
    const ChatSummary chat = addGroup(QStringLiteral("Семья"));
    struct Case {
        const char* name;
        QJsonValue body;
        QString text;
    };
    // A list of messages is joined with line breaks, and its members that are not strings are
    // written out: true and 3 become "true" and "3".
    const std::vector<Case> cases{
        {"message", QJsonObject{{"message", "Чат недоступен"}}, QStringLiteral("Ошибка: Чат недоступен")},
        {"list", QJsonObject{{"message", QJsonArray{"a", "b", true, 3}}}, QStringLiteral("Ошибка: a\nb\ntrue\n3")},
        {"no message", QJsonObject{{"error", "x"}}, ChatsErrorText::network},
        {"not JSON", QJsonValue(QStringLiteral("<html>bad gateway</html>")), ChatsErrorText::network},
    };
    auto a = actions();
    for (const Case& c : cases) {
        refuseNext(QStringLiteral("/api/chats/%1/mute").arg(chat.id), 500, c.body);
        EXPECT_EQ(runTask(a->toggleMute(chat)), c.text) << c.name;
        // A refused mute must leave the row as it was, or the next case would start from a muted
        // chat.
        EXPECT_FALSE(store.row(chat.id)->muted) << c.name;
    }
    // The same call goes through now, so each refusal above was used up by its own request.
    EXPECT_EQ(runTask(a->toggleMute(chat)), std::nullopt);
    EXPECT_TRUE(store.row(chat.id)->muted);
}

// The first clear uses the date from the answer. Once the server leaves it out, the clock passed
// to the actions stands in, so the history is still cleared up to a known moment.
TEST_F(ChatListActionsServer, AClearWithoutTheServersDateClearsUpToNowAndAnUnknownUnreadMarkSaysSo)
{
    const ChatSummary chat = addGroup(QStringLiteral("Семья"));
    auto a = actions();
    EXPECT_EQ(runTask(a->clear(chat)), ChatSwipeRules::clearedDone);
    ASSERT_EQ(store.cleared.size(), 1u);
    EXPECT_NE(store.cleared[0].second, fixedNow); // the server's own date

    mode(QJsonObject{{"clearWithoutDate", true}, {"unreadUnknown", true}});
    EXPECT_EQ(runTask(a->clear(chat)), ChatSwipeRules::clearedDone);
    ASSERT_EQ(store.cleared.size(), 2u);
    EXPECT_EQ(store.cleared[1].second, fixedNow);

    // The mark is gone again after the refusal, and the user is told that the server cannot do
    // this instead of getting a network error.
    EXPECT_EQ(runTask(a->setMarkedUnread(chat, true)), ChatSwipeRules::notSupported);
    EXPECT_FALSE(store.row(chat.id)->markedUnread);
}

// Covers three answers in turn: a made group, which is opened, an answer without an id, which
// cannot be opened and so fails with the network text, and a refusal, which fails with the
// server's own words.
TEST_F(ChatListActionsServer, ASubgroupAnswerWithoutAnIdOrARefusalFailsWithItsText)
{
    auto a = actions();
    const auto made = runTask(a->createSubgroup(QStringLiteral("fam1"), QStringLiteral(" Дети "), std::nullopt));
    ASSERT_TRUE(made);
    const auto* opened = std::get_if<ChatActionResult::Opened>(&made->value);
    ASSERT_TRUE(opened);
    // The id is made by the server, so only its presence can be checked.
    EXPECT_FALSE(opened->route.chatId.isEmpty());
    // The title reaches the server without the spaces around it.
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/chats/subgroup")),
              (QJsonObject{{"familyId", "fam1"}, {"title", "Дети"}}));

    mode(QJsonObject{{"subgroup", "noId"}});
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("fam1"), QStringLiteral("Дети"), std::nullopt)),
              ChatActionResult::failed(ChatsErrorText::network));
    mode(QJsonObject{{"subgroup", "refused"}});
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("fam1"), QStringLiteral("Дети"), std::nullopt)),
              ChatActionResult::failed(QStringLiteral("Ошибка: Создавать подгруппы может только администратор семьи")));
}

namespace {

// The block list over the server's block routes, as the safety part of the product
// reaches them: the change is sent under the sign-in that asked, and a refusal is thrown.
class ServerBlockList final : public ChatBlockList084 {
public:
    // The client is kept by reference and has to outlive this list.
    explicit ServerBlockList(APIClient& client) : m_client(client) {}
    QCoro::Task<std::optional<QString>> block(BlockedUser user, APIRequestSession session) override
    {
        // Sent under the session passed in rather than whichever is current by then.
        auto posting = m_client.post(path(user.id), std::nullopt, true, TaskContext(session, CancelToken()));
        co_await std::move(posting);
        // Reached only when the request went through; a refusal is thrown from the await and
        // leaves the set as it was.
        blocked.insert(user.id);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> unblock(QString userId, APIRequestSession session) override
    {
        auto deleting = m_client.del(path(userId), std::nullopt, TaskContext(session, CancelToken()));
        co_await std::move(deleting);
        // As with blocking, the local set follows the server and does not run ahead of it.
        blocked.remove(userId);
        co_return std::nullopt;
    }
    bool isBlocked(const QString& userId) const override { return blocked.contains(userId); }

    QSet<QString> blocked;

private:
    static QString path(const QString& userId) { return QStringLiteral("/users/") + userId + QStringLiteral("/block"); }
    APIClient& m_client;
};

} // namespace

// Checks three things after each step: the text for the user, the server's own list and the mark
// on the row.
TEST_F(ChatListActionsServer, BlockingAndUnblockingThePeerReachTheServersBlockList)
{
    // The direct chat is made on the server, so the row has a real id along with the peer to
    // block.
    const JSONValue direct = runTask(alice->chats.list.createDirect(QStringLiteral("u2")));
    ChatSummary chat;
    chat.id = *direct[u"id"].stringValue();
    chat.type = QStringLiteral("direct");
    chat.peerId = QStringLiteral("u2");
    chat.title = QStringLiteral("Борис");
    store.rows.push_back(chat);
    ServerBlockList blocks(alice->client);
    auto a = runTask(ChatListActions::make(network, store, &blocks, [] { return fixedNow; }));
    const QString who = ChatSwipeRules::who(chat);
    // Asks the server afresh, so the check does not rest on the set ServerBlockList keeps. An
    // entry without an id gives an empty string and so still spoils the comparison.
    auto listed = [&] {
        QStringList ids;
        const JSONValue answer = runTask(alice->client.get(QStringLiteral("/users/me/blocks")));
        if (const JSONArray* entries = answer.array())
            for (const JSONValue& entry : *entries)
                ids << entry[u"id"].stringValue().value_or(QString());
        return ids;
    };

    EXPECT_EQ(runTask(a->setBlocked(chat, true)), SafetyTexts::blocked(who));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("u2")});
    EXPECT_TRUE(store.row(chat.id)->peerBlocked);

    // The chat passed is the copy from before the block, with peerBlocked still unset; the second
    // argument alone decides the direction.
    EXPECT_EQ(runTask(a->setBlocked(chat, false)), SafetyTexts::unblocked(who));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(store.row(chat.id)->peerBlocked);
}
