// Two signed-in users of the fake server: Alice in the application's real container
// and main view, looking at the chat's pane, and Boris on a second client of his own.
// What one writes, edits, deletes, reacts, replies and reads follows live on the
// other side, in Alice's feed as she sees it.

#include "ChatFeed/ChatFeedView.h"
#include "ChatPane/ChatHeader.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatPane.h"
#include "ViewKit/IconButton.h"
#include "Services/FeatureLinks.h"
#include "Services/ServicePorts.h"

#include "ChatRoom/ChatRoomModel.h"
#include "ChatListSync/ChatPreview.h"
#include "Chats/ChatDelivery.h"
#include "Realtime/SocketService.h"

#include "ChatPaneServerFixture.h"

#include "ChatRoom/RoomDevice.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

class ChatPaneTwoClientTest : public ::testing::Test {
protected:
    ChatPaneTwoClientTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
        app = std::make_unique<SignedInApp>(server->baseURL().toString().chopped(4), home.path());
        EXPECT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        boris = std::make_unique<RoomDevice>(*server, folder.filePath(QStringLiteral("b")), QStringLiteral("u2"),
                                             QStringLiteral("Борис"));
        boris->open(QStringLiteral("c1"), QStringLiteral("u1"));

        pane = app->openChat(chatWithBoris());
        if (pane) {
            room = liveRoom(pane);
            // Alice looks at the window.
            pane->feed()->setWindowVisibleOverride(true);
        }
        EXPECT_TRUE(room && waitUntil([&] { return room && room->isOpened() && !room->loadingLatest(); }, patience));
    }
    ~ChatPaneTwoClientTest() override
    {
        boris.reset();
        app->state.setOpenChat(std::nullopt);
        QCoreApplication::processEvents();
        app.reset();
    }

    static ChatRoute chatWithBoris()
    {
        return ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Борис"), QStringLiteral("u2"), QStringLiteral("direct"));
    }

    // The message of that text in Alice's window, once the server took it.
    std::optional<ChatMessage> aliceHas(const QString& text) const
    {
        if (!room)
            return std::nullopt;
        for (const ChatMessage& m : room->messages())
            if (m.text == text && !m.isLocal())
                return m;
        return std::nullopt;
    }
    int aliceCount(const QString& text) const
    {
        return room ? int(std::count_if(room->messages().begin(), room->messages().end(),
                                        [&](const ChatMessage& m) { return m.text == text; }))
                    : 0;
    }
    // The row Alice's feed lays out for the message, once it has one.
    const MessageRowLayout* row(const QString& id) const { return pane ? pane->feed()->rowLayout(id) : nullptr; }
    // The chat's row in Alice's list, as the list pane shows it.
    std::optional<ChatSummary> listRow() const
    {
        for (const ChatSummary& chat : app->services->chatList()->chats())
            if (chat.id == u"c1")
                return chat;
        return std::nullopt;
    }
    std::optional<LastTicks> listTicks() const
    {
        const std::optional<ChatSummary> chat = listRow();
        return chat ? ChatPreview::of(*chat, QStringLiteral("u1"), std::nullopt).ticks : std::nullopt;
    }
    qsizetype readMarks() const { return server->requests(QStringLiteral("/api/chats/c1/read")).size(); }
    void typeAndSend(const QString& text)
    {
        pane->textField()->setText(text);
        QTest::keyClick(pane->textField(), Qt::Key_Return);
    }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInApp> app;
    std::unique_ptr<RoomDevice> boris;
    ChatPane* pane = nullptr;
    QPointer<ChatRoomModel> room;
};

