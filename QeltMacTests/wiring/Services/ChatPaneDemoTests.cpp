// The demo that `scripts/run` starts: signed in with the printed login, the
// application's container opens a direct chat with its history and a text written in
// the pane's field reaches the server once.

#include "ChatPaneServerFixture.h"

#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

// Counts the messages with exactly this text. With acceptedOnly, those that are still local are
// left out, so comparing the two counts tells a replaced local message from one that stayed beside
// its accepted copy.
int count(const ChatPaneRoom& room, const QString& text, bool acceptedOnly)
{
    return int(std::count_if(room.messages().begin(), room.messages().end(), [&](const ChatMessage& m) {
        return m.text == text && (!acceptedOnly || !m.isLocal());
    }));
}

} // namespace

// Goes through the pane's own widgets for the send, and checks the result both in the room's
// messages and in the feed's rows.
TEST(ChatPaneDemo, TheDemoLoginWritesInADirectChatWithHistory)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();

    // Held by pointer so that the app can be ended by hand before the server is stopped.
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    // The login `scripts/run` prints.
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));

    ChatPane* pane = app->openChat(ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"),
                                                   QStringLiteral("d2"), QStringLiteral("direct")));
    ASSERT_TRUE(pane);
    // The test doesn't own the room, so the waits below check the pointer again on each try, as
    // events run in between.
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    // The history of the last days, in the feed.
    ASSERT_TRUE(waitUntil([&] { return room && count(*room, QStringLiteral("Во сколько ужин?"), true) == 1; }, patience));
    EXPECT_GE(room->messages().size(), 5u);
    EXPECT_GE(pane->feed()->dayChipLabels().size(), 2);
    EXPECT_TRUE(room->canSendMessages());

    const QString text = QStringLiteral("В семь, приходи пораньше");
    // setText alone sends nothing; the Return key press is what submits the field.
    pane->textField()->setText(text);
    QTest::keyClick(pane->textField(), Qt::Key_Return);
    // The field empties as part of the key press, before the wait for the server's answer.
    EXPECT_TRUE(pane->textField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return room && count(*room, text, true) == 1; }, patience));
    // Lets the room's remaining work finish before the count that includes local messages. One
    // match then means that the accepted message took the local one's place; two would mean a
    // duplicate.
    runTask(room->settle());
    EXPECT_EQ(count(*room, text, false), 1);
    EXPECT_EQ(room->messages().back().text, text);
    EXPECT_TRUE(pane->feed()->rowRect(room->messages().back().id));

    // The order matters: the chat is closed, then the app goes, and the server stops last, when no
    // client is left to use it.
    ASSERT_TRUE(app->closeChat());
    app.reset();
    EXPECT_TRUE(server.stop());
}

// Checks that the clip arrives as an attachment of kind video with its size and length, and that
// the feed has a row for it.
TEST(ChatPaneDemo, TheFamilyChatShowsDmitrysClipAsAVideo)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));

    ChatPane* pane = app->openChat(
        ChatRoute::make(QStringLiteral("family"), QStringLiteral("Семья"), std::nullopt, QStringLiteral("group")));
    ASSERT_TRUE(pane);
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    // Searches afresh on each call and returns null until the message has loaded. A pointer kept
    // across the waits could dangle, because the list of messages may change while events run.
    const auto clip = [&]() -> const ChatMessage* {
        for (const ChatMessage& m : room->messages())
            if (m.id == QStringLiteral("dm-video-dacha"))
                return &m;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return room && clip(); }, patience));
    // Must hold before front() is called, which is undefined on an empty list.
    ASSERT_EQ(clip()->attachments.size(), 1u);
    const Attachment& video = clip()->attachments.front();
    EXPECT_EQ(video.kind, QStringLiteral("video"));
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 360);
    // In milliseconds, so the clip lasts 4 seconds.
    EXPECT_EQ(video.durationMs, 4000);
    EXPECT_TRUE(pane->feed()->rowRect(clip()->id));

    ASSERT_TRUE(app->closeChat());
    app.reset();
    EXPECT_TRUE(server.stop());
}
