/*
 * Covers both ends of the share program's run: ShareWake::notifyShareJob, which tells a running
 * application about a job or starts one, and ShareViewController, which takes a share from load()
 * to finished(). The wake tests give each call its own temporary folder for the instance socket,
 * and a lambda that records a launch in place of starting a program. The controller tests read and
 * save through a ShareFolder on disk and wait for signals for up to five seconds, since loading
 * ends only after load() has returned.
 */
#include "Extension/ShareViewController.h"
#include "Extension/ShareWindowView.h"
#include "Shell/SingleInstance.h"

#include "Harness/TestTask.h"
#include "ShareTestParts.h"

#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

// What one launch would have been given. The recording lambdas return true, which reports the
// launch as done.
struct Started {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};


} // namespace

TEST(ShareWake, ARunningApplicationIsToldAndNothingIsStarted)
{
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SingleInstance primary(folder.path());
    // The primary has to be listening before the hand-over starts; with nobody there the call
    // would go on to launch a program.
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    // Connected before the thread exists, so an activation cannot slip by unseen.
    QSignalSpy activated(&primary, &SingleInstance::activated);
    std::vector<Started> started;
    // The hand-over blocks; the primary answers from this thread's loop, so it runs beside it.
    std::thread hand([&] {
        ShareWake::notifyShareJob(folder.path(), QStringLiteral("/opt/qelt/QeltMac"),
                                  [&](const QString& p, const QStringList& a, const QProcessEnvironment& e) {
                                      started.push_back({p, a, e});
                                      return true;
                                  });
    });
    // wait() notices only signals sent after it is called, so one that has already come is looked
    // for first. Waiting also turns this thread's event loop, which the primary needs in order to
    // answer.
    ASSERT_TRUE(!activated.isEmpty() || activated.wait(5000));
    // The other thread may append to `started` until it ends, so the vector is read only after the
    // join.
    hand.join();
    EXPECT_EQ(activated.first().first().toStringList(), QStringList{QStringLiteral("--share-job")});
    EXPECT_TRUE(started.empty());
}

TEST(ShareWake, WithoutAnAnswerTheApplicationStartsInTheBackgroundWithoutFocus)
{
    // Planted in this process's own environment so that their absence from the launch means they
    // were taken out. PATH is checked below to show that the rest is still passed on.
    qputenv("DESKTOP_STARTUP_ID", "launcher-token");
    qputenv("XDG_ACTIVATION_TOKEN", "wayland-token");
    struct Case {
        const char* what;
        bool silentListener;
    } cases[] = {{"nobody listens", false}, {"a listener that never answers", true}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QLocalServer silent;
        if (c.silentListener) {
            // A connection can be made here, but nothing handles it, and notifyShareJob is
            // blocking the thread the server lives on. The call has to give up by itself and go on
            // to the launch.
            ASSERT_TRUE(silent.listen(folder.path() + QStringLiteral("/instance.sock")));
        }
        std::vector<Started> started;
        ShareWake::notifyShareJob(folder.path(), QStringLiteral("/opt/qelt/QeltMac"),
                                  [&](const QString& p, const QStringList& a, const QProcessEnvironment& e) {
                                      started.push_back({p, a, e});
                                      return true;
                                  });
        // Stops here on a missing launch, as the checks below index started[0].
        ASSERT_EQ(started.size(), 1u) << c.what;
        EXPECT_EQ(started[0].program, QStringLiteral("/opt/qelt/QeltMac")) << c.what;
        EXPECT_EQ(started[0].arguments, (QStringList{QStringLiteral("--background"), QStringLiteral("--share-job")})) << c.what;
        EXPECT_FALSE(started[0].environment.contains(QStringLiteral("DESKTOP_STARTUP_ID"))) << c.what;
        EXPECT_FALSE(started[0].environment.contains(QStringLiteral("XDG_ACTIVATION_TOKEN"))) << c.what;
        EXPECT_TRUE(started[0].environment.contains(QStringLiteral("PATH"))) << c.what;
    }
    // The environment belongs to the whole process, so the tokens would otherwise reach later
    // tests.
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST(ShareViewController, TheShareEndsWithTheModelsClosing)
{
    EXPECT_EQ(ShareViewController::exitCode(MacShareModel::Closing::handedOff), 0);
    EXPECT_EQ(ShareViewController::exitCode(MacShareModel::Closing::cancelled), 1);

    ShareFolder folder;
    folder.signIn(QStringLiteral("u1"), {shareChat(QStringLiteral("b"), QStringLiteral("Семья"))});
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("a.pdf")), "%PDF-1.4\n");
    FakePreparer media;
    int handOffs = 0;
    ShareViewController::Setup setup;
    setup.root = folder.root;
    setup.media = &media;
    setup.handOff = [&handOffs] { ++handOffs; };
    setup.dark = [] { return false; };
    ShareViewController controller(setup);
    QSignalSpy finished(&controller, &ShareViewController::finished);
    QSignalSpy loaded(&controller, &ShareViewController::loaded);
    controller.load(ShareInputs::fromArguments({sources.filePath(QStringLiteral("a.pdf"))}));
    // Loading may end before or after this line, so both cases are accepted; the items are there
    // once it has.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(5000));
    ASSERT_EQ(controller.model()->items().size(), 1u);
    // Sending needs a chosen chat: without one the button is disabled and the click would do
    // nothing.
    controller.model()->toggle(QStringLiteral("b"));
    controller.window()->sendButton()->click();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    EXPECT_EQ(finished.first().first().value<MacShareModel::Closing>(), MacShareModel::Closing::handedOff);
    EXPECT_EQ(handOffs, 1);
    // The job is found again through the store on the same root, so it was saved there and not
    // just announced by handOff.
    EXPECT_EQ(folder.jobs.all().size(), 1u);

    // Signed out: no staging folder is made and nothing is read; closing cancels.
    ShareFolder empty;
    // Only the root changes. signIn() was not called for this folder, so there is no snapshot to
    // load and the model ends up signed out.
    setup.root = empty.root;
    ShareViewController signedOut(setup);
    QSignalSpy ended(&signedOut, &ShareViewController::finished);
    signedOut.load(ShareInputs::fromArguments({sources.filePath(QStringLiteral("a.pdf"))}));
    ASSERT_TRUE(QTest::qWaitFor([&signedOut] { return signedOut.model()->isSignedOut(); }, 5000));
    EXPECT_FALSE(QDir(empty.jobs.stagingRoot()).exists());
    // The key is sent once the window is on screen. Return on the signed-out panel closes the
    // share.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(signedOut.window()));
    QTest::keyClick(signedOut.window(), Qt::Key_Return);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().first().value<MacShareModel::Closing>(), MacShareModel::Closing::cancelled);
}

