// The block, unblock and report flows over the application's container, signed in to
// the fake server: a block and an unblock reach the server and the account's block list
// (and its file, which the sign-out deletes), and a complaint is filed or refused.

#include "AppServerOptions.h"
#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfo/ChatSafetyRows.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPanels.h"

#include "Account/AuthSession.h"
#include "AccountScope/AccountScope.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyDiskFile.h"
#include "SafetyViews/SafetyUI.h"
#include "Account/LinkedDevices.h"
#include "Services/AppServices.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Builds the application's container for each test and signs Alice in to a fake server of its own.
// Settings and secrets stay in memory, and files go under a temporary home, so tests leave nothing
// to each other. Tests act through the flows, then compare what the server received with what the
// account's stores hold.
class SafetyServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        services = std::make_unique<AppServices>(
            serverAppOptions(server->baseURL().toString().chopped(4), home.path(), defaults, keychain, net));
        runTask(services->start());
        // The start has to settle on "signed out" before the login, or the two would race over the
        // status. The account's scope appears only some time after the login, so it is waited for
        // as well.
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        ASSERT_TRUE(eventually([&] { return services->accountScope() != nullptr; }));
    }

    SafetyUI& flows() { return services->safetyFlows(); }
    // Counts the requests to one path by method, because blocking and unblocking share a path and
    // differ only in POST and DELETE.
    int count(const QString& method, const QString& path)
    {
        int n = 0;
        for (const QJsonValue& r : server->requests(path))
            n += r.toObject()["method"].toString() == method;
        return n;
    }
    // Runs the action and returns the notice it shows. The old notice is cleared first, so that it
    // cannot be taken for the new one. After a timeout the failure is recorded and an empty string
    // returned; an ASSERT cannot be used in a function that returns a value.
    QString notice(const std::function<void()>& act)
    {
        flows().setToast(std::nullopt);
        act();
        EXPECT_TRUE(eventually([&] { return flows().toast().has_value(); }));
        return flows().toast().value_or(QString());
    }
    static QString blockedFile() { return SafetyDiskFile::directory() + QStringLiteral("/blocked.json"); }

    // Members are destroyed in reverse order, so the container goes first, while the network
    // watch, the secure store, the settings, the server and the home it was built with still
    // exist. Keep it declared last.
    TempHome home;
    std::unique_ptr<TestServer> server;
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    std::unique_ptr<AppServices> services;
};

