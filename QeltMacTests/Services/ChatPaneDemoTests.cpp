// The demo that `scripts/run` starts: signed in with the printed login, the
// application's container opens a direct chat with its history and a text written in
// the pane's field reaches the server once.

#include "ChatPane/ChatPane.h"
#include "MainState/MainState.h"
#include "Services/AppServices.h"
#include "Services/MainStateLink.h"
#include "Services/RootView.h"

#include "Account/AuthSession.h"
#include "ChatRoom/ChatRoomModel.h"
#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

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

constexpr auto patience = std::chrono::seconds(15);

struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

int count(const ChatRoomPort& room, const QString& text, bool accepted)
{
    return int(std::count_if(room.messages().begin(), room.messages().end(), [&](const ChatMessage& m) {
        return m.text == text && (!accepted || !m.isLocal());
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

    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    MainState state;
    AppServices::Options options;
    options.defaults = &defaults;
    options.keychain = &keychain;
    options.apiBaseURL = base;
    options.cacheRoot = std::optional<QString>(home.path() + QStringLiteral("/json-cache"));
    options.databaseDirectory = home.path() + QStringLiteral("/db");
    options.net = &net;
    options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
    options.neighbours.mainState = std::make_unique<MainStateLink>(state);
    auto services = std::make_unique<AppServices>(std::move(options));
    {
        RootView view(*services, state);
        view.resize(1000, 700);
        view.show();
        runTask(services->start());
        ASSERT_TRUE(waitUntil([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }, patience));
        // The login `scripts/run` prints.
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("anna"), QStringLiteral("demo-parol"))));
        ASSERT_TRUE(waitUntil([&] { return view.page() == RootPage::main; }, patience));
        ASSERT_TRUE(waitUntil([&] { return services->socket().isConnected(); }, patience));

        state.setOpenChat(ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"), QStringLiteral("d2"),
                                          QStringLiteral("direct")));
        ASSERT_TRUE(waitUntil([&] { return view.findChild<ChatPane*>() != nullptr; }, patience));
        ChatPane* pane = view.findChild<ChatPane*>();
        QPointer<ChatRoomModel> room = qobject_cast<ChatRoomModel*>(pane->room());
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

        state.setOpenChat(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return view.findChild<ChatPane*>() == nullptr; }, patience));
    }
    runTask(services->auth().logout());
    services.reset();
    server.closeWriteChannel(); // the server ends when its input closes
    EXPECT_TRUE(server.waitForFinished(10000));
}
