// The demo that `scripts/run` starts: signed in with the printed login, the
// application's container opens a direct chat with its history and a text written in
// the pane's field reaches the server once.

#include "ChatPaneServerFixture.h"

#include "Harness/TempHome.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

int count(const ChatRoomPort& room, const QString& text, bool acceptedOnly)
{
    return int(std::count_if(room.messages().begin(), room.messages().end(), [&](const ChatMessage& m) {
        return m.text == text && (!acceptedOnly || !m.isLocal());
    }));
}

} // namespace

TEST(ChatPaneDemo, TheDemoLoginWritesInADirectChatWithHistory)
{
    TempHome home;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty());
    QProcess server;
    server.start(node, {QStringLiteral(QELT_SOURCE_DIR "/testserver/server.js"), QStringLiteral("--demo"),
                        QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(10000));
    while (!server.canReadLine())
        ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().constData();
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(server.readLine().trimmed());

    auto app = std::make_unique<SignedInApp>(base, home.path());
    // The login `scripts/run` prints.
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));

    ChatPane* pane = app->openChat(ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"),
                                                   QStringLiteral("d2"), QStringLiteral("direct")));
    ASSERT_TRUE(pane);
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    // The history of the last days, in the feed.
    ASSERT_TRUE(waitUntil([&] { return room && count(*room, QStringLiteral("Во сколько ужин?"), true) == 1; }, patience));
    EXPECT_GE(room->messages().size(), 5u);
    EXPECT_GE(pane->feed()->dayChipLabels().size(), 2);
    EXPECT_TRUE(room->canSendMessages());

    const QString text = QStringLiteral("В семь, приходи пораньше");
    pane->textField()->setText(text);
    QTest::keyClick(pane->textField(), Qt::Key_Return);
    EXPECT_TRUE(pane->textField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return room && count(*room, text, true) == 1; }, patience));
    runTask(room->settle());
    EXPECT_EQ(count(*room, text, false), 1);
    EXPECT_EQ(room->messages().back().text, text);
    EXPECT_TRUE(pane->feed()->rowRect(room->messages().back().id));

    ASSERT_TRUE(app->closeChat());
    app.reset();
    server.closeWriteChannel(); // the server ends when its input closes
    EXPECT_TRUE(server.waitForFinished(10000));
}