// Finds an entry by its exact visible title among the menu's own actions, without looking into
// submenus. Null when there is none.
QAction* entry(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

TEST(SafetyWiring, TheChatsMoreMenuAndItsInfoPanelBlockUnblockAndReportThroughTheFlows)
{
    ChatWithBob chat;
    chat.app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    SafetyUI& flows = chat.app.services->safetyFlows();
    ChatHeader* header = chat.pane->header();
    // The menu is rebuilt before each lookup, since its entries depend on whether the person is
    // blocked. An action found earlier should not be used after a rebuild.
    header->rebuildMoreMenu();
    QAction* block = entry(header->moreMenu(), "Заблокировать");
    ASSERT_NE(block, nullptr);
    block->trigger();
    // The entry only asks for a confirmation; the block itself is started below.
    ASSERT_TRUE(flows.confirmBlock());
    EXPECT_EQ(flows.confirmBlock()->id, "u2");
    EXPECT_EQ(flows.confirmBlock()->name, "Боб");
    // What the confirmation's destructive button does.
    flows.block(*flows.confirmBlock());
    // Cleared after the block has been started, because the person to block is read from this very
    // value.
    flows.setConfirmBlock(std::nullopt);
    ASSERT_TRUE(eventually([&] { return flows.isBlocked("u2"); }));

    Q_EMIT header->infoToggleRequested();
    auto* side = chat.pane->findChild<ChatInfoSide*>();
    ASSERT_TRUE(side && side->panel() && side->panel()->safetyRows());
    ChatSafetyRows* rows = side->panel()->safetyRows();
    // Asks whether the row would show if the side were shown, so the result does not depend on the
    // side itself being on the screen.
    EXPECT_TRUE(rows->blockCard()->isVisibleTo(side));
    EXPECT_TRUE(rows->unblockRow()->isVisibleTo(side));
    EXPECT_TRUE(rows->blockCard()->footer()->isVisibleTo(side));

    header->rebuildMoreMenu();
    QAction* unblock = entry(header->moreMenu(), "Разблокировать");
    ASSERT_NE(unblock, nullptr);
    unblock->trigger();
    // Unblocking takes effect straight from the menu entry, with no confirmation in between.
    ASSERT_TRUE(eventually([&] { return !flows.isBlocked("u2"); }));
    // The panel that is already open follows the change; it is neither closed nor opened again.
    EXPECT_TRUE(rows->blockRow()->isVisibleTo(side));
    // Both methods are counted together: one request for the block and one for the unblock. A
    // third would mean that a step was sent twice.
    EXPECT_EQ(chat.server->requests("/api/users/u2/block").size(), 2);

    header->rebuildMoreMenu();
    entry(header->moreMenu(), "Пожаловаться")->trigger();
    ASSERT_TRUE(flows.reporting());
    // The complaint from the chat's menu is about the person, not about a message. Setting the
    // target to nothing afterwards closes the report without sending it.
    EXPECT_EQ(flows.reporting()->target, reportUser("u2", "Боб"));
    flows.setReporting(std::nullopt);
}

TEST(SafetyWiring, TheMessageMenusComplaintOpensTheReportSheetForThatMessage)
{
    ChatWithBob chat;
    chat.app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    SafetyUI& flows = chat.app.services->safetyFlows();
    ASSERT_TRUE(chat.pane->canPerform(ChatMessageAction::Kind::report));
    // Made by hand and not taken from the feed: the action works from the message it is given.
    ChatMessage message;
    message.id = QStringLiteral("m-bob");
    message.chatId = QStringLiteral("dm-bob");
    message.senderId = QStringLiteral("u2");
    message.senderName = QStringLiteral("Боб");
    chat.pane->handleAction(ChatMessageAction::of(ChatMessageAction::Kind::report), message);
    ASSERT_TRUE(flows.reporting());
    // The target carries the message's identifier together with its sender's identifier and name,
    // so the complaint also tells whose message it is.
    EXPECT_EQ(flows.reporting()->target,
              (ReportTarget{ReportTargetType::message, QStringLiteral("m-bob"), QStringLiteral("u2"),
                            QStringLiteral("Боб")}));
    flows.setReporting(std::nullopt);
}

TEST_F(SafetyServerTest, ABlockAndAnUnblockReachTheServerAndTheAccountsListAndTheSignOutDeletesItsFile)
{
    // The list's change is told over the socket: a block sent before it is up is told to nobody.
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    // The start makes loads of its own, so their number is taken as a base and later compared with
    // "more than", not with a fixed count.
    const int loads = count("GET", "/api/users/me/blocks");
    EXPECT_EQ(notice([&] { flows().block(BlockedUser{"u2", "Борис", std::nullopt}); }), "Борис заблокирован(а)");
    // The notice comes after the server's answer, so the request can be counted without another
    // wait.
    EXPECT_EQ(count("POST", "/api/users/u2/block"), 1);
    EXPECT_TRUE(flows().isBlocked("u2"));
    // The server tells the account's sockets that the list changed: it is fetched again.
    ASSERT_TRUE(eventually([&] { return count("GET", "/api/users/me/blocks") > loads; }));
    // The fetch has been seen at the server, but its answer may still be on the way. Only after
    // loading ends do the checks below read the fetched list and not the entry added on this side.
    ASSERT_TRUE(eventually([&] { return !services->accountScope()->blocks().loading(); }));
    EXPECT_TRUE(flows().isBlocked("u2"));
    EXPECT_EQ(services->accountScope()->blocks().users().front().name, "Борис");
    ASSERT_TRUE(eventually([&] { return QFile::exists(blockedFile()); }));

    EXPECT_EQ(notice([&] { flows().unblock("u2", "Борис"); }), "Борис разблокирован(а)");
    EXPECT_EQ(count("DELETE", "/api/users/u2/block"), 1);
    EXPECT_FALSE(flows().isBlocked("u2"));

    // Blocked again, so that the sign-out starts from a list with an entry in it.
    flows().block(BlockedUser{"u2", "Борис", std::nullopt});
    ASSERT_TRUE(eventually([&] { return flows().isBlocked("u2"); }));
    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return services->accountScope() == nullptr; }));
    // With the account's scope gone the flows still answer, and nobody counts as blocked.
    EXPECT_FALSE(flows().isBlocked("u2"));
    // The file is waited for separately, as it may go later than the scope does.
    EXPECT_TRUE(eventually([&] { return !QFile::exists(blockedFile()); }));
}

