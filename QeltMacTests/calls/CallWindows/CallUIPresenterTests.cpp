#include "CallWindows/CallUIPresenter.h"

#include "Account/LocalSettingsStore.h"
#include "TwoPartyCall.h"
#include "CallWindows/CallWindow.h"
#include "Harness/TestTask.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The engine's call, with the remote video and the share set by the test.
class TestCallState final : public EngineBackedCallState {
public:
    explicit TestCallState(std::shared_ptr<CallEngine> engine)
        : EngineBackedCallState(TwoPartyCall::quietMedia()), m_engine(std::move(engine))
    {
        connect(m_engine.get(), &CallEngine::changed, this, &CallScreenState::objectWillChange);
    }
    QSet<QString> videoFrom;
    bool sharing = false;
    QList<bool> stops;
    bool hasRemoteVideo(const QString& id) const override { return videoFrom.contains(id); }
    bool isScreenSharing() const override { return sharing; }
    void stopScreenShare(bool turnCameraOn) override { stops << turnCameraOn; }

protected:
    const std::shared_ptr<CallEngine>& engine() const override { return m_engine; }

private:
    std::shared_ptr<CallEngine> m_engine;
};

struct FakeController final : CallScreenControllerPort {
    FakeController(CallScreenState& call, CallUI::Route route, CallScreenHost host, QStringList& log)
        : call(call), m_route(std::move(route)), host(std::move(host)), log(log)
    {
    }
    CallScreenState& call;
    CallUI::Route m_route;
    CallScreenHost host;
    QStringList& log;
    bool m_stopped = false;
    const CallUI::Route& route() const override { return m_route; }
    bool stopped() const override { return m_stopped; }
    void start() override { log << QStringLiteral("start ") + m_route.roomId; }
    void close() override
    {
        m_stopped = true;
        call.setScreenOpen(false);
        log << QStringLiteral("close ") + m_route.roomId;
    }
    void requestClose() override { log << QStringLiteral("requestClose"); }
    void toggleCamera() override { log << QStringLiteral("camera"); }
    void toggleScreenShare() override { log << QStringLiteral("share"); }
    QCoro::Task<void> awaitPendingTask() override
    {
        log << QStringLiteral("hang up");
        co_return;
    }
    void setOwnWindowNumbers(std::function<QList<quintptr>()>) override {}
};

struct FakeIncoming final : IncomingCallPanelModel {
    QStringList& log;
    explicit FakeIncoming(QStringList& log) : log(log) {}
    void stop() override { log << QStringLiteral("incoming stopped"); }
    bool isClosed() const override { return false; }
    void closeAsCancelled() override { log << QStringLiteral("incoming cancelled"); }
};

void settle() { QCoreApplication::processEvents(); }

struct PresenterRig : TwoPartyCall {
    std::shared_ptr<TestCallState> call;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    ViewTheme theme;
    CallReturnState state;
    QStringList log;
    std::function<void(bool)> finishInvite;
    FakeController* controller = nullptr;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<CallUIPresenter> presenter;

    explicit PresenterRig(CallReturnStyle style = CallReturnStyle::floating)
    {
        store.setCallReturnStyle(style);
        call = std::make_shared<TestCallState>(one.engine);

        CallUIPresenter::Dependencies deps;
        deps.theme = &theme;
        deps.localSettings = &store;
        deps.returnState = &state;
        deps.defaults = &defaults;
        deps.announce = [this](const QString& text) { log << QStringLiteral("spoken ") + text; };
        deps.mainWindow = [this] { return mainWindow.get(); };
        deps.makeController = [this](CallScreenState& c, const CallUI::Route& route, CallScreenHost host) {
            auto made = std::make_unique<FakeController>(c, route, std::move(host), log);
            controller = made.get();
            return std::unique_ptr<CallScreenControllerPort>(std::move(made));
        };
        deps.makeScreen = [](CallScreenControllerPort&) { return new QLabel(QStringLiteral("экран звонка")); };
        deps.makeInviteSheet = [this](QWidget*, std::function<void(bool)> finish) {
            finishInvite = std::move(finish);
            return new QWidget;
        };
        presenter = std::make_unique<CallUIPresenter>(call, std::move(deps));
    }

    CallUI::Route route(const QString& room, bool video = false, std::optional<bool> direct = true) const
    {
        return {room, QStringLiteral("Маша"), video, false, direct};
    }
    // The screen goes away while the call goes on.
    void minimise()
    {
        controller->host.close();
        settle();
    }
    void changed()
    {
        Q_EMIT one.engine->changed();
        settle();
    }
};

} // namespace