TEST_F(ChatPaneTwoClientTest, TextsArriveOnceInOrderAndTheTickTurnsToReadWhenTheOtherSideSees)
{
    ASSERT_TRUE(pane && room);
    ChatRoomModel& b = *boris->room;
    const QStringList texts{QStringLiteral("Привет, Алиса"), QStringLiteral("Ты дома?"), QStringLiteral("Позвони")};
    for (const QString& text : texts) {
        ASSERT_TRUE(b.sendText(text));
        runTask(b.settle());
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return aliceHas(t); }); },
                          patience));
    runTask(room->settle());
    // Once each, in the order written, and each as a row of the feed, one under the other.
    double lastTop = -1e9;
    for (const QString& text : texts) {
        EXPECT_EQ(aliceCount(text), 1) << text.toStdString();
        const auto rect = pane->feed()->rowRect(aliceHas(text)->id);
        ASSERT_TRUE(rect) << text.toStdString();
        EXPECT_GT(rect->top(), lastTop);
        lastTop = rect->top();
    }
    EXPECT_TRUE(pane->feed()->isAtBottom());

    // Alice answers from the pane's field; Boris gets it once.
    const QString answer = QStringLiteral("Да, дома");
    typeAndSend(answer);
    EXPECT_TRUE(pane->textField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(answer) && aliceHas(answer); }, patience));
    const QString answerId = aliceHas(answer)->id;
    ASSERT_TRUE(row(answerId));
    ASSERT_TRUE(row(answerId)->ticks());
    EXPECT_NE(*row(answerId)->ticks(), ChatDelivery::read);

    // Boris sees it: Alice's tick turns to read.
    b.updateReadViewport121(true, QSet<QString>{boris->accepted(answer)->id});
    ASSERT_TRUE(waitUntil([&] { return row(answerId) && row(answerId)->ticks() == ChatDelivery::read; }, patience));

    // Alice's feed showed Boris's texts: his ticks turn to read too.
    const ChatMessage* last = boris->accepted(texts.last());
    ASSERT_TRUE(last);
    const QString lastId = last->id;
    EXPECT_TRUE(waitUntil([&] {
        const ChatMessage* m = boris->accepted(texts.last());
        return m && chatDelivery(*m, b.reading().peerReadAt(), b.reading().peerDeliveredAt()) == ChatDelivery::read;
    }, patience)) << lastId.toStdString();
}