TEST_F(SafetyServerTest, AChangeOfTheAdministratorFlagAloneFetchesTheBlockListAgain)
{
    // The start's own loads (the sign-in's, the socket's connect) are over first.
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    ASSERT_TRUE(eventually([&] { return !services->accountScope()->blocks().loading(); }));
    // Waits until the count has stayed the same for three checks in a row, 100 ms apart; a change
    // starts the row again. From a base of 2, the readings 3, 3, 3, 3 give 0, 1, 2, 3 and end the
    // loop with 3 loads.
    int loads = count("GET", "/api/users/me/blocks");
    for (int settled = 0; settled < 3;) {
        QTest::qWait(100);
        const int now = count("GET", "/api/users/me/blocks");
        settled = now == loads ? settled + 1 : 0;
        loads = now;
    }
    ASSERT_TRUE(services->auth().user());
    // A copy of the signed-in user, so that the flag is the only thing that differs when it is
    // changed below.
    User user = *services->auth().user();
    // The same user told again changes nothing.
    services->auth().setUser(user);
    // That nothing happens cannot be waited for as an event, so a fixed time is given in which a
    // wrong fetch would show.
    QTest::qWait(300);
    EXPECT_EQ(count("GET", "/api/users/me/blocks"), loads);
    // Flipped and not set to true, so it is a change whichever value the user started with.
    user.isAdmin = !user.isAdmin;
    services->auth().setUser(user);
    EXPECT_TRUE(eventually([&] { return count("GET", "/api/users/me/blocks") > loads; }));
}

TEST_F(SafetyServerTest, AComplaintIsFiledWithItsCommentOrRefusedWithTheServersReason)
{
    const ReportTarget person = reportUser("u2", "Борис");
    // An empty result means the complaint was accepted; otherwise it holds the text to show. The
    // spaces and the line break around the comment are there to be trimmed.
    EXPECT_EQ(runTask(flows().sendReport(person, ReportReason::other, "  шлёт рекламу \n")), std::nullopt);
    const QJsonArray reports = server->control("GET", "/api/__safety/reports")["reports"].toArray();
    ASSERT_EQ(reports.size(), 1);
    // The whole object is compared, so a missing field and an extra one both fail.
    EXPECT_EQ(reports[0].toObject(), (QJsonObject{{"userId", "u1"}, {"targetType", "user"}, {"targetId", "u2"},
                                                  {"reason", "other"}, {"comment", "шлёт рекламу"}}));
    // Makes the server refuse the next complaint with status 429, which must come back as a text
    // for the user and not as a bare code.
    server->control("POST", "/api/__safety/refuse", QJsonObject{{"status", 429}});
    EXPECT_EQ(runTask(flows().sendReport(person, ReportReason::spam, std::nullopt)),
              "Слишком много жалоб. Попробуйте позже.");
}

TEST_F(SafetyServerTest, AnAcceptedComplaintIsRememberedForItsUserAndARefusedOneHidesNothing)
{
    SafetyPort& centre = services->safety();
    const ReportTarget message{ReportTargetType::message, "m7", "u2", "Борис"};
    // Only "Другое" carries words, whatever the caller gave.
    EXPECT_EQ(runTask(flows().sendReport(message, ReportReason::spam, "и ещё")), std::nullopt);
    const QJsonArray reports = server->control("GET", "/api/__safety/reports")["reports"].toArray();
    ASSERT_EQ(reports.size(), 1);
    // The field is left out altogether, not sent empty.
    EXPECT_FALSE(reports[0].toObject().contains("comment"));
    EXPECT_TRUE(centre.isReportedMessage("m7"));
    EXPECT_TRUE(centre.hides(ReportTargetType::message, "m7", std::nullopt));
    // A complaint about one message hides that message alone; its author's other things stay
    // visible.
    EXPECT_FALSE(centre.hidesAuthor("u2"));

    server->control("POST", "/api/__safety/refuse", QJsonObject{{"status", 429}});
    EXPECT_EQ(runTask(flows().sendReport(reportUser("u3", "Вера"), ReportReason::spam, std::nullopt)),
              "Слишком много жалоб. Попробуйте позже.");
    // The refused complaint leaves no trace. The refusal is used up by one request, so the same
    // complaint sent again is accepted.
    EXPECT_FALSE(centre.hidesAuthor("u3"));
    EXPECT_EQ(runTask(flows().sendReport(reportUser("u3", "Вера"), ReportReason::spam, std::nullopt)), std::nullopt);
    // A reported person's things are hidden, but calls are refused only for the blocked.
    EXPECT_TRUE(centre.hidesAuthor("u3"));
    EXPECT_FALSE(centre.rejectsCall("u3"));
    // An empty identifier matches nobody, even when someone has been reported.
    EXPECT_FALSE(centre.hidesAuthor(QString()));

    // Kept in the application's own folder, for this user's eyes only.
    const QString file = SafetyDiskFile::directory() + QStringLiteral("/reported.json");
    EXPECT_TRUE(file.startsWith(home.path()));
    ASSERT_TRUE(eventually([&] { return QFile::exists(file); }));
    // The mask keeps the read bits of the group and of others, and both must be clear. A file with
    // mode 0600 passes, and one with 0644 fails.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Signing out wipes what this computer kept of the account, the reports with it.
    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return services->accountScope() == nullptr; }));
    // Both copies must go: the one in memory that answers the question, and the file that would
    // bring it back.
    EXPECT_TRUE(eventually([&] { return !centre.isReportedMessage("m7") && !QFile::exists(file); }));
}

