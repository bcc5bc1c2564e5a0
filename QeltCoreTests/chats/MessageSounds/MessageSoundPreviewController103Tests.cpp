// Sound previews one at a time, each giving back the audio output it took.

#include "MessageSounds/MessageSoundPreviewController103.h"

#include "Harness/TestTask.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;

namespace {

// Lets a test hold an await open and end it later.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = true;
    // An open gate is passed without suspending. The flag is checked once, so a waiter that is
    // already suspended resumes on the signal, not on a change of the flag.
    QCoro::Task<void> pass()
    {
        if (!open)
            co_await qCoro(this, &Gate::opened);
    }
    void release()
    {
        // The flag is set before the signal, so code resumed by it can pass the gate again without
        // getting stuck.
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Stands in for the audio side: the operations write to the log what they are asked to do, and the
// gates hold permission or activation open. The lambdas capture this, so a fixture has to stay
// where it was built.
struct Fixture {
    QStringList log;
    Gate permission;
    Gate activation;
    bool allow = true;
    bool activateFails = false;
    // The end callback of the latest play; a test calls it to act out the end of the sound.
    std::function<void()> finish;
    std::function<void()> onSystem;
    int stops = 0;
    std::unique_ptr<MessageSoundPreviewController103> controller;
    QHash<QUuid, int> owners; // an owner's number in the log

    // Ids are numbered in the order they first reach the log, so expected logs can say 1 and 2
    // without knowing the ids.
    QString name(const QUuid& id)
    {
        if (!owners.contains(id))
            owners.insert(id, int(owners.size()) + 1);
        return QString::number(owners.value(id));
    }

    Fixture()
    {
        MessageSoundPreviewController103::Operations ops;
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // closure must outlive a suspended call.
        ops.permitted = [this]() -> QCoro::Task<bool> {
            co_await permission.pass();
            co_return allow;
        };
        ops.canPlay = [] { return true; };
        ops.resource = [](MessageSoundChoice c) -> std::optional<QString> { return rawValue(c); };
        ops.activate = [this](QUuid id) -> QCoro::Task<void> {
            // Logged before the wait and the throw, so an activation that fails or is overtaken
            // still shows up.
            log << u"activate "_qs + name(id);
            co_await activation.pass();
            if (activateFails)
                throw std::runtime_error("busy");
        };
        ops.release = [this](QUuid id) { log << u"release "_qs + name(id); };
        ops.play = [this](const QString& file, std::function<void()> finished) {
            log << u"play "_qs + file;
            finish = std::move(finished);
        };
        ops.stopAudio = [this] { ++stops; };
        ops.system = [this]() -> QCoro::Task<void> {
            log << QStringLiteral("system");
            if (onSystem)
                onSystem();
            // Makes the lambda a coroutine; without it the body would have to return a Task
            // itself.
            co_return;
        };
        ops.stopSystem = [] {};
        controller = std::make_unique<MessageSoundPreviewController103>(std::move(ops));
    }
};

} // namespace

TEST(MessageSoundPreviewController103, PlaysAFileAndGivesTheOutputBackWhenItEnds)
{
    Fixture f;
    runTask(f.controller->preview(MessageSoundChoice::vamoBell));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("play vamo_bell_103.wav")}));
    EXPECT_TRUE(f.controller->owner());
    // Copied because the next play overwrites f.finish.
    auto firstFinish = f.finish;
    runTask(f.controller->preview(MessageSoundChoice::vamoDrops));
    // The older preview's end changes nothing of the newer one.
    firstFinish();
    EXPECT_TRUE(f.controller->owner());
    f.finish();
    EXPECT_FALSE(f.controller->owner());
    // Past the first two entries, the old output is given back before the new one is taken, and
    // the late firstFinish() adds no second "release 1".
    EXPECT_EQ(f.log.mid(2), (QStringList{QStringLiteral("release 1"), QStringLiteral("activate 2"),
                                         QStringLiteral("play vamo_drops_103.wav"), QStringLiteral("release 2")}));
}

