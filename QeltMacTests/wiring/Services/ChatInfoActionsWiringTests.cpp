// What the chat-info panel's sheets and alert do over the application's real container,
// signed in to the fake server: adding a member, changing a group's photo, leaving,
// sending a person's contact to another chat.

#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoShareCard.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfoStore/AddMembersStore.h"
#include "ChatPane/ChatPanels.h"
#include "ChatSearch/AddMembersSheet.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Alice, Boris and Vera, with the groups given as {id, title, members, roles}.
std::unique_ptr<TestServer> groupsServer(const QJsonArray& groups)
{
    QJsonArray users{QJsonObject{{"id", "u1"}, {"login", "alice"}, {"password", "alice-password"}, {"name", "Алиса"}},
                     QJsonObject{{"id", "u2"}, {"login", "boris"}, {"password", "boris-password"}, {"name", "Борис"}},
                     QJsonObject{{"id", "u3"}, {"login", "vera"}, {"password", "vera-password"}, {"name", "Вера"}}};
    const QJsonObject seed{{"users", users}, {"appVersion", QJsonObject{{"version", "1.0.0"}, {"minVersion", "1.0.0"}}}};
    auto server = TestServer::withSeed(QJsonDocument(seed).toJson());
    for (const QJsonValue& group : groups)
        server->control("POST", QStringLiteral("/api/__chats/chat"), group.toObject());
    return server;
}

QJsonObject group(const QString& id, const QString& title, const QJsonArray& members, const QJsonObject& roles)
{
    return QJsonObject{{"id", id}, {"type", "group"}, {"title", title}, {"members", members}, {"roles", roles}};
}

ChatRoute groupRoute(const QString& id, const QString& title)
{
    return ChatRoute::make(id, title, std::nullopt, QStringLiteral("group"));
}

class InfoActions : public ::testing::Test {
protected:
    void start(const QJsonArray& groups)
    {
        server = groupsServer(groups);
        app = std::make_unique<SignedInApp>(server->baseURL().toString().chopped(4), home.path());
        app->view->resize(1100, 700);
        ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    }
    // The chat's pane with its info column open; none when either did not come.
    ChatInfoPanel* openPanel(const ChatRoute& route)
    {
        pane = app->openChat(route);
        auto* side = pane ? pane->findChild<ChatInfoSide*>() : nullptr;
        if (!side)
            return nullptr;
        pane->panels()->setInfoOpen(true);
        return side->panel();
    }
    QStringList memberIds()
    {
        QStringList ids;
        auto* side = pane->findChild<ChatInfoSide*>();
        if (side && side->info() && side->info()->members())
            for (const ChatMember& m : side->info()->members()->members)
                ids << m.id;
        return ids;
    }

    TempHome home;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInApp> app;
    ChatPane* pane = nullptr;
};

} // namespace

TEST_F(InfoActions, AMemberAddedThroughTheSheetIsToldAndListed)
{
    start({group(u"g1"_qs, u"Дача"_qs, {"u1", "u2"}, {{"u1", "owner"}})});
    ChatInfoPanel* panel = openPanel(groupRoute(u"g1"_qs, u"Дача"_qs));
    ASSERT_TRUE(panel);
    // The owner's role arrives with the members: the add tile shows.
    ASSERT_TRUE(eventually([&] { return memberIds().size() == 2; }));
    ASSERT_FALSE(panel->tiles()->tile(ChatInfoTiles::Tile::add)->isHidden());
    QTest::mouseClick(panel->tiles()->tile(ChatInfoTiles::Tile::add), Qt::LeftButton);
    auto* sheet = qobject_cast<AddMembersSheet*>(panel->membersCard()->addMembersSheet());
    ASSERT_TRUE(sheet);
    AddMembersPort* adding = &sheet->store();
    adding->queryChanged(u"вера"_qs, true);
    ASSERT_TRUE(eventually([&] { return !adding->results().empty(); }));
    ASSERT_EQ(adding->results().front().id, u"u3"_qs);
    adding->toggle(adding->results().front());
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);

    ASSERT_TRUE(eventually([&] { return pane->panels()->toast() == u"Добавлено в чат: 1"_qs; }));
    EXPECT_FALSE(panel->membersCard()->addMembersSheet());
    // The member list is asked again and shows her.
    ASSERT_TRUE(eventually([&] { return memberIds().contains(u"u3"_qs); })) << memberIds().join(u',').toStdString();
}

TEST_F(InfoActions, ANewGroupPhotoGoesUpAndIsTold)
{
    start({group(u"g1"_qs, u"Дача"_qs, {"u1", "u2"}, {{"u1", "owner"}})});
    ChatInfoPanel* panel = openPanel(groupRoute(u"g1"_qs, u"Дача"_qs));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(eventually([&] { return !panel->header()->photoButton()->isHidden(); }));
    const QString photo = home.path() + u"/photo.png"_qs;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(photo));
    int picked = 0;
    panel->setPhotoPicker([&](QWidget*, std::function<void(QString)> chosen) {
        ++picked;
        chosen(photo);
    });
    QTest::mouseClick(panel->header()->photoButton(), Qt::LeftButton);
    EXPECT_EQ(picked, 1);
    ASSERT_TRUE(eventually([&] { return pane->panels()->toast() == ChatInfoStore::avatarUpdatedText; }));
    EXPECT_EQ(panel->header()->photoButton()->text(), ChatInfoHeader::changePhotoTitle);
}

