// The ringing call's desktop notice as the call windows make it: the real incoming model
// and panel over the rig's coordinator, and a notification service of our own on the
// session bus.

#include "CallsDesktop/AppCallWindows.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/FakeCallClock.h"
#include "CallHistory/InviteCandidate.h"
#include "Values/JSONValue.h"
#include "Harness/TestTask.h"
#include "Notifications/FreedesktopNotifications.h"
#include "../../account/Notifications/FakeNotificationServer.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

struct NoticeRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    CoordinatorRig coordinator{QStringLiteral("u1"), clock};
    FakeNotificationServer server;
    std::unique_ptr<FreedesktopNotifications> centre;
    bool active = false;
    QStringList sent;
    std::function<void(const CallEvent&)> socket;
    QWidget mainWindow;
    std::unique_ptr<AppCallWindows> windows;

    NoticeRig()
    {
        EXPECT_TRUE(server.start());
        centre = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus(), server.service(), QString(),
                                                            nullptr);
        runTask(centre->start());
        CallPresenterDependencies deps;
        deps.notices = centre.get();
        deps.appActive = [this] { return active; };
        deps.incomingActions.emit = [this](const QString& name, const JSONValue&) { sent << name; };
        deps.incomingActions.callEvents = [this](QObject* context, std::function<void(const CallEvent&)> handler) {
            socket = std::move(handler);
            return QObject::connect(context, &QObject::destroyed, [this] { socket = nullptr; });
        };
        deps.incomingActions.clock = clock;
        windows = std::make_unique<AppCallWindows>(*coordinator.coordinator, std::move(deps),
                                                   CallScreenMedia{[] { return true; }, [](const QString&) {}},
                                                   [this]() -> QWidget* { return &mainWindow; });
    }
    ~NoticeRig()
    {
        windows->closeAll();
        windows.reset();
    }

    void ring(const QString& callId, bool video = false)
    {
        windows->showIncoming(IncomingCallInfo::make(QStringLiteral("dm-2"), callId, QStringLiteral("Борис"), video,
                                                     QStringLiteral("u2")));
    }
    // The service's id of the one notice shown, once it is there.
    uint shownNotice()
    {
        EXPECT_TRUE(waitUntil([&] { return !server.shown.empty(); })) << "no notice was posted";
        return server.shown.empty() ? 0 : server.shown.back().id;
    }
    bool withdrawn(uint id)
    {
        return waitUntil([&] { return std::find(server.closedIds.begin(), server.closedIds.end(), id) != server.closedIds.end(); });
    }
    // Whatever the program asked of the service before this has reached it.
    void settle() { runTask(centre->post(DesktopNotice{QStringLiteral("probe"), {}, {}, {}, {}, {}, {}})); }
    void cancel(const char* json)
    {
        const auto call = CallEvent::fromNameAndData(QStringLiteral("call:cancelled"), JSONValue::fromData(QByteArray(json)));
        if (socket && call)
            socket(*call);
    }
    QAbstractButton* panelButton(const QString& name) const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("incomingCallPanel") && w->isVisible())
                return w->findChild<QAbstractButton*>(name);
        return nullptr;
    }
    bool ringing() const { return windows->incoming().model() && !windows->incoming().model()->closed(); }
};

} // namespace

TEST(IncomingCallNotice, IsPostedOnlyWhileTheProgramIsInTheBackground)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        NoticeRig rig;
        rig.active = active;
        rig.ring(QStringLiteral("c1"), true);
        ASSERT_TRUE(rig.ringing());
        rig.settle();
        std::vector<FakeNotificationServer::Shown> calls;
        for (const auto& s : rig.server.shown)
            if (s.summary == QStringLiteral("Борис"))
                calls.push_back(s);
        if (active) {
            EXPECT_TRUE(calls.empty()) << "a notice while the program is in front";
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].body, QStringLiteral("Входящий видеозвонок\nНажмите, чтобы ответить"));
        EXPECT_EQ(calls[0].actions,
                  (QStringList{QStringLiteral("default"), QStringLiteral("Открыть"), QStringLiteral("qelt.acceptCall"),
                               QStringLiteral("Принять"), QStringLiteral("qelt.declineCall"), QStringLiteral("Отклонить")}));
    }
}