TEST(MessageSoundPreviewController103, SilentStopsAndSystemNeverTakesTheOutput)
{
    Fixture f;
    runTask(f.controller->preview(MessageSoundChoice::vamoPulse));
    // The silent choice ends the running pulse, hence "release 1", and plays nothing itself.
    runTask(f.controller->preview(MessageSoundChoice::silent));
    runTask(f.controller->preview(MessageSoundChoice::system));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("play vamo_pulse_103.wav"),
                                  QStringLiteral("release 1"), QStringLiteral("system")}));
}

TEST(MessageSoundPreviewController103, ANewerPreviewSupersedesOneStillWaiting)
{
    Fixture f;
    f.permission.open = false;
    // A QCoro task starts running when it is called, so this preview is already waiting for
    // permission on the next line.
    auto first = f.controller->preview(MessageSoundChoice::vamoBell);
    // Setting the flag without release() lets the second preview through while the first stays
    // suspended.
    f.permission.open = true;
    runTask(f.controller->preview(MessageSoundChoice::vamoDrops));
    f.permission.release();
    runTask(std::move(first));
    // The first preview resumes while the second is playing and must give up. It never reached
    // activation, so number 1 here is the second preview.
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("play vamo_drops_103.wav")}));
}

TEST(MessageSoundPreviewController103, AStopWhileActivatingReleasesTwiceAndPlaysNothing)
{
    Fixture f;
    f.activation.open = false;
    auto preview = f.controller->preview(MessageSoundChoice::vamoBell);
    // The stop releases at once, while activation is still under way. Activation then completes,
    // so the resumed preview has to release the same owner again or the output would stay taken.
    f.controller->stop();
    f.activation.release();
    runTask(std::move(preview));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("release 1"), QStringLiteral("release 1")}));
    EXPECT_FALSE(f.controller->owner());
}

TEST(MessageSoundPreviewController103, RefusalsAndFailuresEndSilently)
{
    Fixture refused;
    refused.allow = false;
    runTask(refused.controller->preview(MessageSoundChoice::vamoBell));
    // Permission comes before activation, so a refusal leaves nothing to give back.
    EXPECT_TRUE(refused.log.isEmpty());

    Fixture failing;
    failing.activateFails = true;
    runTask(failing.controller->preview(MessageSoundChoice::vamoBell));
    // A failed activation is still followed by a release, and the exception stays inside the
    // preview instead of reaching the caller.
    EXPECT_EQ(failing.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("release 1")}));
    EXPECT_FALSE(failing.controller->owner());
}

TEST(MessageSoundPreviewController103, ACancelledCallerEndsThePreview)
{
    // Already cancelled: not even the stop of a running preview.
    Fixture before;
    runTask(before.controller->preview(MessageSoundChoice::vamoBell));
    CancelToken cancelled;
    cancelled.cancel();
    runTask(before.controller->preview(MessageSoundChoice::vamoDrops, cancelled));
    EXPECT_TRUE(before.controller->owner());
    // The one stop belongs to the start of the first preview; the cancelled call adds none.
    EXPECT_EQ(before.stops, 1);
    EXPECT_EQ(before.log, (QStringList{QStringLiteral("activate 1"), QStringLiteral("play vamo_bell_103.wav")}));

    // Cancelled while asking permission: nothing is activated or played.
    Fixture asking;
    asking.permission.open = false;
    CancelToken waiting;
    auto preview = asking.controller->preview(MessageSoundChoice::vamoBell, waiting);
    waiting.cancel();
    asking.permission.release();
    runTask(std::move(preview));
    EXPECT_TRUE(asking.log.isEmpty());

    // Cancelled while the system sound plays: the sound is stopped.
    Fixture system;
    CancelToken playing;
    // Cancels from inside the system operation, so the token is already cancelled when that
    // operation returns.
    system.onSystem = [&] { playing.cancel(); };
    runTask(system.controller->preview(MessageSoundChoice::system, playing));
    EXPECT_EQ(system.log, QStringList{QStringLiteral("system")});
    // One stop at the start of the preview and one for the cancellation.
    EXPECT_EQ(system.stops, 2);
}

#include "MessageSoundPreviewController103Tests.moc"
