// The main view over the application's real container, signed in to the fake server:
// opening a chat shows a pane over a live room model that sends what is typed.

#include "AccountScope/AccountScope.h"
#include "Contacts/ContactNamesStore.h"
#include "Api/APIClient.h"
#include "ChatFeed/ChatFeedView.h"
#include "Account/LocalSettingsStore.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatPane/ChatHeader.h"
#include "ChatVisuals/MacBubbleBirdView.h"
#include "ComposerBar/ComposerBar.h"
#include "ViewKit/Toast.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(ChatPaneWiring, AnOpenedChatShowsAPaneOverALiveRoomThatSendsAndClosesWithIt)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;
    EXPECT_EQ(room->chatId(), QStringLiteral("lp-peer"));

    // The room fetches the peer's presence as it loads; the header follows each change.
    ASSERT_TRUE(eventually([&] { return room && room->peerPresence().has_value(); }));
    PeerPresence online = *room->peerPresence();
    online.online = true;
    room->presence().setPeerPresence(online);
    EXPECT_EQ(pane->header()->subtitleLabel()->text(), QStringLiteral("в сети"));

    pane->textField()->insert(QStringLiteral("Привет из окна"));
    QTest::keyClick(pane->textField(), Qt::Key_Return);
    EXPECT_TRUE(pane->textField()->text().isEmpty());
    ASSERT_TRUE(eventually([&] { return room && accepted(*room, QStringLiteral("Привет из окна")); }));

    // A reaction chip of the feed reaches the server, and the room shows its answer.
    QString seededId;
    for (const ChatMessage& m : room->messages())
        if (m.text == QStringLiteral("До встречи"))
            seededId = m.id;
    Q_EMIT pane->feed()->reactionToggled(seededId, QStringLiteral("👍"));
    ASSERT_TRUE(eventually([&] {
        for (const ChatMessage& m : room ? room->messages() : std::vector<ChatMessage>{})
            if (m.id == seededId && !m.reactions.empty())
                return true;
        return false;
    }));

    ASSERT_TRUE(app.closeChat());
    EXPECT_FALSE(room);
}

// The open chat's room is its account's: the sign-out's start ends it with the account,
// while the retired page's pane, freed a turn later, is still there over no room.
TEST(ChatPaneWiring, ASignOutEndsTheOpenChatsRoomBeforeItsRetiredPaneGoes)
{
    ChatWithBob chat;
    ASSERT_TRUE(chat.open());
    QPointer<ChatPane> pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;
    AppServices& services = *chat.app.services;
    ASSERT_NE(services.accountScope(), nullptr);
    EXPECT_EQ(services.accountScope()->rooms(), std::vector<ChatRoomModel*>{room.data()});
    // Work of the room still on its way when the account goes.
    room->requestOlder();
    bool roomAtEnding = false;
    QObject::connect(&services, &AppServices::accountEnding, pane, [&] { roomAtEnding = bool(room); });
    // The account ends as the sign-out starts, in the same turn.
    auto signingOut = services.signOut();
    EXPECT_TRUE(roomAtEnding);
    EXPECT_FALSE(room);
    EXPECT_TRUE(pane);
    EXPECT_TRUE(pane && pane->room() == nullptr);
    runTask(std::move(signingOut));
    EXPECT_EQ(services.auth().status(), AuthSession::Status::unauthenticated);
    ASSERT_TRUE(eventually([&] { return !pane; }));
}

// The autumn wallpaper's bird sits over the open chat's feed and hears where its bubbles are;
// over another wallpaper, where it never comes, the feed's paints gather no bubbles for it,
// and choosing the autumn one feeds it at once.
TEST(ChatPaneWiring, TheOpenChatsFeedCarriesTheBubbleBirdFedWithItsBubblesOverTheAutumnWallpaper)
{
    ChatWithBob chat;
    ASSERT_TRUE(chat.open());
    LocalSettingsStore& settings = chat.app.services->localSettings();
    ASSERT_NE(settings.chatWallpaperChoice(), ChatWallpaperChoice::autumnLandscape);
    ChatFeedView* feed = chat.pane->feed();
    const QList<MacBubbleBirdView*> birds = feed->findChildren<MacBubbleBirdView*>();
    ASSERT_EQ(birds.size(), 1);
    MacBubbleBirdView* bird = birds.front();
    FeedBubbleOverlay* overlay = feed->bubbleOverlay(QStringLiteral("lp-peer"));
    EXPECT_EQ(bird->parentWidget(), overlay);
    EXPECT_FALSE(overlay->wantsFrames());
    feed->resize(480, 640);
    feed->scrollToBottom(false);
    feed->viewport()->repaint();
    ASSERT_TRUE(eventually([&] { return !feed->bubbleFrames().isEmpty(); }));
    feed->viewport()->repaint();
    EXPECT_TRUE(overlay->frames().isEmpty());
    EXPECT_TRUE(bird->frames().isEmpty());

    settings.setChatWallpaperChoice(ChatWallpaperChoice::autumnLandscape);
    EXPECT_TRUE(overlay->wantsFrames());
    EXPECT_FALSE(bird->frames().isEmpty());
    ASSERT_TRUE(eventually([&] {
        feed->scrollToBottom(false);
        return !bird->frames().isEmpty();
    }));
    EXPECT_EQ(bird->frames(), overlay->frames());
    EXPECT_EQ(bird->size(), feed->size());
    settings.setChatWallpaperChoice(ChatWallpaperChoice::theme);
    EXPECT_FALSE(overlay->wantsFrames());
}