TEST_F(SafetyServerTest, OneSignInIsEndedByItsIdentifierWithItsRenewalAndAnUnknownOneIsRefused)
{
    // Issues a second sign-in for the same user beside the one made in the set-up, hence the two
    // devices in the list below.
    const auto [access, refresh] = server->issueTokens("u1");
    LinkedDevicesStore devices(services->api());
    runTask(devices.load());
    ASSERT_TRUE(devices.devices().value());
    // A copy on purpose: `other` points into it and is still used after the store has loaded its
    // list again.
    const std::vector<LinkedDevice> listed = *devices.devices().value();
    ASSERT_EQ(listed.size(), 2u);
    // The current sign-in is known by its fixed title, so the entry with another title is the one
    // issued above.
    const auto other = std::find_if(listed.begin(), listed.end(),
                                    [](const LinkedDevice& d) { return d.title() != "Этот компьютер"; });
    ASSERT_NE(other, listed.end());
    EXPECT_EQ(other->kindLabel(), "Компьютер");

    EXPECT_EQ(runTask(devices.signOut(*other)), std::nullopt);
    runTask(devices.load());
    ASSERT_EQ(devices.devices().value()->size(), 1u);
    EXPECT_EQ(devices.devices().value()->front().title(), "Этот компьютер");
    // Its refresh token renews nothing any more.
    QNetworkAccessManager net;
    // Sent by a plain network manager past the application's own client, so the raw status can be
    // read and the application's session is not involved.
    QNetworkRequest renew(server->url("/api/auth/refresh"));
    renew.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = net.post(renew, QJsonDocument(QJsonObject{{"refreshToken", refresh}}).toJson());
    ASSERT_TRUE(eventually([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    reply->deleteLater();

    // A real entry with only its identifier changed, so the refusal can come from nothing else.
    LinkedDevice unknown = *other;
    unknown.session.id = "nobody";
    const std::optional<QString> failure = runTask(devices.signOut(unknown));
    ASSERT_TRUE(failure);
    // Only the prefix is compared; the rest of the text is left open.
    EXPECT_TRUE(failure->startsWith("Ошибка: "));
    // This computer's sign-in stands.
    EXPECT_EQ(services->auth().status(), AuthSession::Status::authenticated);
}

TEST_F(SafetyServerTest, AFiledComplaintReachesTheAdministratorsQueueLiveAndIsResolvedThere)
{
    // The same queue is used to the end of the test, through a sign-out and a new sign-in, so the
    // pointer must stay valid beyond one account's session.
    AdminReportsStore* queue = services->safety().adminReports();
    ASSERT_NE(queue, nullptr);
    // Nobody is an administrator yet: the queue asks nothing.
    runTask(queue->refresh());
    EXPECT_EQ(count("GET", "/api/admin/reports"), 0);

    // Made an administrator, she signs in again.
    server->control("PUT", "/api/__profile/users/u1", QJsonObject{{"isAdmin", true}});
    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return services->accountScope() == nullptr; }));
    ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
    ASSERT_TRUE(eventually([&] { return services->auth().user() && services->auth().user()->isAdmin; }));
    // A value that is present tells a loaded, empty queue from one not loaded yet. No refresh is
    // called after the sign-in: the queue loads by itself.
    ASSERT_TRUE(eventually([&] { return queue->state().value().has_value(); }));
    EXPECT_TRUE(queue->items().empty());

    // A complaint filed now is announced to the administrators, whose queue loads it.
    EXPECT_EQ(runTask(flows().sendReport(reportUser("u2", "Борис"), ReportReason::abuse, std::nullopt)), std::nullopt);
    // Again without a refresh from the test, so the entry can only come through the server's
    // announcement.
    ASSERT_TRUE(eventually([&] { return queue->items().size() == 1; }));
    // Copied, because resolving removes the entry from the list and a reference into it would be
    // left dangling.
    const AdminReport filed = queue->items().front();
    EXPECT_EQ(filed.targetId, "u2");
    EXPECT_EQ(filed.reasonLabel, "Оскорбления или травля");
    EXPECT_EQ(queue->openCount(), 1);

    EXPECT_EQ(runTask(queue->resolve(filed, AdminReportAction::dismiss)), std::nullopt);
    // Checked without a wait: once the task is done, the entry and the open count are already
    // gone.
    EXPECT_TRUE(queue->items().empty());
    EXPECT_EQ(queue->openCount(), 0);
}
