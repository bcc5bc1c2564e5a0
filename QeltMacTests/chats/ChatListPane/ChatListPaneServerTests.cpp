// The pane over the application's real container, signed in to the fake server: the
// seeded chats in their order, a message from someone else, and the row menu's
// actions reaching the server.

#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatListPane.h"
#include "Services/ChatListPaneServices.h"
#include "ChatPane/ChatPane.h"
#include "ViewKit/Toast.h"
#include "MainState/MainState.h"
#include "Services/AppServices.h"
#include "Services/RootWiring.h"
#include "MainView/MainView.h"
#include "Services/StoreChatList.h"

#include "Account/AuthSession.h"
#include "ChatList/ChatListStore.h"
#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "ListPaneFakes.h"
#include "../../wiring/Services/AppServerOptions.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Signs Alice in to a fresh fake server and shows a pane over the store that her sign-in created.
// Tests act through the pane's menu, the store or the server's control routes, then wait for the
// effect, since requests and socket messages finish later.
class ListPaneServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        // Seeded before the sign-in, so the first list the account loads already has these chats.
        server->control("POST", QStringLiteral("/__test/listpane/seed"),
                        QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
        // The options take the base address without its last four characters, so this line relies
        // on that ending keeping its length.
        services = std::make_unique<AppServices>(
            serverAppOptions(server->baseURL().toString().chopped(4), home.path(), defaults, keychain, net));
        runTask(services->start());
        // The keychain starts empty, so the start settles as signed out. The login waits for that
        // state rather than racing the start.
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        // Read only after the login, since the list belongs to the account. The cast reaches the
        // concrete store, which the tests compare with the rows.
        auto* list = dynamic_cast<StoreChatList*>(services->chatList());
        ASSERT_NE(list, nullptr);
        store = &list->store();
        AppServices* container = services.get();
        panes = std::make_unique<ChatListPaneServices>(
            *store, services->chatsAPI(),
            [container]() -> BlockListStore* {
                // Looked up on every call instead of being captured, because there is no account
                // scope when nobody is signed in; the answer is then null.
                AccountScope* account = container->accountScope();
                return account ? &account->blocks() : nullptr;
            },
            state);
        pane = std::make_unique<ChatListPane>(panes->context(), panes->paneState());
        pane->resize(360, 700);
        pane->show();
        // The load is asynchronous, so both the list state and enough rows are awaited before a
        // test looks at an order or an index.
        ASSERT_TRUE(eventually([&] { return pane->content() == ListContent::list && rowIds().size() >= 5; }));
        // Messages sent by the server reach the pane over the socket, so a test that sent one
        // before the connection could miss it.
        ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    }

    // Ids in the order shown, with the archive entry as "archive" and a chat as "chat:" and its
    // id.
    QStringList rowIds() const
    {
        return pane->model()->rowIds();
    }

    // Null when the id is not in the list, which the archive and delete checks rely on. The
    // pointer leads into the model, so fetch it again after each change instead of keeping it.
    const ChatListRow* row(const QString& id) const
    {
        return pane->model()->row(indexOf(id));
    }

    // Gives -1 for an id that is not shown.
    int indexOf(const QString& id) const { return int(rowIds().indexOf(id)); }

    // Chooses a menu entry of the row, confirming when the pane asks.
    void choose(const QString& id, const QString& title)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its own wait.
        QMenu* menu = pane->openRowMenu(indexOf(id));
        ASSERT_NE(menu, nullptr) << id.toStdString();
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title)
                found = action;
        ASSERT_NE(found, nullptr) << title.toStdString();
        // Triggering the action directly needs no click on the menu. A confirmation has to be open
        // as soon as this returns, because it is looked for once, without waiting.
        found->trigger();
        if (pane->confirmDialog())
            QTest::mouseClick(pane->confirmDialog()->destructiveButton(), Qt::LeftButton);
    }

    // Looks through all the requests recorded so far, so it cannot tell a repeated action from the
    // first one. Each step of a test therefore needs a method and path of its own.
    bool requested(const QString& method, const QString& path)
    {
        for (const QJsonValue& r : server->requests(path))
            if (r.toObject()["method"].toString() == method)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the pane goes before the services it shows, those
    // before the container, and the container before the network watch, keychain, settings, server
    // and home folder it was built on. Keep that order when adding a member.
    TempHome home;
    std::unique_ptr<TestServer> server;
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    MainState state;
    std::unique_ptr<AppServices> services;
    // Not owned: it belongs to the signed-in account's list and is gone after a sign-out.
    ChatListStore* store = nullptr;
    std::unique_ptr<ChatListPaneServices> panes;
    std::unique_ptr<ChatListPane> pane;
};

} // namespace