TEST(IncomingCallNotice, GoesWithThePanelOnEveryWayOut)
{
    struct Way {
        const char* what;
        std::function<void(NoticeRig&)> act;
    };
    const Way ways[] = {
        {"answered on the panel", [](NoticeRig& r) { ASSERT_TRUE(r.panelButton(QStringLiteral("accept"))); r.panelButton(QStringLiteral("accept"))->click(); }},
        {"declined on the panel", [](NoticeRig& r) { ASSERT_TRUE(r.panelButton(QStringLiteral("decline"))); r.panelButton(QStringLiteral("decline"))->click(); }},
        {"cancelled by the caller", [](NoticeRig& r) { r.cancel(R"({"roomId":"dm-2","callId":"c1"})"); }},
        {"not answered in time", [](NoticeRig& r) { r.clock->advance(CallUI::Incoming::noAnswerTimeout + 1); }},
        {"the account signed out", [](NoticeRig& r) { r.windows->closeAll(); }},
        {"a call window opened", [](NoticeRig& r) {
             r.windows->open(CallUI::Route{QStringLiteral("dm-3"), QStringLiteral("Вера"), false, false, std::nullopt});
         }},
        {"another call rang", [](NoticeRig& r) { r.ring(QStringLiteral("c2")); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        NoticeRig rig;
        rig.ring(QStringLiteral("c1"));
        const uint id = rig.shownNotice();
        way.act(rig);
        EXPECT_FALSE(rig.windows->incoming().model() && rig.windows->incoming().model()->info().callId == "c1")
            << "the panel went";
        EXPECT_TRUE(rig.withdrawn(id)) << "the notice stayed";
    }
}

TEST(IncomingCallNotice, AClickBringsTheProgramAndThePanelForwardWithoutAnswering)
{
    NoticeRig rig;
    rig.ring(QStringLiteral("c1"));
    const uint id = rig.shownNotice();
    ASSERT_FALSE(rig.mainWindow.isVisible());
    rig.server.invoke(id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return rig.mainWindow.isVisible(); })) << "the program came forward";
    EXPECT_TRUE(rig.panelButton(QStringLiteral("accept"))) << "the panel shows";
    EXPECT_TRUE(rig.ringing()) << "a click only brings the call forward";
    EXPECT_TRUE(rig.sent.isEmpty());
}

TEST(IncomingCallNotice, ItsButtonsAnswerOrDeclineTheRingingCallAsThePanelWould)
{
    struct Case {
        const char* what;
        bool video;
        QString action;
        bool answered;
        QStringList sent;
    };
    const Case cases[] = {
        {"a voice call accepted", false, NotificationCenterPort::acceptCallAction, true, {}},
        // The camera never comes on unasked: as the panel's "Без видео".
        {"a video call accepted", true, NotificationCenterPort::acceptCallAction, true, {}},
        {"declined", true, NotificationCenterPort::declineCallAction, false, {QStringLiteral("call:decline")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeRig rig;
        rig.ring(QStringLiteral("c1"), c.video);
        const uint id = rig.shownNotice();
        rig.server.invoke(id, c.action);
        ASSERT_TRUE(waitUntil([&] { return !rig.ringing(); })) << "the panel still rings";
        EXPECT_EQ(rig.sent, c.sent);
        CallScreenControllerPort* screen = rig.windows->presenter().controller();
        EXPECT_EQ(screen != nullptr, c.answered) << "the call window";
        if (screen) {
            EXPECT_EQ(screen->route().roomId, QStringLiteral("dm-2"));
            EXPECT_FALSE(screen->route().video) << "the camera came on unasked";
            EXPECT_TRUE(screen->route().incoming);
        }
        EXPECT_TRUE(rig.withdrawn(id));
    }
}

TEST(IncomingCallNotice, AnAnswerAfterTheCallEndedDoesNothing)
{
    for (const QString& action : {NotificationCenterPort::acceptCallAction, NotificationCenterPort::declineCallAction}) {
        SCOPED_TRACE(action.toStdString());
        NoticeRig rig;
        rig.ring(QStringLiteral("c1"));
        const uint first = rig.shownNotice();
        rig.cancel(R"({"roomId":"dm-2","callId":"c1"})");
        ASSERT_TRUE(rig.withdrawn(first));
        // The room rings again with a new call; the old notice's late answer is not for it.
        rig.ring(QStringLiteral("c2"));
        ASSERT_TRUE(waitUntil([&] { return rig.server.shown.size() == 2; }));
        rig.server.invoke(first, action);
        rig.server.invoke(first, QStringLiteral("default"));
        rig.settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(rig.ringing()) << "the new call was answered by the old notice";
        EXPECT_EQ(rig.windows->incoming().model()->info().callId, QStringLiteral("c2"));
        EXPECT_TRUE(rig.sent.isEmpty());
        EXPECT_FALSE(rig.windows->presenter().controller());
        EXPECT_FALSE(rig.mainWindow.isVisible());
    }
}
