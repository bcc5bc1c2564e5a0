// The message sound as the application plays it, heard on a private null sink's
// monitor (scripts/audio-sink-test.sh starts one; without it the test is skipped).

#include "MessageNotices/MacNotificationAudio.h"
#include "Shell/ChatSoundEffects.h"

#include "Harness/TestTask.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace qelt;

namespace {

// The loudest sample heard since the last call.
int loudest(QProcess& recorder)
{
    const QByteArray bytes = recorder.readAllStandardOutput();
    int peak = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1])) << 8);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

} // namespace

TEST(MessageSoundSink, AnArrivingMessageSoundsOnceOnTheSink)
{
    const QByteArray sink = qgetenv("QELT_AUDIO_SINK");
    if (sink.isEmpty())
        GTEST_SKIP() << "no private sink: run it through scripts/audio-sink-test.sh";
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + QString::fromLatin1(sink) + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QTest::qWait(300);
    EXPECT_LT(loudest(recorder), 200); // quiet before

    ChatSoundEffects effects;
    MacNotificationAudio audio(effects, MacNotificationAudio::Links{[] { return MacNotifier::Prefs{}; }, [] { return false; },
                                                                    [] { return MessageSoundChoice::vamoReceived; },
                                                                    [] { return Date::now(); }});
    ASSERT_TRUE(qelt::test::runTask(audio.playMessageSound(QStringLiteral("m1"))));
    int heard = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (heard = std::max(heard, loudest(recorder))) > 1000; }, 5000))
        << "loudest sample " << heard;

    // The same message by the other path stays silent.
    QTest::qWait(1500);
    loudest(recorder);
    EXPECT_FALSE(qelt::test::runTask(audio.playMessageSound(QStringLiteral("m1"))));
    QTest::qWait(700);
    EXPECT_LT(loudest(recorder), 200);

    recorder.terminate();
    recorder.waitForFinished(3000);
}