TEST_F(ListPaneServerTest, ShowsTheSeededChatsInOrderAndMovesAChatWithANewMessageToTheTop)
{
    // The archive entry, the pinned chat, then by the last message; the server's own
    // system chat got its welcome at the first list request, after the seed.
    EXPECT_EQ(rowIds(), (QStringList{"archive", "chat:lp-pinned", "chat:sys-u1", "chat:lp-work", "chat:lp-peer",
                                     "chat:lp-old"}));
    EXPECT_EQ(row("chat:lp-work")->chat->unread, 2);
    EXPECT_EQ(row("archive")->archivedCount, 1);

    // The message is from the other user and enters at the server, so the pane can learn of it
    // only from there. The returned socket count separates a message that had no listener from a
    // pane that did not react.
    const QJsonObject sent = server->control("POST", QStringLiteral("/__test/listpane/message"),
                                             QJsonObject{{"chatId", "lp-old"}, {"senderId", "u2"}, {"text", "Привет!"}});
    EXPECT_GE(sent["sockets"].toInt(), 1);
    // Index 2 is the top for a chat that is not pinned: the archive entry holds 0 and the pinned
    // chat 1. The chat comes up from index 5.
    ASSERT_TRUE(eventually([&] { return indexOf("chat:lp-old") == 2; }));
    EXPECT_EQ(rowIds(), (QStringList{"archive", "chat:lp-pinned", "chat:lp-old", "chat:sys-u1", "chat:lp-work",
                                     "chat:lp-peer"}));
    EXPECT_EQ(row("chat:lp-old")->chat->unread, 1);
    EXPECT_EQ(row("chat:lp-old")->chat->lastText, QStringLiteral("Привет!"));
    QCoreApplication::processEvents();
    // This order has bare chat ids and leaves out the archive entry, so the chat in row 2 is at
    // position 1 here.
    EXPECT_EQ(state.visibleChatOrder.at(1), "lp-old");
}

// The steps share one server and build on each other: the same chat is read, marked unread and
// then archived, and another is cleared before it is deleted. Most waits ask for both the request
// and the visible result, so a change made only on one side does not pass.
TEST_F(ListPaneServerTest, EachRowActionReachesTheServerAndTheRowFollows)
{
    choose("chat:lp-peer", "Закрепить");
    // Two chats are pinned now and share indexes 1 and 2 below the archive entry, in either order;
    // this one started at 4.
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/chats/lp-peer/pin") && indexOf("chat:lp-peer") <= 2; }));

    choose("chat:lp-peer", "Без звука");
    ASSERT_TRUE(eventually(
        [&] { return requested("POST", "/api/chats/lp-peer/mute") && row("chat:lp-peer")->chat->muted; }));

    choose("chat:lp-work", "Прочитано");
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/chats/lp-work/read"); }));
    // Without the chat's messages on this computer the list learns the read state from
    // its next load.
    store->refreshSoon();
    ASSERT_TRUE(eventually([&] { return row("chat:lp-work")->chat->unread == 0; }));

    // The mark is a flag apart from the unread count, which is zero at this point.
    choose("chat:lp-work", "Непрочитанное");
    ASSERT_TRUE(eventually(
        [&] { return requested("POST", "/api/chats/lp-work/unread") && row("chat:lp-work")->chat->markedUnread; }));

    choose("chat:lp-peer", "Заблокировать Борис");
    // The block is addressed to the person, u2, and not to the chat.
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/users/u2/block"); }));
    ASSERT_TRUE(eventually([&] { return pane->toast()->message().has_value(); }));

    choose("chat:lp-old", "Очистить чат");
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/chats/lp-old/clear"); }));
    // The text is compared, not just its presence, because the toast of the block before may still
    // be showing.
    ASSERT_TRUE(eventually([&] { return pane->toast()->message() == QStringLiteral("Чат очищен"); }));

    choose("chat:lp-work", "В архив");
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/chats/lp-work/archive") && !row("chat:lp-work"); }));
    // One chat was archived by the seed, and this one makes two.
    EXPECT_EQ(row("archive")->archivedCount, 2);
    ASSERT_TRUE(eventually([&] { return pane->toast()->message() == QStringLiteral("Чат в архиве"); }));

    choose("chat:lp-old", "Удалить чат");
    // Deleting a chat from the list goes to the server as "hide".
    ASSERT_TRUE(eventually([&] { return requested("POST", "/api/chats/lp-old/hide") && !row("chat:lp-old"); }));
    ASSERT_TRUE(eventually([&] { return pane->toast()->message() == QStringLiteral("Чат удалён"); }));
}

