// The search window and the new chat sheet against the fake server.

#include "ViewFixture.h"

#include "Harness/TestServer.h"

#include "ChatSearch/ChatSearchPresenter.h"
#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "ViewKit/SearchField.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

using namespace qelt;
using namespace qelt::test;

namespace {

class SearchServerTest : public SearchViewFixture {
protected:
    SearchServerTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        makeClient(server->baseURL());
        const auto pair = server->issueTokens(u"u1"_qs);
        signIn(u"u1"_qs, pair.first, pair.second);
        makeDiscovery();
        // Nothing listed until a case loads the list.
        chatList.reset();
    }

    std::unique_ptr<TestServer> server;
};

TEST_F(SearchServerTest, FindsAChatAPersonAndAMessage)
{
    server->control("POST", u"/api/__chats/chat"_qs,
                    {{"id", "g1"}, {"type", "group"}, {"title", "Боровики"}, {"members", QJsonArray{"u1", "u2"}}});
    runTask(client->post(u"/chats/g1/messages"_qs, JSONValue::object({{u"text"_qs, u"боровики нашлись у ручья"_qs}})));
    chatList = runTask(chats->list.myChats());

    MacGlobalSearch window(context());
    static_cast<GlobalSearchStore093&>(window.messages()).debounce().setInterval(0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    typeText(window.field(), u"бор"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return window.findChild<QWidget*>(u"personRow-u2"_qs) && !window.messages().items().empty();
    }, 10000));
    EXPECT_TRUE(window.chatRowIds().contains(u"g1"_qs));
    const QString hit = window.messages().items()[0].id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return hitIds(*window.hitRows()).contains(hit); }));
    clickHit(*window.hitRows(), hit);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, u"g1"_qs);
    EXPECT_EQ(state.openChat()->highlightMessageId, hit);
}

TEST_F(SearchServerTest, ACreatedChatOpensFromTheNewChatSheet)
{
    chatList = std::vector<ChatSummary>{};
    QWidget host;
    host.show();
    ChatSearchPresenter presenter(context(), &host);
    state.send(MainState::Request::newChat);
    ASSERT_TRUE(presenter.picker());
    presenter.picker()->openGroup();
    NewChatSheet* sheet = presenter.picker()->groupSheet();
    ASSERT_TRUE(sheet);
    typeText(sheet->searchField()->lineEdit(), u"бор"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return personRow(*sheet->peopleList(), u"u2"_qs).isValid(); }, 10000));
    clickPerson(*sheet->peopleList(), u"u2"_qs);
    sheet->create();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.openChat().has_value(); }, 10000));
    EXPECT_EQ(state.openChat()->type, u"private"_qs);
    EXPECT_FALSE(presenter.picker());
    const auto listed = runTask(chats->list.myChats());
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const ChatSummary& chat) { return chat.id == state.openChat()->chatId; }));
}

} // namespace