TEST(CallUIPresenter, TheSameRoomOnlyRaisesAndAnotherReplacesTheScreen)
{
    PresenterRig rig;
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    FakeController* first = rig.controller;
    ASSERT_TRUE(first);
    ASSERT_TRUE(rig.presenter->callWindow()->isVisible());
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    EXPECT_EQ(rig.presenter->controller(), first) << "the screen of that room is up already";

    bool invited = true;
    bool answered = false;
    auto inviting = [](CallUIPresenter* presenter, bool* invited, bool* answered) -> QCoro::Task<void> {
        *invited = co_await presenter->presentInvite();
        *answered = true;
    }(rig.presenter.get(), &invited, &answered);
    ASSERT_TRUE(rig.presenter->inviteSheet());
    EXPECT_FALSE(runTask(rig.presenter->presentInvite())) << "one invite sheet at a time";
    rig.presenter->setIncoming(std::make_unique<FakeIncoming>(rig.log), new QWidget);

    rig.presenter->present(rig.route(QStringLiteral("dm-5")));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(invited) << "a pending invite is answered with false";
    EXPECT_FALSE(rig.presenter->inviteSheet());
    EXPECT_FALSE(rig.presenter->incomingPanel());
    EXPECT_NE(rig.presenter->controller(), nullptr);
    EXPECT_EQ(rig.presenter->controller()->route().roomId, QStringLiteral("dm-5"));
    EXPECT_EQ(rig.log.mid(0, 4), (QStringList{QStringLiteral("start dm-2"), QStringLiteral("close dm-2"),
                                              QStringLiteral("incoming stopped"), QStringLiteral("start dm-5")}));
}

TEST(CallUIPresenter, TheWindowIsSizedByItsFirstRouteAndThenKept)
{
    struct Row {
        const char* name;
        bool video;
        std::optional<bool> direct;
        QSize size;
    };
    const Row rows[] = {
        {"a video call", true, true, CallUIPresenter::videoWindowSize},
        {"a group voice call", false, false, CallUIPresenter::videoWindowSize},
        {"a voice call of unknown kind", false, std::nullopt, CallUIPresenter::audioWindowSize},
    };
    for (const Row& row : rows) {
        PresenterRig rig;
        rig.presenter->present(rig.route(QStringLiteral("dm-2"), row.video, row.direct));
        EXPECT_EQ(rig.presenter->callWindow()->size(), row.size) << row.name;
        rig.presenter->present(rig.route(QStringLiteral("dm-8"), !row.video, true));
        EXPECT_EQ(rig.presenter->callWindow()->size(), row.size) << row.name << ": a reused window keeps its size";
    }
}

TEST(CallUIPresenter, TheWindowsFrameIsKeptForTheNextLaunchPerKindOfCall)
{
    UserDefaults defaults{UserDefaults::inMemory};
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect moved(area.x() + 10, area.y() + 5, CallUIPresenter::minimumWindowSize.width() + 20,
                      CallUIPresenter::minimumWindowSize.height() + 1);
    {
        PresenterRig rig;
        rig.presenter = nullptr;
        // A presenter over these defaults, as the next launch makes it.
        CallUIPresenter::Dependencies deps;
        deps.defaults = &defaults;
        deps.makeController = [&rig](CallScreenState& c, const CallUI::Route& route, CallScreenHost host) {
            return std::unique_ptr<CallScreenControllerPort>(
                std::make_unique<FakeController>(c, route, std::move(host), rig.log));
        };
        CallUIPresenter first(rig.call, deps);
        first.present(rig.route(QStringLiteral("dm-2"), true));
        first.callWindow()->setGeometry(moved);
        first.hideCallWindow();

        CallUIPresenter next(rig.call, deps);
        next.present(rig.route(QStringLiteral("dm-2"), true));
        EXPECT_EQ(next.callWindow()->geometry(), moved) << "the video window comes back where it was";
        CallUIPresenter voice(rig.call, deps);
        voice.present(rig.route(QStringLiteral("dm-2"), false));
        EXPECT_EQ(voice.callWindow()->size(), CallUIPresenter::audioWindowSize) << "voice calls keep their own frame";
    }
}

// A call that ends hands the keys back to the main window, not to whatever the window
// system picks next.
TEST(CallUIPresenter, TheKeysGoBackToTheMainWindowWhenTheCallWindowCloses)
{
    PresenterRig rig;
    rig.mainWindow = std::make_unique<QWidget>();
    rig.mainWindow->show();
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    QWidget* window = rig.presenter->callWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
    rig.presenter->closeCallWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == rig.mainWindow.get(); }, 500));
}

TEST(CallUIPresenter, AWindowWithoutAControllerCanStillBeClosed)
{
    PresenterRig rig;
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    rig.presenter->callWindow()->close();
    EXPECT_EQ(rig.log.last(), QStringLiteral("requestClose")) << "the controller decides";
    EXPECT_TRUE(rig.presenter->callWindow()->isVisible());

    rig.presenter->dropController(); // a rebuild that failed halfway
    rig.presenter->callWindow()->close();
    EXPECT_FALSE(rig.presenter->callWindow()->isVisible()) << "the close button must always work";
}