TEST_F(ChatPaneTwoClientTest, EditsDeletionsReactionsRepliesAndTypingFollowLive)
{
    ASSERT_TRUE(pane && room);
    ChatRoomModel& b = *boris->room;
    const QString question = QStringLiteral("Во сколько ужин?");
    ASSERT_TRUE(b.sendText(question));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(question) && aliceHas(question); }, patience));
    const ChatMessage bobs = *boris->accepted(question);

    // Boris types: Alice's feed shows the typing bubble and her header says so.
    b.textDidChange(true);
    ASSERT_TRUE(waitUntil([&] { return pane->feed()->showsTyping(); }, patience));
    EXPECT_EQ(pane->header()->subtitle().kind, ChatHeaderRules::SubtitleKind::typing);
    b.textDidChange(false);

    // He edits his question.
    b.startEdit(bobs);
    ASSERT_TRUE(b.sendText(QStringLiteral("Во сколько ужин сегодня?")));
    // His own window takes the server's copy on its own time, like Alice's.
    ASSERT_TRUE(waitUntil([&] {
        return aliceHas(QStringLiteral("Во сколько ужин сегодня?")) && boris->accepted(QStringLiteral("Во сколько ужин сегодня?"));
    }, patience));
    EXPECT_EQ(aliceHas(QStringLiteral("Во сколько ужин сегодня?"))->id, bobs.id);
    EXPECT_TRUE(pane->feed()->rowRect(bobs.id));

    // He reacts to it; the chip shows in Alice's row.
    runTask(b.react(*boris->accepted(QStringLiteral("Во сколько ужин сегодня?")), QStringLiteral("👍")));
    ASSERT_TRUE(waitUntil([&] { return row(bobs.id) && !row(bobs.id)->reactionChips().empty(); }, patience));

    // Alice replies from the row's menu, which is the room's.
    std::unique_ptr<QMenu> menu = pane->feed()->makeMenu(bobs.id);
    ASSERT_TRUE(menu);
    const auto pick = [&](ChatMessageAction::Kind kind) {
        for (QAction* item : menu->actions())
            if (item->text() == ChatMessageAction::of(kind).title()) {
                item->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(pick(ChatMessageAction::Kind::copy));
    EXPECT_EQ(pane->toastText(), std::optional<QString>(ChatPane::copiedText));
    ASSERT_TRUE(pick(ChatMessageAction::Kind::reply));
    ASSERT_TRUE(room->replyTo());
    EXPECT_EQ(room->replyTo()->id, bobs.id);
    typeAndSend(QStringLiteral("В семь"));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("В семь")); }, patience));
    EXPECT_EQ(boris->accepted(QStringLiteral("В семь"))->replyToId, bobs.id);

    // Alice edits her answer through the menu: her draft waits and comes back.
    pane->textField()->setText(QStringLiteral("черновик"));
    ASSERT_TRUE(waitUntil([&] { return aliceHas(QStringLiteral("В семь")).has_value(); }, patience));
    const ChatMessage mine = *aliceHas(QStringLiteral("В семь"));
    Q_EMIT pane->feed()->actionChosen(ChatMessageAction::of(ChatMessageAction::Kind::edit), mine);
    EXPECT_EQ(pane->textField()->text(), QStringLiteral("В семь"));
    typeAndSend(QStringLiteral("В семь вечера"));
    EXPECT_EQ(pane->textField()->text(), QStringLiteral("черновик"));
    ASSERT_TRUE(waitUntil([&] {
        const ChatMessage* m = boris->accepted(QStringLiteral("В семь вечера"));
        return m && m->id == mine.id;
    }, patience));

    // Boris replies to her answer: Alice's row carries the quote.
    b.startReply(*boris->accepted(QStringLiteral("В семь вечера")));
    ASSERT_TRUE(b.sendText(QStringLiteral("Договорились")));
    ASSERT_TRUE(waitUntil([&] { return aliceHas(QStringLiteral("Договорились")).has_value(); }, patience));
    const QString replyId = aliceHas(QStringLiteral("Договорились"))->id;
    ASSERT_TRUE(waitUntil([&] { return row(replyId) && row(replyId)->quoteRect(); }, patience));

    // A click on the quote brings Alice to her answer.
    Q_EMIT pane->feed()->quoteActivated(replyId, mine.id);
    EXPECT_EQ(room->highlightId(), std::optional<QString>(mine.id));

    // He deletes his question: the row leaves Alice's feed.
    runTask(b.deleteMessage(*boris->accepted(QStringLiteral("Во сколько ужин сегодня?"))));
    ASSERT_TRUE(waitUntil([&] { return !aliceHas(QStringLiteral("Во сколько ужин сегодня?")); }, patience));
    EXPECT_FALSE(pane->feed()->rowRect(bobs.id));
    EXPECT_EQ(pane->textField()->text(), QStringLiteral("черновик"));
}

TEST_F(ChatPaneTwoClientTest, APaneHiddenAndShownAgainIsStillTheLiveChat)
{
    ASSERT_TRUE(pane && room);
    const auto presenceGets = [&] { return server->requests(QStringLiteral("/api/users/u2/presence")).size(); };
    ASSERT_TRUE(waitUntil([&] { return presenceGets() >= 1; }, patience));
    const auto before = presenceGets();
    pane->hide();
    QCoreApplication::processEvents();
    pane->show();
    // Back on screen, the room asks for the peer's presence again and goes on living.
    ASSERT_TRUE(waitUntil([&] { return presenceGets() > before; }, patience));
    EXPECT_FALSE(room->isClosed());
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ты тут?")));
    ASSERT_TRUE(waitUntil([&] { return aliceHas(QStringLiteral("Ты тут?")).has_value(); }, patience));
    typeAndSend(QStringLiteral("Тут"));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("Тут")); }, patience));
}

