// The message sound between its two callers and a fake sound port.

#include "MessageNotices/MacNotificationAudio.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Runs MacNotificationAudio through playMessageSound and preview, and reads the outcome from the
// list of choices a recording output was asked to play. The Audio fixture holds preferences, call
// state, chosen sound and clock as plain fields that its links read when called, so a test changes
// a field and the next request sees it. playMessageSound returns a task, which runTask turns into
// a bool that should agree with what the output recorded. One test points two instances at the
// same claims file to stand for two processes.
class FakeOutput final : public MessageSoundOutput {
public:
    std::vector<MessageSoundChoice> played;
    void play(MessageSoundChoice choice) override { played.push_back(choice); }
};

// Date counts microseconds here, so at(699) lies 699,000 units after a fixed base. The fixed base
// keeps the time rules independent of the real clock.
Date at(qint64 ms) { return Date{1'700'000'000'000'000 + ms * 1000}; }

// The links capture this, so an Audio has to stay where it was built: a copy would still read the
// fields of the first object. The audio member comes last because it is built from the output
// declared above it.
struct Audio {
    FakeOutput output;
    MacNotifier::Prefs prefs;
    bool inCall = false;
    MessageSoundChoice choice = MessageSoundChoice::vamoReceived;
    qint64 nowMs = 0;
    MacNotificationAudio audio{output, MacNotificationAudio::Links{[this] { return prefs; }, [this] { return inCall; },
                                                                    [this] { return choice; },
                                                                    [this] { return at(nowMs); }}};
};

} // namespace

TEST(MacNotificationAudio, PlaysTheChosenSoundOncePerMessage)
{
    Audio a;
    EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m1"))));
    // 1000 ms is beyond the gap between sounds, so the second m1 is refused for its id alone. m2
    // sounds at the same instant, which shows that the refused repeat starts no new gap.
    a.nowMs = 1000;
    EXPECT_FALSE(runTask(a.audio.playMessageSound(QStringLiteral("m1"))));
    EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m2"))));
    EXPECT_EQ(a.output.played,
              (std::vector<MessageSoundChoice>{MessageSoundChoice::vamoReceived, MessageSoundChoice::vamoReceived}));
}

TEST(MacNotificationAudio, EachAudibleChoicePlaysItself)
{
    for (MessageSoundChoice choice : allCases<MessageSoundChoice>) {
        if (choice == MessageSoundChoice::silent)
            continue;
        // A fresh fixture for each choice: m1 can sound only once per instance, and the clock
        // stands still between rounds.
        Audio a;
        a.choice = choice;
        EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m1")))) << rawValue(choice).toStdString();
        EXPECT_EQ(a.output.played, std::vector<MessageSoundChoice>{choice}) << rawValue(choice).toStdString();
    }
}

TEST(MacNotificationAudio, TwoMessagesWithinTheGapSoundOnce)
{
    Audio a;
    runTask(a.audio.playMessageSound(QStringLiteral("m1")));
    // 699 ms after m1 is still inside the gap. The next step, 1400, is 1400 ms after m1 and 701 ms
    // after the refused m2.
    a.nowMs = 699;
    EXPECT_FALSE(runTask(a.audio.playMessageSound(QStringLiteral("m2"))));
    a.nowMs = 1400;
    EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m3"))));
    EXPECT_EQ(a.output.played.size(), 2u);
}

TEST(MacNotificationAudio, StaysSilentWhereTheUserOrACallSaysSo)
{
    struct Case {
        const char* name;
        std::function<void(Audio&)> set;
    };
    const std::vector<Case> cases{
        {"notifications off", [](Audio& a) { a.prefs.enabled = false; }},
        {"do not disturb", [](Audio& a) { a.prefs.doNotDisturb = true; }},
        {"in a call", [](Audio& a) { a.inCall = true; }},
        {"silent", [](Audio& a) { a.choice = MessageSoundChoice::silent; }},
    };
    for (const Case& test : cases) {
        Audio a;
        test.set(a);
        EXPECT_FALSE(runTask(a.audio.playMessageSound(QStringLiteral("m1")))) << test.name;
        // The refused message stays silent when the other path asks for it after the
        // gate opened again; the next message sounds.
        a.prefs = {};
        a.inCall = false;
        // An audible choice opens the gate for the "silent" case too, so the same reset serves all
        // the cases.
        a.choice = MessageSoundChoice::vamoBell;
        // Moves the clock on, so that the refusal of m1 below cannot be put down to the gap.
        a.nowMs = 1000;
        EXPECT_FALSE(runTask(a.audio.playMessageSound(QStringLiteral("m1")))) << test.name;
        EXPECT_TRUE(a.output.played.empty()) << test.name;
        EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m2")))) << test.name;
    }
}

TEST(MacNotificationAudio, APreviewPlaysWhateverTheSwitchesSayButNotSilent)
{
    Audio a;
    a.prefs.enabled = false;
    a.prefs.doNotDisturb = true;
    a.audio.preview(MessageSoundChoice::vamoBell);
    a.audio.preview(MessageSoundChoice::silent);
    // One entry for two previews: the silent one never reached the output.
    EXPECT_EQ(a.output.played, std::vector<MessageSoundChoice>{MessageSoundChoice::vamoBell});
    // A preview claims no message: the next message still sounds.
    a.prefs = {};
    // The clock still stands at 0, the moment of the preview, so a preview starts no gap either.
    EXPECT_TRUE(runTask(a.audio.playMessageSound(QStringLiteral("m1"))));
}

TEST(MacNotificationAudio, TwoProcessesOverOneClaimsFileSoundAMessageOnce)
{
    QTemporaryDir folder;
    // The subfolder does not exist in the new temporary folder; the claims have to create it
    // before the file can be written.
    const QString file = folder.filePath(QStringLiteral("MessageSounds/claims.json"));
    Audio here;
    Audio there;
    MacNotificationAudio first(here.output, MacNotificationAudio::Links{[] { return MacNotifier::Prefs{}; },
                                                                       [] { return false; },
                                                                       [] { return MessageSoundChoice::vamoBell; },
                                                                       [] { return at(0); }},
                               MessageSoundClaims(file));
    // Its clock runs 1000 ms ahead of the first, so only the claim read from the shared file can
    // refuse m1 here. Its own output stays empty until m2.
    MacNotificationAudio second(there.output, MacNotificationAudio::Links{[] { return MacNotifier::Prefs{}; },
                                                                         [] { return false; },
                                                                         [] { return MessageSoundChoice::vamoBell; },
                                                                         [] { return at(1000); }},
                                MessageSoundClaims(file));
    EXPECT_TRUE(runTask(first.playMessageSound(QStringLiteral("m1"))));
    EXPECT_FALSE(runTask(second.playMessageSound(QStringLiteral("m1"))));
    EXPECT_TRUE(runTask(second.playMessageSound(QStringLiteral("m2"))));
    EXPECT_EQ(here.output.played, std::vector<MessageSoundChoice>{MessageSoundChoice::vamoBell});
    EXPECT_EQ(there.output.played, std::vector<MessageSoundChoice>{MessageSoundChoice::vamoBell});
    EXPECT_TRUE(QFile::exists(file));
}

TEST(MacNotificationAudio, APreviewDuringACallPlaysNothing)
{
    Audio a;
    a.inCall = true;
    a.audio.preview(MessageSoundChoice::vamoBell);
    a.audio.preview(MessageSoundChoice::system);
    EXPECT_TRUE(a.output.played.empty());
    // The same choice on the same instance sounds once the call is over, so the call was the
    // reason for the silence.
    a.inCall = false;
    a.audio.preview(MessageSoundChoice::system);
    EXPECT_EQ(a.output.played, std::vector<MessageSoundChoice>{MessageSoundChoice::system});
}
