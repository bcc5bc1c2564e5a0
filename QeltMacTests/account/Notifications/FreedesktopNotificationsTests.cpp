// The D-Bus adapter against a notification service of our own on the session bus.

#include "Notifications/FreedesktopNotifications.h"

#include "FakeNotificationServer.h"
#include "Harness/TestTask.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace qelt;
using qelt::test::FakeNotificationServer;
using qelt::test::runTask;

namespace {

DesktopNotice notice(QString messageId, QString chatId = QStringLiteral("c1"), QString owner = QStringLiteral("u1"))
{
    return DesktopNotice{std::move(messageId), std::move(chatId), QStringLiteral("Семья"), std::move(owner),
                         QStringLiteral("Семья"), QStringLiteral("Аня: привет"), QImage()};
}

struct Adapter {
    FakeNotificationServer server;
    std::unique_ptr<FreedesktopNotifications> centre;

    explicit Adapter(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")},
                     QString ledger = {}, SerialQueue* worker = nullptr)
    {
        server.capabilities = std::move(capabilities);
        EXPECT_TRUE(server.start());
        centre = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus(), server.service(),
                                                            std::move(ledger), worker);
        runTask(centre->start());
    }
};

} // namespace

TEST(FreedesktopNotifications, PostsOneNoticePerMessageWithItsHints)
{
    Adapter a;
    ASSERT_TRUE(a.centre->available());
    ASSERT_TRUE(runTask(a.centre->post(notice(QStringLiteral("m1")))));
    ASSERT_EQ(a.server.shown.size(), 1u);
    const FakeNotificationServer::Shown s = a.server.shown[0];
    EXPECT_EQ(s.appName, QStringLiteral("VAMO"));
    EXPECT_EQ(s.summary, QStringLiteral("Семья"));
    EXPECT_EQ(s.body, QStringLiteral("Аня: привет"));
    EXPECT_EQ(s.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть"), QStringLiteral("qelt.reply"),
                                      QStringLiteral("Ответить"), QStringLiteral("qelt.markRead"),
                                      QStringLiteral("Отметить прочитанным")}));
    EXPECT_EQ(s.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    EXPECT_EQ(s.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("qelt"));
    EXPECT_TRUE(s.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(s.hints.contains(QStringLiteral("image-data")));

    // The same message again replaces its notice instead of adding one.
    ASSERT_TRUE(runTask(a.centre->post(notice(QStringLiteral("m1")))));
    ASSERT_EQ(a.server.shown.size(), 2u);
    EXPECT_EQ(a.server.shown[1].replaces, s.id);
    EXPECT_EQ(a.centre->delivered().size(), 1u);
}

TEST(FreedesktopNotifications, ActionsAndBodyFollowTheCapabilities)
{
    struct Case {
        QStringList capabilities;
        QString body;
        qsizetype actions;
        bool inlineReply;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("body")}, QStringLiteral("<b>&</b>"), 0, false},
        {{QStringLiteral("actions"), QStringLiteral("body-markup")}, QStringLiteral("&lt;b&gt;&amp;&lt;/b&gt;"), 6,
         false},
        {{QStringLiteral("actions"), QStringLiteral("inline-reply")}, QStringLiteral("<b>&</b>"), 8, true},
    };
    for (const Case& test : cases) {
        Adapter a(test.capabilities);
        DesktopNotice n = notice(QStringLiteral("m1"));
        n.body = QStringLiteral("<b>&</b>");
        n.title = QStringLiteral("<i>Аня</i>");
        ASSERT_TRUE(runTask(a.centre->post(n)));
        const FakeNotificationServer::Shown& s = a.server.shown.at(0);
        EXPECT_EQ(s.body, test.body) << test.capabilities.join(u',').toStdString();
        EXPECT_EQ(s.summary, QStringLiteral("<i>Аня</i>")); // the summary is plain text by definition
        EXPECT_EQ(s.actions.size(), test.actions);
        EXPECT_EQ(s.actions.contains(QStringLiteral("inline-reply")), test.inlineReply);
        EXPECT_EQ(s.hints.contains(QStringLiteral("x-kde-reply-placeholder-text")), test.inlineReply);
    }
}

