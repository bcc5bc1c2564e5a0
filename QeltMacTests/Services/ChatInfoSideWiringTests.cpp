// The chat-info column of an open chat over the application's real container, signed
// in to the fake server: the header's info action opens it, and its show-in-chat takes
// the user to the message in the room.

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPanels.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheColumnWhoseMediaPageShowsAMessageInTheChat)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;

    ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->isOpen());
    Q_EMIT pane->header()->infoToggleRequested();
    ASSERT_TRUE(side->isOpen());
    // The pane's last column: the conversation, header included, makes room for it.
    QCoreApplication::processEvents();
    EXPECT_EQ(side->width(), ChatInfoSide::columnWidth + 1);
    EXPECT_EQ(side->geometry().right(), pane->width() - 1);
    EXPECT_EQ(pane->conversation()->width(), pane->width() - side->width());
    EXPECT_EQ(pane->header()->width(), pane->conversation()->width());

    // The store holds the open chat's messages.
    const auto stored = [&]() -> std::optional<ChatMessage> {
        for (const ChatMessage& m : side->store() ? side->store()->messages() : std::vector<ChatMessage>{})
            if (m.text == QStringLiteral("До встречи"))
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return stored().has_value(); }));
    side->panel()->setPage(ChatInfoPanel::Page::mediaOf(false));
    ASSERT_TRUE(side->panel()->mediaPanel());
    side->panel()->mediaPanel()->showMessageInChat(*stored());
    ASSERT_TRUE(eventually([&] { return room && room->highlightId() == stored()->id && room->highlightOn(); }));

    Q_EMIT pane->header()->infoToggleRequested();
    EXPECT_FALSE(side->isOpen());

    ASSERT_TRUE(app.closeChat());
}

TEST(ChatInfoSideWiring, APersonsPanelShowsTheirCardAndTheGroupsSharedWithThemWhichOpen)
{
    ChatWithBob chat;
    // Boris's card holds a phone and an about line.
    chat.server->control("PUT", QStringLiteral("/api/__profile/users/u2"),
                         QJsonObject{{"phone", "+79161234567"}, {"bio", "Люблю походы и рыбалку"}});
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    auto* side = pane->findChild<ChatInfoSide*>();
    ASSERT_TRUE(side);
    pane->panels()->setInfoOpen(true);
    ChatInfoPanel* panel = side->panel();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->contactCard()->isHidden());

    // The card arrives: the login row, then the fields in their order, the phone grouped.
    const auto values = [&] {
        QStringList shown;
        for (QLabel* label : panel->contactCard()->findChildren<QLabel*>(QStringLiteral("infoFieldValue")))
            if (!label->isHidden())
                shown << label->text();
        return shown;
    };
    ASSERT_TRUE(eventually([&] { return values().size() == 3; })) << values().join(u'|').toStdString();
    EXPECT_EQ(values()[0], QStringLiteral("@boris"));
    EXPECT_EQ(values()[1], ChatInfoRules::readablePhone(QStringLiteral("+79161234567")));
    EXPECT_EQ(values()[2], QStringLiteral("Люблю походы и рыбалку"));
    // The phone shows under the name too.
    ASSERT_TRUE(eventually([&] { return panel->cardLines().size() >= 1; }));
    EXPECT_EQ(panel->cardLines().front()->text(), values()[1]);

    // The groups shared with Boris, each opening its chat.
    ASSERT_TRUE(eventually([&] { return side->store() && side->store()->common().has_value(); }));
    const std::vector<CommonGroup> groups = *side->store()->common();
    ASSERT_FALSE(groups.empty());
    ASSERT_TRUE(eventually([&] { return panel->commonRows().size() == qsizetype(groups.size()); }));
    EXPECT_EQ(panel->commonCard()->header()->text(), ChatInfoRules::commonHeader(groups));
    QTest::mouseClick(panel->commonRows().front(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return app.state.openChat() && app.state.openChat()->chatId == groups.front().id; }));
}