TEST_F(ChatPaneTwoClientTest, TheHeadersCallsAndAProfileGoToTheApplicationsCallsAndUserCard)
{
    ASSERT_TRUE(pane && room);
    // Without a call service the header offers no calls.
    EXPECT_FALSE(pane->header()->callButtons()->isVisible());

    FeatureLinks& links = app->services->featureLinks();
    QStringList asked;
    links.placeChatCall = [&](const ChatRoute& route, bool video, bool group, std::function<void()>, QWidget*) {
        asked << route.chatId + (video ? QStringLiteral(" video") : QStringLiteral(" audio"))
                     + (group ? QStringLiteral(" group") : QString());
    };
    links.openUserCard = [&](const QString& userId, FeaturePane*) { asked << QStringLiteral("card ") + userId; };
    // A chat opened while calls exist offers them.
    app->state.setOpenChat(std::nullopt);
    pane = app->openChat(chatWithBoris());
    ASSERT_TRUE(pane);
    room = liveRoom(pane);
    ASSERT_TRUE(pane->header()->callButtons()->isVisible());
    const auto buttons = pane->header()->callButtons()->findChildren<IconButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);

    ChatMessage fromBoris;
    fromBoris.id = QStringLiteral("m-b");
    fromBoris.senderId = QStringLiteral("u2");
    pane->handleAction(ChatMessageAction::of(ChatMessageAction::Kind::authorProfile), fromBoris);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("c1 video"), QStringLiteral("c1 audio")}));
    // The author's card is the chat's own sheet over its window; closing it ends the request.
    auto* sheet = pane->window()->findChild<QDialog*>(QStringLiteral("userCardSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(waitUntil([&] { return sheet->isVisible(); }, patience));
    ASSERT_TRUE(pane->panels()->userCard());
    EXPECT_EQ(pane->panels()->userCard()->userId, QStringLiteral("u2"));
    sheet->reject();
    EXPECT_TRUE(waitUntil([&] { return !pane->panels()->userCard(); }, patience));
}

TEST_F(ChatPaneTwoClientTest, ADraftLeftInAChatIsThereWhenItIsOpenedAgain)
{
    ASSERT_TRUE(pane && room);
    pane->textField()->insert(QStringLiteral("Недописанное"));
    ASSERT_TRUE(app->closeChat());
    pane = app->openChat(chatWithBoris());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->textField()->text(), QStringLiteral("Недописанное"));
    // Sent, it is no draft any more.
    room = liveRoom(pane);
    ASSERT_TRUE(waitUntil([&] { return room && room->isOpened() && !room->loadingLatest(); }, patience));
    QTest::keyClick(pane->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("Недописанное")); }, patience));
    ASSERT_TRUE(app->closeChat());
    pane = app->openChat(chatWithBoris());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->textField()->text().isEmpty());
}

TEST_F(ChatPaneTwoClientTest, TheInfoColumnFollowsThePanesPanelsBothWays)
{
    ASSERT_TRUE(pane && room);
    auto* info = pane->findChild<ChatInfoSide*>();
    ASSERT_TRUE(info);
    QTest::mouseClick(pane->header()->titleButton(), Qt::LeftButton);
    EXPECT_TRUE(pane->panels()->infoOpen());
    EXPECT_TRUE(info->isOpen());
    // Closing the panels (as Esc does) closes the column once it has slid out.
    pane->panels()->setInfoOpen(false);
    EXPECT_FALSE(info->isOpen());
    ASSERT_TRUE(waitUntil([&] { return !info->sliding(); }, patience));
    EXPECT_EQ(info->panel(), nullptr);
    // And a column closed on its own leaves the panels closed.
    pane->panels()->toggleInfo();
    ASSERT_TRUE(info->isOpen());
    ASSERT_TRUE(waitUntil([&] { return !info->sliding(); }, patience));
    info->setOpen(false);
    EXPECT_FALSE(pane->panels()->infoOpen());
    ASSERT_TRUE(waitUntil([&] { return !info->sliding(); }, patience));
    EXPECT_EQ(info->panel(), nullptr);
}

} // namespace