TEST(CallUIPresenter, TheMiniPanelFollowsTheVideoKeepsItsPlaceAndStaysOnScreen)
{
    PresenterRig rig;
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    rig.minimise();
    ASSERT_TRUE(rig.state.minimized());
    ASSERT_TRUE(rig.presenter->mini());
    EXPECT_FALSE(rig.presenter->miniVideo());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(rig.presenter->mini()->frameGeometry().right() + 1, area.x() + area.width() - 16) << "top right";

    rig.call->videoFrom.insert(QStringLiteral("u2"));
    rig.one.engine->peers().value(QStringLiteral("u2"))->remoteCameraOff = false; // its camera came on
    rig.changed();
    ASSERT_TRUE(rig.presenter->miniVideo());
    const QPoint corner = rig.presenter->mini()->pos();

    rig.presenter->mini()->move(corner - QPoint(200, -100)); // the user drags it
    const QPoint dragged = rig.presenter->mini()->pos();
    rig.one.engine->peers().value(QStringLiteral("u2"))->remoteCameraOff = true;
    rig.changed();
    EXPECT_FALSE(rig.presenter->miniVideo());
    EXPECT_EQ(rig.presenter->mini()->pos(), dragged) << "rebuilt where it was";

    // A place left on a monitor that is gone.
    rig.presenter->mini()->move(area.right() + 5000, area.bottom() + 3000);
    rig.presenter->returnToCall();
    settle();
    EXPECT_FALSE(rig.presenter->mini()) << "no mini panel beside the call screen";
    rig.minimise();
    ASSERT_TRUE(rig.presenter->mini());
    EXPECT_TRUE(area.contains(rig.presenter->mini()->frameGeometry())) << "a stored place is kept on a screen";

    rig.two.engine->leave();
    rig.server.deliver();
    settle();
    ASSERT_FALSE(rig.one.engine->active());
    EXPECT_FALSE(rig.presenter->mini());
    EXPECT_FALSE(rig.state.active());
    EXPECT_EQ(rig.state.target(), nullptr);
    EXPECT_FALSE(rig.presenter->miniOrigin()) << "the next call's panel starts at the top right";
}

TEST(CallUIPresenter, TheBannerStyleShowsNoMiniPanelUntilTheStyleChanges)
{
    PresenterRig rig(CallReturnStyle::banner);
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    rig.minimise();
    EXPECT_TRUE(rig.state.minimized());
    EXPECT_FALSE(rig.presenter->mini());
    rig.store.setCallReturnStyle(CallReturnStyle::floating);
    settle();
    EXPECT_TRUE(rig.presenter->mini()) << "the style change refreshes at once";
    rig.store.setCallReturnStyle(CallReturnStyle::banner);
    settle();
    EXPECT_FALSE(rig.presenter->mini());
}

TEST(CallUIPresenter, TheMenuShareCommandBringsTheScreenBackOrStopsTheShare)
{
    PresenterRig rig;
    rig.presenter->present(rig.route(QStringLiteral("dm-2")));
    rig.minimise();
    rig.log.clear();
    rig.presenter->toggleScreenShare();
    EXPECT_EQ(rig.log, (QStringList{QStringLiteral("start dm-2"), QStringLiteral("share")}))
        << "the call screen first, then its share";
    rig.call->sharing = true;
    rig.presenter->toggleScreenShare();
    EXPECT_EQ(rig.call->stops, QList<bool>{false}) << "stopped without the camera";

    rig.presenter->showToast(QStringLiteral("Снимок сохранён"));
    EXPECT_EQ(rig.log.last(), QStringLiteral("spoken Снимок сохранён"));
}

// The window manager's minimise button leaves the screen open in an iconic window: the way
// back shows, and every way back (the menu, the return bar, the mini panel: each the
// target's returnToCall) brings that window back, not minimised, with its screen kept.
TEST(CallUIPresenter, AWindowTheWindowManagerMinimisedComesBackFromTheWayBack)
{
    for (const CallReturnStyle style : {CallReturnStyle::floating, CallReturnStyle::banner}) {
        SCOPED_TRACE(int(style));
        PresenterRig rig(style);
        rig.presenter->present(rig.route(QStringLiteral("dm-2")));
        rig.call->setScreenOpen(true); // as the real screen does while it runs
        settle();
        FakeController* screen = rig.controller;
        CallWindow* window = rig.presenter->callWindow();
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_FALSE(rig.state.minimized());

        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        settle();
        EXPECT_TRUE(rig.state.minimized()) << "the return bar's and the menu's cue";
        EXPECT_EQ(bool(rig.presenter->mini()), style == CallReturnStyle::floating);

        rig.state.target()->returnToCall();
        settle();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(rig.state.minimized());
        EXPECT_FALSE(rig.presenter->mini());
        EXPECT_EQ(rig.presenter->controller(), screen) << "the running screen, not a new one";
    }
}
