#pragma once
// The application's real container and main view over a server, signed in, with a
// chat open in its pane: the set-up the pane's tests against the fake server share.

#include "AppServerOptions.h"

#include "ChatPane/ChatPane.h"
#include "MainState/MainState.h"
#include "Services/AppServices.h"
#include "Services/MainStateLink.h"
#include "Services/RootWiring.h"

#include "Account/AuthSession.h"
#include "ChatRoom/ChatRoomModel.h"
#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qelt::test {

// The message of that text in the room, once the server took it.
inline std::optional<ChatMessage> accepted(const ChatPaneRoom& room, const QString& text)
{
    for (const ChatMessage& m : room.messages())
        if (m.text == text && !m.isLocal())
            return m;
    return std::nullopt;
}

// The container with its main state and root view, shown.
class SignedInApp {
public:
    static constexpr std::chrono::milliseconds patience = std::chrono::seconds(15);

    // `configure` may replace the container's neighbours before it is made.
    using Configure = std::function<void(AppServices::Options&, MainState&)>;

    SignedInApp(const QString& apiBase, const QString& homePath, const Configure& configure = {})
    {
        AppServices::Options options = serverAppOptions(apiBase, homePath, defaults, keychain, net);
        options.neighbours.mainState = std::make_unique<MainStateLink>(state);
        if (configure)
            configure(options, state);
        services = std::make_unique<AppServices>(std::move(options));
        view = std::make_unique<RootView>(RootWiring::services(*services, state));
        view->resize(1000, 700);
        view->show();
    }
    ~SignedInApp()
    {
        view.reset();
        runTask(services->signOut());
        services.reset();
    }
    SignedInApp(const SignedInApp&) = delete;
    SignedInApp& operator=(const SignedInApp&) = delete;

    // Starts the container and signs in, until the main view shows and the socket is up; the
    // socket only once the window's first frame is out, so not while the test holds it.
    ::testing::AssertionResult signIn(const QString& login, const QString& password)
    {
        runTask(services->start());
        if (!waitUntil([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }, patience))
            return ::testing::AssertionFailure() << "the sign-in page did not come";
        if (!runTask(services->auth().login(login, password)))
            return ::testing::AssertionFailure() << "the login failed";
        if (!waitUntil([&] { return view->page() == RootPage::main; }, patience))
            return ::testing::AssertionFailure() << "the main view did not come";
        if (services->firstFrame().isOpen() && !waitUntil([&] { return services->socket().isConnected(); }, patience))
            return ::testing::AssertionFailure() << "the socket did not connect";
        return ::testing::AssertionSuccess();
    }

    // Opens the chat; its pane once the main view shows one, or null.
    ChatPane* openChat(const ChatRoute& route)
    {
        state.setOpenChat(route);
        waitUntil([&] { return view->findChild<ChatPane*>() != nullptr; }, patience);
        return view->findChild<ChatPane*>();
    }
    // Closes the open chat; false when its pane stays.
    bool closeChat()
    {
        QPointer<ChatPane> shown = view->findChild<ChatPane*>();
        state.setOpenChat(std::nullopt);
        // The pane goes on a later turn than the change that replaced it.
        return waitUntil([&] { return !shown && view->findChild<ChatPane*>() == nullptr; }, patience);
    }

    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    MainState state;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<RootView> view;
};

// The room of a chat pane, as the container made it.
inline ChatRoomModel* liveRoom(ChatPane* pane)
{
    return pane ? qobject_cast<ChatRoomModel*>(pane->room()) : nullptr;
}

// Alice over the fake server seeded with the list pane's chats, in her direct chat
// with Bob ("lp-peer"), whose history ends with "До встречи".
class ChatWithBob {
public:
    ChatWithBob()
        : server(seeded())
        , app(server->baseURL().toString().chopped(4), home.path())
    {
    }

    // Signs in and opens the chat, until its room shows the seeded history.
    ::testing::AssertionResult open()
    {
        if (auto signedIn = app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")); !signedIn)
            return signedIn;
        pane = app.openChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"), QStringLiteral("u2"),
                                            QStringLiteral("direct")));
        room = liveRoom(pane);
        if (!room)
            return ::testing::AssertionFailure() << "no pane over a live room";
        if (!waitUntil([&] { return room && room->isOpened() && accepted(*room, QStringLiteral("До встречи")); },
                       SignedInApp::patience))
            return ::testing::AssertionFailure() << "the seeded history did not show";
        return ::testing::AssertionSuccess();
    }

    TempHome home;
    std::unique_ptr<TestServer> server;
    SignedInApp app;
    ChatPane* pane = nullptr;
    QPointer<ChatRoomModel> room;

    // The fake server seeded with the list pane's chats.
    static std::unique_ptr<TestServer> seeded()
    {
        auto server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
        return server;
    }
};

} // namespace qelt::test
