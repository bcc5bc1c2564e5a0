// The app's own road for shared items: the share program's job in the share folder,
// the hand-over, the import into the outbox and the message on the server.
#include "ChatPaneServerFixture.h"

#include "Services/ShareHub.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareSnapshot.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ShareImport : public ::testing::Test {
protected:
    ShareImport()
        : server(ChatWithBob::seeded())
        , app(server->baseURL().toString().chopped(4), home.path(), [](AppServices::Options& options, MainState&) {
            options.neighbours.makeShareBridge = &ShareHub::desktopBridge;
        })
    {
    }
    TempHome home;
    std::unique_ptr<TestServer> server;
    SignedInApp app;
};

} // namespace

TEST_F(ShareImport, ASharedFileArrivesAsAMessageOfTheChat)
{
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(ShareHub::shared());
    const QString root = ShareJobStore::defaultRoot();
    // The chat list for the share program comes a second after the list settles.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ShareSnapshot> s = ShareSnapshot::load(root);
        return s && s->userId == u"u1" && !s->chats.empty();
    }, SignedInApp::patience));

    // What the share program leaves: a staged file moved into a job for Bob's chat.
    const ShareJobStore jobs(root);
    const QString staging = jobs.makeStaging();
    QFile staged(staging + QStringLiteral("/prep_A.txt"));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("shared from another program\n");
    staged.close();
    ShareJob::File file;
    file.file = QStringLiteral("prep_A.txt");
    file.name = QStringLiteral("заметка.txt");
    file.kind = ShareKind::file;
    file.mime = QStringLiteral("text/plain");
    file.size = 28;
    const ShareJob job = ShareJob::make(ShareJob::newId(), Date::now(), QStringLiteral("u1"), {QStringLiteral("lp-peer")},
                                        {ShareJob::Message{{file}, std::nullopt}, ShareJob::Message{{}, QStringLiteral("смотри")}});
    jobs.create(job, staging);
    jobs.dropStaging(staging);

    // The hand-over of the share program.
    ShareHub::shared()->kick();
    ChatPane* pane = app.openChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"), QStringLiteral("u2"),
                                                  QStringLiteral("direct")));
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    ASSERT_TRUE(waitUntil([&] { return room && accepted(*room, QStringLiteral("смотри")); }, SignedInApp::patience));
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : room->messages())
            if (!m.isLocal() && m.attachments.size() == 1 && m.attachments[0].name == u"заметка.txt"
                && !m.attachments[0].isLocal())
                return true;
        return false;
    }, SignedInApp::patience));
    EXPECT_FALSE(jobs.load(job.id));
    EXPECT_TRUE(jobs.all().empty());
}

// While the window's first frame is awaited the share program's chat list waits too; it
// comes once the frame is out.
TEST_F(ShareImport, TheShareProgramsChatListComesOnceTheFirstFrameIsOut)
{
    const QString root = ShareJobStore::defaultRoot();
    auto listed = [&] {
        const std::optional<ShareSnapshot> s = ShareSnapshot::load(root);
        return s && s->userId == u"u1" && !s->chats.empty();
    };
    app.services->firstFrame().hold();
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(waitUntil([&] { return app.services->chatList() && !app.services->chatList()->chats().empty(); },
                          SignedInApp::patience));
    // Past the second the list takes to settle.
    QTest::qWait(1500);
    EXPECT_FALSE(listed());
    app.services->firstFrame().open();
    EXPECT_TRUE(waitUntil(listed, SignedInApp::patience));
}

TEST_F(ShareImport, SigningOutDeletesTheChatListOfTheShareProgram)
{
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const QString root = ShareJobStore::defaultRoot();
    ASSERT_TRUE(waitUntil([&] { return ShareSnapshot::load(root).has_value(); }, SignedInApp::patience));
    runTask(app.services->signOut());
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(root + QStringLiteral("/chats.json")); }, SignedInApp::patience));
}