TEST(FreedesktopNotifications, ARingingCallIsUrgentAndOnlyOpensAnswersOrDeclines)
{
    Adapter a({QStringLiteral("actions"), QStringLiteral("inline-reply")});
    DesktopNotice n = notice(QStringLiteral("call-c1"), QStringLiteral("dm-7"), QString());
    n.incomingCall = true;
    ASSERT_TRUE(runTask(a.centre->post(n)));
    const FakeNotificationServer::Shown& s = a.server.shown.at(0);
    EXPECT_EQ(s.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть"),
                                      QStringLiteral("qelt.acceptCall"), QStringLiteral("Принять"),
                                      QStringLiteral("qelt.declineCall"), QStringLiteral("Отклонить")}))
        << "no reply or read mark for a call";
    EXPECT_EQ(s.hints.value(QStringLiteral("category")).toString(), QStringLiteral("call.incoming"));
    EXPECT_EQ(s.hints.value(QStringLiteral("urgency")).toInt(), 2);
}

TEST(FreedesktopNotifications, AvatarGoesAsImageDataWithinTheBound)
{
    Adapter a;
    DesktopNotice big = notice(QStringLiteral("m1"));
    big.avatar = QImage(1000, 500, QImage::Format_ARGB32);
    big.avatar.fill(Qt::red);
    DesktopNotice small = notice(QStringLiteral("m2"));
    small.avatar = QImage(48, 48, QImage::Format_RGB32);
    small.avatar.fill(Qt::blue);
    ASSERT_TRUE(runTask(a.centre->post(big)));
    ASSERT_TRUE(runTask(a.centre->post(small)));
    EXPECT_EQ(a.server.shown[0].imageWidth, 128);
    EXPECT_EQ(a.server.shown[0].imageHeight, 64);
    EXPECT_EQ(a.server.shown[0].imageBytes, 128 * 64 * 4);
    EXPECT_EQ(a.server.shown[1].imageWidth, 48);
    EXPECT_EQ(a.server.shown[1].imageBytes, 48 * 48 * 4);
}

TEST(FreedesktopNotifications, AnswersArriveUnderTheMessageId)
{
    Adapter a({QStringLiteral("actions"), QStringLiteral("inline-reply")});
    ASSERT_TRUE(runTask(a.centre->post(notice(QStringLiteral("m1")))));
    ASSERT_TRUE(runTask(a.centre->post(notice(QStringLiteral("m2")))));
    QSignalSpy activated(a.centre.get(), &NotificationCenterPort::activated);
    QSignalSpy closed(a.centre.get(), &NotificationCenterPort::closed);
    QStringList order;
    QObject::connect(a.centre.get(), &NotificationCenterPort::activationToken,
                     [&order](const QString& token) { order << u"token "_qs + token; });
    QObject::connect(a.centre.get(), &NotificationCenterPort::activated,
                     [&order](const QString& id, const QString& action) { order << id + u' ' + action; });
    a.server.invoke(a.server.shown[1].id, QStringLiteral("default"), QStringLiteral("tok-1"));
    a.server.reply(a.server.shown[0].id, QStringLiteral("иду"));
    a.server.invoke(999, QStringLiteral("default"), QStringLiteral("tok-2")); // not ours: nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() == 2; }, 5000));
    // The token comes first, so the window can be raised with it.
    EXPECT_EQ(order, (QStringList{QStringLiteral("token tok-1"), QStringLiteral("m2 default"),
                                  QStringLiteral("m1 inline-reply")}));
    EXPECT_EQ(activated[0], (QVariantList{QStringLiteral("m2"), QStringLiteral("default"), QString()}));
    EXPECT_EQ(activated[1], (QVariantList{QStringLiteral("m1"), QStringLiteral("inline-reply"), QStringLiteral("иду")}));

    a.server.dismiss(a.server.shown[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
    EXPECT_EQ(closed[0][0].toString(), QStringLiteral("m1"));
    ASSERT_EQ(a.centre->delivered().size(), 1u);
    EXPECT_EQ(a.centre->delivered()[0].messageId, QStringLiteral("m2"));
    QTest::qWait(50);
    EXPECT_EQ(activated.size(), 2);
}

// Hooked on the worker or at once, the service's signals and its owner's going and coming
// are heard from the end of start().
TEST(FreedesktopNotifications, TheServiceIsHeardFromItsStartWithOrWithoutAWorker)
{
    SerialQueue queue(QStringLiteral("notices-test"));
    for (SerialQueue* worker : {static_cast<SerialQueue*>(nullptr), &queue}) {
        SCOPED_TRACE(worker ? "on a worker" : "at once");
        Adapter a({QStringLiteral("actions")}, {}, worker);
        ASSERT_TRUE(a.centre->available());
        ASSERT_TRUE(runTask(a.centre->post(notice(QStringLiteral("m1")))));
        QSignalSpy activated(a.centre.get(), &NotificationCenterPort::activated);
        QSignalSpy closed(a.centre.get(), &NotificationCenterPort::closed);
        a.server.invoke(a.server.shown[0].id, QStringLiteral("default"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }, 5000));
        EXPECT_EQ(activated[0][0].toString(), QStringLiteral("m1"));
        a.server.dismiss(a.server.shown[0].id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));

        a.server.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a.centre->available(); }, 5000));
        EXPECT_FALSE(runTask(a.centre->post(notice(QStringLiteral("m2")))));
        ASSERT_TRUE(a.server.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.centre->available(); }, 5000));
    }
}

