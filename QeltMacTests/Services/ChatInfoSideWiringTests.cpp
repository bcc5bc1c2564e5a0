// The chat-info column of an open chat over the application's real container, signed
// in to the fake server: the header's info action opens it, and its show-in-chat takes
// the user to the message in the room.

#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatHeader.h"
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
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(std::chrono::seconds{15});
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool shows(const ChatRoomPort& room, const QString& text, bool accepted)
{
    for (const ChatMessage& m : room.messages())
        if (m.text == text && (!accepted || !m.id.startsWith(ChatMessage::localIdPrefix)))
            return true;
    return false;
}

} // namespace

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheMediaColumnWhoseShowInChatHighlightsTheMessage)
{
    TempHome home;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    MainState state;
    AppServices::Options options;
    options.defaults = &defaults;
    options.keychain = &keychain;
    options.apiBaseURL = server->baseURL().toString().chopped(4);
    options.cacheRoot = std::optional<QString>(home.path() + QStringLiteral("/json-cache"));
    options.databaseDirectory = home.path() + QStringLiteral("/db");
    options.net = &net;
    options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
    options.neighbours.mainState = std::make_unique<MainStateLink>(state);
    auto services = std::make_unique<AppServices>(std::move(options));
    {
        RootView view(*services, state);
        view.resize(1100, 700);
        view.show();
        runTask(services->start());
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));

        state.setOpenChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"), QStringLiteral("u2"),
                                          QStringLiteral("direct")));
        ASSERT_TRUE(eventually([&] { return view.findChild<ChatPane*>() != nullptr; }));
        ChatPane* pane = view.findChild<ChatPane*>();
        QPointer<ChatRoomModel> room = qobject_cast<ChatRoomModel*>(pane->room());
        ASSERT_TRUE(room);
        ASSERT_TRUE(eventually([&] { return room && room->isOpened() && shows(*room, QStringLiteral("До встречи"), true); }));

        ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
        ASSERT_NE(side, nullptr);
        EXPECT_FALSE(side->isOpen());
        Q_EMIT pane->header()->infoToggleRequested();
        ASSERT_TRUE(side->isOpen());
        EXPECT_EQ(side->width(), ChatInfoSide::columnWidth);
        EXPECT_EQ(side->geometry().right(), pane->width() - 1);
        EXPECT_GT(side->geometry().top(), pane->header()->geometry().top());

        // The store holds the open chat's messages.
        const auto stored = [&]() -> std::optional<ChatMessage> {
            for (const ChatMessage& m : side->store() ? side->store()->messages() : std::vector<ChatMessage>{})
                if (m.text == QStringLiteral("До встречи"))
                    return m;
            return std::nullopt;
        };
        ASSERT_TRUE(eventually([&] { return stored().has_value(); }));
        side->panel()->showMessageInChat(*stored());
        ASSERT_TRUE(eventually([&] { return room && room->highlightId() == stored()->id && room->highlightOn(); }));

        Q_EMIT pane->header()->infoToggleRequested();
        EXPECT_FALSE(side->isOpen());

        state.setOpenChat(std::nullopt);
        ASSERT_TRUE(eventually([&] { return view.findChild<ChatPane*>() == nullptr; }));
    }
    runTask(services->auth().logout());
}