TEST_F(ListPaneServerTest, TheRowsHoldTheStoresSummariesThroughChangesInPlaceAndNewLists)
{
    // Compares addresses, not contents: a row must refer to the very summary the store publishes,
    // so a copy with equal values fails.
    const auto holdsTheStoresRows = [&] {
        for (int i = 0; i < pane->model()->rowCount(); ++i)
            if (const ChatListRow* r = pane->model()->row(i); r->kind == ChatListRow::Kind::chat
                && &*r->chat != store->publishedRow(r->chat->id))
                return false;
        return true;
    };
    EXPECT_TRUE(holdsTheStoresRows());

    // Changed in place: the row is told and painted again, and holds the store's row again.
    QSignalSpy changed(pane->model(), &QAbstractItemModel::dataChanged);
    runTask(store->updateLocally(QStringLiteral("lp-peer"), [](ChatSummary& c) { c.muted = true; }));
    const int at = indexOf("chat:lp-peer");
    EXPECT_TRUE(row("chat:lp-peer")->chat->muted);
    bool told = false;
    // A signal names an inclusive range of rows, so one for rows 3 to 5 also covers row 4. Any
    // signal whose range includes the chat will do.
    for (const QList<QVariant>& signal : changed)
        told = told || (signal[0].toModelIndex().row() <= at && at <= signal[1].toModelIndex().row());
    EXPECT_TRUE(told);
    EXPECT_TRUE(holdsTheStoresRows());

    // A new list: the rows it left unchanged move over too, and the list before is let go.
    const std::weak_ptr<const void> before = store->chatsKeeper();
    runTask(store->removeLocally(QStringLiteral("lp-old")));
    EXPECT_EQ(indexOf("chat:lp-old"), -1);
    EXPECT_TRUE(holdsTheStoresRows());
    // The weak pointer keeps nothing alive itself, so it expires only when neither the model nor
    // the store holds the old list any more.
    EXPECT_TRUE(before.expired());
}

TEST_F(ListPaneServerTest, TheMainWindowShowsTheRealListAfterSignIn)
{
    // A state of its own, apart from the fixture's, so that the command sent below goes to this
    // window's pane and not to the fixture's.
    MainState windowState;
    RootView root(RootWiring::services(*services, windowState));
    root.resize(1100, 700);
    root.show();
    ASSERT_EQ(root.page(), RootPage::main);
    auto* shown = root.findChild<ChatListPane*>();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(eventually([&] { return shown->model()->rowIds().contains(QStringLiteral("chat:lp-work")); }));
    // The window's archive command reaches it through the window's state.
    windowState.send(MainState::Request::archive);
    // Checked without waiting: the request takes effect before send returns.
    EXPECT_TRUE(shown->inArchive());
}

