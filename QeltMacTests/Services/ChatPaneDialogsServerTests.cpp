// The pane's dialogs and commands over a live room signed in to the fake server: Esc
// and a pending info request move the info column; a pin chosen in the pin dialog and
// a confirmed delete reach the server and the chat shows their outcome; the main
// window's close request closes the chat.

#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPaneCommands.h"
#include "ChatPane/PinnedBar.h"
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
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Walks one signed-in session through a fixed chain of steps, where a later step uses what an
// earlier one left behind: the login gives the main page, the page gives the pane, and the pane
// gives the room and the commands. User actions enter through the header, the text field, the
// dialogs or MainState, and their results are read back from the room model or the widgets.
// Network results are polled with soon, while plain expectations right after an action require it
// to take effect at once. The view is destroyed before the logout, and the container outlives
// both.
struct SilentPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

// Polls the condition while running the event loop, since replies and widget changes arrive on
// this same thread. The condition is tested before the deadline, so one that already holds returns
// true without handling an event.
bool soon(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(std::chrono::seconds{15});
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The 20 ms cap the time of one pass and are not a sleep: with no events pending the call
        // returns at once and the condition is tested again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Finds the first message with this text that no longer has a local id, so a sent text counts once
// the server has given it an id. The result is a copy and stays valid when the room's list
// changes.
std::optional<ChatMessage> accepted(const ChatRoomPort& room, const QString& text)
{
    for (const ChatMessage& m : room.messages())
        if (m.text == text && !m.id.startsWith(ChatMessage::localIdPrefix))
            return m;
    return std::nullopt;
}

// Clicks the button whose label equals the text exactly. It returns void because ASSERT_TRUE and
// FAIL need that, and their failure ends this helper but not the test that called it.
void press(QMessageBox* box, const QString& text)
{
    ASSERT_TRUE(box);
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) {
            // The click runs its handlers before it returns and they may close the dialog, so
            // neither the box nor its buttons are touched afterwards.
            b->click();
            return;
        }
    FAIL() << text.toStdString();
}

} // namespace

TEST(ChatPaneDialogs, APinChosenAndADeleteConfirmedReachTheServerAndACloseRequestClosesTheChat)
{
    TempHome home;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<SilentPath>()};
    MainState state;
    AppServices::Options options;
    // The container gets plain pointers to these locals, and the link below refers to state. All
    // of them are declared before services, so they are destroyed after it.
    options.defaults = &defaults;
    options.keychain = &keychain;
    options.apiBaseURL = server->baseURL().toString().chopped(4);
    options.cacheRoot = std::optional<QString>(home.path() + QStringLiteral("/json-cache"));
    options.databaseDirectory = home.path() + QStringLiteral("/db");
    options.net = &net;
    // A retry goes on at once whatever its number, so pauses do not use up the 15 seconds that
    // soon allows.
    options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
    options.neighbours.mainState = std::make_unique<MainStateLink>(state);
    auto services = std::make_unique<AppServices>(std::move(options));
    {
        // The inner scope ends the view while services and state, which it was built on, are still
        // alive.
        RootView view(*services, state);
        view.resize(1000, 700);
        view.show();
        runTask(services->start());
        ASSERT_TRUE(soon([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        ASSERT_TRUE(soon([&] { return view.page() == RootPage::main; }));

        state.setOpenChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"), QStringLiteral("u2"),
                                          QStringLiteral("direct")));
        ASSERT_TRUE(soon([&] { return view.findChild<ChatPane*>() != nullptr; }));
        ChatPane* pane = view.findChild<ChatPane*>();
        // A QPointer becomes null when the room is deleted. The waits below can therefore test it
        // before use, and the last check can tell that the room went with its pane.
        QPointer<ChatRoomModel> room = qobject_cast<ChatRoomModel*>(pane->room());
        auto* commands = pane->findChild<ChatPaneCommands*>();
        ASSERT_TRUE(room && commands);
        ASSERT_TRUE(soon([&] { return room && accepted(*room, QStringLiteral("До встречи")); }));

        // The info column follows the pane's panels: the header opens it, Esc closes it,
        // and the window's pending request for this chat opens it again.
        ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
        ASSERT_TRUE(side);
        Q_EMIT pane->header()->infoToggleRequested();
        ASSERT_TRUE(side->isOpen());
        QTest::keyClick(pane->textField(), Qt::Key_Escape);
        EXPECT_FALSE(side->isOpen());
        // The Esc that closed the column must stop there and leave the chat open.
        EXPECT_TRUE(state.openChat().has_value());
        // The id is that of the open chat, so the request is taken and cleared inside this call;
        // no events are run before the checks.
        state.setPendingInfoChatId(QStringLiteral("lp-peer"));
        EXPECT_TRUE(side->isOpen());
        EXPECT_FALSE(state.pendingInfoChatId().has_value());
        QTest::keyClick(pane->textField(), Qt::Key_Escape);
        EXPECT_FALSE(side->isOpen());

        const ChatMessage seeded = *accepted(*room, QStringLiteral("До встречи"));
        commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::pin), seeded);
        // The dialog has to exist as soon as perform returns, so perform may not block until the
        // user answers.
        press(commands->dialogs()->pinDialog(), QStringLiteral("7 дней"));
        ASSERT_TRUE(soon([&] { return room && !room->pins().empty(); }));
        const PinnedMessage pinned = room->pins().front();
        EXPECT_EQ(pinned.message.id, seeded.id);
        ASSERT_TRUE(pinned.pinnedUntil);
        // Seven days are 168 hours: 168 * 3600 * 1'000'000 = 604'800'000'000 microseconds. That
        // does not fit in 32 bits, hence the qint64 on the first factor.
        EXPECT_EQ(pinned.pinnedUntil->microsecondsSinceEpoch - pinned.pinnedAt.microsecondsSinceEpoch,
                  qint64(168) * 3600 * 1'000'000);
        EXPECT_TRUE(soon([&] { return pane->pinnedBar()->isVisible(); }));

        pane->textField()->insert(QStringLiteral("Это я удалю"));
        QTest::keyClick(pane->textField(), Qt::Key_Return);
        ASSERT_TRUE(soon([&] { return room && accepted(*room, QStringLiteral("Это я удалю")); }));
        // Taken after the wait, so the delete command gets the message with its server id and not
        // the local one.
        const ChatMessage own = *accepted(*room, QStringLiteral("Это я удалю"));
        commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::remove), own);
        press(commands->dialogs()->deleteDialog(), QStringLiteral("Удалить"));
        EXPECT_TRUE(soon([&] { return room && !accepted(*room, QStringLiteral("Это я удалю")); }));

        state.send(MainState::Request::closeChat);
        EXPECT_FALSE(state.openChat().has_value());
        // The state is cleared at once, but the pane may go later, so its removal is waited for.
        ASSERT_TRUE(soon([&] { return view.findChild<ChatPane*>() == nullptr; }));
        EXPECT_FALSE(room);
    }
    runTask(services->auth().logout());
}