namespace {

TEST_F(ChatPaneTwoClientTest, WhenTheOtherSideReadsTheListRowsTickTurnsToReadAsTheFeedsDoes)
{
    ASSERT_TRUE(pane && room);
    const QString text = QStringLiteral("Купи хлеба");
    typeAndSend(text);
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(text) && aliceHas(text); }, patience));
    const QString id = aliceHas(text)->id;
    ASSERT_TRUE(waitUntil([&] { return listRow() && listRow()->lastMessageId == id; }, patience));
    EXPECT_EQ(listTicks(), LastTicks::sent);

    boris->room->updateReadViewport121(true, QSet<QString>{boris->accepted(text)->id});
    ASSERT_TRUE(waitUntil([&] { return row(id) && row(id)->ticks() == ChatDelivery::read; }, patience));
    EXPECT_TRUE(waitUntil([&] { return listTicks() == LastTicks::read; }, patience));

    // The other way round: Alice sees Boris's answer, and his list says read as his feed does.
    const QString answer = QStringLiteral("Куплю");
    ASSERT_TRUE(boris->room->sendText(answer));
    ASSERT_TRUE(waitUntil([&] {
        const ChatMessage* m = boris->accepted(answer);
        return m && chatDelivery(*m, boris->room->reading().peerReadAt(), boris->room->reading().peerDeliveredAt()) == ChatDelivery::read;
    }, patience));
    const auto borisTicks = [&]() -> std::optional<LastTicks> {
        for (const ChatSummary& chat : runTask(boris->api->list.myChats()))
            if (chat.id == u"c1")
                return ChatPreview::of(chat, QStringLiteral("u2"), std::nullopt).ticks;
        return std::nullopt;
    };
    EXPECT_EQ(borisTicks(), LastTicks::read);
    EXPECT_TRUE(waitUntil([&] { return listRow() && listRow()->lastMessageId == aliceHas(answer)->id && !listRow()->hasUnread(); },
                          patience));
}

TEST_F(ChatPaneTwoClientTest, AMessageInAChatOpenInAnInactiveWindowStaysUnreadEverywhereUntilTheWindowIsActive)
{
    ASSERT_TRUE(pane && room);
    // Real activation from here on: Alice's window, then another window over it.
    pane->feed()->setWindowVisibleOverride(std::nullopt);
    app->view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return pane->feed()->windowActive(); }, patience));
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }, patience));
    // The feed learns it from the application's focus window, which may come a turn later.
    ASSERT_TRUE(waitUntil([&] { return !pane->feed()->windowActive(); }, patience));

    const qsizetype marksBefore = readMarks();
    const QString text = QStringLiteral("Ты спишь?");
    ASSERT_TRUE(boris->room->sendText(text));
    ASSERT_TRUE(waitUntil([&] { return aliceHas(text) && listRow() && listRow()->lastMessageId == aliceHas(text)->id; },
                          patience));
    runTask(room->settle());
    // Nobody says read: not the server, not Boris, not Alice's list.
    EXPECT_EQ(readMarks(), marksBefore);
    EXPECT_TRUE(listRow()->hasUnread());
    EXPECT_EQ(listRow()->unread, 1);

    // Alice comes back to her window: the message is read, and her list agrees.
    app->view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return pane->feed()->windowActive(); }, patience));
    ASSERT_TRUE(waitUntil([&] {
        const ChatMessage* m = boris->accepted(text);
        return m && chatDelivery(*m, boris->room->reading().peerReadAt(), boris->room->reading().peerDeliveredAt()) == ChatDelivery::read;
    }, patience));
    EXPECT_TRUE(waitUntil([&] { return listRow() && !listRow()->hasUnread(); }, patience));
}

TEST_F(ChatPaneTwoClientTest, AMessageArrivingInTheActiveWindowIsReadInTheListAsOnTheServer)
{
    ASSERT_TRUE(pane && room);
    for (const QString& text : {QStringLiteral("Раз"), QStringLiteral("Два"), QStringLiteral("Три")}) {
        const qsizetype marksBefore = readMarks();
        ASSERT_TRUE(boris->room->sendText(text));
        ASSERT_TRUE(waitUntil([&] { return aliceHas(text) && readMarks() > marksBefore; }, patience)) << text.toStdString();
        runTask(room->settle());
        // The server has Alice's read: her list row may not keep a badge for it.
        EXPECT_TRUE(waitUntil([&] {
            return listRow() && listRow()->lastMessageId == aliceHas(text)->id && !listRow()->hasUnread();
        }, patience)) << text.toStdString();
    }
}

} // namespace