// Ended before its hooks were made on a busy worker, it waits for them and goes.
TEST(FreedesktopNotifications, EndedBeforeItsHooksAreMadeItWaitsForThem)
{
    SerialQueue queue(QStringLiteral("notices-test"));
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    std::promise<void> release;
    queue.submit([gate = release.get_future().share()] { gate.wait(); });
    auto centre = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus(), server.service(),
                                                             QString(), &queue);
    std::thread([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    }).detach();
    centre.reset();
    queue.drain();
    server.invoke(1, QStringLiteral("default"));
    QTest::qWait(50); // a hook left behind would deliver to the object gone
}

TEST(FreedesktopNotifications, WithdrawClosesOnTheServer)
{
    Adapter a;
    for (const char* id : {"m1", "m2", "m3"})
        ASSERT_TRUE(runTask(a.centre->post(notice(QString::fromUtf8(id)))));
    a.centre->withdraw({QStringLiteral("m2"), QStringLiteral("unknown")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.server.closedIds.size() == 1; }, 5000));
    EXPECT_EQ(a.server.closedIds[0], a.server.shown[1].id);
    a.centre->withdrawAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.server.open().empty(); }, 5000));
    EXPECT_TRUE(a.centre->delivered().empty());
}

TEST(FreedesktopNotifications, WithoutAServiceNothingIsPosted)
{
    FreedesktopNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("ru.soluvan.qelt.test.Nobody"), {},
                                    nullptr);
    runTask(centre.start());
    EXPECT_FALSE(centre.available());
    EXPECT_FALSE(runTask(centre.post(notice(QStringLiteral("m1")))));
}

// Notices of an earlier process stay on screen after a crash; the next start closes
// those of anyone not signed in now, by the ids it wrote down.
TEST(FreedesktopNotifications, NextProcessClosesTheRecordedNoticesOfAnotherAccount)
{
    QTemporaryDir dir;
    const QString ledger = dir.filePath(QStringLiteral("qelt/notices.json"));
    SerialQueue worker(QStringLiteral("notices-test"));
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    {
        FreedesktopNotifications first(QDBusConnection::sessionBus(), server.service(), ledger, &worker);
        runTask(first.start());
        ASSERT_TRUE(runTask(first.post(notice(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("anna")))));
        ASSERT_TRUE(runTask(first.post(notice(QStringLiteral("b1"), QStringLiteral("c2"), QStringLiteral("boris")))));
        worker.drain();
    } // gone without withdrawing, as a crash would leave it
    EXPECT_EQ(QFile(ledger).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    FreedesktopNotifications next(QDBusConnection::sessionBus(), server.service(), ledger, &worker);
    runTask(next.start());
    runTask(next.restore(QStringLiteral("boris")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closedIds.size() == 1; }, 5000));
    EXPECT_EQ(server.closedIds[0], server.shown[0].id);
    ASSERT_EQ(next.delivered().size(), 1u);
    EXPECT_EQ(next.delivered()[0].owner, QStringLiteral("boris"));

    // Signed out: the rest goes too.
    FreedesktopNotifications third(QDBusConnection::sessionBus(), server.service(), ledger, &worker);
    worker.drain();
    runTask(third.start());
    runTask(third.restore(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open().empty(); }, 5000));
}

TEST(FreedesktopNotifications, RecordedIdsOfAnotherServerProcessAreLeftAlone)
{
    QTemporaryDir dir;
    const QString ledger = dir.filePath(QStringLiteral("notices.json"));
    SerialQueue worker(QStringLiteral("notices-test"));
    {
        FakeNotificationServer gone;
        ASSERT_TRUE(gone.start());
        FreedesktopNotifications first(QDBusConnection::sessionBus(), gone.service(), ledger, &worker);
        runTask(first.start());
        ASSERT_TRUE(runTask(first.post(notice(QStringLiteral("a1")))));
        worker.drain();
    }
    // A new server under a new unique name: its id 1 is someone else's notice.
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotifications next(QDBusConnection::sessionBus(), server.service(), ledger, &worker);
    runTask(next.start());
    runTask(next.restore(std::nullopt));
    QTest::qWait(100);
    EXPECT_TRUE(server.closedIds.empty());
}

#include "moc_FakeNotificationServer.cpp"