TEST(ShareViewController, TheWindowShowsBeforeTheKeptChatsAreRead)
{
    ShareFolder folder;
    folder.signIn(QStringLiteral("u1"), {shareChat(QStringLiteral("b"), QStringLiteral("Семья")),
                                         shareChat(QStringLiteral("c"), QStringLiteral("Работа"))});
    FakePreparer media;
    ShareViewController::Setup setup;
    setup.root = folder.root;
    setup.media = &media;
    setup.handOff = [] {};
    setup.dark = [] { return false; };
    ShareViewController controller(setup);
    QSignalSpy loaded(&controller, &ShareViewController::loaded);
    // Returns before the snapshot has been taken in. No events may be processed between here and
    // the drop, or the read could be delivered and the Checking state be gone.
    controller.load(ShareInputs::fromArguments({QStringLiteral("--text"), QStringLiteral("Привет")}));
    // The window is up with nothing read yet: the snapshot is read off this thread.
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(std::holds_alternative<MacShareModel::Checking>(controller.model()->access()));
    EXPECT_TRUE(controller.model()->chats().empty());
    EXPECT_FALSE(QDir(folder.jobs.stagingRoot()).exists());

    // A drop before the read ends is kept for it, not lost.
    QMimeData dropped;
    dropped.setText(QStringLiteral("И ещё вот это"));
    // Calls the handler directly, with no drag from the desktop involved.
    controller.window()->onDrop(dropped);

    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(5000));
    // The drop must not have disturbed the read: the user and both chats arrive as they would
    // without it.
    EXPECT_EQ(controller.model()->access(), MacShareModel::Access(MacShareModel::SignedIn{QStringLiteral("u1")}));
    EXPECT_EQ(controller.model()->chats().size(), 2u);
    ASSERT_TRUE(controller.model()->sharedText());
    // The text from the arguments and the dropped one end up together in one shared text; neither
    // replaces the other.
    EXPECT_TRUE(controller.model()->sharedText()->contains(QStringLiteral("Привет")));
    EXPECT_TRUE(controller.model()->sharedText()->contains(QStringLiteral("И ещё вот это")));
}