// A main page belongs to one sign-in: the next account gets a new page over a list of
// its own, and the page and list of the account that left are gone.
TEST_F(ListPaneServerTest, EachSignInShowsItsOwnListOnAMainPageOfItsOwn)
{
    MainState windowState;
    RootView root(RootWiring::services(*services, windowState));
    root.resize(1100, 700);
    root.show();
    ASSERT_EQ(root.page(), RootPage::main);
    // Becomes null when the pane is destroyed, which is how the test sees that the page has gone.
    QPointer<ChatListPane> first = root.findChild<ChatListPane*>();
    ASSERT_TRUE(first);
    ASSERT_TRUE(eventually([&] { return first->model()->rowIds().contains(QStringLiteral("chat:sys-u1")); }));
    // The fixture's own pane is over this account's list too.
    pane.reset();
    // Both were built over the store that the sign-out destroys, so they go first, and the pane
    // before the services whose state it uses.
    panes.reset();
    const QPointer<ChatListStore> firstStore = store;

    runTask(services->signOut());
    ASSERT_EQ(root.page(), RootPage::signIn);
    // Destruction may come later than the change of page, so it is awaited.
    EXPECT_TRUE(eventually([&] { return !first && !firstStore; }));

    ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("boris"), QStringLiteral("boris-password"))));
    ASSERT_TRUE(eventually([&] { return root.page() == RootPage::main; }));
    auto* list = dynamic_cast<StoreChatList*>(services->chatList());
    ASSERT_NE(list, nullptr);
    auto* second = root.findChild<ChatListPane*>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(eventually([&] { return second->model()->rowIds().contains(QStringLiteral("chat:sys-u2")); }));
    // Each account has a system chat named after its user, so finding Alice's here would mean that
    // her list had been carried over.
    EXPECT_FALSE(second->model()->rowIds().contains(QStringLiteral("chat:sys-u1")));
    // A message to both accounts reaches the new list, which is the only one left.
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    server->control("POST", QStringLiteral("/__test/listpane/message"),
                    {{"chatId", "lp-old"}, {"senderId", "u1"}, {"text", "Для Бориса"}});
    EXPECT_TRUE(eventually([&] {
        const auto chats = list->store().chats();
        if (chats)
            for (const ChatSummary& chat : *chats)
                if (chat.id == QStringLiteral("lp-old"))
                    return chat.lastText == QStringLiteral("Для Бориса");
        // False only makes the wait try again: the list may not be loaded yet, or may still show
        // an older last text.
        return false;
    }));
}

// Unsent texts are kept for the process: the next sign-in's page shows the account's own.
TEST_F(ListPaneServerTest, ADraftIsThereAgainWhenItsAccountSignsInAgain)
{
    // The state and the window outlive both sign-ins, while the pages inside the window are
    // replaced.
    MainState windowState;
    RootView root(RootWiring::services(*services, windowState));
    root.resize(1100, 700);
    root.show();
    pane.reset();
    panes.reset();
    const ChatRoute route =
        ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Борис"), QStringLiteral("u2"), QStringLiteral("direct"));
    // The result of the wait is dropped because the callers check the returned pointer, which is
    // null if no pane appeared.
    const auto openPane = [&]() -> ChatPane* {
        windowState.setOpenChat(route);
        eventually([&] { return root.findChild<ChatPane*>() != nullptr; });
        return root.findChild<ChatPane*>();
    };
    ChatPane* first = openPane();
    ASSERT_NE(first, nullptr);
    // Typed but never sent, so only the kept draft can bring it back.
    first->textField()->insert(QStringLiteral("Недописанное"));

    runTask(services->signOut());
    // The old pane has to be gone first, or the search after the next login could find it and pass
    // with its old text.
    ASSERT_TRUE(eventually([&] { return root.findChild<ChatPane*>() == nullptr; }));
    ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
    ASSERT_TRUE(eventually([&] { return root.page() == RootPage::main; }));
    ChatPane* again = openPane();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textField()->text(), QStringLiteral("Недописанное"));
}