TEST(ChatPaneWiring, TheComposerOffersTheChatsMembersFromTheServerAfterAnAt)
{
    ChatWithBob chat;
    ASSERT_TRUE(chat.open());
    ComposerBar* bar = chat.pane->composer();
    chat.pane->textField()->insert(QStringLiteral("Привет, @"));
    // The roster comes from the server; the viewer is never offered.
    ASSERT_TRUE(eventually([&] { return bar->mentionChips().size() == 1; }));
    EXPECT_EQ(bar->mentionChips()[0]->handle(), QStringLiteral("@boris"));
    bar->mentionChips()[0]->click();
    EXPECT_EQ(chat.pane->textField()->text(), QStringLiteral("Привет, @boris "));
    ASSERT_NE(bar->mentionRow(), nullptr);
    EXPECT_FALSE(bar->mentionRow()->isVisible());
}

namespace {

// What automatic download is offered, batch by batch.
struct OfferedDownloads final : MediaDownloadsPort {
    std::shared_ptr<std::vector<std::vector<QString>>> batches = std::make_shared<std::vector<std::vector<QString>>>();
    void start() override {}
    void setForeground(bool) override {}
    void handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession&) override
    {
        std::vector<QString> ids;
        for (const ChatMessage& m : messages)
            ids.push_back(m.id);
        batches->push_back(std::move(ids));
    }
};

} // namespace

TEST(ChatPaneWiring, WhatTheListsPrefetchAndAnOpenChatStoreIsOfferedToAutomaticDownload)
{
    test::TempHome home;
    std::unique_ptr<test::TestServer> server = ChatWithBob::seeded();
    auto downloads = std::make_unique<OfferedDownloads>();
    const auto batches = downloads->batches;
    SignedInApp app(server->baseURL().toString().chopped(4), home.path(),
                    [&downloads](AppServices::Options& options, MainState&) {
                        options.neighbours.mediaDownloads = std::move(downloads);
                    });
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // The list warms its newest chats through the prefetch: each stored page is offered.
    ASSERT_TRUE(eventually([&] { return !batches->empty(); }));
    const std::size_t fromList = batches->size();

    ChatPane* pane = app.openChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"),
                                                  QStringLiteral("u2"), QStringLiteral("direct")));
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    ChatMessage marker;
    marker.id = QStringLiteral("stored-by-the-pane");
    Q_EMIT room->committedMedia090({marker}, app.services->api().requestSession());
    ASSERT_TRUE(eventually([&] {
        return std::any_of(batches->begin() + qsizetype(fromList), batches->end(), [](const std::vector<QString>& b) {
            return std::find(b.begin(), b.end(), QStringLiteral("stored-by-the-pane")) != b.end();
        });
    }));
}

// A proposal published from the pane says how it went as the family hub says it: a refused
// request's message after "Ошибка: ".
TEST(ChatPaneWiring, AProposalTheServerRefusesToPublishSaysWhyAfterTheErrorWord)
{
    ChatWithBob chat;
    ASSERT_TRUE(chat.open());
    chat.server->force(QStringLiteral("/api/announcements"),
                       {403, R"({"message": "Нет доступа"})", {}, 0, QStringLiteral("POST")});
    ChatMessage proposal;
    proposal.id = QStringLiteral("m-proposal");
    proposal.text = QStringLiteral("Уборка в субботу");
    chat.pane->handleAction(ChatMessageAction::of(ChatMessageAction::Kind::publishAnnouncement), proposal);
    EXPECT_TRUE(eventually([&] {
        return chat.pane->toast()->message() == std::optional<QString>(QStringLiteral("Ошибка: Нет доступа"));
    })) << chat.pane->toast()->message().value_or(QString()).toStdString();
    ASSERT_TRUE(chat.app.closeChat());
}

// A group's senders are named as the user knows them, as the header names a direct chat's
// person, also when the names change while the chat is open: one name per person.
TEST(ChatPaneWiring, AGroupsSendersAndADirectChatsTitleGoByTheUsersNamesAsTheyChange)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    ASSERT_TRUE(chat.open());
    ContactNamesStore& names = app.services->accountScope()->contactNames();
    EXPECT_EQ(chat.pane->header()->title()->text(), QStringLiteral("Боб"));
    ASSERT_TRUE(names.setAliases080({{QStringLiteral("u2"), QStringLiteral("Бобби")}}, QStringLiteral("u1")));
    EXPECT_EQ(chat.pane->header()->title()->text(), QStringLiteral("Бобби"));

    ASSERT_TRUE(app.closeChat());
    ChatPane* pane = app.openChat(ChatRoute::make(QStringLiteral("lp-work"), QStringLiteral("Работа"), std::nullopt,
                                                  QStringLiteral("group")));
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    ASSERT_TRUE(eventually([&] { return room && accepted(*room, QStringLiteral("Созвон в 15:00")); }));
    const ChatMessage bobs = *accepted(*room, QStringLiteral("Созвон в 15:00"));
    ASSERT_EQ(bobs.senderId, QStringLiteral("u2"));
    EXPECT_NE(bobs.senderName, QStringLiteral("Бобби"));
    // What a screen reader hears of the row starts with the name the bubble shows above it.
    const auto heard = [&] {
        for (const FeedAccessibleRow& row : pane->feed()->accessibleRows())
            if (row.messageId == bobs.id)
                return row.text;
        return QString();
    };
    ASSERT_TRUE(eventually([&] { return heard().startsWith(QStringLiteral("Бобби, ")); })) << heard().toStdString();
    ASSERT_TRUE(names.setAliases080({{QStringLiteral("u2"), QStringLiteral("Борис")}}, QStringLiteral("u1")));
    EXPECT_TRUE(heard().startsWith(QStringLiteral("Борис, "))) << heard().toStdString();
}
