// The server's answer about the sound, the settings draft and the registration queue.

#include "Account/LocalSettingsStore.h"
#include "MessageSounds/MessageSoundRegistrationQueue.h"
#include "MessageSounds/MessageSoundSelection.h"
#include "MessageSounds/MessageSoundSyncState.h"

#include "Harness/TestTask.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

using namespace qelt;
using State = MessageSoundSyncState;
using qelt::test::runTask;

// Covers the steps between choosing a sound and the server knowing it. messageSoundResponse
// compares the server's JSON with the expected choice and yields a state, and explanation turns
// that state into a note for the user. MessageSoundSelection keeps a draft above the settings
// store until it is saved. MessageSoundRegistrationQueue runs coroutines one after another, tested
// with steps that really suspend on a timer.
TEST(MessageSoundSyncState, ReadsTheServersAnswer)
{
    struct Row {
        const char* answer;
        MessageSoundChoice expected;
        State state;
    };
    // A false "ok" decides first, even when the sound matches; 0 and "FALSE" count as false, while
    // "maybe" does not. After that an exactly equal sound confirms, and everything else stays
    // pending, including "ok": true without a sound and answers that are not objects.
    const std::vector<Row> rows{
        {R"({"ok": true, "messageSound": "vamo_bell_103.wav"})", MessageSoundChoice::vamoBell, State::confirmed},
        {R"({"ok": false, "messageSound": "vamo_bell_103.wav"})", MessageSoundChoice::vamoBell, State::failed},
        {R"({"ok": 0, "messageSound": "vamo_bell_103.wav"})", MessageSoundChoice::vamoBell, State::failed},
        {R"({"ok": "FALSE"})", MessageSoundChoice::vamoBell, State::failed},
        {R"({"ok": "maybe", "messageSound": "default"})", MessageSoundChoice::system, State::confirmed},
        {R"({"messageSound": "default"})", MessageSoundChoice::system, State::confirmed},
        {R"({"messageSound": "default"})", MessageSoundChoice::silent, State::pendingBackend},
        {R"({"messageSound": "VAMO_BELL_103.WAV"})", MessageSoundChoice::vamoBell, State::pendingBackend},
        {R"({"ok": true})", MessageSoundChoice::system, State::pendingBackend},
        {R"({"messageSound": null})", MessageSoundChoice::system, State::pendingBackend},
        {R"({})", MessageSoundChoice::system, State::pendingBackend},
        {R"([{"ok": false}])", MessageSoundChoice::system, State::pendingBackend},
        {R"(null)", MessageSoundChoice::system, State::pendingBackend},
        {R"("default")", MessageSoundChoice::system, State::pendingBackend},
    };
    for (const Row& row : rows)
        EXPECT_EQ(messageSoundResponse(JSONValue::fromData(row.answer), row.expected), row.state) << row.answer;
}

TEST(MessageSoundSyncState, NotesOnlyWhileSomethingIsOwed)
{
    EXPECT_EQ(explanation(State::local), std::nullopt);
    EXPECT_EQ(explanation(State::confirmed), std::nullopt);
    for (State state : {State::sending, State::pendingBackend, State::failed}) {
        const auto text = explanation(state);
        ASSERT_TRUE(text);
        // All three notes open by telling the user that the sound is saved on the phone, whatever
        // the server said.
        EXPECT_TRUE(text->startsWith(QStringLiteral("Звук сохранён на телефоне.")));
    }
    EXPECT_TRUE(explanation(State::sending)->endsWith(QChar(0x2026)));
}

TEST(MessageSoundSelection, ADraftIsStoredOnlyWhenSaved)
{
    UserDefaults defaults(UserDefaults::inMemory);
    LocalSettings settings(defaults);
    LocalSettingsStore store(settings);
    MessageSoundSelection selection(store);
    EXPECT_EQ(selection.draft(), MessageSoundChoice::system);

    selection.pick(MessageSoundChoice::vamoDrops);
    EXPECT_EQ(selection.draft(), MessageSoundChoice::vamoDrops);
    // Picking changes the draft alone; the key is still absent from the defaults.
    EXPECT_FALSE(defaults.object(LocalSettings::Key::messageSound).has_value());
    selection.cancel();
    // Cancelling returns to the stored choice, which is the system sound while nothing is stored.
    EXPECT_EQ(selection.draft(), MessageSoundChoice::system);

    selection.selectAndSave(MessageSoundChoice::silent);
    EXPECT_EQ(defaults.string(LocalSettings::Key::messageSound), QStringLiteral("silent"));
    EXPECT_EQ(store.messageSound(), MessageSoundChoice::silent);
}

namespace {

// Waits on the event loop without blocking the thread. Even pause(0) goes through the loop, so a
// step using it really suspends.
QCoro::Task<void> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

TEST(MessageSoundRegistrationQueue, RunsOneAtATimeInOrder)
{
    MessageSoundRegistrationQueue queue;
    runTask(queue.wait()); // empty: at once

    QStringList log;
    auto step = [&log](QString name, int ms) {
        // The name and the delay are copied because the step runs after this call has returned;
        // the log is shared and outlives the queue's work.
        return [&log, name, ms]() -> QCoro::Task<void> {
            log << name + QStringLiteral(" start");
            co_await pause(ms);
            log << name + QStringLiteral(" end");
        };
    };
    // The first step is the slow one: if the two overlapped, "b end" would be logged before "a
    // end".
    queue.enqueue(step(QStringLiteral("a"), 60));
    queue.enqueue(step(QStringLiteral("b"), 0));
    auto failing = []() -> QCoro::Task<void> {
        co_await pause(0);
        // Thrown after a suspension, so the error arises while the queue is waiting for this step.
        // It must neither stop "c" nor reach the caller of run().
        throw std::runtime_error("refused");
    };
    queue.enqueue(failing);
    // run() finishes once its own step has, and that step is last in line, so the log is complete
    // when it is compared.
    runTask(queue.run(step(QStringLiteral("c"), 0)));
    EXPECT_EQ(log, (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"),
                                QStringLiteral("b end"), QStringLiteral("c start"), QStringLiteral("c end")}));
    runTask(queue.wait()); // finished tail: at once
}
