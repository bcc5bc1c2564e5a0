// The desktop portal's notifications against a portal of our own on the session bus.

#include "Notifications/PortalNotifications.h"

#include "FakePortalServer.h"
#include "Harness/TestTask.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::FakePortalServer;
using qelt::test::runTask;

namespace {

// Builds a notice of chat "c1" with owner "u1"; the tests vary the message id and the body. The
// default body holds tags on purpose, to show that they reach the portal as typed.
DesktopNotice notice(QString messageId, QString body = QStringLiteral("Аня: <b>привет</b>"))
{
    return DesktopNotice{std::move(messageId), QStringLiteral("c1"), QStringLiteral("Семья"), QStringLiteral("u1"),
                         QStringLiteral("Семья"), std::move(body), QImage()};
}

} // namespace

TEST(PortalNotifications, PostsByMessageIdWithTheChatAsEveryTarget)
{
    // Declared before the centre, so the portal outlives its client.
    FakePortalServer portal;
    ASSERT_TRUE(portal.start());
    // The fake portal's own service name is passed in, which keeps the posts away from the real
    // desktop portal on the same bus.
    PortalNotifications centre(QDBusConnection::sessionBus(), portal.service());
    // Being constructed is not enough: the centre reports itself available only after start() has
    // found the portal.
    EXPECT_FALSE(centre.available());
    runTask(centre.start());
    ASSERT_TRUE(centre.available());

    ASSERT_TRUE(runTask(centre.post(notice(QStringLiteral("m1")))));
    // The same id goes out a second time with another body. The portal sees two posts, while the
    // centre's own record stays at one, as checked below.
    ASSERT_TRUE(runTask(centre.post(notice(QStringLiteral("m1"), QStringLiteral("Аня: ещё")))));
    ASSERT_EQ(portal.shown.size(), 2u);
    // Refers into the portal's list, so it is read in full before the next post adds to that list.
    const FakePortalServer::Shown& s = portal.shown[0];
    EXPECT_EQ(s.id, QStringLiteral("m1"));
    EXPECT_EQ(s.notification.value(QStringLiteral("title")).toString(), QStringLiteral("Семья"));
    // The portal reads plain text: nothing is escaped.
    EXPECT_EQ(s.notification.value(QStringLiteral("body")).toString(), QStringLiteral("Аня: <b>привет</b>"));
    EXPECT_EQ(s.notification.value(QStringLiteral("default-action")).toString(), QStringLiteral("app.open-chat"));
    // The target is the chat id and not the message id: a click has to open "c1", while "m1" names
    // the notice itself.
    EXPECT_EQ(s.notification.value(QStringLiteral("default-action-target")).toString(), QStringLiteral("c1"));
    ASSERT_EQ(s.buttons.size(), 2);
    EXPECT_EQ(s.buttons[0].value(QStringLiteral("label")).toString(), QStringLiteral("Ответить"));
    EXPECT_EQ(s.buttons[0].value(QStringLiteral("action")).toString(), QStringLiteral("app.reply"));
    EXPECT_EQ(s.buttons[1].value(QStringLiteral("action")).toString(), QStringLiteral("app.mark-read"));
    EXPECT_EQ(s.buttons[1].value(QStringLiteral("target")).toString(), QStringLiteral("c1"));
    // The same message replaces its notice: one delivered.
    ASSERT_EQ(centre.delivered().size(), 1u);
    EXPECT_EQ(centre.delivered()[0].owner, QStringLiteral("u1"));

    ASSERT_TRUE(runTask(centre.post(notice(QStringLiteral("m2")))));
    // "unknown" was not posted, so it must cause no removal. After this only "m2" is left for
    // withdrawAll(), which is why the portal hears exactly m1 and then m2.
    centre.withdraw({QStringLiteral("m1"), QStringLiteral("unknown")});
    centre.withdrawAll();
    // Removals travel over the bus and arrive later, so the test polls for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.removed.size() == 2; }, 5000));
    EXPECT_EQ(portal.removed, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_TRUE(centre.delivered().empty());
}

TEST(PortalNotifications, ActionsArriveAsTheNoticeAnswers)
{
    FakePortalServer portal;
    ASSERT_TRUE(portal.start());
    PortalNotifications centre(QDBusConnection::sessionBus(), portal.service());
    runTask(centre.start());
    ASSERT_TRUE(runTask(centre.post(notice(QStringLiteral("m1")))));
    // Both signals write into one list, so their order relative to each other is checked too: the
    // token has to come before the activation it belongs to.
    QStringList order;
    QObject::connect(&centre, &NotificationCenterPort::activationToken,
                     [&order](const QString& token) { order << u"token "_qs + token; });
    QObject::connect(&centre, &NotificationCenterPort::activated,
                     [&order](const QString& id, const QString& action) { order << id + u' ' + action; });
    // The one call with a token. It gives two entries, "token tok" and "m1 default"; the next two
    // calls give one each, which makes the four awaited below.
    portal.invoke(QStringLiteral("m1"), QStringLiteral("app.open-chat"), QStringLiteral("c1"), QStringLiteral("tok"));
    portal.invoke(QStringLiteral("m1"), QStringLiteral("app.reply"), QStringLiteral("c1"));
    portal.invoke(QStringLiteral("m1"), QStringLiteral("app.mark-read"), QStringLiteral("c1"));
    // This id was not posted by the centre, so its action must be dropped. It is invoked last.
    portal.invoke(QStringLiteral("other"), QStringLiteral("app.open-chat"), QStringLiteral("c9"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 5000));
    // The fourth entry can arrive before the stray action has been handled. The short extra wait
    // gives a wrongly forwarded fifth entry time to show up in the comparison.
    QTest::qWait(50);
    // The portal's action names come back as the port's own: app.open-chat becomes "default",
    // app.reply becomes "qelt.reply" and app.mark-read becomes "qelt.markRead".
    EXPECT_EQ(order, (QStringList{QStringLiteral("token tok"), QStringLiteral("m1 default"),
                                  QStringLiteral("m1 qelt.reply"), QStringLiteral("m1 qelt.markRead")}));
}

TEST(PortalNotifications, ARingingCallIsUrgentAndItsButtonsAnswerOrDecline)
{
    FakePortalServer portal;
    ASSERT_TRUE(portal.start());
    PortalNotifications centre(QDBusConnection::sessionBus(), portal.service());
    runTask(centre.start());
    DesktopNotice call = notice(QStringLiteral("call-c1"), QStringLiteral("Входящий звонок"));
    // This flag alone turns an ordinary notice into a call: it changes the priority and swaps both
    // buttons.
    call.incomingCall = true;
    ASSERT_TRUE(runTask(centre.post(call)));
    ASSERT_EQ(portal.shown.size(), 1u);
    const FakePortalServer::Shown& s = portal.shown[0];
    EXPECT_EQ(s.notification.value(QStringLiteral("priority")).toString(), QStringLiteral("urgent"));
    ASSERT_EQ(s.buttons.size(), 2) << "no reply or read mark for a call";
    EXPECT_EQ(s.buttons[0].value(QStringLiteral("label")).toString(), QStringLiteral("Принять"));
    EXPECT_EQ(s.buttons[1].value(QStringLiteral("label")).toString(), QStringLiteral("Отклонить"));
    QStringList order;
    QObject::connect(&centre, &NotificationCenterPort::activated,
                     [&order](const QString& id, const QString& action) { order << id + u' ' + action; });
    // Sends back the action names read from the posted buttons. The names used on the portal's
    // side may change freely, as long as the first button still means accept and the second
    // decline.
    for (const QVariantMap& button : s.buttons)
        portal.invoke(QStringLiteral("call-c1"), button.value(QStringLiteral("action")).toString(), QStringLiteral("c1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("call-c1 qelt.acceptCall"), QStringLiteral("call-c1 qelt.declineCall")}));
}

TEST(PortalNotifications, NoPortalNoNotices)
{
    // No service answers to this name, so start() has to finish normally and leave the centre
    // unavailable.
    PortalNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("ru.soluvan.qelt.test.NoPortal"));
    runTask(centre.start());
    EXPECT_FALSE(centre.available());
}

#include "moc_FakePortalServer.cpp"