TEST_F(InfoActions, LeavingClosesTheOpenGroupAndARefusalSaysWhy)
{
    start({group(u"g1"_qs, u"Дача"_qs, {"u1", "u2"}, {{"u2", "owner"}}),
           group(u"g2"_qs, u"Совет"_qs, {"u1", "u2"}, {{"u1", "admin"}})});
    const auto answer = [](ChatInfoPanel& panel, const QString& title) {
        QTest::mouseClick(panel.leaveCard()->row(), Qt::LeftButton);
        QMessageBox* alert = panel.leaveCard()->alert();
        if (!alert)
            return false;
        for (QAbstractButton* b : alert->buttons())
            if (b->text() == title) {
                b->click();
                return true;
            }
        return false;
    };

    // The last admin may not leave: the server's reason is the toast, and the chat stays.
    ChatInfoPanel* refused = openPanel(groupRoute(u"g2"_qs, u"Совет"_qs));
    ASSERT_TRUE(refused);
    ASSERT_TRUE(answer(*refused, ChatInfoLeaveCard::leaveButtonTitle));
    // One request at a time: the row reads "Выходим…" and takes no second one.
    EXPECT_TRUE(refused->leaveCard()->leaving());
    EXPECT_EQ(refused->leaveCard()->label()->titleLabel()->text(), ChatInfoLeaveCard::leavingTitle);
    EXPECT_FALSE(refused->leaveCard()->row()->isEnabled());
    refused->leaveCard()->leaveGroup();
    ASSERT_TRUE(eventually([&] { return !refused->leaveCard()->leaving(); }));
    EXPECT_EQ(pane->panels()->toast(), u"В группе должен остаться администратор."_qs);
    ASSERT_TRUE(app->state.openChat());
    EXPECT_EQ(app->state.openChat()->chatId, u"g2"_qs);

    // A plain member leaves, and the group's conversation closes.
    ChatInfoPanel* panel = openPanel(groupRoute(u"g1"_qs, u"Дача"_qs));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(answer(*panel, ChatInfoLeaveCard::leaveButtonTitle));
    ASSERT_TRUE(eventually([&] { return !app->state.openChat(); }));
    const QJsonObject log = server->control("GET", QStringLiteral("/api/__chats/log"), {});
    int leaves = 0;
    for (const QJsonValue& entry : log.value("log").toArray())
        if (entry.toObject().value("path").toString().endsWith(u"/leave"_qs))
            ++leaves;
    EXPECT_EQ(leaves, 2) << QJsonDocument(log).toJson().toStdString();
}

TEST_F(InfoActions, APersonsContactGoesToTheChatPickedAndIsTold)
{
    start({group(u"g1"_qs, u"Дача"_qs, {"u1", "u2"}, {{"u1", "owner"}}),
           QJsonObject{{"id", "d1"}, {"type", "direct"}, {"members", QJsonArray{"u1", "u3"}}}});
    ChatInfoPanel* panel = openPanel(ChatRoute::make(u"d1"_qs, u"Вера"_qs, u"u3"_qs, u"direct"_qs));
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->shareCard()->isHidden());
    // The list knows the group to send to.
    auto* side = pane->findChild<ChatInfoSide*>();
    ASSERT_TRUE(eventually([&] {
        for (const ChatSummary& chat : side->info()->shareTargets())
            if (chat.id == u"g1"_qs)
                return true;
        return false;
    }));
    QTest::mouseClick(panel->shareCard()->row(), Qt::LeftButton);
    auto* picker = qobject_cast<ChatPickerSheet*>(panel->shareCard()->sharingSheet());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->shown().size(), 1u);
    EXPECT_EQ(picker->shown().front().id, u"g1"_qs);
    picker->list()->setFocus();
    picker->list()->setCurrentIndex(picker->list()->model()->index(0, 0));
    QTest::keyClick(picker->list(), Qt::Key_Return);

    ASSERT_TRUE(eventually([&] { return pane->panels()->toast() == ChatInfoStore::contactSentPrefix + u"Дача"_qs; }))
        << pane->panels()->toast().value_or(QString()).toStdString();
    EXPECT_FALSE(panel->shareCard()->sharingSheet());
    int sent = 0;
    const QJsonObject log = server->control("GET", QStringLiteral("/api/__chats/log"), {});
    for (const QJsonValue& entry : log.value("log").toArray()) {
        const QJsonObject request = entry.toObject();
        if (request.value("method") == u"POST"_qs && request.value("path") == u"/api/chats/g1/messages"_qs
            && request.value("body").toString().contains(u"Вера"_qs))
            ++sent;
    }
    EXPECT_EQ(sent, 1);
}

TEST_F(InfoActions, ALeaveThatEndsAfterTheUserMovedOnKeepsTheChatNowOpen)
{
    start({group(u"g1"_qs, u"Дача"_qs, {"u1", "u2"}, {{"u2", "owner"}}),
           group(u"g2"_qs, u"Совет"_qs, {"u1", "u2"}, {{"u2", "owner"}})});
    const auto listed = [&](const QString& id) {
        ChatListPort* list = app->services->chatList();
        if (!list)
            return false;
        for (const ChatSummary& chat : list->chats())
            if (chat.id == id)
                return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] { return listed(u"g1"_qs); }));
    // The answer is held until the user has moved on to the other group.
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", "/api/chats/g1/leave"}, {"method", "POST"}, {"ms", 3000}});
    ChatInfoPanel* panel = openPanel(groupRoute(u"g1"_qs, u"Дача"_qs));
    ASSERT_TRUE(panel);
    panel->leaveCard()->leaveGroup();
    ASSERT_TRUE(panel->leaveCard()->leaving());
    ASSERT_TRUE(app->openChat(groupRoute(u"g2"_qs, u"Совет"_qs)));
    // The panel went with its pane; the leave still ends: the list drops the group.
    ASSERT_TRUE(eventually([&] { return !listed(u"g1"_qs); }));
    ASSERT_TRUE(app->state.openChat());
    EXPECT_EQ(app->state.openChat()->chatId, u"g2"_qs);
}
