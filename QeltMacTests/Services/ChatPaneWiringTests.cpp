// The main view over the application's real container, signed in to the fake server:
// opening a chat shows a pane over a live room model that sends what is typed.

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
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Takes one chat through its whole life in the main view: MainState names the chat, the view
// builds a pane around a room model, and closing it destroys both. What the user types goes from
// the text field through the room to the server and returns as an accepted message. Presence takes
// the other direction, from the room to the header. The steps share one session and depend on
// their order, and the view must be gone before the final logout.
struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

// Returns true as soon as the condition holds and false once 15 seconds have passed without it.
// Events are handled between the tests, because the replies it waits for are delivered on this
// thread.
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

// With accepted set, a message that still has a local id does not count, so true means the server
// has taken the text. Without it, the local echo is enough.
bool shows(const ChatRoomPort& room, const QString& text, bool accepted)
{
    for (const ChatMessage& m : room.messages())
        if (m.text == text && (!accepted || !m.id.startsWith(ChatMessage::localIdPrefix)))
            return true;
    return false;
}

} // namespace

TEST(ChatPaneWiring, AnOpenedChatShowsAPaneOverALiveRoomThatSendsAndClosesWithIt)
{
    TempHome home;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    MainState state;
    AppServices::Options options;
    // Options keeps plain pointers to the defaults, the keychain and the net. They are declared
    // above services and are therefore destroyed after it.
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
        view.resize(1000, 700);
        view.show();
        // The keychain is new and empty, so starting ends in the unauthenticated state. The login
        // waits for that status so as not to overlap with the start.
        runTask(services->start());
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
        // The chat is opened with the socket already up, so the rest of the test runs over a live
        // connection.
        ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));

        state.setOpenChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"), QStringLiteral("u2"),
                                          QStringLiteral("direct")));
        ASSERT_TRUE(eventually([&] { return view.findChild<ChatPane*>() != nullptr; }));
        ChatPane* pane = view.findChild<ChatPane*>();
        // Watches the room without owning it: the pointer turns null with the room's deletion,
        // which the end of the test checks.
        QPointer<ChatRoomModel> room = qobject_cast<ChatRoomModel*>(pane->room());
        ASSERT_TRUE(room);
        EXPECT_EQ(room->chatId(), QStringLiteral("lp-peer"));
        ASSERT_TRUE(eventually([&] { return room && room->isOpened() && shows(*room, QStringLiteral("До встречи"), true); }));

        // The room fetches the peer's presence as it loads; the header follows each change.
        ASSERT_TRUE(eventually([&] { return room && room->peerPresence().has_value(); }));
        // Changes a copy of the fetched presence, so its other fields keep the server's values.
        // The first fetch must be over by now, or its answer could replace the value set here.
        PeerPresence online = *room->peerPresence();
        online.online = true;
        room->setPeerPresence(online);
        // Read with no wait in between: the header has to update within setPeerPresence.
        EXPECT_EQ(pane->header()->subtitleLabel()->text(), QStringLiteral("в сети"));

        pane->textField()->insert(QStringLiteral("Привет из окна"));
        QTest::keyClick(pane->textField(), Qt::Key_Return);
        // The field empties on Return itself, before the server answers; the wait below covers the
        // answer.
        EXPECT_TRUE(pane->textField()->text().isEmpty());
        ASSERT_TRUE(eventually([&] { return room && shows(*room, QStringLiteral("Привет из окна"), true); }));

        // A reaction chip of the feed reaches the server, and the room shows its answer.
        QString seededId;
        for (const ChatMessage& m : room->messages())
            if (m.text == QStringLiteral("До встречи"))
                seededId = m.id;
        // Emits the feed's signal in place of a click on a chip, so the test covers the path from
        // the feed to the room and the server without depending on the chip's position.
        Q_EMIT pane->feed()->reactionToggled(seededId, QStringLiteral("👍"));
        ASSERT_TRUE(eventually([&] {
            // If the room is gone, the loop runs over an empty vector and the condition is simply
            // false. Otherwise it runs over a copy of the messages.
            for (const ChatMessage& m : room ? room->messages() : std::vector<ChatMessage>{})
                if (m.id == seededId && !m.reactions.empty())
                    return true;
            return false;
        }));

        // An empty route closes the chat. The pane is removed first, and the room must not outlive
        // it.
        state.setOpenChat(std::nullopt);
        ASSERT_TRUE(eventually([&] { return view.findChild<ChatPane*>() == nullptr; }));
        EXPECT_FALSE(room);
    }
    // Runs after the view's scope, so no widget is there to react to the account leaving, while
    // the container is still alive to do the work.
    runTask(services->auth().logout());
}
